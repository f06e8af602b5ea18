// Reading a run's files ahead in batches: every entry comes out in list order with what a plain
// read of it finds, whatever the batch and buffer sizes, with io_uring and without, and the
// odd entries (pipes, folders, large files, files that do not fit) are left to the caller.

#include "BatchReader.h"
#include "FilePrefetcher.h"
#include "FileReader.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <QDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

using orvane::FilePrefetcher;
using orvane::ReadStatus;

namespace {

std::string textOf(const orvane::MarkedText& text)
{
    return std::string(text.begin(), text.end());
}

}

class PrefetchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!orvane::BatchReader(40).usesUring())
            qWarning("io_uring is not offered here: only reading file by file is tested");
        const QString d = m_dir.path() + '/';
        const auto add = [&](const QString& name, const QByteArray& bytes) {
            QVERIFY(writeFile(d + name, bytes));
            m_entries.push_back((d + name).toStdString());
        };
        // Sizes around the test's limits: 40-byte limit, 64-byte batches.
        add("a.txt", "one cat\ntwo\n");
        add("empty.txt", "");
        add("exact.txt", QByteArray(40, 'x'));
        add("large.txt", QByteArray(41, 'y'));
        add("b.txt", "b\r\nb");
        add("c.txt", QByteArray(30, 'c'));  // with b and d more than a batch holds
        add("d.txt", QByteArray(30, 'd'));
        add("utf16.txt", QByteArray("\xff\xfe" "c\0a\0t\0", 8));
        add("nul.txt", QByteArray("before\0after", 12));
        m_entries.push_back((d + "missing.txt").toStdString());
        m_entries.push_back(m_dir.path().toStdString());  // a folder
        QVERIFY(::mkfifo((d + "pipe").toLocal8Bit().constData(), 0600) == 0);
        m_entries.push_back((d + "pipe").toStdString());
        m_entries.push_back(m_entries.front());  // listed twice
        m_entries.push_back("");
        for (int i = 0; i < 50; ++i)
            add(QStringLiteral("many%1.txt").arg(i), QByteArray::number(i) + "\n");
    }

    void sameAsPlainReads_data()
    {
        QTest::addColumn<bool>("uring");
        QTest::addColumn<int>("batchFiles");
        QTest::addColumn<int>("readers");
        for (bool uring : {true, false}) {
            const char* way = uring ? "io_uring" : "one by one";
            QTest::addRow("%s, 1 a batch", way) << uring << 1 << 1;
            QTest::addRow("%s, 3 a batch, 3 readers", way) << uring << 3 << 3;
            QTest::addRow("%s, 4 a batch, 2 readers", way) << uring << 4 << 2;
            QTest::addRow("%s, 100 a batch", way) << uring << 100 << 1;
        }
    }

    // Each entry read ahead holds what a plain read holds; one that was not read is Deferred,
    // and only when it is large, odd, or would not fit.
    void sameAsPlainReads()
    {
        QFETCH(bool, uring);
        QFETCH(int, batchFiles);
        QFETCH(int, readers);
        FilePrefetcher::Options options;
        options.batchFiles = std::size_t(batchFiles);
        options.batchBytes = 64;
        options.sizeLimit = 40;
        options.readers = unsigned(readers);
        options.useUring = uring;
        // A writer holds the pipe open with data in it: reading it ahead would take that data.
        const QByteArray pipe = (m_dir.path() + "/pipe").toLocal8Bit();
        const int pipeReader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        const int pipeWriter = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(pipeReader >= 0 && pipeWriter >= 0);
        char drained[64];
        while (::read(pipeReader, drained, sizeof drained) > 0) {
        }
        QCOMPARE(::write(pipeWriter, "data", 4), 4);

        // Bytes taken in each batch (one more than each file's size), and the small files
        // left to the caller: each must have found its batch too full.
        std::vector<std::size_t> used(m_entries.size());
        std::vector<std::pair<std::size_t, std::size_t>> leftSmall;  // batch, size
        std::size_t deferred = 0;
        {
            FilePrefetcher prefetcher(m_entries, options);
            for (std::size_t i = 0; i < m_entries.size(); ++i) {
                const std::string& entry = m_entries[i];
                const orvane::PrefetchedFile& file = prefetcher.next();
                orvane::FileReader plain;
                const ReadStatus expected = plain.read(entry);
                const QByteArray what = QByteArray::fromStdString(entry);
                const std::size_t batch = i / options.batchFiles;
                if (file.status == ReadStatus::Deferred) {
                    ++deferred;
                    const bool odd = expected != ReadStatus::Read || plain.size() > options.sizeLimit || plain.size() == 0;
                    if (!odd)
                        leftSmall.emplace_back(batch, plain.size());
                    continue;
                }
                QVERIFY2(file.status == expected, what);
                if (expected == ReadStatus::Read) {
                    used[batch] += plain.size() + 1;
                    QCOMPARE(textOf(file.text), textOf(plain.text()));
                    QCOMPARE(file.text.encoding().utf16(), plain.text().encoding().utf16());
                    QCOMPARE(file.text.endsEarly(), plain.text().endsEarly());
                }
            }
        }
        QVERIFY(deferred >= 3);  // empty, large and the pipe at least
        for (const auto& [batch, size] : leftSmall)
            QVERIFY(used[batch] + size + 1 > options.batchBytes);
        char left[8] = {};
        QCOMPARE(::read(pipeReader, left, sizeof left), 4);
        ::close(pipeWriter);
        ::close(pipeReader);
    }

    // A caller that stops early (a stopped run) ends the readers without waiting for the rest.
    void stoppingEarly()
    {
        std::vector<std::string> many(100000, m_entries.front());
        FilePrefetcher::Options options;
        options.batchFiles = 8;
        FilePrefetcher prefetcher(many, options);
        QCOMPARE(prefetcher.next().status, ReadStatus::Read);
        QCOMPARE(textOf(prefetcher.next().text), std::string("one cat\ntwo\n"));
    }

    void nameSwappedForAPipe_data()
    {
        QTest::addColumn<bool>("uring");
        QTest::addRow("io_uring") << true;
        QTest::addRow("one by one") << false;
    }

    // A name that turns into a pipe after its type was asked for (another program renaming
    // over it) is never read ahead: the pipe keeps its data, which never passes for the file's.
    void nameSwappedForAPipe()
    {
        QFETCH(bool, uring);
        const QByteArray dir = m_dir.path().toLocal8Bit() + "/swapped";
        QVERIFY(::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST);
        const QByteArray name = dir + "/file.txt";
        const QByteArray pipe = dir + "/pipe";
        const QByteArray regular = dir + "/regular";
        const QByteArray pipeData = "pipe's data\n";  // as long as the file
        const QByteArray fileData = "file's text\n";
        QVERIFY(writeFileNamed(name, fileData));

        std::atomic<bool> swapping = true;
        int taken = 0;
        std::thread other([&] {
            for (int round = 0; round < 300; ++round) {
                ::unlink(pipe.constData());
                if (::mkfifo(pipe.constData(), 0600) != 0)
                    break;
                const int fd = ::open(pipe.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0 || ::write(fd, pipeData.constData(), pipeData.size()) != pipeData.size()
                    || ::rename(pipe.constData(), name.constData()) != 0)
                    break;
                std::this_thread::yield();
                if (!writeFileNamed(regular, fileData) || ::rename(regular.constData(), name.constData()) != 0)
                    break;
                char left[32];
                if (::read(fd, left, sizeof left) != pipeData.size())
                    ++taken;
                ::close(fd);
            }
            swapping = false;
        });
        FilePrefetcher::Options options;
        options.useUring = uring;
        const std::vector<std::string> entries(2000, name.toStdString());
        bool passed = false;
        while (swapping) {
            FilePrefetcher prefetcher(entries, options);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const orvane::PrefetchedFile& file = prefetcher.next();
                passed = passed || (file.status == ReadStatus::Read && textOf(file.text) == pipeData.toStdString());
            }
        }
        other.join();
        QCOMPARE(taken, 0);
        QVERIFY(!passed);
    }

    void fewDescriptors_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addRow("low limit") << 0;
        // A program handed hundreds of descriptors by the one that started it.
        QTest::addRow("room taken by others") << 1024;
    }

    // Where few descriptors are left under the limit, reading ahead leaves the caller room for
    // its own read of each entry.
    void fewDescriptors()
    {
        QFETCH(int, limit);
        std::vector<std::string> entries;
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 50; ++i)
                entries.push_back(QStringLiteral("%1/many%2.txt").arg(m_dir.path()).arg(i).toStdString());
        const auto openCount = [] { return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size(); };
        rlimit before {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
        rlimit low = before;
        low.rlim_cur = limit ? rlim_t(limit) : rlim_t(openCount() + 8);
        QVERIFY(low.rlim_cur <= before.rlim_max);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        std::vector<int> held;
        while (openCount() + 8 < int(low.rlim_cur))
            held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        int refused = 0;
        {
            FilePrefetcher::Options options;
            options.readers = 1;
            FilePrefetcher prefetcher(entries, options);
            for (const std::string& entry : entries) {
                prefetcher.next();
                const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
                refused += fd < 0;
                ::close(fd);
            }
        }
        for (const int fd : held)
            ::close(fd);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
        QCOMPARE(refused, 0);
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::string> m_entries;
};

QTEST_GUILESS_MAIN(PrefetchTest)
#include "tst_prefetch.moc"
