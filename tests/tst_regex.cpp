/*
 * Checks the regular-expression search against the literal search's reference scanner and against
 * fixed cases: where hits fall, how their positions are counted, how replacement text fills in
 * groups, which pattern and replacement faults are reported before a run starts, which literal a
 * pattern requires, and how a pattern that backtracks without end is kept to one file. Small
 * helpers compile a pattern, run a LineScanner over a text, turn hits into line:position text and
 * splice replacements between hits; most cases go through them. The run-level cases instead build
 * a RunRequest and drive FindRun, ReplaceRun or HitExcerpt on files in a temporary folder, reading
 * the report from an in-memory sink.
 */
#include "FindRun.h"
#include "HitExcerpt.h"
#include "LineScanner.h"
#include "PatternCheck.h"
#include "ReferenceScan.h"
#include "ReplaceRun.h"
#include "ReplacementText.h"
#include "RequiredLiteral.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace orvane;

namespace {

// Collects all report text in one string so that the tests can search it.
class StringSink : public ReportSink {
public:
    void write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

// Compiling yields either a pattern or an Error; an error ends the whole test with its message, so
// callers only ever see a valid pattern.
std::shared_ptr<const RegexPattern> compiled(std::string_view pattern, bool matchCase, CodePage codePage)
{
    auto result = RegexPattern::compile(pattern, matchCase, codePage);
    if (auto* error = std::get_if<RegexPattern::Error>(&result))
        qFatal("pattern %s: %s", std::string(pattern).c_str(), error->message.c_str());
    return std::get<std::shared_ptr<const RegexPattern>>(result);
}

// Each ScanHit is cut down to offset, line and position, the fields of reference::Hit, so the
// result compares with reference::scan using ==. When asked, the scan's returned reason is passed
// back through trouble.
std::vector<reference::Hit> regexScan(std::string_view text, std::string_view pattern, bool whole, bool matchCase,
                                      CodePage codePage, std::optional<std::string>* trouble = nullptr)
{
    const LineScanner scanner(compiled(pattern, matchCase, codePage), whole);
    std::vector<reference::Hit> hits;
    const auto why = scanner.scan(text.data(), textEnd(text.data(), text.size()),
                                  [&](const ScanHit& hit) { hits.push_back({hit.offset, hit.line, hit.position}); });
    if (trouble)
        *trouble = why;
    return hits;
}

// The text with every hit replaced by `replacement`, its groups put in.
std::string regexReplace(std::string_view text, std::string_view pattern, std::string_view replacement, bool whole,
                         bool matchCase, CodePage codePage)
{
    const LineScanner scanner(compiled(pattern, matchCase, codePage), whole);
    // The replacement is built against this scanner so that group numbers and names resolve in its
    // pattern.
    ReplacementText made(replacement, scanner);
    std::string out;
    std::size_t copied = 0;
    // Assumes the hits come in offset order and do not overlap: each one appends the text between
    // the previous hit's end and its own offset, then its replacement. For "xay" with one hit at
    // offset 1 of length 1, out becomes "x" plus the replacement, copied becomes 2, and "y" is
    // appended afterwards.
    scanner.scan(text.data(), text.data() + text.size(), [&](const ScanHit& hit) {
        out.append(text.substr(copied, hit.offset - copied));
        out += made.textFor(hit);
        copied = hit.offset + hit.length;
    });
    return out.append(text.substr(copied));
}

std::string hitsText(const std::vector<reference::Hit>& hits)
{
    std::string out;
    // Joins hits as "line:position" separated by single spaces, for example "1:1 1:2"; an empty
    // list gives an empty string.
    for (const auto& hit : hits)
        out += (out.empty() ? "" : " ") + std::to_string(hit.line) + ':' + std::to_string(hit.position);
    return out;
}

// The pattern that matches `text` as it stands.
std::string asPattern(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // Every ASCII byte that is not a letter or digit gets a backslash, spaces and punctuation
        // included, while bytes from 0x80 up are left as they are so that multi-byte characters
        // stay whole; for example "a.b" becomes "a\.b".
        if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)))
            out += '\\';
        out += c;
    }
    return out;
}

bool validUtf8(std::string_view text)
{
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    // Decoding replaces invalid sequences, so encoding again gives different bytes exactly when
    // the input was not valid UTF-8.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

ReportFormat fixedFormat()
{
    // The report time is always the same, so report text does not depend on the clock.
    return {[] { return ReportTime{2001, 2, 3, 16, 5, 6}; }, ":"};
}

}

class TestRegex : public QObject {
    Q_OBJECT

private slots:
    void quotedTextMatchesAsTheLiteralSearch_data();
    void quotedTextMatchesAsTheLiteralSearch();
    void matches_data();
    void matches();
    void replacementGroups_data();
    void replacementGroups();
    void troubleIsSaidBeforeTheRun_data();
    void troubleIsSaidBeforeTheRun();
    void requiredLiteral_data();
    void requiredLiteral();
    void costlyPatternSkipsTheFileOnly_data();
    void costlyPatternSkipsTheFileOnly();
    void hitLinesShowEachMatch();
};

void TestRegex::quotedTextMatchesAsTheLiteralSearch_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    for (bool utf8 : {false, true})
        for (bool whole : {false, true})
            for (bool matchCase : {false, true})
                QTest::addRow("%s%s%s", utf8 ? "utf-8" : "windows-1252", whole ? " whole" : "", matchCase ? " case" : "")
                    << utf8 << whole << matchCase;
}

// A pattern that is a literal text finds what the literal search finds, at the same places, and
// replaces the same spans: the two searches share their meaning of lines, words, case and positions.
void TestRegex::quotedTextMatchesAsTheLiteralSearch()
{
    QFETCH(bool, utf8);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    const CodePage cp = utf8 ? CodePage::Utf8 : CodePage::Windows1252;
    // The pieces mix letters in both cases, characters that are special in patterns, every kind of
    // line break, multi-byte UTF-8 sequences, lone lead and continuation bytes and single high
    // bytes, so each code page is tested on text that is valid for it and on text that is not.
    const std::vector<std::string> pieces = {"a", "A", "a", "b", "B", " ", "-", "'", ".", "(", "*", "\r", "\n", "\r\n",
                                             "\xC3\xA9", "\xC3\x89", "\xE9", "\xC9", "\xC3", "\xA9", "\xD0\xB6",
                                             "\xD0\x96", "\xE2\x82\xAC", "\x80", "\xFF", "\x9F", "_", "k", "s"};
    // The seed differs for each of the eight data rows, so each row gets its own texts and a
    // failure can be repeated.
    std::mt19937 random(5150u + (utf8 ? 1 : 0) + (whole ? 2 : 0) + (matchCase ? 4 : 0));
    auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Every 50th round builds a text of at least 2000 bytes; the others stay under 100 bytes
        // plus one last piece.
        const std::size_t length = round % 50 == 0 ? 2000 : pick(100);
        while (text.size() < length)
            text += pieces[pick(pieces.size())];
        std::string key;
        // Even rounds cut the key out of the text so that it has at least one hit; from is below
        // size-1 and the length runs from 1 up to min(5, size-from). With size 10 and from 7 that
        // is 1 to 3 bytes, all inside the text.
        if (round % 2 == 0 && text.size() > 4) {
            const std::size_t from = pick(text.size() - 1);
            key = text.substr(from, 1 + pick(std::min<std::size_t>(5, text.size() - from)));
        } else {
            // Odd rounds join random pieces, which often gives a key with no hit at all.
            while (key.size() < 1 + pick(4))
                key += pieces[pick(pieces.size())];
        }
        // A pattern is characters: under UTF-8 a stray byte is no pattern at all.
        if (key.find_first_of("\r\n") != std::string::npos || (utf8 && !validUtf8(key)))
            continue;
        ++compared;
        const auto expected = reference::scan(text, key, whole, matchCase, cp);
        const auto got = regexScan(text, asPattern(key), whole, matchCase, cp);
        // The failing text and key are printed in hex so the case can be rebuilt; QCOMPARE shows
        // both hit lists, and QFAIL catches lists whose text is equal but whose offsets differ.
        if (got != expected) {
            qWarning("text %s key %s", QByteArray::fromStdString(text).toHex(' ').constData(),
                     QByteArray::fromStdString(key).toHex(' ').constData());
            QCOMPARE(QString::fromStdString(hitsText(got)), QString::fromStdString(hitsText(expected)));
            QFAIL("offsets differ");
        }
        // $0 is the text matched, in whatever case it stands.
        std::string marked;
        std::size_t copied = 0;
        for (const auto& hit : expected) {
            // The span is key.size() bytes taken from the text itself, so with case ignored the
            // marked part keeps the text's own case, as $0 must.
            marked += text.substr(copied, hit.offset - copied) + "<" + text.substr(hit.offset, key.size()) + ">";
            copied = hit.offset + key.size();
        }
        marked += text.substr(copied);
        QCOMPARE(regexReplace(text, asPattern(key), "<$0>", whole, matchCase, cp), marked);
        // A replacement with no groups must agree with the literal search's replace over the same
        // spans.
        QCOMPARE(regexReplace(text, asPattern(key), "<>", whole, matchCase, cp),
                 reference::replace(text, key, "<>", whole, matchCase, cp));
    }
    // At least 1000 of the 3000 rounds must pass the filter, so skipped keys cannot leave the test
    // empty.
    QVERIFY(compared > 1000);
}

void TestRegex::matches_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("expected");  // line:position of each hit
    // Lines count from 1. For "caaab aa", "aaa" at offset 1 gives 1:1; the next "aa" is at offset
    // 6 and the last match ended at 4, giving 1:2.
    QTest::newRow("positions count from the end of the last match") << QByteArray("a+") << QByteArray("caaab aa") << false << true << "1:1 1:2";
    QTest::newRow("empty matches are never hits") << QByteArray("x*") << QByteArray("abxxc\nx") << false << true << "1:2 2:0";
    QTest::newRow("nothing but empty matches") << QByteArray("(?=a)") << QByteArray("aaa") << false << true << "";
    QTest::newRow("no match across a line break") << QByteArray("a\\sb") << QByteArray("a\nb a b\r\na\rb") << false << true << "2:2";
    QTest::newRow("dot stops at CR") << QByteArray("a.*") << QByteArray("xab\rcd\r\nae") << false << true << "1:1 3:0";
    QTest::newRow("^ and $ hold at every line") << QByteArray("^\\w+$") << QByteArray("one\r\ntwo three\nfour\rfive") << false << true << "1:0 3:0 4:0";
    QTest::newRow("\\A and \\z hold at every line") << QByteArray("\\Ab|b\\z") << QByteArray("bab\nab\nb") << false << true << "1:0 1:1 2:1 3:0";
    QTest::newRow("look behind stays in its line") << QByteArray("(?<=x)y") << QByteArray("x\nyxy") << false << true << "2:2";
    QTest::newRow("case ignored") << QByteArray("caf\xC3\xA9") << QByteArray("CAF\xC3\x89 caf\xC3\xA9") << false << false << "1:0 1:1";
    QTest::newRow("case kept") << QByteArray("[A-Z]+") << QByteArray("abC DEf") << false << true << "1:2 1:1";
    // "cat" at 0 is a hit; "cat" inside "concat" is rejected but still counts as a match ending at
    // 10, so "cab" at 11 gets position 1.
    QTest::newRow("whole words: rejected matches still end the rest") << QByteArray("ca\\w") << QByteArray("cat concat cab") << true << true << "1:0 1:1";
    QTest::newRow("whole words: apostrophe and dash are word characters") << QByteArray("\\w+") << QByteArray("it's a-b c") << true << true << "1:1";
    QTest::newRow("only the lines holding the literal are matched") << QByteArray("\\w+_lock\\(") << QByteArray("a_lock(\nb_lock (\n  cc_lock(") << false << true << "1:0 3:2";
    QTest::newRow("literal found with case ignored") << QByteArray("\\w+_LOCK\\(") << QByteArray("x\nab_lock(") << false << false << "2:0";
    QTest::newRow("invalid UTF-8 bytes never stop a search") << QByteArray("b+") << QByteArray("\xC3 bb \xFF\xFE b") << false << true << "1:2 1:4";
}

void TestRegex::matches()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(QString, expected);
    std::optional<std::string> trouble;
    // Every row is scanned as UTF-8 and must come back with no trouble reason.
    const auto hits = regexScan(text.toStdString(), pattern.toStdString(), whole, matchCase, CodePage::Utf8, &trouble);
    QVERIFY(!trouble);
    QCOMPARE(QString::fromStdString(hitsText(hits)), expected);
}

void TestRegex::replacementGroups_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray text = "key=value; k2=v2";
    QTest::newRow("numbered groups") << QByteArray("(\\w+)=(\\w+)") << QByteArray("$2:$1") << QByteArray("value:key; v2:k2");
    QTest::newRow("the whole match") << QByteArray("\\w+=") << QByteArray("[$0]") << QByteArray("[key=]value; [k2=]v2");
    QTest::newRow("named groups") << QByteArray("(?<k>\\w+)=(?<v>\\w+)") << QByteArray("${v}<-${k}") << QByteArray("value<-key; v2<-k2");
    QTest::newRow("numbered in braces") << QByteArray("(\\w+)=") << QByteArray("${1}0=") << QByteArray("key0=value; k20=v2");
    QTest::newRow("a dollar sign") << QByteArray("=") << QByteArray("$$") << QByteArray("key$value; k2$v2");
    QTest::newRow("other dollars stay") << QByteArray("=") << QByteArray("$x $") << QByteArray("key$x $value; k2$x $v2");
    // A group that took no part in the match puts in nothing, so "<$1>" becomes "<>".
    QTest::newRow("a group that took no part") << QByteArray("(x)?(\\w+)=") << QByteArray("<$1>") << QByteArray("<>value; <>v2");
}

void TestRegex::replacementGroups()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(regexReplace("key=value; k2=v2", pattern.toStdString(), replacement.toStdString(),
                                                    false, true, CodePage::Utf8)),
             expected);
}

void TestRegex::troubleIsSaidBeforeTheRun_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("replacement");
    // Character positions count characters, not bytes: in the unclosed-group row the two-byte
    // first character counts as one, so the end of the three-character pattern is character 4.
    QTest::addColumn<QString>("expected");  // empty: the run may start
    QTest::newRow("sound") << QByteArray("(a)(?<n>b)") << QByteArray("$1${n}$$") << QString();
    QTest::newRow("unclosed group")
        << QByteArray("\xC3\xA9(a") << QByteArray("x")
        << "The Find Text is not a valid regular expression: missing closing parenthesis (at character 4)";
    QTest::newRow("nothing to repeat")
        << QByteArray("*a") << QByteArray("x")
        << "The Find Text is not a valid regular expression: quantifier does not follow a repeatable item (at character 1)";
    QTest::newRow("group number beyond the pattern's")
        << QByteArray("(a)") << QByteArray("\xC3\xA9$2")
        << "The Replace Text cannot be used with the regular expression: the pattern has no group 2 (at character 2)";
    QTest::newRow("unknown name")
        << QByteArray("(a)") << QByteArray("${x}")
        << "The Replace Text cannot be used with the regular expression: the pattern has no group named \"x\" (at character 1)";
    QTest::newRow("unclosed name")
        << QByteArray("(a)") << QByteArray("a${1")
        << "The Replace Text cannot be used with the regular expression: ${ is not closed by } (at character 2)";
}

void TestRegex::troubleIsSaidBeforeTheRun()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, expected);
    RunRequest request;
    request.regex = true;
    request.findText = pattern.toStdString();
    request.replaceText = replacement.toStdString();
    // With the second argument false, trouble in the replace text is not reported, as the check
    // below shows.
    const auto trouble = patternTrouble(request, true);
    QCOMPARE(trouble ? QString::fromStdString(trouble->sentence()) : QString(), expected);
    // A find never looks at the replace text; a literal find text is never a pattern.
    if (expected.startsWith("The Replace"))
        QVERIFY(!patternTrouble(request, false));
    request.regex = false;
    QVERIFY(!patternTrouble(request, true));
}

void TestRegex::requiredLiteral_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Each row gives the longest run of plain characters that every match of the pattern must
    // contain.
    QTest::newRow("after a class") << "\\w+_lock\\(" << "_lock(";
    QTest::newRow("the longest run") << "PM_[A-Z]+ and more" << " and more";
    // The optional d is dropped and splits the runs into "abc" and "e", and the longer one wins.
    QTest::newRow("a repeat that allows none drops its character") << "abcd?e" << "abc";
    QTest::newRow("a repeat of at least one keeps it") << "xabc+d" << "xabc";
    // b{0,3} drops b, leaving "a"; f{2} keeps f and ends the run "cdef" before "g", so "cdef" is
    // the longest.
    QTest::newRow("counted repeats") << "ab{0,3}cdef{2}g" << "cdef";
    QTest::newRow("a brace that repeats nothing") << "a{b}" << "a{b}";
    QTest::newRow("groups and classes end runs") << "ab(cdef)gh[ijk]" << "ab";
    QTest::newRow("alternation gives nothing") << "abc|def" << "";
    QTest::newRow("options inside give nothing") << "(?i)abc" << "";
    QTest::newRow("quoting gives nothing") << "\\Qa.b\\E" << "";
    QTest::newRow("backslash before punctuation") << "a\\.b\\\\c" << "a.b\\c";
    // The optional two-byte character is dropped whole, not just its last byte, leaving "ab".
    QTest::newRow("a multi-byte character repeated") << "ab\xC3\xA9?" << "ab";
}

void TestRegex::requiredLiteral()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(RequiredLiteral::of(pattern.toStdString(), CodePage::Utf8)), expected);
}

void TestRegex::costlyPatternSkipsTheFileOnly_data()
{
    QTest::addColumn<QByteArray>("before");  // lines before the costly one
    QTest::newRow("small file") << QByteArray();
    // Streamed in runs of lines, its hits come first: the costly line is found by the pass that
    // writes the new content. (A find lists those hits before the note.)
    QTest::newRow("large file, hits first") << QByteArray("aa\n").repeated(2 << 20);
}

// A pattern that backtracks without end on one file's line costs a bounded time: that file gets
// a note and counts nowhere, is left as it was by a replace, and the run goes on.
void TestRegex::costlyPatternSkipsTheFileOnly()
{
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString costly = dir.filePath("costly.txt"), plain = dir.filePath("plain.txt");
    // Forty a's followed by "!" make (a+)+$ backtrack without end on that line; "aaaa" on the next
    // line would match. In the large row, 2 << 20 (2097152) lines of "aa" come first.
    const QByteArray costlyText = before + QByteArray(40, 'a') + "!\naaaa\n";
    QVERIFY(writeFile(costly, costlyText));
    QVERIFY(writeFile(plain, "aa\n"));
    RunRequest request;
    request.entries = {costly.toStdString(), plain.toStdString()};
    request.regex = true;
    request.findText = "(a+)+$";
    request.replaceText = "<$1>";
    request.matchCase = true;
    for (bool replacing : {false, true}) {
        // The large file is run only as a replace, the case where its hits come before the costly
        // line.
        if (!replacing && !before.isEmpty())
            continue;
        StringSink sink;
        const RunSummary summary = replacing ? ReplaceRun(request, fixedFormat()).run(sink)
                                             : FindRun(request, fixedFormat()).run(sink);
        const std::string note = "Seaching : " + costly.toStdString() + "\n       -=  Cannot Search File: match limit exceeded =-\n";
        QVERIFY2(sink.text.find(note) != std::string::npos, sink.text.c_str());
        // Each total is 1, the plain file's one hit, so the costly file's hits count nowhere, even
        // those before the costly line.
        QVERIFY2(sink.text.find("Total Text " + std::string(replacing ? "Replaced  : 1" : "Found  : 1")) != std::string::npos,
                 sink.text.c_str());
        QCOMPARE(summary.failures, 1);
    }
    // The costly file keeps its bytes while the plain file's "aa" becomes "<aa>".
    QCOMPARE(readAll(costly), costlyText);
    QCOMPARE(readAll(plain), QByteArray("<aa>\n"));
}

// The line of a hit, as the log's strip and orvane-cli -C show it: each match marked at its own
// length, the new text of a dry run with its groups put in; the new text of a replace cannot be
// matched back, so it is shown unmarked.
void TestRegex::hitLinesShowEachMatch()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeFile(path, "first\nkey=value x=1\n"));
    RunRequest run;
    run.regex = true;
    run.findText = "(\\w+)=(\\w+)";
    run.replaceText = "$2=$1";
    const auto spans = [](const ExcerptText& text) {
        QStringList out;
        for (const auto& span : text.spans)
            out << QString::fromStdString(text.bytes.substr(span.offset, span.length));
        return out;
    };
    // With a dry run, the last argument 1 picks the second match, so other->selected is 1, and
    // column 11 is where "x=1" starts (byte 10) counted from 1.
    const HitExcerpt dry = HitExcerpt::read(run, HitExcerpt::Holds::Unreplaced, path.toStdString(), 2, {0, 1}, 1);
    QCOMPARE(dry.status, HitExcerpt::Status::Shown);
    QCOMPARE(dry.column, 11u);
    QCOMPARE(spans(dry.now), QStringList({"key=value", "x=1"}));
    QVERIFY(dry.other);
    QCOMPARE(QString::fromStdString(dry.other->bytes), QString("value=key 1=x"));
    QCOMPARE(spans(*dry.other), QStringList({"value=key", "1=x"}));
    QCOMPARE(dry.other->selected, std::optional<std::size_t>(1));

    // Asked with {0, 2} instead of {0, 1}, the excerpt of the searched file reports Moved.
    const HitExcerpt moved = HitExcerpt::read(run, HitExcerpt::Holds::Searched, path.toStdString(), 2, {0, 2}, 1);
    QCOMPARE(moved.status, HitExcerpt::Status::Moved);
    // Once replaced, the line is shown as it stands: no spans, no other text, column 0.
    const HitExcerpt replaced = HitExcerpt::read(run, HitExcerpt::Holds::Replaced, path.toStdString(), 2, {0, 1}, 0);
    QCOMPARE(replaced.status, HitExcerpt::Status::Shown);
    QCOMPARE(QString::fromStdString(replaced.now.bytes), QString("key=value x=1"));
    QVERIFY(replaced.now.spans.empty() && !replaced.other && replaced.column == 0);
}

// No GUI is needed, since this file works only with text and files.
QTEST_GUILESS_MAIN(TestRegex)
#include "tst_regex.moc"
