#include "UndoJournal.h"

#include "FileOps.h"
#include "FileReader.h"
#include "SafetyCopy.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane {

namespace {

constexpr const char* kPointer = "last";
constexpr const char* kManifest = "manifest";
constexpr const char* kLockFile = "lock";
constexpr std::string_view kRunPrefix = "run-";
constexpr std::string_view kPointerPrefix = ".last-";
// A manifest larger than this (a million files' worth) was never written by us.
constexpr off_t kLargestManifest = off_t(256) << 20;
// What a sweep leaves alone whatever its locks say: a run folder or pointer this young may
// belong to a program that has not locked or renamed it yet.
constexpr time_t kYoungSeconds = 60;

bool isRunName(std::string_view name)
{
    if (name.size() != kRunPrefix.size() + 6 || !name.starts_with(kRunPrefix))
        return false;
    for (char c : name.substr(kRunPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Ours alone: a folder or file of this user's that gives others none of its mode's bits but
// those of `othersMay`.
bool ownedPrivately(int fd, bool folder, mode_t othersMay)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))
        && info.st_uid == ::geteuid() && (info.st_mode & 077 & ~othersMay) == 0;
}

bool writeAll(int fd, std::string_view bytes)
{
    return FileOps::system().writeAt(fd, bytes.data(), bytes.size(), 0);
}

std::optional<std::string> readAll(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > kLargestManifest)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return text;
}

std::string notPrivate(const std::string& path)
{
    return "the undo journal's folder " + path + " is not a private folder of this user";
}

// Removes the names from the open folder, several at a time when there are many: a file's
// removal may wait for the disk to discard its blocks (a mount with online discard, some
// milliseconds a file), and several removals at once keep the disk busy instead of each
// waiting its turn (500 files: 1.0 to 1.7 s one at a time, 0.3 to 0.5 s four at a time).
void removeAll(int folder, const std::vector<std::string>& names)
{
    constexpr std::size_t kShares = 4;
    const auto removeShare = [&](std::size_t share) {
        for (std::size_t i = share; i < names.size(); i += kShares)
            ::unlinkat(folder, names[i].c_str(), 0);
    };
    std::vector<std::thread> helpers;
    if (names.size() >= 64) {
        helpers.reserve(kShares - 1);
        try {
            for (std::size_t share = 1; share < kShares; ++share)
                helpers.emplace_back(removeShare, share);
        } catch (const std::system_error&) {
            // Fewer helpers, or none: the shares left are this thread's.
        }
    }
    for (std::size_t share = 0; share < kShares; ++share)
        if (share == 0 || share > helpers.size())
            removeShare(share);
    for (std::thread& helper : helpers)
        helper.join();
}

}

UndoJournal::UndoJournal(UndoJournal&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_lock(std::exchange(other.m_lock, -1))
    , m_path(std::move(other.m_path))
    , m_error(std::move(other.m_error))
{
}

UndoJournal& UndoJournal::operator=(UndoJournal&& other) noexcept
{
    if (this != &other) {
        unlock();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_lock = std::exchange(other.m_lock, -1);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

UndoJournal::~UndoJournal()
{
    unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

UndoJournal UndoJournal::open(bool create)
{
    UndoJournal refused;
    for (const std::string& ours : SafetyCopy::stateFolders()) {
        if (create) {
            // The folders above ours are the user's to have, as for the safety copies' records.
            const std::string parent = folderOf(ours);
            if (parent.ends_with("/.local/state"))
                ::mkdir(folderOf(parent).c_str(), 0755);
            ::mkdir(parent.c_str(), 0700);
            ::mkdir(ours.c_str(), 0700);
        }
        // Every step from here goes through an open folder, never a path looked up again: a
        // link put in place of one of them is refused, not followed.
        const int state = ::open(ours.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (state < 0) {
            // None here (no home, or one we may not write): the next place. One that is there
            // but not ours (planted in a shared temporary folder) is not passed over unsaid.
            struct stat planted {};
            if (errno == ELOOP || errno == ENOTDIR || ((errno == EACCES || errno == EPERM) && ::lstat(ours.c_str(), &planted) == 0)) {
                refused.m_error = notPrivate(ours + "/undo");
                return refused;
            }
            continue;
        }
        const std::string path = ours + "/undo";
        // Others may read the state folder, as the user chose; never change it.
        if (!ownedPrivately(state, true, 055)) {
            ::close(state);
            refused.m_error = notPrivate(path);
            return refused;
        }
        if (create && ::mkdirat(state, "undo", 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(state);
            refused.m_error = "the undo journal's folder " + path + " cannot be made: " + systemErrorText(error);
            return refused;
        }
        const int folder = ::openat(state, "undo", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(state);
        if (folder < 0 && error == ENOENT && !create)
            return refused;
        if (folder < 0 || !ownedPrivately(folder, true, 0)) {
            if (folder >= 0)
                ::close(folder);
            refused.m_error = notPrivate(path);
            return refused;
        }
        return UndoJournal(folder, path);
    }
    if (create)
        refused.m_error = "there is no folder for the undo journal";
    return refused;
}

bool UndoJournal::lock(std::chrono::milliseconds patience, std::stop_token stop)
{
    if (m_lock >= 0)
        return true;
    if (m_fd < 0)
        return false;
    const int fd = ::openat(m_fd, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !ownedPrivately(fd, false, 0)) {
        if (fd >= 0)
            ::close(fd);
        m_error = notPrivate(m_path);
        return false;
    }
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (!FileOps::takeWriteLock(fd)) {
        if (errno != EWOULDBLOCK || stop.stop_requested() || std::chrono::steady_clock::now() >= giveUp) {
            ::close(fd);
            m_error = "another program is using the undo journal";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_lock = fd;
    return true;
}

void UndoJournal::unlock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

std::optional<UndoJournal::Run> UndoJournal::newRun()
{
    sweep();
    for (int attempt = 0; attempt < 100; ++attempt) {
        Run run;
        run.name = TemporaryFile::randomName(std::string(kRunPrefix) + "XXXXXX");
        if (::mkdirat(m_fd, run.name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = systemErrorText(errno);
            return std::nullopt;
        }
        run.folder = ::openat(m_fd, run.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (run.folder >= 0)
            run.manifest = ::openat(run.folder, kManifest, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (run.manifest < 0 || !FileOps::takeWriteLock(run.manifest)) {
            m_error = systemErrorText(errno ? errno : EIO);
            discard(run);
            return std::nullopt;
        }
        return run;
    }
    m_error = systemErrorText(EEXIST);
    return std::nullopt;
}

void UndoJournal::discard(Run& run)
{
    if (run.manifest >= 0)
        ::close(run.manifest);
    if (run.folder >= 0)
        ::close(run.folder);
    run.manifest = run.folder = -1;
    if (!run.name.empty())
        removeRun(run.name);
}

bool UndoJournal::install(Run& run, const UndoManifest& manifest)
{
    const std::string text = manifest.text();
    std::string pointer;
    // The previous contents, the manifest, the run folder's names and the new pointer are on
    // disk before the pointer takes its name: one flush of the disk, where it can be had, puts
    // all of them there.
    bool whole = writeAll(run.manifest, text) && ::ftruncate(run.manifest, off_t(text.size())) == 0
        && !(pointer = newPointer(run.name)).empty();
    if (whole && !FileOps::system().syncFileSystem(run.folder)) {
        for (const UndoManifest::Entry& entry : manifest.entries) {
            const int fd = ::openat(run.folder, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            whole = whole && fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
        }
        whole = whole && ::fsync(run.manifest) == 0 && ::fsync(run.folder) == 0 && syncPointer(pointer);
    }
    whole = whole && takePointer(pointer);
    const int error = errno;
    ::close(run.manifest);
    ::close(run.folder);
    run.manifest = run.folder = -1;
    if (!whole) {
        if (!pointer.empty())
            ::unlinkat(m_fd, pointer.c_str(), 0);
        m_error = systemErrorText(error ? error : EIO);
        removeRun(run.name);
        return false;
    }
    return true;
}

std::string UndoJournal::newPointer(const std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = TemporaryFile::randomName(std::string(kPointerPrefix) + "XXXXXX");
        const int fd = ::openat(m_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        const bool written = writeAll(fd, name + "\n");
        const int error = errno;
        ::close(fd);
        if (written)
            return temporary;
        ::unlinkat(m_fd, temporary.c_str(), 0);
        errno = error;
        return {};
    }
    errno = EEXIST;
    return {};
}

bool UndoJournal::syncPointer(const std::string& temporary)
{
    const int fd = ::openat(m_fd, temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

bool UndoJournal::takePointer(const std::string& temporary)
{
    bool damaged = false;
    const std::string previous = lastName(damaged);
    // In place of the old pointer in one step; the previous run goes once that is on disk.
    if (::renameat(m_fd, temporary.c_str(), m_fd, kPointer) != 0)
        return false;
    ::fsync(m_fd);
    const std::string name = lastName(damaged);
    if (!previous.empty() && previous != name)
        removeRun(previous);
    return true;
}

std::string UndoJournal::lastName(bool& damaged) const
{
    damaged = false;
    const int fd = ::openat(m_fd, kPointer, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        damaged = errno != ENOENT;
        return {};
    }
    char text[32];
    const ssize_t got = ownedPrivately(fd, false, 0) ? ::pread(fd, text, sizeof text, 0) : -1;
    ::close(fd);
    const std::string_view name(text, got > 0 ? static_cast<std::size_t>(got) - 1 : 0);
    if (got <= 0 || text[got - 1] != '\n' || !isRunName(name)) {
        damaged = true;
        return {};
    }
    return std::string(name);
}

UndoJournal::Last UndoJournal::last() const
{
    Last found;
    if (m_fd < 0) {
        if (!m_error.empty()) {
            found.status = Last::Status::Unusable;
            found.reason = m_error;
        }
        return found;
    }
    bool damaged = false;
    found.id = lastName(damaged);
    if (found.id.empty()) {
        if (damaged) {
            found.status = Last::Status::Unusable;
            found.reason = "the undo journal is damaged";
        }
        return found;
    }
    const int run = openRunFolder(found.id);
    const int fd = run >= 0 ? ::openat(run, kManifest, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    std::optional<std::string> text;
    if (fd >= 0 && ownedPrivately(fd, false, 0))
        text = readAll(fd);
    if (fd >= 0)
        ::close(fd);
    if (run >= 0)
        ::close(run);
    std::optional<UndoManifest> manifest = text ? UndoManifest::parse(*text) : std::nullopt;
    if (!manifest) {
        found.status = Last::Status::Unusable;
        found.reason = "the undo journal is damaged";
        return found;
    }
    found.manifest = std::move(*manifest);
    if (!found.manifest.refusal.empty()) {
        found.status = Last::Status::Refused;
        found.reason = found.manifest.refusal;
    } else {
        found.status = found.manifest.entries.empty() ? Last::Status::None : Last::Status::Ready;
    }
    return found;
}

bool UndoJournal::hasLast() const
{
    if (m_fd < 0)
        return !m_error.empty();
    bool damaged = false;
    return !lastName(damaged).empty() || damaged;
}

int UndoJournal::openRunFolder(const std::string& id) const
{
    if (m_fd < 0 || !isRunName(id))
        return -1;
    const int fd = ::openat(m_fd, id.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !ownedPrivately(fd, true, 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool UndoJournal::keepOnly(const std::string& id, const UndoManifest& manifest)
{
    if (manifest.entries.empty()) {
        clear(id);
        return true;
    }
    const int run = openRunFolder(id);
    if (run < 0)
        return false;
    // The new manifest whole on disk first, then in place of the old in one step.
    constexpr const char* kNext = "manifest.next";
    ::unlinkat(run, kNext, 0);
    const int fd = ::openat(run, kNext, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string text = manifest.text();
    const bool written = fd >= 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    const bool done = written && ::renameat(run, kNext, run, kManifest) == 0 && ::fsync(run) == 0;
    if (!done)
        ::unlinkat(run, kNext, 0);
    // The previous contents no entry names any more go.
    if (done) {
        std::set<std::string> kept;
        for (const UndoManifest::Entry& entry : manifest.entries)
            kept.insert(entry.name);
        if (DIR* dir = ::fdopendir(::dup(run))) {
            std::vector<std::string> gone;
            while (const dirent* item = ::readdir(dir)) {
                const std::string name = item->d_name;
                if (!name.empty() && name[0] >= '0' && name[0] <= '9' && !kept.count(name))
                    gone.push_back(name);
            }
            ::closedir(dir);
            for (const std::string& name : gone)
                ::unlinkat(run, name.c_str(), 0);
        }
    }
    ::close(run);
    return done;
}

void UndoJournal::clear(const std::string& id)
{
    bool damaged = false;
    if (lastName(damaged) != id)
        return;
    if (::unlinkat(m_fd, kPointer, 0) == 0)
        ::fsync(m_fd);
    removeRun(id);
}

void UndoJournal::removeRun(const std::string& name)
{
    if (!isRunName(name))
        return;
    const int run = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (run >= 0) {
        // Links are removed as links; nothing in the folder is followed.
        if (DIR* dir = ::fdopendir(run)) {
            std::vector<std::string> names;
            while (const dirent* item = ::readdir(dir)) {
                const std::string_view entry = item->d_name;
                if (entry != "." && entry != "..")
                    names.emplace_back(entry);
            }
            removeAll(::dirfd(dir), names);
            ::closedir(dir);
        } else {
            ::close(run);
        }
    }
    ::unlinkat(m_fd, name.c_str(), AT_REMOVEDIR);
}

void UndoJournal::sweep()
{
    // Run folders of runs that died, and pointers a program died before renaming: a live run
    // holds the lock on its manifest. Under the journal's lock, so that no run becomes the last
    // replace meanwhile; when another program holds it, the sweep waits for another time.
    const bool held = m_lock >= 0;
    if (!held && !lock(std::chrono::milliseconds(0)))
        return;
    bool damaged = false;
    const std::string last = lastName(damaged);
    const time_t now = ::time(nullptr);
    std::vector<std::string> dead;
    if (DIR* dir = ::fdopendir(::dup(m_fd))) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            if (name.starts_with(kPointerPrefix)) {
                struct stat info {};
                if (::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && now - info.st_ctim.tv_sec >= kYoungSeconds)
                    dead.push_back(name);
                continue;
            }
            if (!isRunName(name) || name == last)
                continue;
            const int run = ::openat(m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int manifest = run >= 0 ? ::openat(run, kManifest, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
            // A folder made moments ago may not hold its locked manifest yet.
            struct stat info {};
            const bool young = run >= 0 && ::fstat(run, &info) == 0 && now - info.st_ctim.tv_sec < kYoungSeconds;
            if (!young && (manifest < 0 || !FileOps::lockedForWriting(manifest)))
                dead.push_back(name);
            if (manifest >= 0)
                ::close(manifest);
            if (run >= 0)
                ::close(run);
        }
        ::closedir(dir);
    }
    for (const std::string& name : dead) {
        if (name.starts_with(kPointerPrefix))
            ::unlinkat(m_fd, name.c_str(), 0);
        else
            removeRun(name);
    }
    if (!held)
        unlock();
}

}
