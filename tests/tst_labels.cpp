// The pressed-in labels of the window ("Find Text", "Replace Text", "Log:") and the glyphs of
// the caption's buttons take their colours from the palette, so they read on dark panels as on
// light ones; the caption's title stands clear of its buttons in either layout direction.
#include "CaptionBar.h"
#include "SimpleLabel.h"

#include <QToolButton>
#include <QtTest>

#include <algorithm>

namespace {

QPalette palette(QColor window, QColor text, QColor light, QColor disabledText, QColor disabledLight)
{
    QPalette colours;
    colours.setColor(QPalette::Window, window);
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Light, light);
    colours.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    colours.setColor(QPalette::Disabled, QPalette::Light, disabledLight);
    return colours;
}

int countOf(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Whether a colour is one of the given ones or a blend of them: within their range in every
// channel.
bool blendOf(QColor pixel, const QList<QColor>& colours)
{
    const auto within = [&](int (QColor::*channel)() const) {
        const auto [low, high] = std::minmax_element(colours.begin(), colours.end(),
            [&](const QColor& a, const QColor& b) { return (a.*channel)() < (b.*channel)(); });
        return (pixel.*channel)() >= ((*low).*channel)() && (pixel.*channel)() <= ((*high).*channel)();
    };
    return within(&QColor::red) && within(&QColor::green) && within(&QColor::blue);
}

}

class TestLabels : public QObject {
    Q_OBJECT
private slots:
    void coloursComeFromThePalette_data();
    void coloursComeFromThePalette();
    void captionGlyphsFollowThePalette_data();
    void captionGlyphsFollowThePalette();
    void captionTitleBesideTheButtons_data();
    void captionTitleBesideTheButtons();
};

void TestLabels::coloursComeFromThePalette_data()
{
    QTest::addColumn<QPalette>("colours");
    QTest::addColumn<bool>("enabled");
    const QPalette dark = palette(QColor(0x20, 0x24, 0x2c), QColor(0xe8, 0xd8, 0x90), QColor(0x40, 0x48, 0x54),
                                  QColor(0x80, 0x84, 0x70), QColor(0x30, 0x34, 0x3a));
    const QPalette light = palette(QColor(0xef, 0xeb, 0xe7), QColor(0x10, 0x20, 0x60), QColor(0xff, 0xff, 0xff),
                                   QColor(0x90, 0x90, 0xa0), QColor(0xf8, 0xf6, 0xf4));
    QTest::newRow("dark") << dark << true;
    QTest::newRow("dark, disabled") << dark << false;
    QTest::newRow("light") << light << true;
    QTest::newRow("light, disabled") << light << false;
}

void TestLabels::coloursComeFromThePalette()
{
    QFETCH(QPalette, colours);
    QFETCH(bool, enabled);
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor text = colours.color(group, QPalette::WindowText);
    const QColor light = colours.color(group, QPalette::Light);
    const QColor window = colours.color(group, QPalette::Window);

    TSimpleLabel label(QStringLiteral("Replace Text"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);   // as the window sets it
    font.setBold(true);
    label.setFont(font);
    label.setPalette(colours);
    label.setEnabled(enabled);
    label.resize(label.sizeHint());
    // On the panel it sits on: the label paints only its text.
    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(colours.color(QPalette::Window));
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // The text in the palette's text colour, the copy beneath it in its light colour; the other
    // group's text colour nowhere.
    QVERIFY(countOf(image, text) > 0);
    QVERIFY(countOf(image, light) > 0);
    const QColor otherText = colours.color(enabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    QCOMPARE(countOf(image, otherText), 0);
    // Nothing but the palette's colours and their blends (edges of the glyphs).
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(blendOf(image.pixelColor(x, y), {window, light, text}),
                     qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name())));
}

void TestLabels::captionGlyphsFollowThePalette_data()
{
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("ink");
    QTest::newRow("dark") << QColor(0x31, 0x36, 0x3b) << QColor(0xef, 0xf0, 0xf1);
    QTest::newRow("light") << QColor(0xef, 0xf0, 0xf1) << QColor(0x10, 0x10, 0x10);
}

void TestLabels::captionGlyphsFollowThePalette()
{
    QFETCH(QColor, face);
    QFETCH(QColor, ink);
    QWidget window;
    QPalette colours = window.palette();
    colours.setColor(QPalette::Button, face);
    colours.setColor(QPalette::ButtonText, ink);
    window.setPalette(colours);
    TCaptionBar bar(&window);
    bar.resize(300, bar.sizeHint().height());
    window.resize(300, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Every glyph is drawn in the text colour, in strokes more than a pixel's worth.
    for (QToolButton* button : {bar.minimizeButton(), bar.maximizeButton(), bar.closeButton()}) {
        const QImage image = button->grab().toImage();
        QVERIFY2(countOf(image, ink) >= button->height() / 3, qPrintable(button->objectName()));
    }
}

void TestLabels::captionTitleBesideTheButtons_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("left to right") << Qt::LeftToRight;
    QTest::newRow("right to left") << Qt::RightToLeft;
}

// The whole title, on the side the buttons leave free.
void TestLabels::captionTitleBesideTheButtons()
{
    QFETCH(Qt::LayoutDirection, direction);
    QWidget window;
    window.setLayoutDirection(direction);
    window.setWindowTitle("Orvane - Untitled");
    TCaptionBar bar(&window);
    bar.resize(400, bar.height());
    window.resize(400, 40);
    window.show();
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());  // white on blue: no band of the gradient is the ink
    const QColor ink = TCaptionBar::colours(true).text;
    const QImage image = bar.grab().toImage();
    const QRect buttons = bar.minimizeButton()->geometry() | bar.closeButton()->geometry();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!buttons.contains(x, y) && image.pixelColor(x, y) == ink) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QVERIFY2(right - left + 1 >= bar.fontMetrics().horizontalAdvance(window.windowTitle()) * 9 / 10,
             qPrintable(QString("ink from %1 to %2").arg(left).arg(right)));
    QVERIFY(direction == Qt::LeftToRight ? right < buttons.left() : left > buttons.right());
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
