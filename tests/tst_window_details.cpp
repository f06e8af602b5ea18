// The window's smaller manners, tried on a real X server under a window manager: frames, focus
// and keys behave there as on a desktop.
#include "FileListPanel.h"
#include "HelpViewer.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "ScriptedDialogs.h"
#include "SettingsUnit.h"
#include "ToolbarCaption.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QStyleOptionToolBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Drives the X server's own keyboard and pointer, as a user would: a key goes to the window
// that has the focus, a press to the window under the pointer. Waits until all is sent,
// serving the window meanwhile.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted())
        return false;
    (void)QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool hasXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool pressOnX(const QString& key)
{
    return xdotool({QStringLiteral("key"), key});
}

// Presses the left button at one point, moves to another in steps and lets go there.
bool dragOnX(QPoint from, QPoint to)
{
    const auto at = [](QPoint p) { return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; };
    const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.1")};
    return xdotool(at(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + pause
                   + at(from + (to - from) / 4) + pause + at(from + (to - from) / 2) + pause + at(to) + pause
                   + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")} + pause);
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

// Where a docked toolbar's grip is, in its own coordinates.
QRect gripOf(QToolBar* toolbar)
{
    QStyleOptionToolBar option;
    option.initFrom(toolbar);
    option.features = QStyleOptionToolBar::Movable;
    option.state |= QStyle::State_Horizontal;
    return toolbar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, toolbar);
}

// The columns of a painted strip in which something stands out from the background, which is
// taken from its top row: first and last, or -1 when nothing does.
std::pair<int, int> inkedColumns(const QImage& strip)
{
    int first = -1, last = -1;
    for (int x = 0; x < strip.width(); ++x) {
        const QColor background = strip.pixelColor(x, 0);
        for (int y = 1; y < strip.height(); ++y) {
            const QColor c = strip.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue()) > 96) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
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
    void floatingToolbarHasCaption_data();
    void floatingToolbarHasCaption();
    void exitWithFloatingToolbarEndsTheProgram();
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
    if (!hasXdotool())
        QSKIP("xdotool is needed to press keys through the X server");
    QWidget owner;  // the help belongs to the main window, as in the program
    owner.resize(300, 200);
    owner.show();
    auto* viewer = new THelpViewer(&owner);
    // Opened again after Esc, it closes again.
    for (int opening = 1; opening <= 2; ++opening) {
        QVERIFY(viewer->showContents(QStringLiteral(ORVANE_HELP_FILE)));
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTRY_VERIFY(viewer->isAncestorOf(QApplication::focusWidget()));

        QVERIFY(pressOnX(QStringLiteral("Escape")));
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
    TLogMemo* log = window->logPane->LogMemo;
    log->appendLines(reportLines(1, 200));
    QTRY_VERIFY(showsLastLine(log));
    if (scrolledUp)
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() - 20);
    const int shownFrom = log->verticalScrollBar()->value();

    // Drag the bar between the panes as a user does.
    QSplitter* split = window->paneSplitter;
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
    TMainForm* w = window.get();
    SettingsForm = new TSettingsForm(*w->listPanel->detailsPanel, w->OrvaneReg, w->dialogs(), w);  // the window's child: goes with it
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Where the dialog stands on the screen once the window manager has framed it.
    QList<QRect> places;
    for (int opening = 1; opening <= 3; ++opening) {
        QTimer::singleShot(0, this, [&] {
            TSettingsForm* dialog = SettingsForm;
            // Activation is the window manager's choice (openbox may refuse it to a dialog that
            // opens while it is busy); only its frame tells that it has placed the dialog.
            if (QTest::qWaitForWindowExposed(dialog, 10000)
                && QTest::qWaitFor([&] { return dialog->frameGeometry() != dialog->geometry(); }, 10000))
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

void TestWindowDetails::floatingToolbarHasCaption_data()
{
    QTest::addColumn<bool>("overDock");  // where the caption is let go
    QTest::newRow("dragged back over its dock") << true;
    QTest::newRow("dragged elsewhere") << false;
}

void TestWindowDetails::floatingToolbarHasCaption()
{
    QFETCH(bool, overDock);
    if (!hasXdotool())
        QSKIP("xdotool is needed to drag with the X server's pointer");
    MainWindow window;
    QToolBar* toolbar = window->commandBar;
    TToolbarCaption* caption = TToolbarCaption::install(toolbar);
    QCOMPARE(TToolbarCaption::install(toolbar), caption);  // one caption, however often installed
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(!caption->isVisible());
    const QList<QToolButton*> buttons{window->AddButton, window->FindButton, window->ReplaceButton,
                                      window->HelpButton, window->ExitButton};
    QList<QRect> docked;
    for (QToolButton* button : buttons)
        docked << button->geometry();

    // Dragged off its dock by the grip, it floats with its caption across the top.
    const QPoint grip = toolbar->mapToGlobal(gripOf(toolbar).center());
    QVERIFY(dragOnX(grip, grip + QPoint(120, 320)));
    QTRY_VERIFY(toolbar->isFloating());
    QVERIFY(QTest::qWaitForWindowExposed(toolbar));
    QTRY_VERIFY(caption->isVisible());
    QCOMPARE(caption->geometry(), QRect(0, 0, toolbar->width(), caption->height()));
    for (QToolButton* button : buttons) {
        QVERIFY(button->isVisible());
        QVERIFY(button->geometry().top() > caption->geometry().bottom());
        QVERIFY(toolbar->rect().contains(button->geometry()));
    }
    // On the screen the strip shows the title, from near its left end and as wide as the text.
    const int titleWidth = caption->fontMetrics().horizontalAdvance(QStringLiteral("Orvane Menu"));
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Orvane Menu"));
    QTRY_VERIFY2_WITH_TIMEOUT(([&] {
        const QPoint at = caption->mapToGlobal(QPoint(0, 0));
        const QImage shown = toolbar->screen()->grabWindow(0, at.x(), at.y(), caption->width(), caption->height()).toImage();
        const auto [first, last] = inkedColumns(shown);
        return first >= 0 && first <= 8 && std::abs((last - first + 1) - titleWidth) <= 4;
    }()), "the caption's text is not on the screen", 5000);

    // Dragged by the caption.
    const QPoint from = caption->mapToGlobal(QPoint(caption->width() * 3 / 4, caption->height() / 2));
    const QPoint to = overDock ? window->toolbarDock->mapToGlobal(window->toolbarDock->rect().center()) : from + QPoint(200, 100);
    const QPoint floatingAt = toolbar->pos();
    QVERIFY(dragOnX(from, to));
    if (overDock) {
        // Back in its dock, as it was before.
        QTRY_VERIFY(!toolbar->isFloating());
        QTRY_VERIFY(toolbar->isVisible());
        QCOMPARE(toolbar->parentWidget(), window->toolbarDock);
        QCOMPARE(window->toolbarDock->toolBarArea(toolbar), Qt::TopToolBarArea);
        QVERIFY(!caption->isVisible());
        for (int i = 0; i < buttons.size(); ++i)
            QTRY_COMPARE(buttons[i]->geometry(), docked[i]);
    } else {
        QTRY_COMPARE(toolbar->pos(), floatingAt + (to - from));
        QVERIFY(toolbar->isFloating());
        QVERIFY(caption->isVisible());
        // Closed as Alt+F4 closes it, it goes home rather than away with its commands.
        toolbar->close();
        QTRY_VERIFY(!toolbar->isFloating());
        QTRY_VERIFY(toolbar->isVisible() && window->AddButton->isVisible());
        QCOMPARE(toolbar->parentWidget(), window->toolbarDock);
    }
}

void TestWindowDetails::exitWithFloatingToolbarEndsTheProgram()
{
    if (!hasXdotool())
        QSKIP("xdotool is needed to drag with the X server's pointer");
    MainWindow window;
    QToolBar* toolbar = window->commandBar;
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QPoint grip = toolbar->mapToGlobal(gripOf(toolbar).center());
    QVERIFY(dragOnX(grip, grip + QPoint(120, 320)));
    QTRY_VERIFY(toolbar->isFloating());
    QVERIFY(QTest::qWaitForWindowExposed(toolbar));

    // The program ends when its last window closes: the floating toolbar must not keep it
    // running without a window. Exit is chosen inside the program's own event loop, which ends
    // by itself only when Qt finds no window left; else it is ended after a while with 99.
    QTimer::singleShot(0, window.get(), [&window] { window->Exit1->trigger(); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!toolbar->isVisible());
}

QTEST_MAIN(TestWindowDetails)
#include "tst_window_details.moc"
