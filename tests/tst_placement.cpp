/*
 * Checks WindowPlacement in two ways. fromText parses a comma-separated placement text, reports
 * through the message pointer why a text fails, and toText writes it back. keptOnScreen moves and
 * resizes a stored normal rectangle so that it lies on one of the given screen rectangles with at
 * least a given minimum size. Each check is data-driven: a _data method fills a table of rows, and
 * the matching slot fetches and checks one row per run.
 */
#include "PreferenceStore.h"
#include "WindowPlacement.h"

#include <QtTest>

using namespace orvane;

class TestPlacement : public QObject {
    Q_OBJECT

private slots:
    void placementText_data();
    void placementText();
    void keptOnScreen_data();
    void keptOnScreen();
};

void TestPlacement::placementText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("show");
    QTest::addColumn<QRect>("normal");
    // The last four numbers are the left, top, right and bottom edges, with right and bottom
    // exclusive: 600-20 gives width 580 and 413-40 gives height 373. The third number becomes
    // show.
    QTest::newRow("design place") << "200,0,1,20,40,600,413" << true << "" << 1 << QRect(20, 40, 580, 373);
    QTest::newRow("maximised") << "200,0,3,100,100,700,500" << true << "" << 3 << QRect(100, 100, 600, 400);
    QTest::newRow("minimised") << "200,0,2,100,100,700,500" << true << "" << 2 << QRect(100, 100, 600, 400);
    // $10 and 0x10 both read as 16, and the blank before 2 is accepted, so the rectangle runs from
    // 16 to 100 and has width 84.
    QTest::newRow("hex and blanks as integers") << "200,0, 2,$10,0x10,100,100" << true << "" << 2 << QRect(16, 16, 84, 84);
    QTest::newRow("six parts") << "200,0,1,20,40,600" << false << "" << 0 << QRect();
    // Only a first number of 200 is accepted; 100 makes the whole text invalid and leaves the
    // message empty.
    QTest::newRow("other tag") << "100,0,1,20,40,600,413" << false << "" << 0 << QRect();
    QTest::newRow("empty") << "" << false << "" << 0 << QRect();
    // The expected rectangle has its top at 1<<24 and its bottom one below that, so it is empty
    // however large the stored edges were.
    QTest::newRow("edges at the end of the integers") << "200,0,1,100,2147483500,700,2147483647" << true << ""
                                                      << 1 << QRect(QPoint(100, 1 << 24), QPoint(699, (1 << 24) - 1));
    QTest::newRow("minimised from maximised") << "200,2,2,100,100,700,500" << true << "" << 2 << QRect(100, 100, 600, 400);
    // Only a number that does not parse fills the message; texts with the wrong count or tag fail
    // with no message.
    QTest::newRow("malformed number") << "200,0,1,2O,40,600,413" << false << "'2O' is not a valid integer value" << 0
                                      << QRect();
}

void TestPlacement::placementText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, error);
    QFETCH(int, show);
    QFETCH(QRect, normal);
    QString message;
    const auto placement = WindowPlacement::fromText(text, &message);
    QCOMPARE(placement.has_value(), valid);
    QCOMPARE(message, error);
    if (!valid)
        return;
    QCOMPARE(placement->show, show);
    QCOMPARE(placement->normal, normal);
    // Written back as read, unless it was written otherwise or held back from the far edges.
    const bool held = placement->normal.bottom() >= (1 << 24) - 1;
    if (!text.contains('$') && !text.contains(' ') && !held)
        QCOMPARE(placement->toText(), text);
}

void TestPlacement::keptOnScreen_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("kept");
    const QList<QRect> one{QRect(0, 0, 800, 600)};
    // A second monitor to the right of the first, and one above it with negative coordinates.
    const QList<QRect> two{QRect(0, 0, 800, 600), QRect(800, 0, 1024, 768)};
    const QList<QRect> above{QRect(0, 0, 800, 600), QRect(0, -768, 1024, 768)};
    QTest::newRow("inside") << one << QRect(10, 10, 600, 400) << QRect(10, 10, 600, 400);
    // 500+600 passes the right edge of the 800-wide screen, so the window moves left to 800-600 =
    // 200 and keeps its size.
    QTest::newRow("beyond the right") << one << QRect(500, 10, 600, 400) << QRect(200, 10, 600, 400);
    QTest::newRow("beyond the bottom") << one << QRect(10, 500, 600, 400) << QRect(10, 200, 600, 400);
    QTest::newRow("larger than the screen") << one << QRect(0, 0, 1000, 700) << QRect(0, 0, 800, 600);
    QTest::newRow("larger and beyond") << one << QRect(300, 300, 1000, 700) << QRect(0, 0, 800, 600);
    QTest::newRow("as large as X allows") << one << QRect(0, 0, 40000, 40000) << QRect(0, 0, 800, 600);
    QTest::newRow("far left and above") << one << QRect(-5000, -5000, 600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("caption above the top") << one << QRect(100, -33, 600, 400) << QRect(100, 0, 600, 400);
    // The inverted rectangle takes the minimum size 580x373 at its corner 700,500 and is then
    // moved back onto the screen: 800-580 = 220 and 600-373 = 227.
    QTest::newRow("inverted") << one << QRect(QPoint(700, 500), QPoint(99, 99)) << QRect(220, 227, 580, 373);
    QTest::newRow("smaller than the minimum") << one << QRect(10, 10, 100, 50) << QRect(10, 10, 580, 373);
    QTest::newRow("on the second monitor") << two << QRect(1000, 100, 600, 400) << QRect(1000, 100, 600, 400);
    QTest::newRow("mostly on the second") << two << QRect(700, 100, 600, 400) << QRect(700, 100, 600, 400);
    // The second screen ends at 800+1024 = 1824 across and 768 down, so the window moves to
    // 1824-600 = 1224 and 768-400 = 368.
    QTest::newRow("beyond the second") << two << QRect(1500, 500, 600, 400) << QRect(1224, 368, 600, 400);
    QTest::newRow("on a monitor above") << above << QRect(100, -700, 600, 400) << QRect(100, -700, 600, 400);
    QTest::newRow("off every monitor: the nearest") << two << QRect(3000, 100, 600, 400) << QRect(1224, 100, 600, 400);
    // With no screen to go by, the rectangle comes back exactly as stored.
    QTest::newRow("no screens known") << QList<QRect>{} << QRect(-5000, 10, 600, 400) << QRect(-5000, 10, 600, 400);
}

void TestPlacement::keptOnScreen()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, stored);
    QFETCH(QRect, kept);
    WindowPlacement placement;
    placement.normal = stored;
    // Only normal is set and only normal of the result is compared; the other members keep their
    // defaults.
    QCOMPARE(placement.keptOnScreen(screens, QSize(580, 373)).normal, kept);
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
