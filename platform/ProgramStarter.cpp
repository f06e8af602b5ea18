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
    switch (StartOperation) {
    case OpenDocument: {
#ifdef Q_OS_WIN
        if (shellOpen(nullptr, Command, QString(), DefaultDir))
            return true;
#else
        const auto launch = defaultApplicationFor(Command);
        if (launch && startDetached(*launch, DefaultDir))
            return true;
#endif
        m_lastError = QStringLiteral("No application could open ") + QDir::toNativeSeparators(Command);
        return false;
    }
    case OpenInTextEditor: {
#ifdef Q_OS_WIN
        const std::optional<Launch> launch = Launch{QStringLiteral("notepad.exe"), {Parameters}};
#else
        const auto launch = textEditorFor(Parameters);
#endif
        if (launch && startDetached(*launch, DefaultDir))
            return true;
        m_lastError = QStringLiteral("No text editor could be started for ") + QDir::toNativeSeparators(Parameters);
        return false;
    }
    case RunProgram:
        if (!Command.isEmpty() && startDetached(Launch{Command, {Parameters}}, DefaultDir))
            return true;
        m_lastError = QStringLiteral("Cannot start the program ") + QDir::toNativeSeparators(Command);
        return false;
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
    if (const auto launch = defaultApplicationFor(target))
        startDetached(*launch, QString());
#endif
}

}
