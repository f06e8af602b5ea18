#include "FolderAdder.h"

#include "CleanUnit.h"
#include "FileDrop.h"
#include "FolderWalker.h"
#include "ListFiles.h"
#include "PreferenceStore.h"
#include "UserDialogs.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString kSection = QStringLiteral("Main");
const QString kIncludeKey = QStringLiteral("AddFolderInclude");
const QString kExcludeKey = QStringLiteral("AddFolderExclude");
const QString kHiddenKey = QStringLiteral("AddFolderHidden");
const QString kFollowKey = QStringLiteral("AddFolderFollowLinks");

// The patterns of the Add dialog's current filter. "*.*", all files there, is '*' here, which
// also takes names without a dot.
QString filterPatterns(const orvane::platform::FileDialogSetup& setup)
{
    const QStringList parts = setup.filter.split(QLatin1Char('|'));
    QStringList patterns = parts.value(2 * setup.filterIndex + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns)
        if (pattern.trimmed() == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(';'));
}

// Masks as file names are written, so that they compare with the names' bytes.
orvane::NameMasks masks(const QString& text)
{
    return orvane::NameMasks(orvane::NameMasks::split(QFile::encodeName(text).toStdString()));
}

// A path as Add's duplicate rule compares it: its text, where the text can carry it; else its
// bytes, marked by a NUL that no shown path holds, so that two such names never pass for one.
QString entryKey(const QByteArray& path)
{
    const QString text = QFile::decodeName(path);
    return QFile::encodeName(text) == path ? text : QChar(u'\0') + QString::fromLatin1(path);
}

QString folderPart(const QString& folder)
{
    return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

}

TFolderAdder::TFolderAdder(const Controls& controls, orvane::platform::FileDialogSetup& addDialog,
                           orvane::PreferenceStore& store, orvane::platform::UserDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , m_controls(controls)
    , m_addDialog(addDialog)
    , m_store(store)
    , m_dialogs(dialogs)
{
    connect(controls.addFilesAction, &QAction::changed, controls.addFolderAction,
            [controls] { controls.addFolderAction->setEnabled(controls.addFilesAction->isEnabled()); });
    connect(controls.addFolderAction, &QAction::triggered, this, &TFolderAdder::addFolder);
}

void TFolderAdder::addFolder()
{
    if (m_walking || !m_controls.files->isEnabled())
        return;
    TAddFolderDialog dialog(m_dialogs, m_controls.window);
    dialog.setChoice(rememberedChoice());
    const int answer = dialog.exec();
    // Some window managers activate no window when a dialog closes.
    if (m_controls.window->isVisible())
        m_controls.window->activateWindow();
    if (answer != QDialog::Accepted)
        return;
    const TAddFolderDialog::Choice choice = dialog.choice();
    remember(choice);
    addFiles({choice.folder}, choice);
}

void TFolderAdder::addDroppedFolders(const TDragDropInfo& info)
{
    if (!(info.KeyState & Qt::ControlModifier))
        return;
    QStringList folders;
    for (const QString& name : info.DroppedNames) {
        const QFileInfo dropped(name);
        if (dropped.isDir())
            folders << QDir::toNativeSeparators(QDir::cleanPath(dropped.absoluteFilePath()));
    }
    // Once the drop is over: its source waits until the drop returns, and a walk takes a while.
    if (!folders.isEmpty())
        QTimer::singleShot(0, this, [this, folders] { addFiles(folders, rememberedChoice()); });
}

bool TFolderAdder::addFiles(const QStringList& folders, const TAddFolderDialog::Choice& choice)
{
    if (m_walking || !m_controls.files->isEnabled() || folders.isEmpty())
        return false;
    orvane::FolderWalkOptions options;
    options.include = masks(choice.include);
    options.exclude = masks(choice.exclude);
    options.hidden = choice.hidden;
    options.followLinks = choice.followLinks;
    std::vector<std::string> roots;
    for (const QString& folder : folders)
        roots.push_back(QFile::encodeName(folder).toStdString());
    Found found;
    if (!walk(roots, std::move(options), found))
        return false;
    append(found.files);
    m_addDialog.initialFolder = folderPart(folders.constLast());
    if (!found.problems.isEmpty()) {
        constexpr qsizetype kShown = 10;
        QStringList lines = found.problems.mid(0, kShown);
        if (found.problems.size() > kShown)
            lines << tr("... and %1 more").arg(QLocale().toString(found.problems.size() - kShown));
        m_dialogs.error(m_controls.window, orvane::platform::failureText(lines.join(QLatin1Char('\n'))));
    } else if (found.files.empty()) {
        m_dialogs.information(m_controls.window, tr("No text file under %1 matches the masks").arg(folders.join(tr(", "))));
    }
    return true;
}

TAddFolderDialog::Choice TFolderAdder::rememberedChoice() const
{
    QString folder = m_addDialog.initialFolder.isEmpty() ? QDir::currentPath() : m_addDialog.initialFolder;
    if (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    return {QDir::toNativeSeparators(folder), m_store.ReadPrefString(kSection, kIncludeKey, filterPatterns(m_addDialog)),
            m_store.ReadPrefString(kSection, kExcludeKey, QString()), m_store.ReadPrefBool(kSection, kHiddenKey, false),
            m_store.ReadPrefBool(kSection, kFollowKey, false)};
}

void TFolderAdder::remember(const TAddFolderDialog::Choice& choice)
{
    if (!m_store.WritePrefString(kSection, kIncludeKey, choice.include)
        || !m_store.WritePrefString(kSection, kExcludeKey, choice.exclude)
        || !m_store.WritePrefBool(kSection, kHiddenKey, choice.hidden)
        || !m_store.WritePrefBool(kSection, kFollowKey, choice.followLinks))
        m_dialogs.error(m_controls.window, orvane::platform::failureText(m_store.lastError()));
}

bool TFolderAdder::walk(const std::vector<std::string>& roots, orvane::FolderWalkOptions options, Found& found)
{
    // What the walking thread works on, shared with it: a cancelled walk is left to end on its
    // own, since a folder on a hung network share can hold a thread in the system for minutes
    // and waiting for it would freeze the window.
    struct Job {
        explicit Job(orvane::FolderWalkOptions options) : walker(std::move(options)) {}
        const orvane::FolderWalker walker;
        orvane::WalkProgress progress;
        std::vector<orvane::FolderWalk> walks;
        std::atomic<bool> done{false};
    };
    options.onFolder = onFolder;
    const auto job = std::make_shared<Job>(std::move(options));
    std::stop_source stop;
    std::thread([job, roots, token = stop.get_token()] {
        for (const std::string& root : roots) {
            if (token.stop_requested())
                break;
            job->walks.push_back(job->walker.walk(root, token, &job->progress));
        }
        job->done.store(true);
    }).detach();

    // A short walk ends before anything shows. Meanwhile the window paints but takes no input,
    // so that no run starts on a list about to grow; keys and clicks wait, none is lost.
    m_walking = true;
    {
        QEventLoop quiet;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &quiet, [&] {
            if (job->done.load())
                quiet.quit();
        });
        poll.start(10);
        QTimer::singleShot(kQuietMilliseconds, &quiet, &QEventLoop::quit);
        quiet.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bool cancelled = false;
    if (!job->done.load()) {
        QProgressDialog dialog(m_controls.window);
        dialog.setObjectName(QStringLiteral("addFolderProgress"));
        dialog.setWindowTitle(tr("Add Folder"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setRange(0, 0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setCancelButtonText(tr("Cancel"));
        const auto show = [&] {
            dialog.setLabelText(tr("Files found: %1\nFolders looked through: %2")
                                    .arg(QLocale().toString(qulonglong(job->progress.files.load())),
                                         QLocale().toString(qulonglong(job->progress.folders.load()))));
        };
        show();
        QTimer tick;
        connect(&tick, &QTimer::timeout, &dialog, [&] {
            if (job->done.load())
                dialog.accept();
            else
                show();
        });
        tick.start(50);
        // A window closed meanwhile wants nothing added.
        cancelled = !m_controls.window->isVisible() || dialog.exec() != QDialog::Accepted;
        if (m_controls.window->isVisible())
            m_controls.window->activateWindow();
    }
    m_walking = false;
    if (cancelled) {
        stop.request_stop();
        return false;
    }
    // Done: the thread touches the walks no more.
    for (orvane::FolderWalk& walk : job->walks) {
        found.files.insert(found.files.end(), std::make_move_iterator(walk.files.begin()),
                           std::make_move_iterator(walk.files.end()));
        for (const orvane::WalkProblem& problem : walk.problems)
            found.problems << tr("Cannot read %1: %2")
                                  .arg(QFile::decodeName(QByteArray::fromStdString(problem.path)),
                                       QString::fromLocal8Bit(QByteArray::fromStdString(problem.reason)));
    }
    return true;
}

int TFolderAdder::append(const std::vector<std::string>& paths)
{
    QListWidget* list = m_controls.files;
    // Add's own rule: not listed yet (as the file system tells names apart), not a program or
    // a library.
    QStringList entries;
    entries.reserve(list->count() + qsizetype(paths.size()));
    for (int i = 0; i < list->count(); ++i)
        entries << entryKey(QByteArray::fromStdString(orvane::entryBytes(list->item(i))));
    QStringList chosen;
    chosen.reserve(qsizetype(paths.size()));
    QHash<QString, std::size_t> pathOf;
    pathOf.reserve(qsizetype(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        chosen << entryKey(QByteArray::fromStdString(paths[i]));
        pathOf.insert(chosen.constLast(), i);
    }
    const qsizetype before = entries.size();
    const int added = AddChosenFiles(entries, chosen);

    // One insertion for them all; a name the text cannot carry keeps its bytes with its item.
    QStringList texts;
    texts.reserve(added);
    std::vector<std::pair<int, QByteArray>> byBytes;
    for (qsizetype k = before; k < entries.size(); ++k) {
        const QByteArray path = QByteArray::fromStdString(paths[pathOf.value(entries[k])]);
        const QString text = QFile::decodeName(path);
        if (QFile::encodeName(text) != path)
            byBytes.emplace_back(int(texts.size()), path);
        texts << text;
    }
    const int first = list->count();
    list->addItems(texts);
    for (const auto& [row, path] : byBytes)
        list->item(first + row)->setData(orvane::EntryBytesRole, path);
    return added;
}
