// The folder walk of the engine: which files under a folder it lists, in which order, and how
// it meets links, unreadable parts, folders that vanish, and a stop.
#include "FolderReader.h"
#include "FolderWalker.h"
#include "NameMasks.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace orvane;

namespace {

// Makes each path's folders, then the file with the content: bytes throughout, since names
// need not be UTF-8.
bool make(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const auto& [name, content] : files) {
        const std::string path = root + '/' + name;
        for (std::size_t slash = path.find('/', root.size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
        if (::close(fd) != 0 || !written)
            return false;
    }
    return true;
}

// The walk's paths with the root and its separator taken off.
QByteArrayList relative(const std::vector<std::string>& paths, const std::string& root)
{
    QByteArrayList names;
    for (const std::string& path : paths)
        names << QByteArray::fromStdString(path.substr(path.rfind(root, 0) == 0 ? root.size() + 1 : 0));
    return names;
}

FolderWalkOptions options(const QString& include, const QString& exclude, bool hidden)
{
    FolderWalkOptions options;
    options.include = NameMasks(NameMasks::split(include.toStdString()));
    options.exclude = NameMasks(NameMasks::split(exclude.toStdString()));
    options.hidden = hidden;
    return options;
}

// Runs `work` on a thread of its own that has the unprivileged user's credentials (and so no
// capability), while the test itself stays root: the raw calls change the calling thread only.
void asNobody(const std::function<void()>& work)
{
    std::thread thread([&work] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, 65534, 65534, 65534) != 0
            || ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0)
            return;
        work();
    });
    thread.join();
}

// One tree for the table below: every kind of name and content a walk tells apart.
const std::vector<std::pair<std::string, std::string>> kTree{
    {"a.txt", "alpha\n"},
    {"B.TXT", "beta\n"},
    {"c.htm", "<p>\n"},
    {"d.bin", std::string("\x7f" "ELF\0\1", 6)},
    {"e.txt", std::string("\xff\xfeh\0i\0", 6)},        // UTF-16 LE: text, NULs and all
    {"f.txt", std::string("\xfe\xff\0h\0i", 6)},        // UTF-16 BE
    {"g.txt", std::string(FolderReader::kSniffSize, 'x') + '\0'},  // a NUL past the look
    {"h.txt", ""},
    {"sp ace.txt", "s\n"},
    {"-dash.txt", "d\n"},
    {"new\nline.txt", "n\n"},
    {"\xff\xfe.txt", "latin-1 name\n"},
    {".hidden.txt", "h\n"},
    {"sub/x.txt", "x\n"},
    {"sub/deep/y.htm", "y\n"},
    {"sub-1/z.txt", "z\n"},
    {"build/out.txt", "o\n"},
    {".git/config", "[core]\n"},
    {"CVS/Entries", "/a.txt/1.1///\n"},
    {"_darcs/format", "darcs-2\n"},
    {".cache/q.txt", "q\n"},
};

}

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    void masks_data();
    void masks();
    void splitMasks();
    void walk_data();
    void walk();
    void links();
    void unreadableParts();
    void vanishingFolder();
    void stopAndProgress();
};

void TestFolders::masks_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star") << QByteArray("*.txt") << QByteArray("notes.txt") << true;
    QTest::newRow("star, other letter case") << QByteArray("*.txt") << QByteArray("NOTES.TXT") << true;
    QTest::newRow("star, whole name only") << QByteArray("*.txt") << QByteArray("notes.txt.bak") << false;
    QTest::newRow("star, empty run") << QByteArray("a*b") << QByteArray("ab") << true;
    QTest::newRow("stars, backtracking") << QByteArray("a*b*c") << QByteArray("abXbYcbc") << true;
    QTest::newRow("many stars, no match") << QByteArray("*a*a*a*a*a*a*a*b") << QByteArray(60, 'a') << false;
    QTest::newRow("all names") << QByteArray("*") << QByteArray(".profile") << true;
    QTest::newRow("dot star dot") << QByteArray("*.*") << QByteArray("README") << false;
    QTest::newRow("question, one letter") << QByteArray("?.txt") << QByteArray("a.txt") << true;
    QTest::newRow("question, not two") << QByteArray("?.txt") << QByteArray("ab.txt") << false;
    QTest::newRow("question, one UTF-8 letter") << QByteArray("?.txt") << QByteArray("\xc3\xa9.txt") << true;
    QTest::newRow("question, one stray byte") << QByteArray("?.txt") << QByteArray("\xff.txt") << true;
    QTest::newRow("stray byte as itself") << QByteArray("\xff*") << QByteArray("\xff\xfe") << true;
    QTest::newRow("set range") << QByteArray("[a-c]*") << QByteArray("b1") << true;
    QTest::newRow("set range, upper case name") << QByteArray("[a-c]*") << QByteArray("B1") << true;
    QTest::newRow("set range, outside") << QByteArray("[a-c]*") << QByteArray("d1") << false;
    QTest::newRow("negated set") << QByteArray("[!0-9]*") << QByteArray("7up") << false;
    QTest::newRow("negated set, caret") << QByteArray("[^0-9]*") << QByteArray("up7") << true;
    QTest::newRow("bracket first in set") << QByteArray("[]x]") << QByteArray("]") << true;
    QTest::newRow("unclosed set is a bracket") << QByteArray("[ab") << QByteArray("[ab") << true;
    QTest::newRow("UTF-8 letter in a set") << QByteArray("[\xc3\xa9]") << QByteArray("\xc3\xa9") << true;
    QTest::newRow("escaped star") << QByteArray("a\\*") << QByteArray("a*") << true;
    QTest::newRow("escaped star, not any") << QByteArray("a\\*") << QByteArray("ab") << false;
    QTest::newRow("blank in name") << QByteArray("sp ace*") << QByteArray("sp ace.txt") << true;
}

void TestFolders::masks()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, name);
    QFETCH(bool, matches);
    QCOMPARE(NameMasks::matches(mask.toStdString(), name.toStdString()), matches);
}

void TestFolders::splitMasks()
{
    QCOMPARE(NameMasks::split(" *.txt; *.htm ;;\t*.pl \t;"), (std::vector<std::string>{"*.txt", "*.htm", "*.pl"}));
    QVERIFY(NameMasks::split(" ; ").empty());
    QVERIFY(NameMasks(NameMasks::split("*.htm;*.txt")).matches("a.TXT"));
    QVERIFY(!NameMasks::problem("build/out").empty());
    QVERIFY(NameMasks::problem("[a-z]*.txt").empty());
}

void TestFolders::walk_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QByteArrayList>("files");

    // Byte order, name by name: "B.TXT" before "a.txt", "sub/..." before "sub-1/...".
    QTest::newRow("every text file") << "" << "" << false
                                     << QByteArrayList{"-dash.txt", "B.TXT", "a.txt", "build/out.txt", "c.htm",
                                                       "e.txt", "f.txt", "g.txt", "h.txt", "new\nline.txt",
                                                       "sp ace.txt", "sub/deep/y.htm", "sub/x.txt", "sub-1/z.txt",
                                                       "\xff\xfe.txt"};
    QTest::newRow("one mask") << "*.txt" << "" << false
                              << QByteArrayList{"-dash.txt", "B.TXT", "a.txt", "build/out.txt", "e.txt", "f.txt",
                                                "g.txt", "h.txt", "new\nline.txt", "sp ace.txt", "sub/x.txt",
                                                "sub-1/z.txt", "\xff\xfe.txt"};
    QTest::newRow("two masks, binary left out") << "*.htm; *.bin" << "" << false
                                                << QByteArrayList{"c.htm", "sub/deep/y.htm"};
    QTest::newRow("excluded folder not entered") << "*.txt;*.htm" << "sub" << false
                                                 << QByteArrayList{"-dash.txt", "B.TXT", "a.txt", "build/out.txt",
                                                                   "c.htm", "e.txt", "f.txt", "g.txt", "h.txt",
                                                                   "new\nline.txt", "sp ace.txt", "sub-1/z.txt",
                                                                   "\xff\xfe.txt"};
    QTest::newRow("exclusion on files and folders") << "" << "b*;*.txt" << false
                                                    << QByteArrayList{"c.htm", "sub/deep/y.htm"};
    QTest::newRow("hidden and version control") << "" << "*.txt" << true
                                                << QByteArrayList{".git/config", "CVS/Entries", "_darcs/format",
                                                                  "c.htm", "sub/deep/y.htm"};
    QTest::newRow("hidden, masks still apply") << "*.txt" << "sub*;build;-*;*\n*;[!a-z.]*" << true
                                               << QByteArrayList{".cache/q.txt", ".hidden.txt", "B.TXT", "a.txt",
                                                                 "e.txt", "f.txt", "g.txt", "h.txt", "sp ace.txt"};
}

void TestFolders::walk()
{
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(bool, hidden);
    QFETCH(QByteArrayList, files);

    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    QVERIFY(make(root, kTree));
    QCOMPARE(::mkfifo((root + "/pipe.txt").c_str(), 0644), 0);
    const FolderWalk walk = FolderWalker(options(include, exclude, hidden)).walk(root);
    QCOMPARE(relative(walk.files, root), files);
    QVERIFY(walk.problems.empty());
    QVERIFY(!walk.stopped);
    // The root is walked under the name it was given, separator or not.
    QCOMPARE(FolderWalker(options(include, exclude, hidden)).walk(root + '/').files, walk.files);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QCOMPARE(::unlink((root + "/\xff\xfe.txt").c_str()), 0);
}

void TestFolders::links()
{
    QTemporaryDir dir, elsewhere;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    const std::string outside = QFile::encodeName(elsewhere.path()).toStdString();
    QVERIFY(make(root, {{"real/a.txt", "a\n"}, {"real/sub/b.txt", "b\n"}}));
    QVERIFY(make(outside, {{"e.txt", "e\n"}, {"bin", std::string("\0", 1)}}));
    const std::vector<std::pair<std::string, std::string>> links{
        {".", "loop"},                  // to the root itself
        {"..", "real/sub/up"},          // to an ancestor on the current path
        {"real", "alias"},              // to a folder that is walked by its own path
        {"real/a.txt", "link.txt"},     // to a file: listed as itself
        {"nowhere", "dangling.txt"},    // to nothing
        {"circle2", "circle1"},         // round in a circle of links
        {"circle1", "circle2"},
        {outside, "outside"},           // to a folder outside the root
        {outside + "/bin", "bin.txt"},  // to a binary file
    };
    for (const auto& [target, name] : links)
        QCOMPARE(::symlink(target.c_str(), (root + '/' + name).c_str()), 0);

    FolderWalkOptions following;
    following.followLinks = true;
    const FolderWalk walk = FolderWalker(following).walk(root);
    QCOMPARE(relative(walk.files, root), (QByteArrayList{"link.txt", "outside/e.txt", "real/a.txt", "real/sub/b.txt"}));
    QVERIFY(walk.problems.empty());
    // Unless asked, no link is followed: none leads the walk out of the folder.
    QCOMPARE(relative(FolderWalker({}).walk(root).files, root), (QByteArrayList{"real/a.txt", "real/sub/b.txt"}));

    // A root that is itself a link is followed; a link to its own folder inside it is not.
    const std::string viaLink = outside + "/root";
    QCOMPARE(::symlink(root.c_str(), viaLink.c_str()), 0);
    QCOMPARE(relative(FolderWalker(following).walk(viaLink).files, viaLink),
             (QByteArrayList{"link.txt", "outside/e.txt", "real/a.txt", "real/sub/b.txt"}));
}

void TestFolders::unreadableParts()
{
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    QVERIFY(make(root, {{"a.txt", "a\n"}, {"locked/secret.txt", "s\n"}, {"open/b.txt", "b\n"}, {"private.txt", "p\n"}}));
    QCOMPARE(::chmod(root.c_str(), 0755), 0);
    QCOMPARE(::chmod((root + "/locked").c_str(), 0700), 0);
    QCOMPARE(::chmod((root + "/private.txt").c_str(), 0600), 0);

    FolderWalk walk;
    asNobody([&] { walk = FolderWalker({}).walk(root); });
    QCOMPARE(relative(walk.files, root), (QByteArrayList{"a.txt", "open/b.txt"}));
    QCOMPARE(walk.problems.size(), std::size_t(2));
    QCOMPARE(walk.problems[0].path, root + "/locked");
    QCOMPARE(walk.problems[0].reason, FolderReader::describe(EACCES));
    QCOMPARE(walk.problems[1].path, root + "/private.txt");

    // A root that cannot be walked is one problem, and no file.
    for (const std::string& missing : {root + "/gone", root + "/a.txt"}) {
        const FolderWalk none = FolderWalker({}).walk(missing);
        QVERIFY(none.files.empty());
        QCOMPARE(none.problems.size(), std::size_t(1));
        QCOMPARE(none.problems[0].path, missing);
    }
}

void TestFolders::vanishingFolder()
{
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    QVERIFY(make(root, {{"a/1.txt", "1\n"}, {"b/2.txt", "2\n"}, {"b/c/3.txt", "3\n"}}));
    // Folder b goes while a is walked: its files are not listed, and that is no failure.
    FolderWalkOptions removing;
    removing.onFolder = [&root](const std::string& folder) {
        if (folder == root + "/a")
            QDir(QFile::decodeName((root + "/b").c_str())).removeRecursively();
    };
    const FolderWalk walk = FolderWalker(removing).walk(root);
    QCOMPARE(relative(walk.files, root), QByteArrayList{"a/1.txt"});
    QVERIFY(walk.problems.empty());
}

void TestFolders::stopAndProgress()
{
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    QVERIFY(make(root, {{"top.txt", "t\n"}, {"a/1.txt", "1\n"}, {"a/b/2.txt", "2\n"}, {"c/3.txt", "3\n"}}));

    WalkProgress progress;
    const FolderWalk whole = FolderWalker({}).walk(root, {}, &progress);
    QCOMPARE(progress.folders.load(), std::size_t(4));
    QCOMPARE(progress.files.load(), whole.files.size());

    // Stopped as the first subfolder is entered: only the root's own files were listed.
    std::stop_source stop;
    FolderWalkOptions stopping;
    stopping.onFolder = [&](const std::string& folder) {
        if (folder == root + "/a")
            stop.request_stop();
    };
    WalkProgress stoppedProgress;
    const FolderWalk stopped = FolderWalker(stopping).walk(root, stop.get_token(), &stoppedProgress);
    QVERIFY(stopped.stopped);
    QCOMPARE(relative(stopped.files, root), QByteArrayList{"top.txt"});
    QCOMPARE(stoppedProgress.folders.load(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestFolders)
#include "tst_folders.moc"
