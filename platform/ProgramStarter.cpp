#include "ProgramStarter.h"

#include "DesktopApps.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#endif

namespace orvane::platform {

namespace {

#ifdef Q_OS_WIN
bool shellOpen(HWND owner, const QString& file, const QString& parameters, const QString& folder)
{
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        owner, L"open", reinterpret_cast<LPCWSTR>(file.utf16()),
        parameters.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(parameters.utf16()),
        folder.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(folder).utf16()),
        SW_SHOWNORMAL));
    return result > 32;
}
#endif

bool startDetached(const Launch& launch, const QString& folder)
{
    return QProcess::startDetached(launch.program, launch.arguments, folder);
}

// Starts the plan's launches in order until one starts. What would not start, and what the
// plan passed over, goes to `tried`.
bool startFirst(const LaunchPlan& plan, const QString& folder, QStringList& tried)
{
    for (const Launch& launch : plan.launches) {
        if (startDetached(launch, folder))
            return true;
        tried << launch.description;
    }
    tried += plan.passedOver;
    return false;
}

}

bool ProgramStarter::Start()
{
    m_lastError.clear();
    if (startHere())
        return true;
    if (OnError)
        OnError();
    return false;
}

bool ProgramStarter::startHere()
{
    const QString separator = QStringLiteral(", ");
    QStringList tried;
    switch (StartOperation) {
    case OpenDocument: {
#ifdef Q_OS_WIN
        if (shellOpen(nullptr, Command, QString(), DefaultDir))
            return true;
#else
        if (startFirst(defaultApplicationFor(Command, Place), DefaultDir, tried))
            return true;
#endif
        const QString file = QDir::toNativeSeparators(Command);
        m_lastError = tried.isEmpty() ? tr("No application could open %1").arg(file)
                                      : tr("No application could open %1 (tried: %2)").arg(file, tried.join(separator));
        return false;
    }
    case OpenInTextEditor: {
#ifdef Q_OS_WIN
        const LaunchPlan plan{{Launch{QStringLiteral("notepad.exe"), {Parameters}, QStringLiteral("notepad.exe")}}, {}};
#else
        const LaunchPlan plan = textEditorFor(Parameters, Place);
#endif
        if (startFirst(plan, DefaultDir, tried))
            return true;
        const QString file = QDir::toNativeSeparators(Parameters);
        m_lastError = tried.isEmpty()
            ? tr("No text editor could be started for %1: none was found").arg(file)
            : tr("No text editor could be started for %1 (tried: %2)").arg(file, tried.join(separator));
        return false;
    }
    case RunProgram: {
        // A relative path to a program is taken from where Orvane was started, never from the
        // listed file's folder, which it runs in: a folder the file came with must not
        // supply the program. A bare name is looked up on PATH.
        const std::optional<Launch> custom = EditorCommand::custom(Command, Parameters, Place);
        QString program = custom ? custom->program : QString();
        if (QDir::isRelativePath(program) && (program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'))))
            program = QDir::current().absoluteFilePath(program);
        if (!program.isEmpty() && startDetached(Launch{program, custom->arguments, Command}, DefaultDir))
            return true;
        m_lastError = tr("Cannot start the program %1").arg(QDir::toNativeSeparators(Command));
        return false;
    }
    }
    return false;
}

void openFileManager(const QString& folder, QWidget* owner)
{
#ifdef Q_OS_WIN
    // Explorer with its folder tree; a Windows path cannot hold a double quote.
    shellOpen(owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr, QStringLiteral("explorer.exe"),
              QStringLiteral(" /e,\"") + QDir::toNativeSeparators(folder) + QLatin1Char('"'), QString());
#else
    Q_UNUSED(owner);
    // Absolute, so that a folder beginning with "-" cannot be read as an option.
    const QString target = folder.isEmpty() ? QDir::currentPath() : QFileInfo(folder).absoluteFilePath();
    QStringList tried;
    startFirst(defaultApplicationFor(target), QString(), tried);
#endif
}

}
