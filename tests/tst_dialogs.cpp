// The real message boxes and file dialogs, driven as a user would on a real X server.
#include "QtUserDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace orvane::platform;

namespace {

const QString kFilter = QStringLiteral("Text Files (*.txt)|*.txt|All files (*.*)|*.*");

// Runs `drive` on the modal dialog that `open` shows, once it is on screen. A box that opens
// on top of it meanwhile is closed and its text kept in `others`; a dialog still open after
// `drive` is cancelled, so that a test never hangs on one.
template <class Open>
auto driving(const std::function<void(QDialog*)>& drive, QStringList& others, Open open)
{
    // The queued lambda runs only once the event loop turns, which happens inside the modal loop
    // that open() starts below, so the timer has to be queued before open() is called.
    QTimer::singleShot(0, [&drive, &others] {
        QDialog* dialog = nullptr;
        // qWaitFor keeps processing events while it polls, for five seconds by default, so the
        // dialog gets the chance to appear and become the active modal widget.
        const bool shown = QTest::qWaitFor([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        // Without a dialog, drive is skipped and whatever open() returns goes straight to the
        // test's comparisons.
        if (!shown)
            return;
        // The watch timer fires every 50 ms, but only while drive spins the event loop through
        // QTest waits and clicks. It is stopped before the final reject, so it never closes the
        // driven dialog itself.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [dialog, &others] {
            auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Nothing to do while the driven dialog is still the topmost modal widget or no modal
            // widget is up at all.
            if (!top || top == dialog)
                return;
            const auto* box = qobject_cast<QMessageBox*>(top);
            // A message box contributes its text and any other dialog its title, so a test's final
            // comparison of others names whatever popped up.
            others << (box ? box->text() : top->windowTitle());
            top->reject();
        });
        watch.start(50);
        // Drive's key presses and clicks have to reach an active window, so this waits for
        // activation first.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        drive(dialog);
        watch.stop();
        // Drive may already have accepted the dialog. If it is still open, rejecting it makes
        // open() return its cancelled result, such as the empty list that typedFolderIsOpened
        // expects.
        if (dialog->isVisible())
            dialog->reject();
    });
    // open() blocks in the dialog's modal loop and its value becomes this function's deduced
    // return value.
    return open();
}

QLineEdit* nameBox(QDialog* dialog)
{
    // Found by the object name that Qt's widget-based file dialog gives its name box. The result
    // is null for a dialog without one, which is why callers verify it.
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Enter goes where the keyboard is: the completion list when it shows, else the box.
void typeAndEnter(QDialog* dialog, const QString& text)
{
    QLineEdit* box = nameBox(dialog);
    QVERIFY(box);
    // Typing key by key lets the completer react and possibly show its popup, which decides where
    // Return is sent.
    QTest::keyClicks(box, text);
    QWidget* popup = box->completer() ? box->completer()->popup() : nullptr;
    QTest::keyClick(popup && popup->isVisible() ? popup : static_cast<QWidget*>(box), Qt::Key_Return);
}

// The names of the files the dialog's view lists now.
QStringList listedFiles(QDialog* dialog)
{
    // If no view by this name exists, the loop below never runs and an empty list comes back.
    const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    // Rows are read under the view's root index, the folder the dialog currently shows, and not
    // from the whole model.
    for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        // Folders such as "sub" are left out by checking the real path, so that only file names
        // are collected.
        if (!QFileInfo(index.data(QFileSystemModel::FilePathRole).toString()).isDir())
            names << index.data().toString();
    }
    // Sorting makes comparisons independent of the order the model lists rows in. For example,
    // after filtering by *.htm the list is exactly {"c.htm"}.
    names.sort();
    return names;
}

}

// Each slot opens a real dialog through m_dialogs and drives it with driving(). It then compares
// the returned paths, the folder shown or the box geometry, and checks that no other box appeared.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void typedNamesAreReturned_data();
    void typedNamesAreReturned();
    void longTypedListComesBackWhole();
    void filesChosenInTheView();
    void typedFolderIsOpened_data();
    void typedFolderIsOpened();
    void typedPatternFilters();
    void emptySetupStartsInCurrentFolder_data();
    void emptySetupStartsInCurrentFolder();
    void boxIsAsWideAsItsCaption_data();
    void boxIsAsWideAsItsCaption();

private:
    FileDialogSetup addSetup() const;
    QString placed(QString name) const;

    QTemporaryDir m_config;  // Qt's file dialogs keep their state there, not in the user's own
    QTemporaryDir m_dir;    // the folder the Add dialog shows
    QTemporaryDir m_other;  // somewhere else
    // One instance is shared by every test, so anything it or Qt keeps between dialogs carries
    // over from one test to the next.
    QtUserDialogs m_dialogs;
};

void TestDialogs::initTestCase()
{
    QVERIFY(m_config.isValid() && m_dir.isValid() && m_other.isValid());
    // This is set in initTestCase, before any dialog opens, so that Qt's stored dialog state lands
    // in the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    // "sub" serves both the typed-folder rows and the "sub/x.txt" row.
    QVERIFY(QDir(m_dir.path()).mkdir("sub"));
    // Each file is created empty by opening it for writing. The names cover a case pair, blanks,
    // embedded quotes, a non-.txt file and a file inside a subfolder.
    for (const char* name : {"a.txt", "b.txt", "w.txt", "W.TXT", "my notes.txt", "say \"hi\".txt", "c.htm",
                                "sub/x.txt"}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // y.txt is the existing file used by the absolute-path row.
    QFile other(m_other.filePath("y.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
}

FileDialogSetup TestDialogs::addSetup() const
{
    // Only the filter and the start folder are set; every other field keeps FileDialogSetup's
    // default.
    FileDialogSetup setup;
    setup.filter = kFilter;
    setup.initialFolder = m_dir.path();
    return setup;
}

// A name of the test table as a full path: "@other" stands for the other folder, and a
// relative name is taken in the Add dialog's folder.
QString TestDialogs::placed(QString name) const
{
    // absoluteFilePath keeps an absolute path as it is and prefixes a relative one with m_dir, and
    // cleanPath then folds "..". So "sub/x.txt" becomes m_dir/sub/x.txt, ".." becomes m_dir's
    // parent, and "@other/y.txt" becomes m_other/y.txt.
    name.replace("@other", m_other.path());
    return QDir::cleanPath(QDir(m_dir.path()).absoluteFilePath(name));
}

void TestDialogs::typedNamesAreReturned_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("returned");
    // Names of files that do not exist are still expected back, in full.
    QTest::newRow("quoted list with a missing file")
        << "\"a.txt\" \"b.txt\" \"gone.txt\"" << QStringList{"a.txt", "b.txt", "gone.txt"};
    QTest::newRow("in the order typed") << "\"b.txt\" \"a.txt\"" << QStringList{"b.txt", "a.txt"};
    QTest::newRow("one unquoted missing name") << "gone.txt" << QStringList{"gone.txt"};
    QTest::newRow("one existing name") << "a.txt" << QStringList{"a.txt"};
    QTest::newRow("a name with blanks") << "my notes.txt" << QStringList{"my notes.txt"};
    QTest::newRow("quoted names with blanks") << "\"my notes.txt\" \"new  notes.txt\""
                                              << QStringList{"my notes.txt", "new  notes.txt"};
    QTest::newRow("an absolute path") << "@other/y.txt" << QStringList{"@other/y.txt"};
    QTest::newRow("a missing absolute path among others")
        << "\"a.txt\" \"@other/none.txt\"" << QStringList{"a.txt", "@other/none.txt"};
    QTest::newRow("a name in a folder below") << "sub/x.txt" << QStringList{"sub/x.txt"};
    QTest::newRow("names differing in case") << "\"w.txt\" \"W.TXT\"" << QStringList{"w.txt", "W.TXT"};
    // A bare name after a quoted one is still expected to count as a name of its own.
    QTest::newRow("a name outside the quotes") << "\"a.txt\" b.txt" << QStringList{"a.txt", "b.txt"};
    // The unterminated quoted part is expected to be dropped, leaving only a.txt.
    QTest::newRow("a quote left open") << "\"a.txt\" \"b.tx" << QStringList{"a.txt"};
    // A quoted name made only of a blank is expected to be dropped.
    QTest::newRow("a blank quoted name") << "\"a.txt\" \" \"" << QStringList{"a.txt"};
}

void TestDialogs::typedNamesAreReturned()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, returned);
    // The typed text needs the real absolute path, because the dialog cannot know the "@other"
    // token.
    typed.replace("@other", m_other.path());
    QStringList expected;
    // Expected names become full paths, the form openFiles is compared against.
    for (const QString& name : returned)
        expected << placed(name);

    QStringList others;
    const QStringList chosen = driving([&](QDialog* dialog) { typeAndEnter(dialog, typed); }, others,
                                       [&] { return m_dialogs.openFiles(nullptr, addSetup()); });
    QCOMPARE(chosen, expected);
    // No box may open over the dialog, for example one complaining about the missing names.
    QCOMPARE(others, QStringList());
}

void TestDialogs::longTypedListComesBackWhole()
{
    // Past the 32,767 characters a line edit keeps by default.
    QStringList names, expected;
    // Each entry is 16 characters, e.g. "\"name-00007.txt\"" from i = 7 padded to five digits.
    // 3000 entries plus 2999 spaces come to 50,999 characters.
    for (int i = 0; i < 3000; ++i) {
        names << QString("\"name-%1.txt\"").arg(i, 5, 10, QLatin1Char('0'));
        expected << placed(QString("name-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    }
    const QString typed = names.join(' ');
    QVERIFY(typed.size() > 32767);
    QStringList others;
    const QStringList chosen = driving(
        [&](QDialog* dialog) {
            QLineEdit* box = nameBox(dialog);
            QVERIFY(box);
            // The whole string is set at once rather than typed key by key, and Return then
            // accepts the dialog.
            box->setText(typed);
            QTest::keyClick(box, Qt::Key_Return);
        },
        others, [&] { return m_dialogs.openFiles(nullptr, addSetup()); });
    QCOMPARE(chosen, expected);
}

void TestDialogs::filesChosenInTheView()
{
    // The expected result is the full paths in click order, the second name containing quotes of
    // its own.
    const QStringList picked{m_dir.filePath("a.txt"), m_dir.filePath("say \"hi\".txt")};
    QStringList others;
    const QStringList chosen = driving(
        [&](QDialog* dialog) {
            // The list or the details view, whichever Qt's stored settings show.
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            if (view && !view->isVisible())
                view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(view && model);
            // visualRect needs the rows to exist, so this waits until the model has loaded the
            // folder.
            QVERIFY(QTest::qWaitFor([&] { return listedFiles(dialog).contains("a.txt"); }));
            // A click takes the focus to the view; QTest's does not.
            view->setFocus(Qt::MouseFocusReason);
            // The first click carries no modifier and selects a.txt alone; each later click holds
            // Ctrl to add to the selection.
            Qt::KeyboardModifiers modifiers;
            for (const QString& path : picked) {
                // An invalid rectangle means the file has no row on screen, which fails the verify
                // below instead of clicking at random.
                const QRect place = view->visualRect(model->index(path));
                QVERIFY(place.isValid());
                QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, place.center());
                modifiers = Qt::ControlModifier;
            }
            // The box shows the picked names now, one of them with quotes of its own.
            QVERIFY(nameBox(dialog)->text().contains("say"));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
            // This accepts with the Open button instead of Return from the name box.
            QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        },
        others, [&] { return m_dialogs.openFiles(nullptr, addSetup()); });
    QCOMPARE(chosen, picked);
    QCOMPARE(others, QStringList());
}

void TestDialogs::typedFolderIsOpened_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a folder below") << "sub" << "sub";
    // placed() folds ".." into the parent of m_dir.
    QTest::newRow("the folder above") << ".." << "..";
    QTest::newRow("an absolute folder") << "@other" << "@other";
}

void TestDialogs::typedFolderIsOpened()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    typed.replace("@other", m_other.path());
    QString shown;
    QString left;
    QStringList others;
    const QStringList chosen = driving(
        [&](QDialog* dialog) {
            typeAndEnter(dialog, typed);
            // The folder is read right after Return, while the dialog is still open because a
            // folder and not a file was entered.
            shown = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
            left = nameBox(dialog)->text();
        },
        others, [&] { return m_dialogs.openFiles(nullptr, addSetup()); });
    QCOMPARE(chosen, QStringList());  // still open, then cancelled
    QCOMPARE(shown, placed(folder));
    // The name box is expected to be empty once the typed folder has been opened.
    QCOMPARE(left, QString());
    QCOMPARE(others, QStringList());
}

void TestDialogs::typedPatternFilters()
{
    QStringList listed;
    QStringList others;
    const QStringList chosen = driving(
        [&](QDialog* dialog) {
            // The listing is awaited first, so the change the pattern makes can be told apart from
            // a view that has not loaded yet.
            QVERIFY(QTest::qWaitFor([&] { return listedFiles(dialog).contains("a.txt"); }));
            // A wildcard typed and entered is expected to filter the view rather than accept the
            // dialog.
            typeAndEnter(dialog, "*.htm");
            // Waits for the view to be filtered, or fails below with what it shows.
            (void)QTest::qWaitFor([&] { return !listedFiles(dialog).contains("a.txt"); });
            listed = listedFiles(dialog);
        },
        others, [&] { return m_dialogs.openFiles(nullptr, addSetup()); });
    QCOMPARE(chosen, QStringList());
    // "sub" matches no pattern here, and listedFiles skips folders anyway, so only c.htm may
    // remain.
    QCOMPARE(listed, QStringList{"c.htm"});
    QCOMPARE(others, QStringList());
}

void TestDialogs::emptySetupStartsInCurrentFolder_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("multiSelect");
    QTest::newRow("add") << false << true;
    QTest::newRow("open one") << false << false;
    QTest::newRow("save") << true << false;
}

void TestDialogs::emptySetupStartsInCurrentFolder()
{
    QFETCH(bool, save);
    QFETCH(bool, multiSelect);
    // A fresh current folder differs from both m_dir and m_other, so the check below cannot pass
    // by chance.
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));
    // The scope guard restores the process's current folder even when a QCOMPARE returns early.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    QStringList others;
    // Each call opens one dialog, records its folder and lets driving cancel it. The save branch
    // wraps saveFile's single name in a list so that both branches return a QStringList.
    const auto showFolder = [&](const FileDialogSetup& setup) {
        QString shown;
        driving([&](QDialog* dialog) { shown = static_cast<QFileDialog*>(dialog)->directory().absolutePath(); },
                others, [&] { return save ? QStringList{m_dialogs.saveFile(nullptr, setup)} : m_dialogs.openFiles(nullptr, setup); });
        return shown;
    };
    // A cancelled dialog elsewhere first: Qt would open the next one where that one was.
    FileDialogSetup elsewhere = addSetup();
    elsewhere.initialFolder = m_other.path();
    QCOMPARE(showFolder(elsewhere), m_other.path());

    // Only the initial folder is left empty, so any other start folder than the current one shows
    // up as a failure.
    FileDialogSetup setup;
    setup.filter = kFilter;
    setup.multiSelect = multiSelect;
    QCOMPARE(showFolder(setup), QDir(current.path()).absolutePath());
    QCOMPARE(others, QStringList());
}

void TestDialogs::boxIsAsWideAsItsCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<std::function<void(UserDialogs&)>>("show");
    QTest::newRow("information") << "Information"
                                 << std::function<void(UserDialogs&)>([](UserDialogs& d) { d.information(nullptr, "x"); });
    QTest::newRow("confirm") << "Confirm"
                             << std::function<void(UserDialogs&)>([](UserDialogs& d) { d.confirm(nullptr, "x"); });
    QTest::newRow("refusal") << "Error"
                             << std::function<void(UserDialogs&)>([](UserDialogs& d) { d.refusal(nullptr, "x"); });
    // The error box's caption is expected to be the application title rather than a fixed word.
    QTest::newRow("error") << kApplicationTitle
                           << std::function<void(UserDialogs&)>([](UserDialogs& d) { d.error(nullptr, "x"); });
}

void TestDialogs::boxIsAsWideAsItsCaption()
{
    QFETCH(QString, caption);
    QFETCH(std::function<void(UserDialogs&)>, show);
    QString title;
    int width = 0;
    int wanted = 0;
    QStringList others;
    driving(
        [&](QDialog* box) {
            title = box->windowTitle();
            width = box->width();  // the title bar spans this and the frame's borders
            // The caption as a title bar draws it, bold, beside the window icon and three buttons
            // about as wide as the bar is high.
            QFont font = QApplication::font("QMdiSubWindowTitleBar");
            font.setBold(true);
            const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
            // For example, a 70-pixel caption with a 20-pixel title bar gives a wanted width of 70
            // + 4 × 20 = 150 pixels.
            wanted = QFontMetrics(font).horizontalAdvance(caption) + 4 * bar;
        },
        others, [&] { show(m_dialogs); return 0; });
    QCOMPARE(title, caption);
    // On failure, the message shows the box's actual width and the width it needed.
    QVERIFY2(width >= wanted, qPrintable(QString("%1 pixels, %2 wanted").arg(width).arg(wanted)));
    QCOMPARE(others, QStringList());
}

// QTEST_MAIN creates the application object and runs initTestCase before every other private slot,
// once per data row.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
