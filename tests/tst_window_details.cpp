// The window's smaller manners, tried on a real X server under a window manager: frames, focus
// and keys behave there as on a desktop.
#include "HelpViewer.h"
#include "LogMemo.h"
#include "MainUnit.h"
#include "ScriptedDialogs.h"
#include "SettingsUnit.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Presses a key as the keyboard would: the X server hands it to the window that has the focus.
void pressOnX(const QString& key)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to press keys through the X server");
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
}

// The main window on a fresh preference store of its own.
class MainWindow {
public:
    MainWindow()
    {
        qputenv("ORVANE_SETTINGS_FILE", QFile::encodeName(m_dir.filePath("Orvane.ini")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath("state")));
        m_form = std::make_unique<TMainForm>(m_dialogs);
        MainForm = m_form.get();
    }
    TMainForm* operator->() const { return m_form.get(); }
    TMainForm* get() const { return m_form.get(); }

private:
    QTemporaryDir m_dir;
    orvane::platform::ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

// Lines as a run hands them over: a group of numbered lines, each ended by a line feed.
QByteArray reportLines(int from, int count)
{
    QByteArray lines;
    for (int i = from; i < from + count; ++i)
        lines += "    ****** Found in line " + QByteArray::number(i) + " @ Position 4\n";
    return lines;
}

bool showsLastLine(const TLogMemo* log)
{
    const QScrollBar* bar = log->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

}

class TestWindowDetails : public QObject {
    Q_OBJECT

private slots:
    void helpNeedsNoHorizontalBar_data();
    void helpNeedsNoHorizontalBar();
    void helpClosesWithEscape();
    void logFollowsAfterSplitterDrag_data();
    void logFollowsAfterSplitterDrag();
    void settingsOpenAtOnePlace();
};

void TestWindowDetails::helpNeedsNoHorizontalBar_data()
{
    QTest::addColumn<int>("width");  // 0: the window's own size
    QTest::newRow("default size") << 0;
    QTest::newRow("narrow") << 420;
}

void TestWindowDetails::helpNeedsNoHorizontalBar()
{
    QFETCH(int, width);
    THelpViewer viewer;
    QVERIFY(viewer.showContents(QStringLiteral(ORVANE_HELP_FILE)));
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    if (width > 0)
        viewer.resize(width, viewer.height());
    QTest::qWait(50);  // a resize reaches the page's layout through the event loop

    QTextBrowser* browser = viewer.browser();
    QVERIFY(browser->toPlainText().contains(QStringLiteral("orvane-cli")));
    QCOMPARE(browser->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!browser->horizontalScrollBar()->isVisible());
    QVERIFY(browser->verticalScrollBar()->maximum() > 0);  // the text is longer than the window
}

void TestWindowDetails::helpClosesWithEscape()
{
    QWidget owner;  // the help belongs to the main window, as in the program
    owner.resize(300, 200);
    owner.show();
    auto* viewer = new THelpViewer(&owner);
    // Opened again after Esc, it closes again.
    for (int opening = 1; opening <= 2; ++opening) {
        QVERIFY(viewer->showContents(QStringLiteral(ORVANE_HELP_FILE)));
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTRY_VERIFY(viewer->isAncestorOf(QApplication::focusWidget()));

        pressOnX(QStringLiteral("Escape"));
        QTRY_VERIFY(!viewer->isVisible());
        QVERIFY(owner.isVisible());
        QTRY_VERIFY(!viewer->isActiveWindow());  // the desktop has taken the focus back
    }
}

void TestWindowDetails::logFollowsAfterSplitterDrag_data()
{
    QTest::addColumn<int>("drag");           // how far the splitter moves down, in pixels
    QTest::addColumn<bool>("scrolledUp");    // the user scrolled away from the end first
    QTest::newRow("log made smaller") << 20 << false;
    QTest::newRow("log made larger") << -60 << false;
    QTest::newRow("log made smaller, scrolled up") << 20 << true;
    QTest::newRow("log made larger, scrolled up") << -60 << true;
}

void TestWindowDetails::logFollowsAfterSplitterDrag()
{
    QFETCH(int, drag);
    QFETCH(bool, scrolledUp);
    MainWindow window;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    TLogMemo* log = window->LogMemo;
    log->appendLines(reportLines(1, 200));
    QTRY_VERIFY(showsLastLine(log));
    if (scrolledUp)
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() - 20);
    const int shownFrom = log->verticalScrollBar()->value();

    // Drag the bar between the panes as a user does.
    QSplitter* split = window->LMD2PaneSplitCtrl1;
    QWidget* handle = split->handle(1);
    const int logHeight = log->height();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(0, drag / 2));
    QTest::mouseMove(handle, grip + QPoint(0, drag));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, drag));
    QTRY_VERIFY(drag > 0 ? log->height() < logHeight : log->height() > logHeight);

    // A run goes on appending, group after group.
    for (int group = 0; group < 5; ++group) {
        log->appendLines(reportLines(201 + 50 * group, 50));
        QTest::qWait(60);
    }
    if (scrolledUp) {
        QTest::qWait(100);
        QCOMPARE(log->verticalScrollBar()->value(), shownFrom);
    } else {
        QTRY_VERIFY(showsLastLine(log));
    }
}

void TestWindowDetails::settingsOpenAtOnePlace()
{
    MainWindow window;
    SettingsForm = new TSettingsForm(*window.get());  // the window's child: goes with it
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Where the dialog stands on the screen once the window manager has framed it.
    QList<QRect> places;
    for (int opening = 1; opening <= 3; ++opening) {
        QTimer::singleShot(0, this, [&] {
            TSettingsForm* dialog = SettingsForm;
            if (QTest::qWaitForWindowActive(dialog)
                && QTest::qWaitFor([&] { return dialog->frameGeometry() != dialog->geometry(); }))
                places << dialog->geometry();
            dialog->BitBtn2->click();
        });
        window->Settings1->trigger();
        QCOMPARE(places.size(), opening);
        QVERIFY(!SettingsForm->isVisible());
    }
    QCOMPARE(places[1], places[0]);
    QCOMPARE(places[2], places[0]);
    // Centred over the main window.
    const QPoint offCentre = places[0].center() - window->geometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
}

QTEST_MAIN(TestWindowDetails)
#include "tst_window_details.moc"
