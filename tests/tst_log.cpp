// The log pane on its own: selecting and copying exactly what is drawn, by mouse and keyboard,
// reaching it with Tab, its colours, and what screen readers are told.
#include "LogMemo.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Combining marks, wide characters, emoji (one with a skin tone: two code points, one
// character) and tabs.
const QStringList kLines = {
    QString::fromUtf8("cafe\xcc\x81 cre\xcc\x80me"),
    QString::fromUtf8("\xe6\xbc\xa2\xe5\xad\x97 and \xe3\x81\x8b\xe3\x81\xaa"),
    QString::fromUtf8("tab\there\tand\tthere"),
    QString::fromUtf8("x\xf0\x9f\x98\x80y \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"),
    QString::fromUtf8("plain last line"),
};

QString allText()
{
    return kLines.join('\n');
}

// Where the text before `column` ends as the font draws it: the font's advance for the text
// between tabs, and each tab to the next stop of eight blanks.
qreal drawnX(const QString& text, qsizetype column, const QFont& font, const QPaintDevice* device)
{
    // QFontMetricsF takes a non-const device, hence the cast; measuring against the viewport gives
    // the same resolution the log paints with, so the advances match the drawn pixels.
    const QFontMetricsF metrics(font, const_cast<QPaintDevice*>(device));
    // A tab stop is eight space advances wide, and stops lie at whole multiples of this width from
    // the start of the line.
    const qreal stop = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
    qreal x = 0;
    // The loop measures the text between tabs and snaps to a stop at each tab. Example: with a
    // space advance of 8 the stop is 64; for "tab\there" at column 5, the first tab is at 3, so x
    // becomes the advance of "tab" (say 24) and snaps to 64; from moves to 4, no tab is left, and
    // the advance of "h" is added before returning.
    for (qsizetype from = 0;;) {
        const qsizetype tab = text.indexOf('\t', from);
        // A tab at or after the column is not crossed: the column's place lies before that tab, so
        // only the text up to the column is measured.
        const qsizetype upTo = tab < 0 || tab >= column ? column : tab;
        x += metrics.horizontalAdvance(text.mid(from, upTo - from));
        if (upTo == column)
            return x;
        // Taking floor and adding one moves x forward even when it already sits exactly on a stop,
        // so a tab is never drawn with zero width.
        x = (std::floor(x / stop) + 1) * stop;
        from = tab + 1;
    }
}

// The span of columns painted in the colour, within one row of the viewport, inside its edge
// (where the focus frame is).
std::pair<int, int> paintedSpan(const QImage& image, QRect row, QColor colour)
{
    // These start values are returned untouched when no pixel has the colour (INT_MAX, -1), and
    // the caller's distance checks then fail.
    int left = INT_MAX;
    int right = -1;
    // The row is clamped to the image so a row partly outside the viewport is not read out of
    // bounds; the x loop skips the outermost column on each side.
    for (int y = std::max(0, row.top()); y <= std::min(image.height() - 1, row.bottom()); ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (image.pixelColor(x, y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

}

// Each slot runs against a new log built by init() and destroyed by cleanup(), so no selection,
// focus, font or palette carries over between rows.
class TestLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void mouseSelectsAsDrawn_data();
    void mouseSelectsAsDrawn();
    void keyboardSelects_data();
    void keyboardSelects();
    void copyKeys_data();
    void copyKeys();
    void contextMenuCopiesAndSelectsAll();
    void tabReachesTheLog();
    void ownKeysWinOverWindowShortcuts();
    void coloursComeFromThePalette();
    void screenReadersGetNameAndText();
    void screenReadersReadPieces_data();
    void screenReadersReadPieces();

private:
    QPoint spot(qsizetype line, qsizetype column) const;
    void keys(const QList<QKeyCombination>& combinations);
    // Owned by the test and replaced for every test function; the tests that build their own
    // window use a separate log instead.
    std::unique_ptr<TLogMemo> m_log;
};

void TestLog::init()
{
    m_log = std::make_unique<TLogMemo>();
    m_log->resize(480, 240);
    // The log receives the same joined lines as bytes, so allText() is exactly the text that
    // selections and screen readers must report.
    m_log->appendLines(allText().toUtf8());
    m_log->show();
    // A QVERIFY failure in init skips the test function; waiting for exposure makes grabs and
    // mouse positions reflect a shown and laid-out widget.
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    // Clearing the clipboard stops a test that copies nothing from passing on text left over from
    // an earlier row.
    QApplication::clipboard()->clear();
}

void TestLog::cleanup()
{
    m_log.reset();
}

// In the viewport: the middle of the row, at the column as the font draws it.
QPoint TestLog::spot(qsizetype line, qsizetype column) const
{
    // lineOrigin gives the top-left of a line's row; spot adds the drawn x and half the font
    // height so the point falls inside that row.
    const QPoint origin = m_log->lineOrigin(line);
    const qreal x = drawnX(m_log->line(line), column, m_log->font(), m_log->viewport());
    return QPoint(origin.x() + qRound(x), origin.y() + m_log->fontMetrics().height() / 2);
}

void TestLog::keys(const QList<QKeyCombination>& combinations)
{
    // Keys go to the log widget itself, not its viewport, as a focused widget would receive them.
    for (const QKeyCombination& key : combinations)
        QTest::keyClick(m_log.get(), key.key(), key.keyboardModifiers());
}

void TestLog::mouseSelectsAsDrawn_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<QString>("from");    // the selection starts where this text starts
    QTest::addColumn<int>("lastLine");
    QTest::addColumn<QString>("through"); // and ends where this text ends
    QTest::addColumn<QString>("expected");

    // Raw UTF-8 text kept as char pointers; each one is converted with fromUtf8 when its row is
    // added.
    struct Case {
        const char* name;
        int firstLine;
        const char* from;
        int lastLine;
        const char* through;
        const char* expected;
    };
    // from and through are found with indexOf, so each marks its first occurrence in the line; the
    // last case runs over three lines, and its expected text joins them with newlines.
    const Case cases[] = {
        {"accent", 0, "e\xcc\x81", 0, "e\xcc\x81", "e\xcc\x81"},
        {"word with an accent", 0, "cre", 0, "me", "cre\xcc\x80me"},
        {"wide characters", 1, "\xe6\xbc\xa2", 1, "\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97"},
        {"after wide characters", 1, "and", 1, "\xe3\x81\x8b", "and \xe3\x81\x8b"},
        {"a tab and the word after it", 2, "\there", 2, "\there", "\there"},
        {"after three tabs", 2, "there", 2, "there", "there"},
        {"emoji", 3, "\xf0\x9f\x98\x80", 3, "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"emoji with skin tone", 3, "\xf0\x9f\x91\x8d", 3, "\xf0\x9f\x8f\xbd", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"},
        {"across lines", 1, "\xe5\xad\x97", 3, "\xf0\x9f\x98\x80",
         "\xe5\xad\x97 and \xe3\x81\x8b\xe3\x81\xaa\ntab\there\tand\tthere\nx\xf0\x9f\x98\x80"},
    };
    // A fixed-pitch and a proportional font: neither has one width for every character.
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // The two fonts have different pixel sizes, so both row pitch and advances differ between the
    // runs of the same case.
    mono.setPixelSize(13);
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(17);
    // Every case runs once per font, giving eighteen rows named "case, family".
    for (const QFont& font : {mono, sans})
        for (const Case& c : cases)
            QTest::addRow("%s, %s", c.name, qPrintable(font.family()))
                << font << c.firstLine << QString::fromUtf8(c.from) << c.lastLine << QString::fromUtf8(c.through)
                << QString::fromUtf8(c.expected);
}

void TestLog::mouseSelectsAsDrawn()
{
    QFETCH(QFont, font);
    QFETCH(int, firstLine);
    QFETCH(QString, from);
    QFETCH(int, lastLine);
    QFETCH(QString, through);
    QFETCH(QString, expected);
    m_log->setFont(font);
    // spot and the painted-row check both assume rows lie exactly one font height apart, so that
    // is checked first.
    QCOMPARE(m_log->lineOrigin(1).y() - m_log->lineOrigin(0).y(), QFontMetrics(font).height());
    QPalette palette = m_log->palette();
    const QColor highlight(0x12, 0x9a, 0x3c);
    // An uncommon highlight colour lets paintedSpan find the selection by exact pixel match
    // without mistaking text or base pixels for it.
    palette.setColor(QPalette::Highlight, highlight);
    m_log->setPalette(palette);

    const qsizetype start = m_log->line(firstLine).indexOf(from);
    const qsizetype end = m_log->line(lastLine).indexOf(through) + through.size();
    // A missing from gives -1; a missing through gives an end below through.size(), so either
    // lookup failing stops the row here.
    QVERIFY(start >= 0 && end >= through.size());
    const QPoint press = spot(firstLine, start);
    const QPoint release = spot(lastLine, end);
    QTest::mousePress(m_log->viewport(), Qt::LeftButton, {}, press);
    // The move between press and release makes this a drag to the release point rather than two
    // separate clicks.
    QTest::mouseMove(m_log->viewport(), release);
    QTest::mouseRelease(m_log->viewport(), Qt::LeftButton, {}, release);
    QCOMPARE(m_log->selectedText(), expected);
    // The copy must carry exactly the selected text, including combining marks, tabs and newlines.
    QTest::keyClick(m_log.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // The selection is painted where the mouse went, not a column count away.
    if (firstLine == lastLine) {
        const QImage image = m_log->viewport()->grab().toImage();
        const QRect row(0, m_log->lineOrigin(firstLine).y(), image.width(), QFontMetrics(font).height());
        const auto [left, right] = paintedSpan(image, row, highlight);
        // One pixel of slack covers the rounding of the drawn x in spot.
        QVERIFY2(std::abs(left - press.x()) <= 1, qPrintable(QString("left %1, pressed at %2").arg(left).arg(press.x())));
        // right is the last highlighted pixel, while release.x() is the boundary after the last
        // character, hence right + 1.
        QVERIFY2(std::abs(right + 1 - release.x()) <= 1,
                 qPrintable(QString("right %1, released at %2").arg(right).arg(release.x())));
    }
}

void TestLog::keyboardSelects_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("expected");
    // These helpers build key combinations with and without Shift and Ctrl for the rows below.
    const auto shift = [](Qt::Key key) { return QKeyCombination(Qt::ShiftModifier, key); };
    const auto plain = [](Qt::Key key) { return QKeyCombination(key); };
    const auto ctrl = [](Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key); };

    QTest::newRow("Shift+Right takes an accented letter whole")
        << QList{shift(Qt::Key_Right), shift(Qt::Key_Right), shift(Qt::Key_Right), shift(Qt::Key_Right)}
        << QString::fromUtf8("cafe\xcc\x81");
    QTest::newRow("Shift+Left takes an emoji with skin tone whole")
        << QList{plain(Qt::Key_Down), plain(Qt::Key_Down), plain(Qt::Key_Down), plain(Qt::Key_End), shift(Qt::Key_Left)}
        << QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd");
    QTest::newRow("Shift+End") << QList{plain(Qt::Key_Down), shift(Qt::Key_End)} << kLines[1];
    QTest::newRow("Shift+Home") << QList{plain(Qt::Key_Down), plain(Qt::Key_Down), plain(Qt::Key_End), shift(Qt::Key_Home)}
                                << kLines[2];
    QTest::newRow("Shift+Down") << QList{shift(Qt::Key_Down)} << kLines[0] + "\n";
    QTest::newRow("Shift+Up from the end of a line")
        << QList{plain(Qt::Key_Down), plain(Qt::Key_End), shift(Qt::Key_Up), shift(Qt::Key_Home)}
        << kLines[0] + "\n" + kLines[1];
    // The expected text assumes one page reaches the end of the text, so everything after the
    // first character is selected.
    QTest::newRow("Shift+Page Down") << QList{plain(Qt::Key_Right), shift(Qt::Key_PageDown)} << allText().mid(1);
    QTest::newRow("Shift+Page Up") << QList{ctrl(Qt::Key_End), shift(Qt::Key_PageUp)} << allText();
    QTest::newRow("Ctrl+Shift+End")
        << QList{plain(Qt::Key_Down), plain(Qt::Key_Down), plain(Qt::Key_Down), ctrlShift(Qt::Key_End)}
        << kLines[3] + "\n" + kLines[4];
    QTest::newRow("Ctrl+Shift+Home")
        << QList{plain(Qt::Key_Down), plain(Qt::Key_Right), ctrlShift(Qt::Key_Home)}
        << kLines[0] + "\n" + kLines[1].left(1);
    // The word taken by Ctrl+Shift+Right includes the space that follows it.
    QTest::newRow("Ctrl+Shift+Right takes a word")
        << QList{ctrlShift(Qt::Key_Right)} << QString::fromUtf8("cafe\xcc\x81 ");
    // Shift+Right twice selects "ca"; the plain Right drops the selection with the caret at its
    // end, so the next Shift+Right takes only "f".
    QTest::newRow("Right first drops the selection")
        << QList{shift(Qt::Key_Right), shift(Qt::Key_Right), plain(Qt::Key_Right), shift(Qt::Key_Right)}
        << QString("f");
    // Ctrl+A selects the whole text wherever the caret is.
    QTest::newRow("Ctrl+A") << QList{plain(Qt::Key_Down), ctrl(Qt::Key_A)} << allText();
}

void TestLog::keyboardSelects()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, expected);
    m_log->setFocus();
    // Every row starts from the beginning of the text, so each expected string is counted from
    // there.
    QTest::keyClick(m_log.get(), Qt::Key_Home, Qt::ControlModifier);
    // `this->` is needed because the fetched local named keys hides the member function.
    this->keys(keys);
    QCOMPARE(m_log->selectedText(), expected);
    QTest::keyClick(m_log.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
}

void TestLog::copyKeys_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::newRow("Ctrl+C") << QKeyCombination(Qt::ControlModifier, Qt::Key_C);
    QTest::newRow("Ctrl+Insert") << QKeyCombination(Qt::ControlModifier, Qt::Key_Insert);
    QTest::newRow("the Copy key") << QKeyCombination(Qt::Key_Copy);
}

void TestLog::copyKeys()
{
    QFETCH(QKeyCombination, key);
    m_log->setFocus();
    // Ctrl+A first, so each copy key is checked against the whole text.
    QTest::keyClick(m_log.get(), Qt::Key_A, Qt::ControlModifier);
    // The Copy key has no character: sent without one.
    QTest::sendKeyEvent(QTest::Click, m_log.get(), key.key(), QString(), key.keyboardModifiers());
    QCOMPARE(QApplication::clipboard()->text(), allText());
}

void TestLog::contextMenuCopiesAndSelectsAll()
{
    // Opens the menu from the keyboard and picks the entry with this text, noting which
    // entries were enabled.
    const auto pick = [this](const QString& entry) {
        QStringList enabled;
        // Capturing by reference is sound only because the callback runs before pick returns; a
        // QVERIFY failure inside it returns from the callback, not from the test.
        QTimer::singleShot(0, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isEnabled())
                    enabled << action->text();
                if (action->text() == entry)
                    chosen = action;
            }
            // The popup is closed before the action is triggered so that the menu's loop ends and
            // sendEvent can return.
            menu->close();
            QVERIFY(chosen);
            chosen->trigger();
        });
        // A keyboard-reason event at a fixed point inside the log opens the menu without any mouse
        // press.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), m_log->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_log.get(), &event);
        return enabled;
    };
    m_log->setFocus();
    QCOMPARE(pick("Select &All"), QStringList({"Select &All"}));   // nothing selected: no Copy
    QCOMPARE(m_log->selectedText(), allText());
    // With everything selected, Copy is enabled as well; the list keeps the menu's order, Copy
    // before Select All.
    QCOMPARE(pick("&Copy"), QStringList({"&Copy", "Select &All"}));
    QCOMPARE(QApplication::clipboard()->text(), allText());
}

void TestLog::tabReachesTheLog()
{
    // Line edits on both sides of the log give Tab a widget to leave from and a widget to move on
    // to.
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* log = new TLogMemo(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* widget : {static_cast<QWidget*>(before), static_cast<QWidget*>(log), static_cast<QWidget*>(after)})
        layout->addWidget(widget);
    log->appendLines(QByteArray("a report line\n"));
    window.show();
    window.activateWindow();
    // Focus changes need an active window, so the test waits for activation before moving focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // QTRY_COMPARE polls, since focus can arrive after the call returns.
    QTRY_COMPARE(QApplication::focusWidget(), before);
    const QImage unfocused = log->viewport()->grab().toImage();

    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), log);
    // Focused, it shows so (a caret); a log without the cue would look the same.
    QVERIFY(log->viewport()->grab().toImage() != unfocused);
    // A second Tab must leave the log, not be taken as input, and Backtab must come back into it.
    QTest::keyClick(log, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), log);
}

void TestLog::ownKeysWinOverWindowShortcuts()
{
    QWidget window;
    auto* log = new TLogMemo(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(log);
    log->appendLines(QByteArray("first\nsecond\n"));
    int fired = 0;
    // These window-level actions share the log's own keys; fired counts how many of them trigger.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_C),
                                     QKeySequence(Qt::CTRL | Qt::Key_End)}) {
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, [&] { ++fired; });
        // QAction shortcuts default to the window context, so these would fire while the log has
        // focus unless the log takes the keys first.
        window.addAction(action);
    }
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    log->setFocus();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    // Two lines were appended; the copied text has one newline between them and none after the
    // last.
    QCOMPARE(QApplication::clipboard()->text(), QString("first\nsecond"));
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End moves the caret to the end and drops the selection made by Ctrl+A.
    QVERIFY(log->selectedText().isEmpty());
    QCOMPARE(fired, 0);
}

void TestLog::coloursComeFromThePalette()
{
    // A dark palette: every pixel of the log is one of its colours or a blend of them.
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x24, 0x2c));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xd8, 0x90));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x70, 0xc0));
    dark.setColor(QPalette::HighlightedText, QColor(0xf0, 0x80, 0xf0));
    m_log->setPalette(dark);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    m_log->setFont(font);
    m_log->setFocus();
    QTest::keyClick(m_log.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(m_log.get(), Qt::Key_End, Qt::ShiftModifier);
    const QImage image = m_log->viewport()->grab().toImage();

    // Just inside the bottom-right corner lies plain background, whereas the outermost corner
    // pixel takes the Highlight colour while the log is focused.
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), dark.color(QPalette::Base));
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), dark.color(QPalette::Highlight)); // focused
    const int height = QFontMetrics(font).height();
    // Row 0 holds the selection; row 4 is plain text.
    const QRect selectedRow(0, m_log->lineOrigin(0).y(), image.width(), height);
    const QRect plainRow(0, m_log->lineOrigin(4).y(), image.width(), height);
    // Only exact colour matches are counted, so antialiased blends at glyph edges do not
    // contribute.
    const auto count = [&](QRect row, QColor colour) {
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    };
    QVERIFY(count(selectedRow, dark.color(QPalette::Highlight)) > 0);
    QVERIFY(count(selectedRow, dark.color(QPalette::HighlightedText)) > 0);
    QVERIFY(count(plainRow, dark.color(QPalette::Text)) > 0);
    // HighlightedText must appear only where something is selected.
    QCOMPARE(count(plainRow, dark.color(QPalette::HighlightedText)), 0);
    // The text is light on dark: nothing is drawn darker than the base.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(image.pixelColor(x, y).lightness() >= dark.color(QPalette::Base).lightness(),
                     qPrintable(QString("pixel %1,%2 is %3").arg(x).arg(y).arg(image.pixelColor(x, y).name())));
}

void TestLog::screenReadersGetNameAndText()
{
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(m_log.get());
    QVERIFY(log);
    // The name, description, role and read-only multi-line state are what a screen reader
    // announces for the log.
    QCOMPARE(log->text(QAccessible::Name), QString("Log"));
    QVERIFY(!log->text(QAccessible::Description).isEmpty());
    QCOMPARE(log->role(), QAccessible::EditableText);
    QVERIFY(log->state().readOnly);
    QVERIFY(log->state().multiLine);
    // The value is the whole text because all five lines fit on screen.
    QCOMPARE(log->text(QAccessible::Value), allText());   // all on screen
    QAccessibleTextInterface* text = log->textInterface();
    QVERIFY(text);
    // Offsets and counts here are QString code units, matching allText().size().
    QCOMPARE(text->characterCount(), allText().size());
    QCOMPARE(text->text(0, text->characterCount()), allText());

    // The keyboard's selection and caret, as offsets into the whole text.
    m_log->setFocus();
    QTest::keyClick(m_log.get(), Qt::Key_Down);
    QTest::keyClick(m_log.get(), Qt::Key_End, Qt::ShiftModifier);
    const int lineStart = int(kLines[0].size()) + 1;
    const int lineEnd = lineStart + int(kLines[1].size());
    QCOMPARE(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, lineStart);
    QCOMPARE(end, lineEnd);
    QCOMPARE(text->cursorPosition(), lineEnd);

    // And the other way: a screen reader's selection is the log's.
    const int emoji = int(allText().indexOf(QString::fromUtf8("\xf0\x9f\x98\x80")));
    // The end is two code units after the start, the emoji's length in the QString, so one whole
    // character is selected.
    text->setSelection(0, emoji, emoji + 2);
    QCOMPARE(m_log->selectedText(), QString::fromUtf8("\xf0\x9f\x98\x80"));
    // A character's place on screen and the character at that place agree.
    QCOMPARE(text->offsetAtPoint(text->characterRect(emoji).center()), emoji);
    const int accent = int(allText().indexOf(QString::fromUtf8("e\xcc\x81")));
    QCOMPARE(text->offsetAtPoint(text->characterRect(accent).center()), accent);
}

void TestLog::screenReadersReadPieces_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("after");
    const QString all = allText();
    // Offsets refer to the first occurrence of each piece in the whole text.
    const auto at = [&](const char* text) { return int(all.indexOf(QString::fromUtf8(text))); };
    QTest::newRow("an accented letter") << at("e\xcc\x81") << QAccessible::CharBoundary << "f"
                                        << QString::fromUtf8("e\xcc\x81") << " ";
    // The offset points at the second code point of the emoji, yet the character piece is the
    // whole two-code-point character, and the newline follows it.
    QTest::newRow("in the middle of an emoji") << at("\xf0\x9f\x8f\xbd") << QAccessible::CharBoundary << " "
                                               << QString::fromUtf8("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd") << "\n";
    // An offset one past the start of the word still yields the whole word, its combining mark
    // included.
    QTest::newRow("a word") << at("cre") + 1 << QAccessible::WordBoundary << " "
                            << QString::fromUtf8("cre\xcc\x80me") << "\n";
    QTest::newRow("a line") << at("here") << QAccessible::LineBoundary << kLines[1] + "\n" << kLines[2] + "\n"
                            << kLines[3] + "\n";
    // The last line has no newline, and nothing follows it.
    QTest::newRow("the last line") << at("last") << QAccessible::LineBoundary << kLines[3] + "\n" << kLines[4]
                                   << QString();
    QTest::newRow("the first line") << 0 << QAccessible::LineBoundary << QString() << kLines[0] + "\n"
                                    << kLines[1] + "\n";
}

void TestLog::screenReadersReadPieces()
{
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(QString, before);
    QFETCH(QString, at);
    QFETCH(QString, after);
    // The interface is assumed to exist here, so a missing one would crash the test rather than
    // fail a check.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(m_log.get())->textInterface();
    int start = -1;
    int end = -1;
    QCOMPARE(text->textBeforeOffset(offset, boundary, &start, &end), before);
    QCOMPARE(text->textAtOffset(offset, boundary, &start, &end), at);
    // textAtOffset also reports the piece's bounds, which must cut exactly that piece out of the
    // text and contain the offset.
    QCOMPARE(allText().mid(start, end - start), at);
    QVERIFY(start <= offset && offset < end);
    QCOMPARE(text->textAfterOffset(offset, boundary, &start, &end), after);
}

// QTEST_MAIN creates the application and runs every slot in turn, wrapped in init and cleanup.
QTEST_MAIN(TestLog)
#include "tst_log.moc"
