#include "UndoRecorder.h"

#include "FileReader.h"
#include "SafeFileWriter.h"
#include "TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane {

namespace {

// A finishing run waits this long for an undo (or another run finishing) to let go of the journal.
constexpr auto kLockPatience = std::chrono::seconds(30);
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

}

UndoRecorder::UndoRecorder(const RunRequest& request, FileOps& ops)
    : m_limit(request.undoLimit)
    , m_ops(ops)
{
    m_manifest.when = std::time(nullptr);
    m_manifest.findText = request.findText;
    m_manifest.replaceText = request.replaceText;
}

UndoRecorder::~UndoRecorder()
{
    try {
        finish();
    } catch (...) {
        // The run's own failure is the one to tell.
    }
}

std::string UndoRecorder::limitText(std::uint64_t bytes)
{
    if (bytes >= kGiB && bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    return std::to_string(bytes / kMiB) + " MiB";
}

bool UndoRecorder::start()
{
    if (m_run)
        return true;
    m_journal = UndoJournal::open(true);
    if (!m_journal.isOpen()) {
        fail(m_journal.error());
        return false;
    }
    m_run = m_journal.newRun();
    if (!m_run) {
        fail("its undo journal cannot be written: " + m_journal.error());
        return false;
    }
    return true;
}

void UndoRecorder::fail(std::string reason)
{
    if (!m_failure.empty())
        return;
    m_failure = std::move(reason);
    // What was kept is of no use now: its space goes back at once.
    dropPending();
    if (m_run)
        for (const UndoManifest::Entry& entry : m_manifest.entries)
            ::unlinkat(m_run->folder, entry.name.c_str(), 0);
    m_manifest.entries.clear();
    m_byNewFile.clear();
    m_kept = 0;
}

void UndoRecorder::dropPending()
{
    // A keep() whose save failed: the file still holds that content itself.
    if (m_pending && m_run) {
        ::unlinkat(m_run->folder, m_pending->name.c_str(), 0);
        m_kept -= static_cast<std::uint64_t>(m_pending->oldSize);
    }
    m_pending.reset();
    m_pendingAgain.reset();
    m_pendingTarget.clear();
}

bool UndoRecorder::roomFor(std::uint64_t bytes)
{
    // A run rewrites files on that disk too: the journal must never be what fills it. The disk
    // is asked again only once the room it had is used up, not for every file.
    if (m_room >= bytes) {
        m_room -= bytes;
        return true;
    }
    struct statvfs disk {};
    if (::fstatvfs(m_run->folder, &disk) != 0)
        return true;
    const std::uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    const std::uint64_t free = std::uint64_t(disk.f_bavail) * unit;
    const std::uint64_t reserve = std::min<std::uint64_t>(std::uint64_t(disk.f_blocks) * unit / 20, kGiB);
    // Others write there meanwhile too: an eighth of what is free is taken on trust.
    m_room = free > reserve ? (free - reserve) / 8 : 0;
    if (free < reserve || free - reserve < bytes)
        return false;
    m_room = m_room >= bytes ? m_room - bytes : 0;
    return true;
}

bool UndoRecorder::copy(int previous, const std::string& name, const struct stat& info)
{
    const int fd = ::openat(m_run->folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    off_t written = 0;
    bool done = SafeFileWriter::contentOf(previous)([&](std::string_view bytes) {
        if (!m_ops.writeAt(fd, bytes.data(), bytes.size(), written))
            return false;
        written += static_cast<off_t>(bytes.size());
        return true;
    });
    int error = done ? 0 : errno;
    // A content of another size is not the one the run read.
    if (done && written != info.st_size) {
        done = false;
        error = EIO;
    }
    if (done && !m_ops.copyTimes(fd, info)) {
        done = false;
        error = errno;
    }
    ::close(fd);
    if (!done) {
        ::unlinkat(m_run->folder, name.c_str(), 0);
        errno = error ? error : EIO;
    }
    return done;
}

std::string UndoRecorder::keep(const std::string& target, int previous, bool isTheFile, const struct stat& info)
{
    // Called in the middle of a save, which nothing of the journal may break.
    try {
        return keepPrevious(target, previous, isTheFile, info);
    } catch (const std::exception& error) {
        fail(std::string("its undo journal cannot be kept: ") + error.what());
        return {};
    }
}

void UndoRecorder::saved(const std::string& target, const struct stat& now)
{
    m_changed = true;
    try {
        noteSaved(target, now);
    } catch (const std::exception& error) {
        fail(std::string("its undo journal cannot be kept: ") + error.what());
    }
}

std::string UndoRecorder::keepPrevious(const std::string& target, int previous, bool isTheFile, const struct stat& info)
{
    dropPending();
    if (!m_limit || *m_limit == 0 || !m_failure.empty())
        return {};
    m_pendingTarget = target;
    // A file this run saved already, as it left it: its first previous content is the one to
    // give back. One another program changed meanwhile gets an entry of its own, so that an
    // undo never takes that change back.
    if (const auto again = m_byNewFile.find({info.st_dev, info.st_ino}); again != m_byNewFile.end()) {
        const UndoManifest::Entry& saved = m_manifest.entries[again->second];
        if (saved.size == info.st_size && saved.modified.tv_sec == info.st_mtim.tv_sec
            && saved.modified.tv_nsec == info.st_mtim.tv_nsec) {
            m_pendingAgain = again->second;
            return {};
        }
    }
    if (!start())
        return {};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (m_kept + size > *m_limit) {
        fail("its previous contents are larger than the undo limit of " + limitText(*m_limit));
        return {};
    }
    if (!roomFor(size)) {
        fail("too little free space is left for its undo journal");
        return {};
    }
    UndoManifest::Entry entry;
    entry.target = absolutePath(target);
    entry.name = std::to_string(m_next++);
    entry.oldSize = info.st_size;
    entry.oldAccessed = info.st_atim;
    entry.oldModified = info.st_mtim;
    // The open file itself, whatever its name holds by now.
    const std::string self = "/proc/self/fd/" + std::to_string(previous);
    entry.linked = isTheFile
        && ::linkat(AT_FDCWD, self.c_str(), m_run->folder, entry.name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!entry.linked && !copy(previous, entry.name, info)) {
        fail("its undo journal cannot be written: " + systemErrorText(errno));
        return {};
    }
    m_kept += size;
    std::string kept = entry.linked ? m_journal.path() + "/" + m_run->name + "/" + entry.name : std::string();
    m_pending = std::move(entry);
    return kept;
}

void UndoRecorder::noteSaved(const std::string& target, const struct stat& now)
{
    if (target != m_pendingTarget) {
        dropPending();
        return;
    }
    const FileId id{now.st_dev, now.st_ino};
    std::optional<std::size_t> index;
    if (m_pendingAgain) {
        index = *m_pendingAgain;
        UndoManifest::Entry& entry = m_manifest.entries[*index];
        m_byNewFile.erase({entry.device, entry.inode});
    } else if (m_pending) {
        m_manifest.entries.push_back(std::move(*m_pending));
        index = m_manifest.entries.size() - 1;
    }
    m_pending.reset();
    m_pendingAgain.reset();
    m_pendingTarget.clear();
    if (!index)
        return;
    UndoManifest::Entry& entry = m_manifest.entries[*index];
    entry.device = now.st_dev;
    entry.inode = now.st_ino;
    entry.size = now.st_size;
    entry.modified = now.st_mtim;
    m_byNewFile[id] = *index;
}

std::string UndoRecorder::finish()
{
    if (!m_limit || m_finished)
        return {};
    m_finished = true;
    dropPending();
    if (!m_changed) {
        // The last replace is still the one before.
        if (m_run)
            m_journal.discard(*m_run);
        return {};
    }
    const bool chosen = *m_limit == 0;
    if (chosen)
        fail("the undo journal was turned off for it");
    // Even a run that cannot be undone is the last replace now: undoing the one before it would
    // be a surprise, and its files are this run's now.
    if (!start())
        return chosen ? std::string() : m_failure;
    const std::string why = chosen ? std::string() : m_failure;
    m_manifest.refusal = m_failure;
    if (!m_journal.lock(kLockPatience)) {
        const std::string busy = m_journal.error();
        m_journal.discard(*m_run);
        return "its undo journal cannot be kept: " + busy;
    }
    const bool installed = m_journal.install(*m_run, m_manifest);
    m_journal.unlock();
    if (!installed)
        return "its undo journal cannot be written: " + m_journal.error();
    return why;
}

}
