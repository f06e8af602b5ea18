/*
 * Exercises the search core: case folding, code page conversion, the line scanner, report stamps,
 * backup names, and the find and replace runs with the reports they write. The fast LineScanner is
 * checked against reference::scan, first on a fixed table and then on random texts; that reference
 * then serves as the oracle for the expected output of larger runs. Each run writes into a
 * StringSink and uses fixedFormat's clock, so whole reports can be compared as literal strings.
 * Run checks build files in a QTemporaryDir and afterwards read the files' contents, the directory
 * listing and the RunSummary counts.
 */
#include "BackupName.h"
#include "CaseFold.h"
#include "CodePage.h"
#include "FileOps.h"
#include "FileReader.h"
#include "FindRun.h"
#include "LineScanner.h"
#include "ReferenceScan.h"
#include "ReplaceRun.h"
#include "ReportClock.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace {

// Collects every report write. groups counts write calls and maxGroupLines keeps the largest
// number of newlines in any single call; groupsAreBounded uses both to check how the run batches
// its lines.
class StringSink : public ReportSink {
public:
    void write(std::string_view lines) override
    {
        text.append(lines);
        ++groups;
        // Counts newline characters, not lines, so a write whose last line has no trailing newline
        // counts one line less.
        maxGroupLines = std::max<std::size_t>(maxGroupLines, std::count(lines.begin(), lines.end(), '\n'));
    }
    std::string text;
    int groups = 0;
    std::size_t maxGroupLines = 0;
};

// 2001-02-03 16:05:06, then one second later for the closing line.
ReportFormat fixedFormat()
{
    // The counter lives in a shared_ptr held by the lambda, so all copies of the lambda advance
    // one count. The first call gives second 6 and the next gives second 7, which is why every
    // report here opens at 04:05:06 pm and ends at 04:05:07 pm.
    auto calls = std::make_shared<int>(0);
    // The second member is the time separator; stamp() shows that "." turns the time into
    // 04.05.06.
    return {[calls] { return ReportTime{2001, 2, 3, 16, 5, 6 + (*calls)++}; }, ":"};
}

// Renders hits as "line:position" pairs separated by single spaces, the form used by scan_data's
// expected column; no hits gives an empty string. Offsets are left out, so two lists that differ
// only in offsets render the same.
std::string hitsText(const std::vector<reference::Hit>& hits)
{
    std::string out;
    for (const auto& hit : hits) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(hit.line);
        out += ':';
        out += std::to_string(hit.position);
    }
    return out;
}

// Runs the production LineScanner and gathers its hits in reference::Hit form {offset, line,
// position}, so they can be compared directly with reference::scan.
std::vector<reference::Hit> engineScan(std::string_view text, std::string_view key, bool whole, bool matchCase,
                                       CodePage codePage)
{
    const LineScanner scanner(key, whole, matchCase, codePage);
    std::vector<reference::Hit> hits;
    // The scan ends at textEnd's result rather than at text.size(); the "text ends at NUL" row
    // expects no hit after an embedded NUL.
    const char* end = textEnd(text.data(), text.size());
    // The callback fires once per accepted hit, in text order, which keeps the vector ordered the
    // same way as the reference's.
    scanner.scan(text.data(), end, [&](const ScanHit& hit) { hits.push_back({hit.offset, hit.line, hit.position}); });
    return hits;
}

// Builds the replaced text from the engine's own offsets, using key.size() as the length of every
// hit, so comparing it with reference::replace checks the offsets that the line and position
// output does not show.
std::string engineReplace(std::string_view text, std::string_view key, std::string_view replacement, bool whole,
                          bool matchCase, CodePage codePage)
{
    return reference::applyHits(text, engineScan(text, key, whole, matchCase, codePage), key.size(), replacement);
}

std::string latin1(const char* text)
{
    // Dereferences the optional unchecked, so every literal passed here must have a Windows-1252
    // form; all the callers pass Latin letters and signs.
    return *convertText(text, CodePage::Utf8, CodePage::Windows1252);
}

}

// QtTest runs each private slot as a test function; a slot ending in _data supplies the rows that
// its same-named slot fetches with QFETCH.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void fold_data();
    void fold();
    void convertText();
    void systemCodePageFollowsLocale();
    void scan_data();
    void scan();
    void fastScanAgreesWithReference_data();
    void fastScanAgreesWithReference();
    void stamp_data();
    void stamp();
    void backupName_data();
    void backupName();
    void findReport();
    void replaceReport();
    void replaceEdits_data();
    void replaceEdits();
    void unchangedFileIsNotWritten();
    void fileWhoseSizeReadsZeroIsReadToItsEnd();
    void sameFileListedTwiceIsReplacedTwice();
    void fileLargerThanMemoryIsStreamed();
    void largeFileStreamsToTheSameResult_data();
    void largeFileStreamsToTheSameResult();
    void savedInPlaceKeepsListOrder();
    void notesLandAfterTheirFileInLongRuns();
    void chunkedScanAgreesWithWholeScan();
    void manyEntriesKeepListOrder();
    void groupsAreBounded();
    void stopKeepsWhatWasFound_data();
    void stopKeepsWhatWasFound();
};

// Expected upper-case forms. A character whose upper case has another byte length, or has no
// counterpart in the code page, stays as it is. Invalid UTF-8 passes through byte for byte, while
// the ASCII letters around it are still folded.
void TestSearch::fold_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("1252 ascii") << false << QByteArray("abc xyz-09_") << QByteArray("ABC XYZ-09_");
    QTest::newRow("1252 accents") << false << QByteArray(latin1("éàñøþ").c_str()) << QByteArray(latin1("ÉÀÑØÞ").c_str());
    QTest::newRow("1252 s-caron, y-diaeresis, oe") << false << QByteArray(latin1("šÿœž").c_str())
                                                   << QByteArray(latin1("ŠŸŒŽ").c_str());
    QTest::newRow("1252 no counterpart") << false << QByteArray(latin1("ßµ÷").c_str()) << QByteArray(latin1("ßµ÷").c_str());
    QTest::newRow("utf8 latin") << true << QByteArray("café ñ") << QByteArray("CAFÉ Ñ");
    QTest::newRow("utf8 cyrillic greek") << true << QByteArray("жёλ") << QByteArray("ЖЁΛ");
    QTest::newRow("utf8 length changes stay") << true << QByteArray("ßı") << QByteArray("ßı");  // SS, I: other lengths
    // 0xC3 followed by '(' is a lead byte without its continuation byte, and 0xA9 and 0xE9 stand
    // alone. Only the letters a and z change.
    QTest::newRow("utf8 invalid bytes stay") << true << QByteArray("a\xC3(\xA9z\xE9") << QByteArray("A\xC3(\xA9Z\xE9");
    QTest::newRow("utf8 overlong stays") << true << QByteArray("\xC1\xA1") << QByteArray("\xC1\xA1");
}

void TestSearch::fold()
{
    QFETCH(bool, utf8);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // The folding table is chosen by code page, so the same bytes can fold differently under
    // Windows-1252 and UTF-8.
    const CaseFold fold(utf8 ? CodePage::Utf8 : CodePage::Windows1252);
    QCOMPARE(QByteArray::fromStdString(fold.fold(input.toStdString())), expected);
}

void TestSearch::convertText()
{
    // Converts both ways and expects an exact round trip. A character with no Windows-1252 form,
    // or a byte that is not valid UTF-8, yields an empty optional instead of a substituted
    // character.
    QCOMPARE(orvane::convertText("é€", CodePage::Utf8, CodePage::Windows1252), std::optional<std::string>("\xE9\x80"));
    QCOMPARE(orvane::convertText("\xE9\x80", CodePage::Windows1252, CodePage::Utf8), std::optional<std::string>("é€"));
    QVERIFY(!orvane::convertText("ж", CodePage::Utf8, CodePage::Windows1252));
    QVERIFY(!orvane::convertText("\xE9", CodePage::Utf8, CodePage::Windows1252));
}

void TestSearch::systemCodePageFollowsLocale()
{
    // LC_ALL is saved first and put back at the end, so later tests see the locale they started
    // with.
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C.UTF-8");
    QCOMPARE(systemCodePage(), CodePage::Utf8);
    // Plain ASCII names no 8-bit code page: files on Linux are UTF-8 then, as cron's are.
    qputenv("LC_ALL", "C");
    QCOMPARE(systemCodePage(), CodePage::Utf8);
    qputenv("LC_ALL", saved);
}

void TestSearch::scan_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("expected");  // line:position ...

    // Helper that adds one row. utf8 defaults to false, which means Windows-1252, so only the rows
    // that pass true are read as UTF-8.
    auto row = [](const char* name, const QByteArray& text, const QByteArray& key, bool whole, bool matchCase,
                  const char* expected, bool utf8 = false) {
        QTest::newRow(name) << text << key << whole << matchCase << utf8 << QString(expected);
    };
    // Hits do not overlap. "aaaa" holds two "aa" hits at 0 and 2; the second is reported as 0
    // because it starts where the first one ended.
    row("non-overlapping aaaa", "aaaa", "aa", false, true, "1:0 1:0");
    row("non-overlapping aaa", "aaa", "aa", false, true, "1:0");
    // A position counts from the end of the previous candidate on the same line. The first cat
    // lies at 4..7 and the second at 13, so 13 - 7 = 6.
    row("positions count from the previous candidate", "one cat, two cat", "cat", false, false, "1:4 1:6");
    row("three hits one line", "catcatcat", "cat", false, false, "1:0 1:0 1:0");
    // Worked case: "Cat" at 0 is reported as 0; "CAT" at 4 follows the end at 3, so 1; "cat" at 8
    // follows the end at 7, so 1.
    row("case ignored", "Cat CAT cat", "cat", false, false, "1:0 1:1 1:1");
    // With case kept, only the last "cat" matches, and with no earlier candidate its position is
    // its byte offset, 8.
    row("case kept", "Cat CAT cat", "cat", false, true, "1:8");
    row("accent folds 1252", latin1("é É").c_str(), latin1("é").c_str(), false, false, "1:0 1:1");
    // In UTF-8 "é" takes two bytes: the second hit at byte 3 follows the end at byte 2, so it is
    // reported as 1.
    row("accent folds utf-8", "é É", "é", false, false, "1:0 1:1", true);
    row("accent kept with case", "é É", "É", false, true, "1:3", true);  // positions count bytes
    // Apostrophe, hyphen, slash, at sign and underscore all count as word characters, so a
    // candidate touching any of them is rejected as a whole word.
    row("apostrophe is a word char", "cat's", "cat", true, false, "");
    row("hyphen is a word char", "e-cat", "cat", true, false, "");
    row("slash is a word char", "cat/dog", "cat", true, false, "");
    row("at sign is a word char", "cat@home", "cat", true, false, "");
    row("underscore is a word char", "cat_2", "cat", true, false, "");
    row("full stop delimits", "cat.", "cat", true, false, "1:0");
    row("brackets delimit", "(cat)", "cat", true, false, "1:1");
    row("comma delimits", "cat,dog", "cat", true, false, "1:0");
    row("tabs delimit", "\tcat\t", "cat", true, false, "1:1");
    // The first "cat" is rejected because the letter 'c' follows it. The second begins exactly
    // where that candidate ended, is accepted, and is reported at position 0; replaceEdits' "whole
    // catcat" row expects the same.
    row("catcat", "catcat", "cat", true, false, "1:0");
    // The "cat" inside "concat" is rejected because 'n' comes before it. The hit at 7 follows that
    // candidate's end at 6, so it is reported as 1.
    row("concat cat", "concat cat", "cat", true, false, "1:1");
    row("a cat cat", "a cat cat", "cat", true, false, "1:2 1:1");
    // An accented letter counts as a delimiter under whole-word matching, in Windows-1252 here and
    // in UTF-8 in the row below, where "cat" starts at byte 8 after two two-byte letters.
    row("accented letter delimits after", latin1("café").c_str(), "caf", true, false, "1:0");
    row("accented letter delimits before", latin1("écat").c_str(), "cat", true, false, "1:1");
    row("utf-8 accent delimits", "café écat", "cat", true, false, "1:8", true);
    row("leading blank in key", "cat tomcat  cat", " cat", false, false, "1:11");
    // Spaces lie at 1, 3 and 4. This yields 1, then 3 - 2 = 1, then 4 - 4 = 0.
    row("single blank key", "a b  c", " ", false, false, "1:1 1:1 1:0");
    row("CR LF lines", "x\r\ncat\r\n\r\ncat", "cat", false, false, "2:0 4:0");
    row("LF lines", "x\ncat\n\ncat", "cat", false, false, "2:0 4:0");
    row("CR lines", "x\rcat\r\rcat", "cat", false, false, "2:0 4:0");
    // LF followed by CR counts as two breaks, not as one reversed pair.
    row("LF CR is two breaks", "x\n\rcat", "cat", false, false, "3:0");
    row("mixed breaks", "a\r\nb\nc\rcat\n", "cat", false, false, "4:0");
    row("no match across a break", "ca\nt", "cat", false, false, "");
    row("key with a break never matches", "a\nb", "a\nb", false, true, "");
    row("text ends at NUL", QByteArray("cat\0cat", 7), "cat", false, false, "1:0");
    row("word test at line start and end", "x\ncat\ncat-", "cat", true, false, "2:0");
    // A candidate rejected by the word test still moves the counting point to its end: "cat" at
    // 3..6 is rejected, and the hit at 7 is reported as 1.
    row("rejected candidate resets the position", "bobcat cat", "cat", true, false, "1:1");
}

void TestSearch::scan()
{
    // Every row runs through both the engine and the reference, so the fixed table pins down the
    // reference that the random comparison later treats as correct.
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(bool, utf8);
    QFETCH(QString, expected);
    const CodePage cp = utf8 ? CodePage::Utf8 : CodePage::Windows1252;
    // The view keeps the QByteArray's full size, so the NUL in "text ends at NUL" stays in the
    // data, and stopping there is up to the scanners themselves.
    const std::string_view textView(text.constData(), static_cast<std::size_t>(text.size()));
    const std::string keyText = key.toStdString();
    QCOMPARE(QString::fromStdString(hitsText(engineScan(textView, keyText, whole, matchCase, cp))), expected);
    QCOMPARE(QString::fromStdString(hitsText(reference::scan(textView, keyText, whole, matchCase, cp))), expected);
}

void TestSearch::fastScanAgreesWithReference_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    // Eight rows: every combination of code page, whole words and case.
    for (bool utf8 : {false, true})
        for (bool whole : {false, true})
            for (bool matchCase : {false, true})
                QTest::addRow("%s%s%s", utf8 ? "utf-8" : "windows-1252", whole ? " whole" : "", matchCase ? " case" : "")
                    << utf8 << whole << matchCase;
}

void TestSearch::fastScanAgreesWithReference()
{
    QFETCH(bool, utf8);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    const CodePage cp = utf8 ? CodePage::Utf8 : CodePage::Windows1252;
    // Few distinct pieces, so that keys with repeated letters, word characters at the edges,
    // breaks of every kind and multi-byte sequences (whole, cut or stray) meet often.
    const std::vector<std::string> pieces = {"a", "A", "a", "b", "B", " ", "-", "'", ".", "\r", "\n", "\r\n",
                                             "\xC3\xA9", "\xC3\x89", "\xE9", "\xC9", "\xC3", "\xA9", "\x89",
                                             "\xD0\xB6", "\xD0\x96", "\xE2\x82\xAC", "\x80", "\xFF", "\x9F", "_"};
    // Each row gets its own fixed seed, built from its three flags, so a failing text can be
    // reproduced from the row name alone.
    std::mt19937 random(20261215u + (utf8 ? 1 : 0) + (whole ? 2 : 0) + (matchCase ? 4 : 0));
    // Returns a value from 0 to bound - 1. Each call here passes a bound of at least 1; a bound of
    // 0 would wrap the upper limit.
    auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Lengths cross the 16- and 32-byte blocks of the vector code, and a few are long.
        const std::size_t length = round % 50 == 0 ? 3000 : pick(120);
        while (text.size() < length)
            text += pieces[pick(pieces.size())];
        // Every 97th round inserts a NUL at a random place, the end included, because the bound is
        // one more than the size.
        if (round % 97 == 0)
            text.insert(pick(text.size() + 1), 1, '\0');
        std::string key;
        // On even rounds the key is cut out of the text, so it is likely to hit. from is at most
        // size - 2, so the key length ranges from 1 to min(5, size - from), and a cut can split a
        // CR LF or a multi-byte sequence.
        if (round % 2 == 0 && text.size() > 4) {
            const std::size_t from = pick(text.size() - 1);
            key = text.substr(from, 1 + pick(std::min<std::size_t>(5, text.size() - from)));
        } else {
            const std::size_t keyLength = 1 + pick(4);
            while (key.size() < keyLength)
                key += pieces[pick(pieces.size())];
        }
        // A key cut across the inserted NUL is skipped, and that round then checks nothing.
        if (key.find('\0') != std::string::npos)
            continue;
        const auto expected = reference::scan(text, key, whole, matchCase, cp);
        const auto got = engineScan(text, key, whole, matchCase, cp);
        // The vectors are compared with their offsets. On a mismatch the texts are logged as hex,
        // then lines and positions are compared, then counts; if both of those agree, only the
        // offsets can differ.
        if (got != expected) {
            qWarning("text %s key %s", QByteArray::fromStdString(text).toHex(' ').constData(),
                     QByteArray::fromStdString(key).toHex(' ').constData());
            QCOMPARE(QString::fromStdString(hitsText(got)), QString::fromStdString(hitsText(expected)));
            QCOMPARE(got.size(), expected.size());  // the offsets differ
            QFAIL("offsets differ");
        }
        // Replacement is checked in every round, including rounds where both scans find nothing.
        QCOMPARE(engineReplace(text, key, "<>", whole, matchCase, cp),
                 reference::replace(text, key, "<>", whole, matchCase, cp));
    }
}

// A 12-hour clock with am and pm: hour 0 shows as 12 am, 12 as 12 pm and 23 as 11 pm. The
// separator goes only between the time fields; the date keeps its hyphens.
void TestSearch::stamp_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("midnight") << 0 << ":" << "2001-02-03 @ 12:05:06 am";
    QTest::newRow("morning") << 9 << ":" << "2001-02-03 @ 09:05:06 am";
    QTest::newRow("noon") << 12 << ":" << "2001-02-03 @ 12:05:06 pm";
    QTest::newRow("evening") << 23 << ":" << "2001-02-03 @ 11:05:06 pm";
    QTest::newRow("locale separator") << 16 << "." << "2001-02-03 @ 04.05.06 pm";
}

void TestSearch::stamp()
{
    QFETCH(int, hour);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // The braced ReportTime reads year, month, day, hour, minute and second, the same order
    // fixedFormat uses.
    QCOMPARE(QString::fromStdString(formatReportStamp({2001, 2, 3, hour, 5, 6}, separator.toStdString())), expected);
}

// Only the last extension of the file name is replaced by BAK; a name without one gets ".BAK"
// added. A dot in a folder name is ignored, and ".bak" becomes ".BAK".
void TestSearch::backupName_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension") << "/work/page.htm" << "/work/page.BAK";
    QTest::newRow("last extension only") << "/work/archive.tar.gz" << "/work/archive.tar.BAK";
    QTest::newRow("no extension") << "/work/README" << "/work/README.BAK";
    QTest::newRow("dot in a folder name") << "/work.old/notes" << "/work.old/notes.BAK";
    QTest::newRow("own extension is BAK") << "/work/notes.bak" << "/work/notes.BAK";
}

void TestSearch::backupName()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(backupNameFor(entry.toStdString())), expected);
}

void TestSearch::findReport()
{
    QTemporaryDir dir;
    // gone.txt is listed but never written, so the header counts three files while the body shows
    // sections for only two.
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt"), gone = dir.filePath("gone.txt");
    QVERIFY(writeFile(a, "The cat sat.\r\nConcatenate CAT\r\n"));
    QVERIFY(writeFile(b, "dog\r\n"));
    RunRequest request;
    request.entries = {a.toStdString(), b.toStdString(), gone.toStdString()};
    request.findText = "cat";
    StringSink sink;
    const RunSummary summary = FindRun(request, fixedFormat()).run(sink);
    const QString expected = "Report Log Begin: 2001-02-03 @ 04:05:06 pm\n"
                             "\n"
                             "File(s) : 3\n"
                             "Status  : (Find Text) cat\n"
                             "\n"
                             "\n"
                             "Seaching : " + a + "\n"
                             "    ****** Found in line 1 @ Position 4\n"
                             "    ****** Found in line 2 @ Position 3\n"
                             "    ****** Found in line 2 @ Position 6\n"
                             "\n"
                             "Seaching : " + b + "\n"
                             "           Not found\n"
                             "\n"
                             "\n"
                             "Total Text Found  : 3\n"
                             "Total Files Found : 1\n"
                             "\n"
                             "Report Log End: 2001-02-03 @ 04:05:07 pm\n";
    QCOMPARE(QString::fromStdString(sink.text), expected);
    QCOMPARE(summary.textCount, 3);
    QCOMPARE(summary.fileCount, 1);
}

void TestSearch::replaceReport()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt"), ro = dir.filePath("ro.txt"), b = dir.filePath("b.txt");
    const QByteArray original = "The cat sat.\r\nConcatenate CAT\r\n";
    QVERIFY(writeFile(a, original));
    QVERIFY(writeFile(ro, "cat"));
    QVERIFY(writeFile(b, "dog"));
    // ro.txt is made read-only through its permissions. The run must then note it as read-only and
    // change nothing in it.
    QVERIFY(QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    RunRequest request;
    request.entries = {a.toStdString(), ro.toStdString(), b.toStdString()};
    request.findText = "cat";
    request.replaceText = "dog";
    request.backup = true;
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    // The replace header reads "Report Log :", not "Report Log Begin:", and its status shows "find
    // -> replacement".
    const QString expected = "Report Log : 2001-02-03 @ 04:05:06 pm\n"
                             "\n"
                             "File(s) : 3\n"
                             "Status  : (Replace) cat -> dog\n"
                             "\n"
                             "\n"
                             "Seaching : " + a + "\n"
                             "    ****** Replaced in line 1 @ Position 4\n"
                             "    ****** Replaced in line 2 @ Position 3\n"
                             "    ****** Replaced in line 2 @ Position 6\n"
                             "\n"
                             "Seaching : " + ro + "\n"
                             "       -=  Read-Only File! =-\n"
                             "\n"
                             "Seaching : " + b + "\n"
                             "           Not found\n"
                             "\n"
                             "\n"
                             "Total Text Replaced  : 3\n"
                             "Total Files Replaced : 1\n"
                             "\n"
                             "Report Log End: 2001-02-03 @ 04:05:07 pm\n";
    QCOMPARE(QString::fromStdString(sink.text), expected);
    QCOMPARE(readAll(a), QByteArray("The dog sat.\r\nCondogenate dog\r\n"));
    // A backup is written only for a file that was changed, and it holds the original bytes.
    QCOMPARE(readAll(dir.filePath("a.BAK")), original);
    QCOMPARE(readAll(ro), QByteArray("cat"));
    QCOMPARE(readAll(b), QByteArray("dog"));
    QVERIFY(!QFile::exists(dir.filePath("ro.BAK")));
    QVERIFY(!QFile::exists(dir.filePath("b.BAK")));
    // A read-only file is reported but is not counted as a failure.
    QCOMPARE(summary.failures, 0);
}

void TestSearch::replaceEdits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QByteArray>("after");
    // The replacement is not scanned again, so "cats" is not matched a second time.
    QTest::newRow("replacement holds the key") << QByteArray("cat cat") << QByteArray("cat") << QByteArray("cats")
                                               << false << false << QByteArray("cats cats");
    QTest::newRow("aaaa") << QByteArray("aaaa") << QByteArray("aa") << QByteArray("b") << false << false << QByteArray("bb");
    // Non-overlapping: only the first "aa" of "aaa" is replaced, leaving "ba".
    QTest::newRow("aaa") << QByteArray("aaa") << QByteArray("aa") << QByteArray("b") << false << false << QByteArray("ba");
    QTest::newRow("any case replaced as typed") << QByteArray("Cat CAT cat") << QByteArray("cat") << QByteArray("dog")
                                                << false << false << QByteArray("dog dog dog");
    QTest::newRow("whole catcat") << QByteArray("catcat") << QByteArray("cat") << QByteArray("dog") << true << false
                                  << QByteArray("catdog");
    QTest::newRow("whole concat cat") << QByteArray("concat cat") << QByteArray("cat") << QByteArray("dog") << true
                                      << false << QByteArray("concat dog");
    // Each line break is kept exactly as it was, and no break is added at the end.
    QTest::newRow("breaks kept, no final break") << QByteArray("cat\nx\r\ncat\rcat") << QByteArray("cat")
                                                 << QByteArray("dog") << false << false
                                                 << QByteArray("dog\nx\r\ndog\rdog");
    QTest::newRow("final break kept") << QByteArray("a cat\n\n") << QByteArray("cat") << QByteArray("dog") << false
                                      << false << QByteArray("a dog\n\n");
}

void TestSearch::replaceEdits()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replacement);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QVERIFY(writeFile(path, before));
    RunRequest request;
    request.entries = {path.toStdString()};
    request.findText = find.toStdString();
    request.replaceText = replacement.toStdString();
    request.wholeWords = whole;
    request.matchCase = matchCase;
    StringSink sink;
    ReplaceRun(request, fixedFormat()).run(sink);
    QCOMPARE(readAll(path), after);
    // Without a backup the folder ends with only f.txt, hidden files included: no temporary or
    // backup file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.txt"});
}

void TestSearch::unchangedFileIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QVERIFY(writeFile(path, "no hit here\n"));
    // The inode and modification time are taken before the run and compared after it, which shows
    // the file was neither rewritten nor replaced by a rename.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    // The pause means a rewrite would most likely leave a different modification time.
    QTest::qSleep(20);
    RunRequest request;
    request.entries = {path.toStdString()};
    request.findText = "cat";
    request.replaceText = "dog";
    request.backup = true;
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QVERIFY(!QFile::exists(dir.filePath("f.BAK")));
    QVERIFY(sink.text.find("           Not found\n") != std::string::npos);
    // fileCount is 0 because it counts files with a hit, not files that were searched.
    QCOMPARE(summary.fileCount, 0);
}

void TestSearch::chunkedScanAgreesWithWholeScan()
{
    // Large files are read a run of whole lines at a time: cuts may fall anywhere, between a CR
    // and its LF too, and lines may be longer than the buffer.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.txt");
    const std::vector<std::string> pieces = {"cat", "ca", "t", " ", "\r", "\n", "\r\n", "x", "Cat", "-"};
    // A fixed seed, so every round's text and chunk size can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 400)(random);
        while (text.size() < length)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // Every tenth round adds a NUL and then text after it; the reader must stop at the NUL, as
        // the check on seen shows.
        if (round % 10 == 0)
            text += std::string(1, '\0') + "cat after the end\n";
        QVERIFY(writeFile(path, QByteArray::fromStdString(text)));
        // The buffer size cycles through 4, 8, 16, 32 and 64 bytes. That is smaller than many
        // lines, so long lines exceed it.
        const std::size_t chunkSize = 4u << (round % 5);
        LineChunkReader chunks(chunkSize);
        QCOMPARE(chunks.open(path.toStdString()), ReadStatus::Read);
        // Every third round matches whole words only, in UTF-8 without case.
        const LineScanner scanner("cat", round % 3 == 0, false, CodePage::Utf8);
        std::string seen;
        std::vector<reference::Hit> hits;
        std::uint64_t linesBefore = 0;
        const char* begin = nullptr;
        const char* end = nullptr;
        while (chunks.next(begin, end)) {
            seen.append(begin, end);
            // Line numbers from a chunk count from that chunk's start, so the breaks of all
            // earlier chunks are added to give lines in the whole file.
            scanner.scan(begin, end, [&](const ScanHit& hit) { hits.push_back({0, linesBefore + hit.line, hit.position}); });
            // linesBefore is advanced only after the chunk's hits have been recorded, so those
            // hits use the count of earlier chunks only.
            linesBefore += LineScanner::countBreaks(begin, end, end);
        }
        QVERIFY(!chunks.failed());
        QCOMPARE(seen, text.substr(0, text.find('\0')));
        auto expected = reference::scan(text, "cat", round % 3 == 0, false, CodePage::Utf8);
        // Offsets are zeroed on the expected side because chunk hits are stored with offset 0;
        // only lines and positions are compared.
        for (auto& hit : expected)
            hit.offset = 0;
        QCOMPARE(QString::fromStdString(hitsText(hits)), QString::fromStdString(hitsText(expected)));
    }
}

void TestSearch::manyEntriesKeepListOrder()
{
    // Small files are read ahead on another thread, large ones by the run itself: the report
    // must still follow the list, entry by entry, whatever the mix.
    QTemporaryDir dir;
    std::vector<std::string> entries;
    std::vector<std::string> contents;
    // Every file with i % 37 == 5 is over 300 KiB, so it is read by the run itself. The others get
    // i % 7 short lines, alternating "dog" with CR LF and "cat" with LF.
    for (int i = 0; i < 300; ++i) {
        const QString path = dir.filePath(QString("f%1.txt").arg(i));
        std::string content;
        if (i % 37 == 5) {
            content = std::string(300 * 1024 + i, 'x') + "\ncat " + std::to_string(i) + "\n";
        } else {
            for (int line = 0; line < i % 7; ++line)
                content += std::string(static_cast<std::size_t>(line * 3 + i % 5), 'a') + (line % 2 ? "cat\n" : "dog\r\n");
        }
        // A missing name and the folder itself are inserted ahead of some files. contents is
        // filled for them too, so it stays index-aligned with entries.
        if (i % 11 == 3) {
            entries.push_back(dir.filePath(QString("missing%1").arg(i)).toStdString());
            contents.push_back({});
        }
        if (i % 13 == 4) {
            entries.push_back(dir.path().toStdString());
            contents.push_back({});
        }
        QVERIFY(writeFile(path, QByteArray::fromStdString(content)));
        entries.push_back(path.toStdString());
        contents.push_back(content);
        // Every file with i % 17 == 0 is listed twice in a row.
        if (i % 17 == 0) {
            entries.push_back(path.toStdString());
            contents.push_back(content);
        }
    }
    std::string expected;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries that are not regular files get no section in the report, as gone.txt shows in
        // findReport, so they are skipped here.
        if (!QFileInfo(QString::fromStdString(entries[i])).isFile())
            continue;
        expected += "\nSeaching : " + entries[i] + "\n";
        const auto hits = reference::scan(contents[i], "cat", false, false, CodePage::Utf8);
        for (const auto& hit : hits)
            expected += "    ****** Found in line " + std::to_string(hit.line) + " @ Position " + std::to_string(hit.position) + "\n";
        if (hits.empty())
            expected += "           Not found\n";
        total += static_cast<std::int64_t>(hits.size());
    }
    RunRequest request;
    request.entries = entries;
    request.findText = "cat";
    StringSink sink;
    const RunSummary summary = FindRun(request, fixedFormat()).run(sink);
    // Only the body is compared: from the first "\nSeaching" up to the blank lines before the
    // totals.
    const auto bodyStart = sink.text.find("\nSeaching");
    const auto bodyEnd = sink.text.find("\n\nTotal Text Found");
    QCOMPARE(sink.text.substr(bodyStart, bodyEnd - bodyStart), expected);
    QCOMPARE(summary.textCount, total);
}

void TestSearch::fileWhoseSizeReadsZeroIsReadToItsEnd()
{
    // /proc hands its files out a page at a time and gives their size as 0.
    QFile kallsyms("/proc/kallsyms");
    if (!kallsyms.open(QIODevice::ReadOnly))
        QSKIP("/proc/kallsyms cannot be read here");
    const QByteArray content = kallsyms.readAll();
    // A shorter file would fit in a single read, and the check would then not cover reading past
    // the first block.
    if (content.size() < 64 * 1024)
        QSKIP("/proc/kallsyms is too short to span several reads");
    RunRequest request;
    request.entries = {"/proc/kallsyms"};
    request.findText = " T ";
    request.matchCase = true;
    StringSink sink;
    const RunSummary summary = FindRun(request, fixedFormat()).run(sink);
    // QByteArray::count counts non-overlapping occurrences, the same way the scanner counts them;
    // matching case keeps lower-case " t " out.
    QCOMPARE(summary.textCount, content.count(" T "));
}

void TestSearch::sameFileListedTwiceIsReplacedTwice()
{
    // The second pass must see what the first one saved.
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QVERIFY(writeFile(path, "cat\n"));
    RunRequest request;
    request.entries = {path.toStdString(), path.toStdString()};
    request.findText = "cat";
    request.replaceText = "cats";
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    // The first pass turns "cat\n" into "cats\n". The second pass finds "cat" inside "cats" and
    // gives "catss\n", so it must have read the saved result.
    QCOMPARE(readAll(path), QByteArray("catss\n"));
    QCOMPARE(summary.fileCount, 2);
    QCOMPARE(summary.textCount, 2);
}

void TestSearch::fileLargerThanMemoryIsStreamed()
{
    // A sparse file of a tebibyte is streamed, never held: its hit comes first, then the NUL
    // that makes it binary, found without reading the rest.
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.txt"), small = dir.filePath("small.txt");
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only "cat\n" is written; resize then extends the file to 2^40 bytes, and the rest reads as
    // zero bytes.
    file.write("cat\n");
    if (!file.resize(qint64(1) << 40))
        QSKIP("this file system holds no sparse file of that size");
    file.close();
    QVERIFY(writeFile(small, "cat\n"));
    RunRequest request;
    request.entries = {huge.toStdString(), small.toStdString()};
    request.findText = "cat";
    request.replaceText = "dog";
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    // The huge file must be reported as binary. QVERIFY2 prints the whole report if the note is
    // missing.
    QVERIFY2(sink.text.find("Seaching : " + huge.toStdString() + "\n       -=  Binary File! =-\n\n") != std::string::npos,
             sink.text.c_str());
    QCOMPARE(readAll(small), QByteArray("dog\n"));
    // Only small.txt is counted: the binary file is left unchanged at its full size, and no extra
    // file remains in the folder.
    QCOMPARE(summary.fileCount, 1);
    QCOMPARE(QFileInfo(huge).size(), qint64(1) << 40);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestSearch::largeFileStreamsToTheSameResult_data()
{
    QTest::addColumn<bool>("hardLinked");  // rewritten in place, from its safety copy
    QTest::addColumn<bool>("backup");
    QTest::newRow("renamed into place") << false << false;
    QTest::newRow("renamed into place, backup") << false << true;
    QTest::newRow("in place") << true << false;
    QTest::newRow("in place, backup") << true << true;
}

// A file too large to hold is replaced a run of lines at a time: hits that straddle the runs,
// CR LF split between them and a line longer than the buffer all come out as in one piece.
void TestSearch::largeFileStreamsToTheSameResult()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, backup);
    std::mt19937 random(7);
    std::string content;
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    // Builds over 6 MiB of random lines made of 'a', 'b', 'c', 't', spaces and "Cat", so "cat"
    // also forms across neighbouring pieces, with random breaks between lines. A fixed seed keeps
    // the content the same in every row.
    while (content.size() < (6u << 20)) {
        const std::size_t length = random() % 200;
        for (std::size_t i = 0; i < length; ++i)
            content += random() % 9 == 0 ? std::string("Cat") : std::string(1, "abc t"[random() % 5]);
        content += breaks[random() % 3];
        // A line adds at most 199 characters plus a two-byte break, so the first size past 3 MiB
        // falls within 300 bytes of it. The 1.5 MiB run is therefore added exactly once, and the
        // size never falls back into that window.
        if (content.size() > (3u << 20) && content.size() < (3u << 20) + 300)
            content += std::string(3u << 19, 'x') + "cat";  // longer than the buffer
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    QVERIFY(writeFile(path, QByteArray::fromStdString(content)));
    if (hardLinked)
        QCOMPARE(::link(path.toUtf8().constData(), dir.filePath("other.txt").toUtf8().constData()), 0);
    const auto hits = reference::scan(content, "cat", false, false, CodePage::Utf8);
    std::string expected;
    for (const auto& hit : hits)
        expected += "    ****** Replaced in line " + std::to_string(hit.line) + " @ Position " + std::to_string(hit.position) + "\n";

    RunRequest request;
    request.entries = {path.toStdString()};
    request.findText = "cat";
    request.replaceText = "dogs";
    request.backup = backup;
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    const auto begin = sink.text.find("    ******");
    // The hit lines run from the first indented hit to the first blank line after it, and must
    // match the reference's lines and positions one for one.
    QVERIFY(sink.text.substr(begin, sink.text.find("\n\n", begin) + 1 - begin) == expected);
    QCOMPARE(summary.textCount, std::int64_t(hits.size()));
    // The file must equal the reference content with every three-byte hit replaced by "dogs",
    // straddling hits and the long line included.
    QVERIFY(readAll(path).toStdString() == reference::applyHits(content, hits, 3, "dogs"));
    if (backup)
        QVERIFY(readAll(dir.filePath("big.BAK")).toStdString() == content);
    // big.txt, plus other.txt when hard-linked, plus big.BAK when backed up; each flag adds 0 or
    // 1, and no temporary file may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1 + hardLinked + backup);
}

void TestSearch::savedInPlaceKeepsListOrder()
{
    // A.txt and A.cpp share the backup name A.BAK. A.cpp has a second name, so it is saved in
    // place at once; A.txt, listed first, must still be the one that gets the backup.
    QTemporaryDir dir;
    const QString txt = dir.filePath("A.txt"), cpp = dir.filePath("A.cpp");
    QVERIFY(writeFile(txt, "cat in txt\n"));
    QVERIFY(writeFile(cpp, "cat in cpp\n"));
    QCOMPARE(::link(QFile::encodeName(cpp).constData(), QFile::encodeName(dir.filePath("other.cpp")).constData()), 0);
    RunRequest request;
    request.entries = {txt.toStdString(), cpp.toStdString()};
    request.findText = "cat";
    request.replaceText = "dog";
    request.backup = true;
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat()).run(sink);
    QCOMPARE(readAll(txt), QByteArray("dog in txt\n"));
    QCOMPARE(readAll(dir.filePath("A.BAK")), QByteArray("cat in txt\n"));
    QCOMPARE(readAll(cpp), QByteArray("cat in cpp\n"));
    // A.cpp's backup name is already taken by A.txt's backup, so A.cpp gets the "Cannot Make
    // Backup" note, stays unchanged and is not counted.
    QVERIFY(sink.text.find("Seaching : " + cpp.toStdString() + "\n       -=  Cannot Make Backup: ") != std::string::npos);
    QCOMPARE(summary.fileCount, 1);
}

void TestSearch::notesLandAfterTheirFileInLongRuns()
{
    // Saves are flushed many at a time; a file that then fails gets its note in place of its
    // hit lines, whatever came before and after it.
    class FailingRenames : public FileOps {
    public:
        // Both ways of putting a saved file into place fail with EACCES for any target ending in
        // "7.txt": f7, f17 and so on up to f147, which is 15 files.
        bool rename(const std::string& from, const std::string& to) override
        {
            if (to.ends_with("7.txt")) {
                errno = EACCES;
                return false;
            }
            return FileOps::rename(from, to);
        }
        bool exchange(const std::string& first, const std::string& second) override
        {
            if (second.ends_with("7.txt")) {
                errno = EACCES;
                return false;
            }
            return FileOps::exchange(first, second);
        }
    } ops;
    QTemporaryDir dir;
    RunRequest request;
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        const QString path = dir.filePath(QString("f%1.txt").arg(i));
        // File i holds 1 + i % 3 lines of "cat", so f7 has two lines and f8 has three.
        QVERIFY(writeFile(path, QByteArray("cat\n").repeated(1 + i % 3)));
        request.entries.push_back(path.toStdString());
        expected += "\nSeaching : " + path.toStdString() + "\n";
        if (i % 10 == 7) {
            // The note text after "Cannot Write File:" is the system message for EACCES; a failing
            // file gets this note instead of its hit lines.
            expected += "       -=  Cannot Write File: Permission denied =-\n";
            continue;
        }
        for (int line = 1; line <= 1 + i % 3; ++line)
            expected += "    ****** Replaced in line " + std::to_string(line) + " @ Position 0\n";
    }
    request.findText = "cat";
    request.replaceText = "dog";
    StringSink sink;
    const RunSummary summary = ReplaceRun(request, fixedFormat(), ops).run(sink);
    const auto bodyStart = sink.text.find("\nSeaching");
    QCOMPARE(sink.text.substr(bodyStart, sink.text.find("\n\nTotal Text") - bodyStart), expected);
    // 150 files, of which 15 fail and 135 are saved.
    QCOMPARE(summary.failures, 15);
    QCOMPARE(summary.fileCount, 135);
    QCOMPARE(readAll(dir.filePath("f7.txt")), QByteArray("cat\ncat\n"));
    QCOMPARE(readAll(dir.filePath("f8.txt")), QByteArray("dog\ndog\ndog\n"));
    // A failed save leaves the original untouched and no temporary file behind, so the folder
    // still holds exactly 150 files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 150);
}

void TestSearch::groupsAreBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("many.txt");
    // 2500 hit lines, and the file is listed twice, so 5000 hit lines in all.
    QVERIFY(writeFile(path, QByteArray("cat\n").repeated(2500)));
    RunRequest request;
    request.entries = {path.toStdString(), path.toStdString()};
    request.findText = "cat";
    StringSink sink;
    FindRun(request, fixedFormat()).run(sink);
    // No single write may carry more than 1000 lines; 5000 hit lines plus header and totals
    // therefore need at least six writes.
    QVERIFY(sink.maxGroupLines <= 1000);
    QVERIFY(sink.groups >= 6);
    // Five header lines, then per file a blank line, its section line and 2500 hit lines, then six
    // lines of totals and closing.
    QCOMPARE(std::count(sink.text.begin(), sink.text.end(), '\n'), 5 + 2 * (2 + 2500) + 6);
    QVERIFY(sink.text.find("    ****** Found in line 2500 @ Position 0\n") != std::string::npos);
}

void TestSearch::stopKeepsWhatWasFound_data()
{
    // many.txt, between two files of one hit each: lines with a hit, lines without, and a few
    // with a hit again. Above 256 KiB it is streamed a MiB at a time, not read whole.
    QTest::addColumn<int>("hitLines");
    QTest::addColumn<int>("quietLines");
    QTest::addColumn<int>("tailLines");
    QTest::addColumn<QString>("stopWhen");  // the line whose arrival at the sink asks to stop
    QTest::addColumn<bool>("stopFirst");    // asked before the run starts
    const QString firstHits = "    ****** Found in line 2 @";
    // An empty stopWhen gives an empty trigger, and StoppingSink never fires on an empty trigger.
    QTest::newRow("not asked") << 2500 << 10 << 10 << QString() << false;
    QTest::newRow("before the first file") << 2500 << 10 << 10 << QString() << true;
    QTest::newRow("inside a file read whole") << 2500 << 0 << 0 << firstHits << false;
    QTest::newRow("inside a streamed file's hits") << 50000 << 0 << 0 << firstHits << false;
    // The stop comes with the first 1,000 lines, after the last hit of the first MiB, and the
    // hits left are too few to be a reason to look again.
    QTest::newRow("between a streamed file's runs") << 1000 << 300000 << 10 << firstHits << false;
    // This trigger stands for the last file's section line and is widened to the full path below.
    QTest::newRow("once the last file is done") << 2500 << 10 << 10 << "Seaching : " << false;
}

// A find stopped inside a file keeps the hits it reported, in order, and counts them; a line
// says it was stopped, right before the totals. A stop that comes after the work adds nothing.
void TestSearch::stopKeepsWhatWasFound()
{
    QFETCH(int, hitLines);
    QFETCH(int, quietLines);
    QFETCH(int, tailLines);
    QFETCH(QString, stopWhen);
    QFETCH(bool, stopFirst);
    QTemporaryDir dir;
    const QStringList names = {dir.filePath("one.txt"), dir.filePath("many.txt"), dir.filePath("rest.txt")};
    QVERIFY(writeFile(names[0], "cat\n"));
    QVERIFY(writeFile(names[1], QByteArray("cat\n").repeated(hitLines) + QByteArray("dog\n").repeated(quietLines)
                                    + QByteArray("cat\n").repeated(tailLines)));
    QVERIFY(writeFile(names[2], "cat\n"));
    QList<QList<int>> hitsIn = {{1}, {}, {1}};  // the lines with a hit
    for (int line = 1; line <= hitLines + quietLines + tailLines; ++line)
        if (line <= hitLines || line > hitLines + quietLines)
            hitsIn[1] << line;
    RunRequest request;
    for (const QString& name : names)
        request.entries.push_back(name.toStdString());
    request.findText = "cat";

    std::stop_source stop;
    // A stop requested before the run must yield a report with no file sections at all.
    if (stopFirst)
        stop.request_stop();
    // "Seaching : " means the last file's: the stop must come after the file it names.
    const std::string trigger = stopWhen == "Seaching : " ? "Seaching : " + names.last().toStdString()
                                                         : stopWhen.toStdString();
    // Records each write first and then asks to stop if that write contains the trigger, so the
    // stop lands right after the sink has seen the triggering line.
    class StoppingSink : public StringSink {
    public:
        StoppingSink(std::stop_source& source, std::string trigger) : m_source(source), m_trigger(std::move(trigger)) {}
        void write(std::string_view lines) override
        {
            StringSink::write(lines);
            if (!m_trigger.empty() && lines.find(m_trigger) != std::string_view::npos)
                m_source.request_stop();
        }

    private:
        std::stop_source& m_source;
        std::string m_trigger;
    } sink(stop, trigger);
    RunProgress progress;
    // The run gets the stop token and a progress block; their final values are checked against the
    // report below.
    const RunSummary summary = FindRun(request, fixedFormat()).run(sink, stop.get_token(), &progress);

    // What the report shows of each file: all of its hits, or (the file in hand) the first few.
    const std::string& report = sink.text;
    // cut means the stop fell inside many.txt. The "Seaching : " row fires only once the last
    // file's section arrives, and must end as if no stop had been asked for.
    const bool cut = !stopWhen.isEmpty() && stopWhen != "Seaching : ";
    const bool stopped = stopFirst || cut;
    QCOMPARE(summary.stopped, stopped);
    // None when stopped before the start; one.txt and the cut many.txt when cut; all three
    // otherwise.
    const int shownFiles = stopFirst ? 0 : cut ? 2 : 3;
    QList<QList<int>> shownHits = hitsIn.mid(0, shownFiles);
    if (cut) {
        // The number of many.txt hits shown is all "Found" lines minus one.txt's single hit. It
        // must be above zero and below the file's total, which proves the cut fell inside the
        // file.
        const qsizetype got = QByteArray::fromStdString(report).count("****** Found in line") - shownHits.first().size();
        QVERIFY2(got > 0 && got < hitsIn[1].size(), report.c_str());
        // Truncating the expected list to that count means the shown hits must be the file's first
        // ones, in order.
        shownHits.last().resize(got);
    }
    std::string expected = "Report Log Begin: 2001-02-03 @ 04:05:06 pm\n\nFile(s) : 3\nStatus  : (Find Text) cat\n\n";
    std::int64_t total = 0;
    for (int i = 0; i < shownFiles; ++i) {
        expected += "\nSeaching : " + names[i].toStdString() + "\n";
        for (int line : shownHits[i])
            expected += "    ****** Found in line " + std::to_string(line) + " @ Position 0\n";
        total += shownHits[i].size();
    }
    // The stop note follows the last file shown and comes before the blank lines and the totals.
    if (stopped)
        expected += "       -=  Run stopped =-\n";
    // Total Files Found equals shownFiles because each shown file has at least one hit, the cut
    // one included since got > 0.
    expected += "\n\nTotal Text Found  : " + std::to_string(total) + "\nTotal Files Found : "
        + std::to_string(shownFiles) + "\n\nReport Log End: 2001-02-03 @ 04:05:07 pm\n";
    QCOMPARE(QString::fromStdString(report), QString::fromStdString(expected));
    QCOMPARE(summary.textCount, total);
    QCOMPARE(summary.fileCount, shownFiles);

    // The counters end where the report does; a file cut short is not done.
    QCOMPARE(progress.hits.load(), total);
    // A file cut short is not counted as done, so filesDone is one less than the files shown.
    QCOMPARE(progress.filesDone.load(), std::size_t(cut ? shownFiles - 1 : shownFiles));
    // current holds the index of the last file shown, and 0 when none was shown.
    QCOMPARE(progress.current.load(), std::size_t(std::max(shownFiles - 1, 0)));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
