// The window's smaller manners, tried on a real X server under a window manager: frames, focus
// and keys behave there as on a desktop.
#include "HelpViewer.h"

#include <QApplication>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Presses a key as the keyboard would: the X server hands it to the window that has the focus.
void pressOnX(const QString& key)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to press keys through the X server");
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
}

}

class TestWindowDetails : public QObject {
    Q_OBJECT

private slots:
    void helpNeedsNoHorizontalBar_data();
    void helpNeedsNoHorizontalBar();
    void helpClosesWithEscape();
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
    QVERIFY(viewer->showContents(QStringLiteral(ORVANE_HELP_FILE)));
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    QTRY_VERIFY(viewer->isAncestorOf(QApplication::focusWidget()));

    pressOnX(QStringLiteral("Escape"));
    QTRY_VERIFY(!viewer->isVisible());
    QVERIFY(owner.isVisible());

    // Opened again, it closes again.
    QVERIFY(viewer->showContents(QStringLiteral(ORVANE_HELP_FILE)));
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    pressOnX(QStringLiteral("Escape"));
    QTRY_VERIFY(!viewer->isVisible());
}

QTEST_MAIN(TestWindowDetails)
#include "tst_window_details.moc"
