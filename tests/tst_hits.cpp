// Report lines read back: which file and where in it, the file's line around a hit, and the
// command lines that open a file there in the common editors and in the user's own program.

#include "EditorCommand.h"
#include "HitExcerpt.h"
#include "HitStrip.h"
#include "ReportLocator.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using orvane::HitExcerpt;
using orvane::ReportLocator;
using orvane::ReportSpot;
using orvane::platform::EditorCommand;
using orvane::platform::TextPlace;

namespace {

// A report as runs write it: a find over two files, the second listed with a control character
// in its name, and a replace.
const QByteArrayList kFindReport = {
    "Report Log Begin: 2001-02-03 @ 04:05:06 pm", //  0
    "",                                            //  1
    "File(s) : 3",                                 //  2
    "Status  : (Find Text) cat",                   //  3
    "",                                            //  4
    "",                                            //  5
    "Seaching : /d/a.txt",                         //  6
    "    ****** Found in line 1 @ Position 4",     //  7
    "    ****** Found in line 2 @ Position 3",     //  8
    "    ****** Found in line 2 @ Position 6",     //  9
    "",                                            // 10
    "Seaching : /d/b?c.txt",                       // 11
    "           Not found",                        // 12
    "",                                            // 13
    "Seaching : /d/ro.txt",                        // 14
    "       -=  Read-Only File! =-",               // 15
    "       -=  Run stopped =-",                   // 16
    "",                                            // 17
    "",                                            // 18
    "Total Text Found  : 3",                       // 19
    "    ****** Found in line 9 @ Position 1",     // 20: a forged line after the totals
    "    ****** Found in line 1 @ Position 99999999999999999999999", // 21: no such number
};

// Wraps a list of report lines in a ReportLocator whose reader hands out each line as a
// string_view over the QByteArray's own bytes. The lambda captures the list by reference, so the
// list must outlive every call the locator makes through it.
ReportLocator locatorOf(const QByteArrayList& lines)
{
    return ReportLocator(std::size_t(lines.size()), [&lines](std::size_t i) {
        // The view's length comes from size(), not from a terminating NUL, so a line that holds
        // NUL bytes is passed whole.
        return std::string_view(lines[qsizetype(i)].constData(), std::size_t(lines[qsizetype(i)].size()));
    });
}

// Builds the request that the excerpt checks read a file against. An empty replace text, the
// default, makes it a find, and the code page defaults to UTF-8.
orvane::RunRequest runOf(const char* find, const char* replace = "", bool wholeWords = false, bool matchCase = false,
                         orvane::CodePage codePage = orvane::CodePage::Utf8)
{
    orvane::RunRequest run;
    run.findText = find;
    run.replaceText = replace;
    run.wholeWords = wholeWords;
    run.matchCase = matchCase;
    run.codePage = codePage;
    return run;
}

// An excerpt as text: the hit asked about in [brackets], the others in {braces}, cuts as "...".
QByteArray marked(const orvane::ExcerptText& text)
{
    // Rebuilds the excerpt from its bytes and spans. Text between spans is copied as is, and each
    // span is wrapped in [] if its index equals selected, otherwise in {}. For spans {4,3} and
    // {13,3} over "one cat, two cat" with selected 1, this yields "one {cat}, two [cat]".
    QByteArray out = text.cutBefore ? "..." : "";
    std::size_t copied = 0;
    // Spans are walked in order, and each is expected to start at or after the end of the one
    // before, since the gap copied has length span.offset minus copied.
    for (std::size_t i = 0; i < text.spans.size(); ++i) {
        const auto span = text.spans[i];
        out += QByteArray::fromStdString(text.bytes.substr(copied, span.offset - copied));
        const bool selected = text.selected == i;
        out += selected ? '[' : '{';
        out += QByteArray::fromStdString(text.bytes.substr(span.offset, span.length));
        out += selected ? ']' : '}';
        copied = span.offset + span.length;
    }
    // Copies the tail after the last span, or the whole text when there are no spans.
    out += QByteArray::fromStdString(text.bytes.substr(copied));
    return out + (text.cutAfter ? "..." : "");
}

}

// Each private slot is a test. A slot whose name ends in _data fills a table, and the slot of the
// same name runs once for each row.
class TestHits : public QObject {
    Q_OBJECT

private slots:
    void locate_data();
    void locate();
    void entryOfAName();
    void excerpt_data();
    void excerpt();
    void excerptOfAFileThatChanged();
    void longLine();
    void editorForms_data();
    void editorForms();
    void customProgram_data();
    void customProgram();
    void stripShowsTextNotMarkup();
};

void TestHits::locate_data()
{
    // The columns are the line's index in kFindReport, the expected kind, and for Hit rows the
    // file line, the position and the half-open range [lineHitsBegin, lineHitsEnd) of report
    // indices holding hits in the same file line.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("lineHitsBegin");
    QTest::addColumn<int>("lineHitsEnd");

    using K = ReportSpot::Kind;
    QTest::newRow("header") << 0 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("status") << 3 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("blank between files") << 10 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("file line") << 6 << int(K::File) << QByteArray("/d/a.txt") << 0 << 0 << 0 << 0;
    QTest::newRow("only hit of a line") << 7 << int(K::Hit) << QByteArray("/d/a.txt") << 1 << 4 << 7 << 8;
    QTest::newRow("first of two in a line") << 8 << int(K::Hit) << QByteArray("/d/a.txt") << 2 << 3 << 8 << 10;
    QTest::newRow("second of two in a line") << 9 << int(K::Hit) << QByteArray("/d/a.txt") << 2 << 6 << 8 << 10;
    // The "Not found" and read-only notes under a file's line resolve to that file, while the "Run
    // stopped" note at 16 does not.
    QTest::newRow("not found note") << 12 << int(K::File) << QByteArray("/d/b?c.txt") << 0 << 0 << 0 << 0;
    QTest::newRow("read-only note") << 15 << int(K::File) << QByteArray("/d/ro.txt") << 0 << 0 << 0 << 0;
    QTest::newRow("run stopped is no file's") << 16 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("totals") << 19 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    // Rows 20 and 21 come after the totals, so they belong to no file's block, and 21 also holds a
    // number too large to read. Index 99 lies beyond the 22 lines and must yield Other rather than
    // fail.
    QTest::newRow("hit line outside a file") << 20 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("number too large") << 21 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
    QTest::newRow("past the end") << 99 << int(K::Other) << QByteArray() << 0 << 0 << 0 << 0;
}

void TestHits::locate()
{
    QFETCH(int, index);
    // Each row builds a fresh locator over the global list, which lives for the whole run.
    const ReportSpot spot = locatorOf(kFindReport).locate(std::size_t(index));
    QTEST(int(spot.kind), "kind");
    // Other spots carry no path or place, so only their kind is checked. File spots are checked
    // for their path only, and the hit fields are checked only for Hit spots.
    if (spot.kind == ReportSpot::Kind::Other)
        return;
    QTEST(QByteArray::fromStdString(spot.shownPath), "path");
    if (spot.kind != ReportSpot::Kind::Hit)
        return;
    QTEST(int(spot.line), "line");
    QTEST(int(spot.position), "position");
    QTEST(int(spot.lineHitsBegin), "lineHitsBegin");
    QTEST(int(spot.lineHitsEnd), "lineHitsEnd");
    // Every hit in kFindReport is a Found line, so none is flagged as a replace.
    QVERIFY(!spot.replace);
}

void TestHits::entryOfAName()
{
    // The report shows a line break in a name as '?': the run's entries give the name back,
    // and entries that show alike are told apart by the report's order.
    const QByteArrayList report = {"Seaching : /d/b?c.txt", "           Not found", "",
                                   "Seaching : /d/b?c.txt", "    ****** Replaced in line 1 @ Position 0"};
    // report is a local that outlives locator, which reads it through the reference captured in
    // locatorOf.
    const ReportLocator locator = locatorOf(report);
    // "/d/gone.txt" shows differently from "/d/b?c.txt" and is passed over. The other two entries
    // both show as "/d/b?c.txt", so the first listing (its note at 1) takes the first of them and
    // the second listing (its hit at 4) takes the second.
    const std::vector<std::string> entries = {"/d/gone.txt", "/d/b\nc.txt", "/d/b\rc.txt"};
    QCOMPARE(locator.entryFor(locator.locate(1), entries), std::string("/d/b\nc.txt"));
    const ReportSpot second = locator.locate(4);
    QVERIFY(second.replace);
    QCOMPARE(locator.entryFor(second, entries), std::string("/d/b\rc.txt"));
    // Without the run, the name as shown.
    QCOMPARE(locator.entryFor(second, {}), std::string("/d/b?c.txt"));
    // A report that mixes finds and replaces was put together by hand.
    const QByteArrayList mixed = {"Seaching : /d/a", "    ****** Found in line 1 @ Position 0",
                                  "    ****** Replaced in line 1 @ Position 0"};
    QCOMPARE(locatorOf(mixed).locate(2).kind, ReportSpot::Kind::Other);
}

void TestHits::excerpt_data()
{
    // Each row writes content to a file, reads back the hit on the given line from the reported
    // positions, and compares the marked excerpt with now. The column counts characters from 1.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("replace");  // empty: a find
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<int>("line");
    QTest::addColumn<QList<int>>("positions"); // of every hit in the line, as reported
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QByteArray>("other");    // a replace's old line, when known exactly

    const QList<int> none;
    // Lines as the engine counts them, whatever ends them.
    QTest::newRow("LF") << QByteArray("a\nx cat\n") << QByteArray("cat") << QByteArray() << false << 2
                        << QList<int>{2} << 0 << 3 << QByteArray("x [cat]") << QByteArray();
    QTest::newRow("CR LF") << QByteArray("a\r\nx cat\r\n") << QByteArray("cat") << QByteArray() << false << 2
                           << QList<int>{2} << 0 << 3 << QByteArray("x [cat]") << QByteArray();
    QTest::newRow("lone CR") << QByteArray("a\rx cat") << QByteArray("cat") << QByteArray() << false << 2
                             << QList<int>{2} << 0 << 3 << QByteArray("x [cat]") << QByteArray();
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rcat") << QByteArray("cat") << QByteArray() << false << 3
                                         << QList<int>{0} << 0 << 1 << QByteArray("[cat]") << QByteArray();
    // Positions count from the previous candidate; columns count characters from 1.
    QTest::newRow("second in a line") << QByteArray("one cat, two cat") << QByteArray("cat") << QByteArray() << false
                                      << 1 << QList<int>{4, 6} << 1 << 14 << QByteArray("one {cat}, two [cat]")
                                      << QByteArray();
    // The ten bytes before "cat" form six characters, so position 10 gives column 7.
    QTest::newRow("code points") << QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x82\xac cat") << QByteArray("cat")
                                 << QByteArray() << false << 1 << QList<int>{10} << 0 << 7
                                 << QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x82\xac [cat]") << QByteArray();
    // Each of the two bytes that form no valid UTF-8 sequence counts as one character, so three
    // characters precede "cat" and the column is 4.
    QTest::newRow("malformed byte is a character") << QByteArray("\xff\xc3 cat") << QByteArray("cat") << QByteArray()
                                                   << false << 1 << QList<int>{3} << 0 << 4
                                                   << QByteArray("\xff\xc3 [cat]") << QByteArray();
    // A rejected whole-word candidate moves the next position without a line of its own.
    QTest::newRow("whole words") << QByteArray("catcat xcat cat") << QByteArray("cat") << QByteArray() << true << 1
                                 << QList<int>{0, 1} << 1 << 13 << QByteArray("cat{cat} xcat [cat]") << QByteArray();
    // A replace: the file holds the new text; the old one is known exactly only when the find
    // text can match nothing but itself.
    QTest::newRow("replaced") << QByteArray("one dog, two dog") << QByteArray("cat") << QByteArray("dog") << false << 1
                              << QList<int>{4, 6} << 1 << 14 << QByteArray("one {dog}, two [dog]") << QByteArray();
    // After "+" is replaced by "plus", the file holds "plus" at offset 2. Because "+" matches only
    // itself, the old line can be rebuilt, and it is compared too.
    QTest::newRow("replaced, old text known") << QByteArray("1 plus 2 = 3") << QByteArray("+") << QByteArray("plus")
                                              << false << 1 << QList<int>{2} << 0 << 3
                                              << QByteArray("1 [plus] 2 = 3") << QByteArray("1 [+] 2 = 3");
    // The positions trace as in "whole words", with "dog" standing where the accepted "cat" hits
    // were and the rejected candidates left as "cat".
    QTest::newRow("replaced, whole words") << QByteArray("catdog xcat dog") << QByteArray("cat") << QByteArray("dog")
                                           << true << 1 << QList<int>{0, 1} << 1 << 13
                                           << QByteArray("cat{dog} xcat [dog]") << QByteArray();
}

void TestHits::excerpt()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replace);
    QFETCH(bool, wholeWords);
    QFETCH(int, line);
    QFETCH(QList<int>, positions);
    QFETCH(int, selected);
    QFETCH(QByteArray, other);

    // The directory and its file are removed when dir goes out of scope at the end of each row.
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    QVERIFY(writeFile(file, content));
    const bool replacing = !replace.isEmpty();
    // "+" matches only itself: its old text is known exactly.
    const auto run = runOf(find.constData(), replace.constData(), wholeWords, false);
    // Copies the reported positions into the vector that read takes; selected indexes the hit
    // asked about among them.
    std::vector<std::uint64_t> reported(positions.begin(), positions.end());
    // Holds tells read whether the file holds the searched text or the replaced text. Rows with a
    // non-empty replace are read as Replaced.
    const HitExcerpt hit = HitExcerpt::read(run, replacing ? HitExcerpt::Holds::Replaced : HitExcerpt::Holds::Searched,
                                            QFile::encodeName(file).toStdString(), std::uint64_t(line), reported,
                                            std::size_t(selected));
    QCOMPARE(hit.status, HitExcerpt::Status::Shown);
    QTEST(int(hit.column), "column");
    QTEST(marked(hit.now), "now");
    // other is set only when the old line can be rebuilt exactly. When it is absent, the row's
    // empty other column is expected.
    QCOMPARE(hit.other ? marked(*hit.other) : QByteArray(), other);
}

void TestHits::excerptOfAFileThatChanged()
{
    QTemporaryDir dir;
    const std::string file = QFile::encodeName(dir.filePath("f.txt")).toStdString();
    const auto run = runOf("cat");
    // This helper always selects the first reported hit and reads the file as searched for "cat".
    const auto read = [&](std::uint64_t line, std::vector<std::uint64_t> positions) {
        return HitExcerpt::read(run, HitExcerpt::Holds::Searched, file, line, positions, 0);
    };
    // Nothing has been written yet, so the file is not there.
    QCOMPARE(read(1, {0}).status, HitExcerpt::Status::Missing);
    QVERIFY(writeFile(dir.filePath("f.txt"), "dog cat\nno\n"));
    QCOMPARE(read(3, {0}).status, HitExcerpt::Status::NoLine);
    // The report's hit is no longer where it said: the strip says so, the editor gets no column.
    const HitExcerpt moved = read(2, {0});
    QCOMPARE(moved.status, HitExcerpt::Status::Moved);
    QCOMPARE(moved.column, std::uint64_t(0));
    QCOMPARE(marked(moved.now), QByteArray("no"));
    // "dog cat" has "cat" at offset 4, as reported. A second hit at position 0 would lie at 7, the
    // end of the line, where nothing matches, so the whole read becomes Moved.
    QCOMPARE(read(1, {4}).status, HitExcerpt::Status::Shown);
    QCOMPARE(read(1, {4, 0}).status, HitExcerpt::Status::Moved);
    // Text after a NUL is no text.
    QVERIFY(writeFile(dir.filePath("f.txt"), QByteArray("cat\n\0cat\n", 9)));
    QCOMPARE(read(2, {0}).status, HitExcerpt::Status::NoLine);
    // A replacement with a line break moved every line after it.
    const HitExcerpt broken = HitExcerpt::read(runOf("cat", "a\nb"), HitExcerpt::Holds::Replaced, file, 1, {0}, 0);
    // The replace text holds a line break, so the report's line numbers no longer match the file's
    // lines and the hit cannot be placed.
    QCOMPARE(broken.status, HitExcerpt::Status::Unplaceable);
}

void TestHits::longLine()
{
    // A line longer than is held whole: the hit is placed from the report and checked there;
    // the excerpt is a piece around it, cut at whole characters.
    QTemporaryDir dir;
    const QString file = dir.filePath("long.txt");
    // before is 2 × kHoldLimit bytes but kHoldLimit characters, so the hit's byte offset and its
    // column differ.
    const QByteArray before = QByteArray("\xc3\xa9").repeated(int(HitExcerpt::kHoldLimit));  // 2 MiB of é
    QVERIFY(writeFile(file, before + "cat" + QByteArray(5000, 'y')));
    const auto run = runOf("cat", "", false, false);
    const std::string path = QFile::encodeName(file).toStdString();
    // The only hit's position is its byte offset in the line, which is the size of before.
    const std::vector<std::uint64_t> positions{std::uint64_t(before.size())};
    const HitExcerpt hit = HitExcerpt::read(run, HitExcerpt::Holds::Searched, path, 1, positions, 0);
    QCOMPARE(hit.status, HitExcerpt::Status::Shown);
    // kHoldLimit characters precede "cat", so the column is kHoldLimit + 1.
    QCOMPARE(hit.column, std::uint64_t(HitExcerpt::kHoldLimit) + 1);
    QVERIFY(hit.now.cutBefore && hit.now.cutAfter);
    QVERIFY(hit.now.bytes.size() <= HitExcerpt::kWidth);
    // The excerpt keeps 80 two-byte characters (160 bytes) before "[cat]". 160 + 3 = 163 bytes, so
    // the run of 'y' fills the rest of the excerpt's bytes.
    QCOMPARE(marked(hit.now), "..." + QByteArray("\xc3\xa9").repeated(80) + "[cat]"
                                  + QByteArray(int(hit.now.bytes.size()) - 163, 'y') + "...");
    // Placed where the report says, but something else is there now.
    const HitExcerpt moved = HitExcerpt::read(run, HitExcerpt::Holds::Searched, path, 1, {positions[0] + 1}, 0);
    // One byte further on, the bytes read "at" and then 'y', so the check at the reported place
    // fails and the status is Moved.
    QCOMPARE(moved.status, HitExcerpt::Status::Moved);
}

void TestHits::editorForms_data()
{
    QTest::addColumn<QStringList>("command");  // as a desktop entry's Exec line expands, for path
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    // spaced holds blanks, to show that the path stays a single argument. url is the same path
    // written as a file URL.
    const QString spaced = QStringLiteral("/home/u/my notes/a b.txt");
    const QString url = QStringLiteral("file:///home/u/my%20notes/a%20b.txt");
    QTest::newRow("gedit") << QStringList{"/usr/bin/gedit", spaced} << spaced
                           << QStringList{"/usr/bin/gedit", "+12:5", spaced};
    // When the expanded command carries the path as a URL, the result carries the plain path.
    QTest::newRow("gedit, a URL") << QStringList{"gedit", url} << spaced << QStringList{"gedit", "+12:5", spaced};
    QTest::newRow("gnome-text-editor") << QStringList{"gnome-text-editor", spaced} << spaced
                                       << QStringList{"gnome-text-editor", "+12:5", spaced};
    QTest::newRow("kate") << QStringList{"kate", "-b", spaced} << spaced
                          << QStringList{"kate", "-b", "--line", "12", "--column", "5", spaced};
    QTest::newRow("kwrite") << QStringList{"kwrite", spaced} << spaced
                            << QStringList{"kwrite", "--line", "12", "--column", "5", spaced};
    QTest::newRow("pluma") << QStringList{"pluma", spaced} << spaced << QStringList{"pluma", "+12", spaced};
    QTest::newRow("xed") << QStringList{"xed", spaced} << spaced << QStringList{"xed", "+12", spaced};
    // The extra argument before the path stays in place. For these editors, path, line and column
    // are joined into the one argument after --goto.
    QTest::newRow("code") << QStringList{"/usr/share/code/code", "--unity-launch", spaced} << spaced
                          << QStringList{"/usr/share/code/code", "--unity-launch", "--goto", spaced + ":12:5"};
    QTest::newRow("codium") << QStringList{"codium", spaced} << spaced
                            << QStringList{"codium", "--goto", spaced + ":12:5"};
    QTest::newRow("vim") << QStringList{"vim", spaced} << spaced << QStringList{"vim", "+12", spaced};
    QTest::newRow("nvim") << QStringList{"nvim", spaced} << spaced << QStringList{"nvim", "+12", spaced};
    QTest::newRow("nano") << QStringList{"nano", spaced} << spaced << QStringList{"nano", "+12,5", spaced};
    QTest::newRow("emacs") << QStringList{"emacs", spaced} << spaced << QStringList{"emacs", "+12:5", spaced};
    // Unknown editors, and a file that is not an argument of its own, get the path alone.
    QTest::newRow("unknown editor") << QStringList{"mousepad", spaced} << spaced << QStringList{"mousepad", spaced};
    QTest::newRow("file inside an argument") << QStringList{"gedit", "--file=" + spaced} << spaced
                                             << QStringList{"gedit", "--file=" + spaced};
    // Nothing from the path becomes an option or an editor command.
    QTest::newRow("leading dash") << QStringList{"vim", "-c:!id"} << "-c:!id"
                                  << QStringList{"vim", "+12", QDir::current().absoluteFilePath("-c:!id")};
    QTest::newRow("leading plus") << QStringList{"gedit", "+1:1"} << "+1:1"
                                  << QStringList{"gedit", "+12:5", QDir::current().absoluteFilePath("+1:1")};
    // Shell characters and a line break in the name pass through unchanged, as one argument.
    QTest::newRow("shell characters") << QStringList{"kate", "/t/$(id) `x` 'q\"\n.txt"} << "/t/$(id) `x` 'q\"\n.txt"
                                      << QStringList{"kate", "--line", "12", "--column", "5", "/t/$(id) `x` 'q\"\n.txt"};
}

void TestHits::editorForms()
{
    QFETCH(QStringList, command);
    QFETCH(QString, path);
    QTEST(EditorCommand::atPlace(command, path, TextPlace{12, 5}), "expected");
}

void TestHits::customProgram_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");  // "<path>" for the file's path

    // %f stands for the path, and %l and %c for line and column. Text without %f gets the path
    // appended as its last argument.
    QTest::newRow("program alone") << "myedit" << true << "myedit" << QStringList{"<path>"};
    QTest::newRow("placeholders") << "myedit --at %l:%c %f" << true << "myedit" << QStringList{"--at", "12:5", "<path>"};
    QTest::newRow("inside a word") << "code --goto %f:%l:%c" << true << "code" << QStringList{"--goto", "<path>:12:5"};
    QTest::newRow("without %f") << "myedit -n" << true << "myedit" << QStringList{"-n", "<path>"};
    // With no place given, %l expands to 1, as the expected arguments show.
    QTest::newRow("no place") << "myedit +%l %f" << false << "myedit" << QStringList{"+1", "<path>"};
    // %% yields a single percent sign, and an unknown sequence such as %x is left as written.
    QTest::newRow("percent") << "myedit 100%% %x %f" << true << "myedit" << QStringList{"100%", "%x", "<path>"};
    QTest::newRow("quoted program") << "\"/opt/My Editor/edit\" %f" << true << "/opt/My Editor/edit"
                                    << QStringList{"<path>"};
}

void TestHits::customProgram()
{
    QFETCH(QString, text);
    QFETCH(bool, placed);
    QFETCH(QStringList, arguments);
    // Each row runs with a path full of shell characters and with a relative path that looks like
    // an option. "<path>" is swapped for the absolute form, so "-rf" arrives joined to the current
    // directory.
    for (const QString& path : {QStringLiteral("/t/a b $(id) \"q\".txt"), QStringLiteral("-rf")}) {
        const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
        const auto launch =
            EditorCommand::custom(text, path, placed ? std::optional<TextPlace>(TextPlace{12, 5}) : std::nullopt);
        QVERIFY(launch);
        QTEST(launch->program, "program");
        QStringList expected = arguments;
        expected.replaceInStrings(QStringLiteral("<path>"), absolute);
        QCOMPARE(launch->arguments, expected);
    }
    // A program whose own path holds blanks is one program, never split.
    QTemporaryDir dir;
    // The program's own file name holds blanks and "%f". Once the file is made executable, the
    // whole text names that file.
    const QString named = dir.filePath("my editor %f");
    QVERIFY(writeFile(named, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(named, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto whole = EditorCommand::custom(named, "/t/a", TextPlace{3, 4});
    QVERIFY(whole);
    QCOMPARE(whole->program, named);
    // The "%f" in the name is not expanded, and the path is appended as the only argument.
    QCOMPARE(whole->arguments, QStringList{"/t/a"});
    // A placeholder inside quotes would hand the name to a script: refused.
    QVERIFY(!EditorCommand::custom("sh -c \"vim %f\"", "/t/$(id)", TextPlace{1, 1}));
    // Text of nothing but blanks names no program and is refused as well.
    QVERIFY(!EditorCommand::custom("  ", "/t/a", std::nullopt));
}

void TestHits::stripShowsTextNotMarkup()
{
    THitStrip strip;
    orvane::HitExcerpt hit;
    hit.status = orvane::HitExcerpt::Status::Shown;
    hit.line = 7;
    hit.now.bytes = "<b>x</b>\x1b[2J cat";
    // The span {13, 3} covers "cat". Eight bytes of tags, the escape byte, the three bytes "[2J"
    // and a blank come first: 8 + 1 + 3 + 1 = 13.
    hit.now.spans = {{13, 3}};
    hit.now.selected = 0;
    strip.showHit(hit, false, orvane::CodePage::Utf8);
    QCOMPARE(strip.text(), QStringLiteral("Line 7 <b>x</b>?[2J cat"));
    QVERIFY(!strip.isHidden());
    hit.status = orvane::HitExcerpt::Status::Missing;
    strip.showHit(hit, false, orvane::CodePage::Utf8);
    // A Missing status replaces the excerpt with a message, whatever the bytes hold.
    QCOMPARE(strip.text(), QStringLiteral("The file is no longer there."));
    strip.clearHit();
    QVERIFY(strip.isHidden());
}

// QTEST_MAIN supplies main, which runs the private slots, running each data-driven slot once per
// row.
QTEST_MAIN(TestHits)
#include "tst_hits.moc"
