// Add Folder on a real X server, driven by the user's keys: a large folder through the masks,
// and a long walk stopped from its progress while the window goes on answering.
#include "AddFolderDialog.h"
#include "FileListPanel.h"
#include "FolderAdder.h"
#include "InputsPanel.h"
#include "MainUnit.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using orvane::platform::ScriptedDialogs;

class TestFolderDesktop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tenThousandFilesThroughTheMasks();
    void cancelledWalkAddsNothing();

private:
    void start();
    // Once `ready` holds, does `act`, from whatever event loop runs then: a key that opens a
    // dialog returns only once the dialog has closed.
    void once(std::function<bool()> ready, std::function<void()> act);
    // Opens Add Folder by its key and types the folder and masks into it, as the user would.
    void typeIntoAddFolder(const QString& folder, const QString& include, const QString& exclude);

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

void TestFolderDesktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs.clear();
    qputenv("ORVANE_SETTINGS_FILE", QFile::encodeName(m_dir->filePath("Orvane.ini")));
}

void TestFolderDesktop::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

void TestFolderDesktop::start()
{
    m_form = std::make_unique<TMainForm>(m_dialogs);
    MainForm = m_form.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestFolderDesktop::once(std::function<bool()> ready, std::function<void()> act)
{
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, ready, act] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start(50);
}

void TestFolderDesktop::typeIntoAddFolder(const QString& folder, const QString& include, const QString& exclude)
{
    once(
        [] {
            auto* dialog = qobject_cast<TAddFolderDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isActiveWindow() && dialog->folderEdit->hasFocus();
        },
        [=] {
            // From outside, while the dialog's own event loop runs, as a user's keys come.
            QProcess::startDetached("sh", {"-c", QString("xdotool key ctrl+a; xdotool type --delay 5 '%1'; "
                                                         "xdotool key Tab Tab ctrl+a; xdotool type --delay 5 '%2'; "
                                                         "xdotool key Tab ctrl+a; xdotool type --delay 5 '%3'; "
                                                         "xdotool key Return")
                                                     .arg(folder, include, exclude)});
        });
    QProcess::startDetached("xdotool", {"key", "ctrl+shift+a"});
}

void TestFolderDesktop::tenThousandFilesThroughTheMasks()
{
    // 100 folders of 100 files; the masks take two kinds of four, and leave ten folders out.
    const QStringList kinds{"txt", "htm", "log", "TXT"};
    QStringList expected;
    for (int d = 0; d < 100; ++d) {
        const QString folder = m_dir->filePath(QString("tree/d%1").arg(d, 2, 10, QChar('0')));
        QVERIFY(QDir().mkpath(folder));
        for (int f = 0; f < 100; ++f) {
            const QString name = folder + QString("/f%1.%2").arg(f, 2, 10, QChar('0')).arg(kinds[f % 4]);
            QVERIFY(writeFile(name, "text\n"));
            if (d < 90 && f % 4 != 2)
                expected << name;
        }
    }
    QVERIFY(writeFile(m_dir->filePath("tree/d00/zz.txt"), QByteArray("\0binary", 7)));
    start();
    typeIntoAddFolder(m_dir->filePath("tree"), "*.txt;*.htm", "d9?");
    QVERIFY(QTest::qWaitFor([this, &expected] { return m_form->listPanel->FilesListBox->count() >= expected.size(); }, 60000));
    QStringList listed;
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        listed << m_form->listPanel->FilesListBox->item(i)->text();
    QCOMPARE(listed.size(), expected.size());
    QCOMPARE(listed, expected);
    QCOMPARE(m_dialogs.boxes(), QStringList());
}

void TestFolderDesktop::cancelledWalkAddsNothing()
{
    QVERIFY(QDir().mkpath(m_dir->filePath("tree/sub")));
    QVERIFY(writeFile(m_dir->filePath("tree/sub/a.txt"), "text\n"));
    start();
    // The walk is held in its first folder until the user has cancelled it (or for a minute,
    // should the test fail before). The walking thread may outlive this function.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    auto* adder = m_form->findChild<TFolderAdder*>();
    QVERIFY(adder);
    adder->onFolder = [released](const std::string&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!released->load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // The window goes on working meanwhile: the progress shows its figures as they change,
    // and the user's Esc reaches it.
    once(
        [this] {
            const auto* progress = m_form->findChild<QProgressDialog*>("addFolderProgress");
            return progress && progress->isActiveWindow() && progress->labelText().contains("Folders looked through: 1");
        },
        [this, released] {
            connect(m_form->findChild<QProgressDialog*>("addFolderProgress"), &QProgressDialog::canceled, this,
                    [released] { released->store(true); });
            QProcess::startDetached("xdotool", {"key", "Escape"});
        });
    typeIntoAddFolder(m_dir->filePath("tree"), "*", "");
    QVERIFY(QTest::qWaitFor([&] { return released->load() && !m_form->findChild<QProgressDialog*>(); }, 60000));
    QCOMPARE(m_form->listPanel->FilesListBox->count(), 0);
    QCOMPARE(m_dialogs.boxes(), QStringList());
    // The keyboard is the window's again.
    QTRY_VERIFY(m_form->isActiveWindow());
    m_form->inputsPanel->FindEdit->setFocus();
    QProcess::startDetached("xdotool", {"type", "--delay", "10", "cat"});
    QTRY_COMPARE(m_form->inputsPanel->FindEdit->text(), QString("cat"));
}

QTEST_MAIN(TestFolderDesktop)
#include "tst_folder_desktop.moc"
