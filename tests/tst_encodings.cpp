#include "CodePage.h"
#include "FileReader.h"
#include "FindRun.h"
#include "HitExcerpt.h"
#include "LineScanner.h"
#include "ReferenceScan.h"
#include "ReplaceRun.h"
#include "TextEncoding.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace orvane;

// Files with a byte-order mark: what a run finds and writes in them is checked against their
// text as QString holds it, scanned as UTF-8 by the plain reference scan, with positions
// recounted in UTF-16 code units by QString, and written back unit by unit here.

namespace {

using Kind = TextEncoding::Kind;

class StringSink : public ReportSink {
public:
    void write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

ReportFormat fixedFormat()
{
    return {[] { return ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

bool isUtf16(Kind kind)
{
    return kind == Kind::Utf16Le || kind == Kind::Utf16Be;
}

QByteArray markOf(Kind kind)
{
    return QByteArray::fromStdString(std::string(TextEncoding(kind).mark()));
}

// The code units as the file holds them, without the mark.
QByteArray unitBytes(const QString& text, Kind kind)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
        bytes += kind == Kind::Utf16Be ? high : low;
        bytes += kind == Kind::Utf16Be ? low : high;
    }
    return bytes;
}

// The file: its mark, then the text in its encoding (valid text only for UTF-8).
QByteArray fileOf(const QString& text, Kind kind)
{
    return markOf(kind) + (isUtf16(kind) ? unitBytes(text, kind) : text.toUtf8());
}

// The text with each surrogate that has no partner as U+E000: one code unit and three bytes of
// UTF-8 too, and like it no part of any find text, which a lone surrogate can never be (not
// even U+FFFD, the character that stands for what is not text).
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar(0xE000);
    }
    return text;
}

struct Expected {
    std::string utf8;                     // the text as the reference scans it
    std::vector<reference::Hit> hits;     // offsets in utf8, positions in the file's units
};

// The hits of a literal find text (UTF-8) in the text, as the file's encoding counts them.
Expected expectedHits(const QString& text, Kind kind, const std::string& key, bool whole, bool matchCase)
{
    Expected expected;
    expected.utf8 = withoutLoneSurrogates(text).toUtf8().toStdString();
    expected.hits = reference::scan(expected.utf8, key, whole, matchCase, CodePage::Utf8);
    if (isUtf16(kind)) {
        for (reference::Hit& hit : expected.hits)
            hit.position =
                QString::fromUtf8(expected.utf8.data() + hit.offset - hit.position, qsizetype(hit.position)).size();
    }
    return expected;
}

QByteArray hitLines(const std::vector<reference::Hit>& hits, const char* verb)
{
    QByteArray lines;
    for (const reference::Hit& hit : hits)
        lines += QByteArray("    ****** ") + verb + " in line " + QByteArray::number(qulonglong(hit.line)) + " @ Position "
            + QByteArray::number(qulonglong(hit.position)) + "\n";
    return lines;
}

// The report's lines between "Seaching" and the closing lines.
QByteArray fileLines(const std::string& report)
{
    const QByteArray text = QByteArray::fromStdString(report);
    const qsizetype from = text.indexOf('\n', text.indexOf("Seaching : ")) + 1;
    return text.mid(from, text.indexOf("\n\n\nTotal ") + 1 - from);
}

QString randomText(std::mt19937& random, qsizetype units, bool oddities)
{
    static const QStringList pieces = {"cat", "Cat", "CAT", "é", "É", "ж", "Ж", "😀", " ", "-", "\r", "\n", "\r\n", "x",
                                       "caté", "ca", "t", "жук", "ЖУК", "\uFFFD"};
    QString text;
    while (text.size() < units) {
        if (oddities && random() % 40 == 0)
            text += QChar(char16_t(random() % 2 ? 0xD800 + random() % 0x400 : 0xDC00 + random() % 0x400));
        else
            text += pieces[random() % pieces.size()];
    }
    return text;
}

const std::pair<Kind, const char*> kMarked[] = {{Kind::Utf8, "utf-8"}, {Kind::Utf16Le, "utf-16 le"},
                                                {Kind::Utf16Be, "utf-16 be"}};

RunRequest requestFor(const QString& path, const std::string& key)
{
    RunRequest request;
    request.entries = {path.toStdString()};
    request.findText = key;
    request.codePage = CodePage::Utf8;
    return request;
}

}

class TestEncodings : public QObject {
    Q_OBJECT

private slots:
    void markedFilesAgreeWithReference_data();
    void markedFilesAgreeWithReference();
    void replaceKeepsEveryOtherByte_data();
    void replaceKeepsEveryOtherByte();
    void runsOfLinesAgreeWithWholeText();
    void windows1252Run_data();
    void windows1252Run();
    void regularExpressions_data();
    void regularExpressions();
    void oddFiles_data();
    void oddFiles();
    void replaceTextTheFileCannotHold_data();
    void replaceTextTheFileCannotHold();
    void hitLinesReadBack_data();
    void hitLinesReadBack();

private:
    QTemporaryDir m_dir;
};

void TestEncodings::markedFilesAgreeWithReference_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("units");  // above 256 KiB a find reads the file a run of lines at a time
    for (const auto& [kind, name] : kMarked) {
        QTest::addRow("%s", name) << int(kind) << 300;
        QTest::addRow("%s, streamed", name) << int(kind) << 400'000;
    }
}

// A find in a file with a mark reports what the reference finds in its text, whole words or
// not, case or not; positions count bytes of UTF-8 or UTF-16 code units, line 1 as every other.
void TestEncodings::markedFilesAgreeWithReference()
{
    QFETCH(int, kind);
    QFETCH(int, units);
    const Kind encoding = Kind(kind);
    const QString path = m_dir.filePath("f.txt");
    std::mt19937 random(units + kind);
    const std::vector<std::string> keys = {"cat", "é", "ЖУК", "cat 😀", "t\xc3\xa9", "\xef\xbf\xbd"};
    for (int round = 0; round < (units > 1000 ? 4 : 60); ++round) {
        QString text = randomText(random, units, isUtf16(encoding));
        if (round % 7 == 3)
            text += QChar(0) + QString("cat after the end");
        QVERIFY(writeFile(path, fileOf(text, encoding)));
        RunRequest request = requestFor(path, keys[round % keys.size()]);
        request.wholeWords = round % 3 == 1;
        request.matchCase = round % 4 == 2;
        StringSink sink;
        FindRun(request, fixedFormat()).run(sink);
        const Expected expected = expectedHits(text, encoding, request.findText, request.wholeWords, request.matchCase);
        const QByteArray lines =
            expected.hits.empty() ? QByteArray("           Not found\n") : hitLines(expected.hits, "Found");
        QCOMPARE(fileLines(sink.text), lines);
    }
}

void TestEncodings::replaceKeepsEveryOtherByte_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<int>("units");  // above 4 MiB a replace streams the file
    QTest::addColumn<bool>("oddByte");
    for (const auto& [kind, name] : kMarked) {
        for (const auto& [lineBreak, breakName] : {std::pair{"\r\n", "CR LF"}, {"\n", "LF"}, {"\r", "CR"}})
            QTest::addRow("%s, %s", name, breakName) << int(kind) << QString(lineBreak) << 2000 << false;
        QTest::addRow("%s, streamed", name) << int(kind) << QString("\r\n") << 3'500'000 << false;
        if (isUtf16(kind)) {
            QTest::addRow("%s, odd final byte", name) << int(kind) << QString("\n") << 2000 << true;
            QTest::addRow("%s, streamed, odd final byte", name) << int(kind) << QString("\n") << 2'300'000 << true;
        }
    }
}

// A replace keeps the mark, the encoding, every line break and every byte it did not replace:
// lone surrogates and an odd final byte too. Only the replacements are new, in the encoding.
void TestEncodings::replaceKeepsEveryOtherByte()
{
    QFETCH(int, kind);
    QFETCH(QString, lineBreak);
    QFETCH(int, units);
    QFETCH(bool, oddByte);
    const Kind encoding = Kind(kind);
    const QString path = m_dir.filePath("f.txt");
    std::mt19937 random(units + kind);
    QString text = randomText(random, units, isUtf16(encoding));
    text.replace(QRegularExpression("\r\n|\r|\n"), lineBreak);
    const QByteArray odd = oddByte ? QByteArray("\x41") : QByteArray();
    QVERIFY(writeFile(path, fileOf(text, encoding) + odd));

    RunRequest request = requestFor(path, "cat");
    request.replaceText = "жёлтый 😀";
    request.wholeWords = true;
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);

    // The new content, unit by unit (byte by byte for UTF-8).
    const Expected expected = expectedHits(text, encoding, request.findText, true, false);
    QVERIFY(!expected.hits.empty());
    const QString replacement = QString::fromStdString(request.replaceText);
    QByteArray after = markOf(encoding);
    qsizetype copied = 0;
    std::size_t counted = 0;  // bytes of utf8 whose code units are in `unitsBefore`
    qsizetype unitsBefore = 0;
    for (const reference::Hit& hit : expected.hits) {
        unitsBefore += QString::fromUtf8(expected.utf8.data() + counted, qsizetype(hit.offset - counted)).size();
        counted = hit.offset;
        const qsizetype at = isUtf16(encoding) ? unitsBefore : qsizetype(hit.offset);
        if (isUtf16(encoding)) {
            after += unitBytes(text.mid(copied, at - copied), encoding) + unitBytes(replacement, encoding);
        } else {
            after += QByteArray::fromStdString(expected.utf8.substr(copied, at - copied)) + replacement.toUtf8();
        }
        copied = at + 3;
    }
    after += isUtf16(encoding) ? unitBytes(text.mid(copied), encoding)
                               : QByteArray::fromStdString(expected.utf8.substr(copied));
    after += odd;
    QCOMPARE(summary.textCount, qint64(expected.hits.size()));
    QCOMPARE(fileLines(sink.text), hitLines(expected.hits, "Replaced"));
    const QByteArray written = readAll(path);
    QCOMPARE(written.size(), after.size());
    QVERIFY(written == after);
}

// Large UTF-16 files are read a run of whole lines at a time, however the reads cut them: the
// runs put together are the file's text, and hold the hits the whole text holds.
void TestEncodings::runsOfLinesAgreeWithWholeText()
{
    const QString path = m_dir.filePath("large.txt");
    std::mt19937 random(11);
    const LineScanner scanner("cat", false, false, CodePage::Utf8);
    for (int round = 0; round < 200; ++round) {
        const Kind encoding = round % 2 ? Kind::Utf16Le : Kind::Utf16Be;
        QString text = randomText(random, std::uniform_int_distribution<qsizetype>(0, 300)(random), true);
        if (round % 10 == 0)
            text += QChar(0) + QString("cat after the end\n");
        const QByteArray odd = round % 5 == 1 ? QByteArray("\x0D") : QByteArray();
        QVERIFY(writeFile(path, fileOf(text, encoding) + odd));
        LineChunkReader chunks(4u << (round % 6));
        QCOMPARE(chunks.open(path.toStdString()), ReadStatus::Read);
        MarkedText lines;
        QByteArray seen;
        std::vector<reference::Hit> hits;
        std::uint64_t linesBefore = 0;
        while (chunks.next(lines)) {
            QCOMPARE(int(lines.encoding().kind()), int(encoding));
            lines.scan(scanner, [&](const ScanHit& hit) { hits.push_back({0, linesBefore + hit.line, hit.position}); });
            linesBefore += LineScanner::countBreaks(lines.begin(), lines.end(), lines.end());
            std::string raw;
            lines.appendKept(raw, 0);
            seen += QByteArray::fromStdString(raw);
        }
        QVERIFY(!chunks.failed());
        const qsizetype nul = text.indexOf(QChar(0));
        QCOMPARE(chunks.endedAtNul(), nul >= 0);
        QCOMPARE(seen, unitBytes(nul >= 0 ? text.left(nul) : text, encoding) + (nul >= 0 ? QByteArray() : odd));
        auto expected = expectedHits(text, encoding, "cat", false, false).hits;
        for (auto& hit : expected)
            hit.offset = 0;
        QVERIFY(hits == expected);
    }
}

void TestEncodings::windows1252Run_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("find");  // in windows-1252
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QByteArray>("hits");
    QTest::addColumn<QByteArray>("replaced");  // the text after replacing the hits with "th\xe9"
    // The file's text holds characters windows-1252 lacks; positions count UTF-8 bytes or
    // UTF-16 code units, as the file's own text does.
    const QByteArray hits8 = "    ****** Found in line 1 @ Position 5\n    ****** Found in line 1 @ Position 4\n";
    const QByteArray hits16 = "    ****** Found in line 1 @ Position 3\n    ****** Found in line 1 @ Position 3\n";
    QTest::newRow("utf-8") << int(Kind::Utf8) << QByteArray("caf\xe9") << false << hits8
                           << QByteArray("жж thé ж thé\n");
    QTest::newRow("utf-16 le") << int(Kind::Utf16Le) << QByteArray("CAF\xc9") << false << hits16
                               << QByteArray("жж thé ж thé\n");
    QTest::newRow("utf-16 be, match case") << int(Kind::Utf16Be) << QByteArray("caf\xe9") << true
                                           << QByteArray("    ****** Found in line 1 @ Position 3\n")
                                           << QByteArray("жж thé ж CAFÉ\n");
}

// In a windows-1252 run the find and replace texts are converted for a file with a mark: its
// text is Unicode, and so is the case folding; the new text is written in the file's encoding.
void TestEncodings::windows1252Run()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, find);
    QFETCH(bool, matchCase);
    QFETCH(QByteArray, hits);
    QFETCH(QByteArray, replaced);
    const Kind encoding = Kind(kind);
    const QString path = m_dir.filePath("f.txt");
    QVERIFY(writeFile(path, fileOf("жж café ж CAFÉ\n", encoding)));
    RunRequest request = requestFor(path, find.toStdString());
    request.codePage = CodePage::Windows1252;
    request.matchCase = matchCase;
    StringSink sink;
    FindRun(request, fixedFormat()).run(sink);
    QCOMPARE(fileLines(sink.text), hits);

    request.replaceText = "th\xe9";
    StringSink replaceSink;
    ReplaceRun(request, fixedFormat()).run(replaceSink);
    QCOMPARE(readAll(path), fileOf(QString::fromUtf8(replaced), encoding));
}

void TestEncodings::regularExpressions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QByteArray>("hits");
    QTest::addColumn<QString>("replaced");
    const QString text = "😀 жук, ЖУК-cat\r\nжуки\r\n";
    // Each match's position counts from the end of the one before, in code units.
    QTest::newRow("utf-16 le") << int(Kind::Utf16Le) << false << false
                               << QByteArray("    ****** Found in line 1 @ Position 3\n"
                                             "    ****** Found in line 1 @ Position 2\n"
                                             "    ****** Found in line 2 @ Position 0\n")
                               << QString("😀 <жук>, <ЖУК>-cat\r\n<жук>и\r\n");
    QTest::newRow("utf-16 be, match case") << int(Kind::Utf16Be) << true << false
                                           << QByteArray("    ****** Found in line 1 @ Position 3\n"
                                                         "    ****** Found in line 2 @ Position 0\n")
                                           << QString("😀 <жук>, ЖУК-cat\r\n<жук>и\r\n");
    // Letters beyond ASCII are delimiters for whole words, so the match in "жуки" stands; the
    // hyphen is a word character, so "ЖУК-cat" is no whole word. Positions count bytes.
    QTest::newRow("utf-8, whole words") << int(Kind::Utf8) << false << true
                                        << QByteArray("    ****** Found in line 1 @ Position 5\n"
                                                      "    ****** Found in line 2 @ Position 0\n")
                                        << QString("😀 <жук>, ЖУК-cat\r\n<жук>и\r\n");
}

// Regular expressions match the Unicode text of a file with a mark, a group put back into it.
void TestEncodings::regularExpressions()
{
    QFETCH(int, kind);
    QFETCH(bool, matchCase);
    QFETCH(bool, whole);
    QFETCH(QByteArray, hits);
    QFETCH(QString, replaced);
    const Kind encoding = Kind(kind);
    const QString path = m_dir.filePath("f.txt");
    QVERIFY(writeFile(path, fileOf("😀 жук, ЖУК-cat\r\nжуки\r\n", encoding)));
    RunRequest request = requestFor(path, "(ж)ук");
    request.regex = true;
    request.matchCase = matchCase;
    request.wholeWords = whole;
    StringSink sink;
    FindRun(request, fixedFormat()).run(sink);
    QCOMPARE(fileLines(sink.text), hits);
    request.replaceText = "<$0>";
    StringSink replaceSink;
    ReplaceRun(request, fixedFormat()).run(replaceSink);
    QCOMPARE(readAll(path), fileOf(replaced, encoding));
}

void TestEncodings::oddFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("found");     // the find's lines for the file
    QTest::addColumn<QByteArray>("replaced");  // the replace's lines for it
    QTest::addColumn<QByteArray>("after");     // the file after the replace
    const QByteArray notFound = "           Not found\n";
    const QByteArray binary = "       -=  Binary File! =-\n";
    const QByteArray cat16 = QByteArray("c\0a\0t\0", 6);
    QTest::newRow("empty") << QByteArray() << notFound << notFound << QByteArray();
    QTest::newRow("FF") << QByteArray("\xff") << notFound << notFound << QByteArray("\xff");
    QTest::newRow("FF FE alone") << QByteArray("\xff\xfe") << notFound << notFound << QByteArray("\xff\xfe");
    QTest::newRow("FE FF and an odd byte") << QByteArray("\xfe\xff\x00", 3) << notFound << notFound
                                          << QByteArray("\xfe\xff\x00", 3);
    QTest::newRow("EF BB: no mark") << QByteArray("\xef\xbb" "cat")
                                    << QByteArray("    ****** Found in line 1 @ Position 2\n")
                                    << QByteArray("    ****** Replaced in line 1 @ Position 2\n")
                                    << QByteArray("\xef\xbb" "dog");
    QTest::newRow("UTF-8 mark, then NULs") << QByteArray("\xef\xbb\xbf\0\0cat", 8) << notFound << binary
                                           << QByteArray("\xef\xbb\xbf\0\0cat", 8);
    // The text ends at its first U+0000, as an 8-bit file's at its first NUL: UTF-32 LE (FF FE 00 00) too.
    QTest::newRow("UTF-16 mark, then U+0000") << QByteArray("\xff\xfe\0\0", 4) + cat16 << notFound << binary
                                              << QByteArray("\xff\xfe\0\0", 4) + cat16;
    const QByteArray junk =
        QByteArray("\xff\xfe", 2) + cat16 + QByteArray("\0\0\x89PNG\r\n\x1a\n\0\x01", 12) + cat16 + "\x7f";
    QTest::newRow("FF FE, then binary") << junk << QByteArray("    ****** Found in line 1 @ Position 0\n") << binary
                                        << junk;
    // Zero bytes that are no U+0000: text.
    QTest::newRow("UTF-16 with zero bytes") << QByteArray("\xfe\xff\0c\0a\0t\x01\0", 10)
                                            << QByteArray("    ****** Found in line 1 @ Position 0\n")
                                            << QByteArray("    ****** Replaced in line 1 @ Position 0\n")
                                            << QByteArray("\xfe\xff\0d\0o\0g\x01\0", 10);
}

// Files that are nearly, or only just, text with a mark: nothing is lost, nothing is made up.
void TestEncodings::oddFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, found);
    QFETCH(QByteArray, replaced);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath("f.txt");
    QVERIFY(writeFile(path, bytes));
    RunRequest request = requestFor(path, "cat");
    StringSink sink;
    FindRun(request, fixedFormat()).run(sink);
    QCOMPARE(fileLines(sink.text), found);
    request.replaceText = "dog";
    StringSink replaceSink;
    ReplaceRun(request, fixedFormat()).run(replaceSink);
    QCOMPARE(fileLines(replaceSink.text), replaced);
    QCOMPARE(readAll(path), after);
}

void TestEncodings::replaceTextTheFileCannotHold_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("copies");  // of the text: enough to stream the file
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("written");
    const QByteArray refused = "       -=  Cannot Write File: The Replace Text holds bytes that are no UTF-8 text, which a "
                               "UTF-16 LE file cannot hold =-\n";
    QTest::newRow("utf-16") << int(Kind::Utf16Le) << 1 << refused << false;
    QTest::newRow("utf-16, streamed") << int(Kind::Utf16Le) << 600'000 << refused << false;
    // UTF-8 files take the bytes as typed, as files without a mark do.
    QTest::newRow("utf-8") << int(Kind::Utf8) << 1 << QByteArray("    ****** Replaced in line 1 @ Position 0\n") << true;
}

// Bytes typed in a UTF-8 run that are no UTF-8 text have no place in UTF-16: a find text of them
// matches nothing there, and a file that would take them as a replacement stays as it is.
void TestEncodings::replaceTextTheFileCannotHold()
{
    QFETCH(int, kind);
    QFETCH(int, copies);
    QFETCH(QByteArray, lines);
    QFETCH(bool, written);
    const Kind encoding = Kind(kind);
    const QString path = m_dir.filePath("f.txt");
    const QByteArray before = fileOf(QString("cat\n").repeated(copies), encoding);
    QVERIFY(writeFile(path, before));
    RunRequest request = requestFor(path, "cat");
    request.replaceText = std::string(1, '\xff');
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    QVERIFY(fileLines(sink.text).startsWith(lines));
    QCOMPARE(readAll(path) == before, !written);
    QCOMPARE(summary.fileCount, written ? 1 : 0);

    RunRequest find = requestFor(path, "\xff");
    StringSink findSink;
    FindRun(find, fixedFormat()).run(findSink);
    QCOMPARE(fileLines(findSink.text),
             isUtf16(encoding) ? QByteArray("           Not found\n") : lines.replace("Replaced", "Found"));
}

void TestEncodings::hitLinesReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<int>("holds");
    // Units of 'x' before the line's text: past the hold limit, a line is not held whole.
    QTest::addColumn<int>("lead");
    QTest::addColumn<quint64>("column");
    QTest::addColumn<QString>("shown");  // the excerpt, its hits in [], the selected one in {}
    QTest::addColumn<QString>("other");  // the other side of a replace, if shown
    using H = HitExcerpt::Holds;
    // The second hit of "жёлтый cat 😀 cat" on line 2: after 14 code units, or 20 bytes of UTF-8.
    QTest::newRow("utf-16 le") << int(Kind::Utf16Le) << false << int(H::Searched) << 0 << quint64(15)
                               << QString("жёлтый [cat] 😀 {cat}") << QString();
    QTest::newRow("utf-16 be, windows-1252") << int(Kind::Utf16Be) << true << int(H::Searched) << 0 << quint64(15)
                                             << QString("?????? [cat] ? {cat}") << QString();
    QTest::newRow("utf-8") << int(Kind::Utf8) << false << int(H::Searched) << 0 << quint64(14)
                           << QString("жёлтый [cat] 😀 {cat}") << QString();
    QTest::newRow("utf-16 le, dry run") << int(Kind::Utf16Le) << false << int(H::Unreplaced) << 0 << quint64(15)
                                        << QString("жёлтый [cat] 😀 {cat}") << QString("жёлтый [ёж] 😀 {ёж}");
    QTest::newRow("utf-16 be, replaced") << int(Kind::Utf16Be) << false << int(H::Replaced) << 0 << quint64(14)
                                         << QString("жёлтый [ёж] 😀 {ёж}") << QString("жёлтый [cat] 😀 {cat}");
    QTest::newRow("utf-16 le, long line") << int(Kind::Utf16Le) << false << int(H::Searched) << 600'000
                                          << quint64(600'015) << QString("...%1жёлтый [cat] 😀 {cat}").arg(QString(1007, 'x'))
                                          << QString();
}

// A hit read back from its file for the log's strip and orvane-cli -C: the right line, the
// column in code units for UTF-16 (characters for UTF-8), its line shown as text.
void TestEncodings::hitLinesReadBack()
{
    QFETCH(int, kind);
    QFETCH(bool, windows1252);
    QFETCH(int, holds);
    QFETCH(int, lead);
    QFETCH(quint64, column);
    QFETCH(QString, shown);
    QFETCH(QString, other);
    const Kind encoding = Kind(kind);
    const auto hold = HitExcerpt::Holds(holds);
    const QString path = m_dir.filePath("f.txt");
    const QString find = hold == HitExcerpt::Holds::Replaced ? "ёж" : "cat";
    const QString line = QString(lead, 'x') + "жёлтый " + find + " 😀 " + find;
    QVERIFY(writeFile(path, fileOf("zero\r\n" + line + "\r\n", encoding)));
    RunRequest run = requestFor(path, "cat");
    run.matchCase = true;  // the old text of a replace is then known exactly
    run.replaceText = "ёж";
    if (windows1252) {
        run.codePage = CodePage::Windows1252;
        run.replaceText = "?";
    }
    const std::uint64_t rest = isUtf16(encoding) ? 7 : 13;
    const std::uint64_t between = isUtf16(encoding) ? 4 : 6;
    const HitExcerpt hit = HitExcerpt::read(run, hold, path.toStdString(), 2, {lead + rest, between}, 1);
    QCOMPARE(hit.status, HitExcerpt::Status::Shown);
    QCOMPARE(hit.line, 2u);
    QCOMPARE(hit.column, column);
    const auto marked = [&](const ExcerptText& text) {
        QByteArray bytes = QByteArray::fromStdString(text.bytes);
        for (std::size_t i = text.spans.size(); i-- > 0;) {
            const bool selected = text.selected == i;
            bytes.insert(qsizetype(text.spans[i].offset + text.spans[i].length), selected ? "}" : "]");
            bytes.insert(qsizetype(text.spans[i].offset), selected ? "{" : "[");
        }
        const QString shownText = windows1252 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        return QString(text.cutBefore ? "..." : "") + shownText + (text.cutAfter ? "..." : "");
    };
    QCOMPARE(marked(hit.now), shown);
    QCOMPARE(hit.other ? marked(*hit.other) : QString(), other);
    // A forged position that would wrap round onto the first hit finds nothing there.
    const HitExcerpt forged = HitExcerpt::read(run, hold, path.toStdString(), 2, {lead + rest, UINT64_MAX - 2}, 1);
    QCOMPARE(forged.status, HitExcerpt::Status::Moved);
    // The line before: shown as text from its start.
    const HitExcerpt moved = HitExcerpt::read(run, hold, path.toStdString(), 1, {0}, 0);
    QCOMPARE(moved.status, HitExcerpt::Status::Moved);
    QCOMPARE(QString::fromStdString(moved.now.bytes), QString("zero"));
}

QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
