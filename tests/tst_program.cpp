// The program as the desktop and the terminal meet it: its pictures, where it finds its help,
// its answers to --help and --version, and the list file named on its command line.

#include "Glyphs.h"
#include "HelpLocation.h"
#include "TestFiles.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace {

using IconFactory = QIcon (*)();

// The SVG drawn plainly by the SVG renderer, as the icon should show it.
QImage plainRender(const QString& svg, int size)
{
    // Draws the SVG file at the given square size onto a transparent image, so any part the SVG
    // leaves unpainted has alpha 0 and compares as empty.
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A null image, not the blank transparent one, is returned for a broken SVG so that callers
    // can tell a bad file from an empty drawing.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The largest difference of one channel between two pictures of one size; 256 when the sizes
// differ.
int largestDifference(const QImage& a, const QImage& b)
{
    // 256 is one more than any channel difference can be (0 to 255), so a size mismatch or a null
    // picture fails every threshold check the tests make.
    if (a.size() != b.size() || a.isNull())
        return 256;
    // Both pictures go to one format so that pixel() values compare channel by channel, whatever
    // format each one came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // Keeps the largest gap over the four channels; for example red 200 against 197 and
            // alpha 255 against 250 gives 5.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Counts every pixel with any alpha above zero, partly transparent edges included.
int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            count += qAlpha(image.pixel(column, row)) > 0;
    return count;
}

// status stays -1 when the program timed out or crashed, so a comparison with exit code 0 fails.
struct Run {
    QByteArray out;
    QByteArray err;
    int status = -1;
};

// The window program started with no display at all: a terminal answer must not need one.
Run runWithoutDisplay(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables and no platform named, the answers for --help and --version must
    // be given without a window system.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    process.setProcessEnvironment(env);
    process.start(ORVANE_PROGRAM, args);
    Run run;
    // After 60 seconds, or on a crash, the empty Run is returned and its output is never read.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.status = process.exitCode();
    return run;
}

}

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void pictureIsTheSvgAtAnySize_data();
    void pictureIsTheSvgAtAnySize();
    void addHasItsOwnDisabledLook();
    void helpFileFound_data();
    void helpFileFound();
    void terminalAnswers_data();
    void terminalAnswers();
    void listFileNamedOnTheCommandLine_data();
    void listFileNamedOnTheCommandLine();
};

void TestProgram::pictureIsTheSvgAtAnySize_data()
{
    QTest::addColumn<IconFactory>("factory");
    QTest::addColumn<QString>("svg");
    QTest::addColumn<int>("size");
    // Each factory is paired with the resource ":/icons/<name>.svg"; six glyphs at four sizes give
    // 24 rows.
    const std::pair<const char*, IconFactory> glyphs[] = {
        {"add", Glyphs::add},   {"find", Glyphs::find}, {"replace", Glyphs::replace},
        {"help", Glyphs::help}, {"exit", Glyphs::exit}, {"application", Glyphs::application},
    };
    for (const auto& [name, factory] : glyphs)
        for (int size : {16, 32, 64, 256})
            QTest::addRow("%s %d", name, size) << factory << QStringLiteral(":/icons/%1.svg").arg(name) << size;
}

// Drawn from the vector picture at the size asked, not a small bitmap blown up: crisp at scale 2.
void TestProgram::pictureIsTheSvgAtAnySize()
{
    QFETCH(IconFactory, factory);
    QFETCH(QString, svg);
    QFETCH(int, size);
    const QIcon icon = factory();
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(size).toImage();
    QCOMPARE(shown.size(), QSize(size, size));
    const QImage expected = plainRender(svg, size);
    QVERIFY2(!expected.isNull(), qPrintable(svg + " is not a valid SVG picture"));
    // The plain render must cover more than a quarter of the square (at 32, more than 256 of 1024
    // pixels), so a blank SVG cannot pass by matching a blank icon.
    QVERIFY(opaquePixels(expected) > size * size / 4);
    // A gap of 2 per channel is allowed for rounding between the two ways of drawing.
    QVERIFY2(largestDifference(shown, expected) <= 2,
             qPrintable(QStringLiteral("differs by %1").arg(largestDifference(shown, expected))));
    // At 16 the 16-pixel render scaled up is the plain render itself; above it, a 16-pixel bitmap
    // blown up has blocky edges that must differ by more than 32 somewhere.
    if (size > 16) {
        const QImage blownUp = plainRender(svg, 16).scaled(size, size);
        QVERIFY(largestDifference(shown, blownUp) > 32);
    }
}

void TestProgram::addHasItsOwnDisabledLook()
{
    const QIcon icon = Glyphs::add();
    // The disabled pixmap must differ clearly from the normal one and match the separate
    // add-disabled.svg drawing within 2 per channel.
    const QImage disabled = icon.pixmap(32, QIcon::Disabled).toImage();
    const QImage normal = icon.pixmap(32, QIcon::Normal).toImage();
    QVERIFY(largestDifference(disabled, normal) > 64);
    QVERIFY(largestDifference(disabled, plainRender(":/icons/add-disabled.svg", 32)) <= 2);
}

void TestProgram::helpFileFound_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    // Paths are relative to a temporary prefix; the rows show that the file beside the program
    // wins when both exist, and that with neither the installed path is still returned.
    const QString installed = "share/doc/orvane/Orvane.html";
    QTest::newRow("build tree: beside the program") << QStringList{"bin/Orvane.html"} << "bin/Orvane.html";
    QTest::newRow("installed: under the prefix") << QStringList{installed} << installed;
    QTest::newRow("both: the one beside") << QStringList{installed, "bin/Orvane.html"} << "bin/Orvane.html";
    QTest::newRow("neither: the installed place") << QStringList{} << installed;
}

void TestProgram::helpFileFound()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QDir root(prefix.path());
    // bin is always made, since helpFilePath is handed that folder even in the rows that put
    // nothing in it.
    QVERIFY(root.mkpath("bin"));
    for (const QString& file : present) {
        QVERIFY(root.mkpath(QFileInfo(file).path()));
        QVERIFY(writeFile(root.filePath(file), "<html></html>"));
    }
    // The result is compared as a full path under the prefix, not as a relative one.
    QCOMPARE(orvane::helpFilePath(root.filePath("bin")), root.filePath(expected));
}

void TestProgram::terminalAnswers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("lines");
    // The expected help line names Orvane.html beside the built program, in the local 8-bit form
    // the program writes to the terminal.
    const QByteArray help = "Help: " + QFile::encodeName(QFileInfo(ORVANE_PROGRAM).absolutePath()) + "/Orvane.html";
    QTest::newRow("--version") << QStringList{"--version"} << QByteArrayList{"orvane " ORVANE_VERSION};
    QTest::newRow("-V") << QStringList{"-V"} << QByteArrayList{"orvane " ORVANE_VERSION};
    QTest::newRow("--help") << QStringList{"--help"} << QByteArrayList{"Usage: orvane [LISTFILE]", help};
    QTest::newRow("-h after a list file") << QStringList{"work.orl", "-h"} << QByteArrayList{"Usage: orvane [LISTFILE]", help};
}

// Answered on standard output, with no window and no display needed.
void TestProgram::terminalAnswers()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, lines);
    const Run run = runWithoutDisplay(args);
    // Lines of standard output are matched whole and in any order; extra lines are allowed, but
    // anything on standard error fails the row.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList got = run.out.split('\n');
    for (const QByteArray& line : lines)
        QVERIFY2(got.contains(line), run.out.constData());
}

void TestProgram::listFileNamedOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    // Kept as the path it names: the recent lists reopen it from any folder.
    QTest::newRow("relative name") << QStringList{"work.orl"} << "work.orl";
    // After "--" the list file's, never one of Qt's own options.
    QTest::newRow("-reverse after --") << QStringList{"--", "-reverse"} << "-reverse";
    // With "--" first, the name that follows is taken as the list file, so the file written is
    // named "-reverse" or "-style".
    QTest::newRow("-style after --") << QStringList{"--", "-style"} << "-style";
}

// The list is loaded at start; loading it puts its full path at the top of the recent lists.
void TestProgram::listFileNamedOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list file holds a header line and one entry, with CRLF line ends; the entry names a.txt,
    // which is never created.
    QVERIFY(writeFile(dir.filePath(name), "ORL File Format\r\n" + QFile::encodeName(dir.filePath("a.txt")) + "\r\n"));
    const QString settings = dir.filePath("Orvane.ini");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window start with no display; the settings file and the XDG
    // folders point into the temporary folder, so the user's own settings are never touched.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORVANE_SETTINGS_FILE", settings);
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    process.setProcessEnvironment(env);
    // The working folder is the temporary one, so the relative name "work.orl" and the "-reverse"
    // and "-style" names resolve to the files just written.
    process.setWorkingDirectory(dir.path());
    process.start(ORVANE_PROGRAM, args);
    // The newlines on both sides make the match the whole value of key 1, for example
    // "\n1=/tmp/x/work.orl\n", so a longer path that merely begins the same way does not count;
    // the full path is expected even for the relative name.
    const QByteArray recorded = "\n1=" + QFile::encodeName(dir.filePath(name)) + "\n";
    // The settings file is read again at each poll, for up to 30 seconds, while the program keeps
    // running.
    const bool loaded = QTest::qWaitFor([&] { return readAll(settings).contains(recorded); }, 30000);
    // The program is killed either way before the check, so a failing row never leaves it running.
    process.kill();
    process.waitForFinished();
    QVERIFY2(loaded, readAll(settings).constData());
}

// QTEST_MAIN rather than the guiless form, because QIcon and QPixmap need a GUI application.
QTEST_MAIN(TestProgram)
#include "tst_program.moc"
