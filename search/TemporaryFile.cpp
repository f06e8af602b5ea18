#include "TemporaryFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#ifdef _WIN32
#include "WidePath.h"
#endif

namespace orvane {

std::string folderOf(const std::string& path)
{
#ifdef _WIN32
    // "\" and "/" both part names; a drive's root keeps its separator ("C:\"), and "C:name"
    // lies in the current folder of drive C.
    const auto separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (separator == 0 || (separator == 2 && path[1] == ':'))
        return path.substr(0, separator + 1);
    return path.substr(0, separator);
#endif
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string absolutePath(const std::string& path)
{
#ifdef _WIN32
    // The system makes a path absolute, against the current folder of its drive.
    char full[PATH_MAX];
    return win32::isAbsolutePath(path) || !::realpath(folderOf(path).c_str(), full)
        ? path
        : std::string(full) + (std::string_view(full).ends_with('\\') ? "" : "\\")
            + path.substr(path.find_last_of("\\/:") + 1);
#endif
    if (path.starts_with('/'))
        return path;
    char real[PATH_MAX];
    if (!::realpath(folderOf(path).c_str(), real))
        return path;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return std::string(real) + (std::string_view(real) == "/" ? "" : "/") + name;
}

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
#ifdef _WIN32
    return folder + (folder.ends_with('\\') || folder.ends_with('/') ? "" : "\\") + name;
#endif
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kCheckLetters = 4;

// The generator for one name's letters. Asked once a name, not once a letter: a system call
// each time.
std::mt19937_64& nameGenerator()
{
    thread_local std::mt19937_64 generator;
    thread_local pid_t seededIn = 0;
    // A child made by fork would otherwise draw the very names its parent draws next.
    if (const pid_t self = ::getpid(); seededIn != self) {
        generator.seed(std::random_device{}());
        seededIn = self;
    }
    return generator;
}

char randomLetter(std::mt19937_64& generator)
{
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    return kLetters[pick(generator)];
}

// Fills the trailing "XXXXXX" of a template with random letters and digits.
void randomise(std::string& pathTemplate)
{
    std::mt19937_64& generator = nameGenerator();
    for (std::size_t i = pathTemplate.size() - 6; i < pathTemplate.size(); ++i)
        pathTemplate[i] = randomLetter(generator);
}

// Letters that follow from the prefix and the random ones: a name a user gave a file of theirs
// carries them by chance once in 14 million.
std::string checkLetters(std::string_view prefixAndRandom)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : prefixAndRandom)
        hash = (hash ^ c) * 0x100000001b3ull;
    std::string check;
    for (std::size_t i = 0; i < kCheckLetters; ++i, hash /= sizeof kLetters - 1)
        check += kLetters[hash % (sizeof kLetters - 1)];
    return check;
}
}

TemporaryFile::TemporaryFile(FileOps& ops, std::string folder, std::string prefix)
    : m_ops(ops)
    , m_folder(std::move(folder))
    , m_prefix(std::move(prefix))
{
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_ops(other.m_ops)
    , m_folder(std::move(other.m_folder))
    , m_prefix(std::move(other.m_prefix))
    , m_name(std::move(other.m_name))
    , m_fd(other.m_fd)
    , m_size(other.m_size)
    , m_writtenBack(other.m_writtenBack)
{
    other.m_fd = -1;
    other.m_name.clear();
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

bool TemporaryFile::create()
{
    m_size = 0;
    m_writtenBack = 0;
    m_fd = m_ops.createUnnamed(m_folder);
    if (m_fd >= 0)
        return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return false;
    // No unnamed files here: a named one, locked at once so that a sweep knows it is in use.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_name = temporaryName(m_folder, m_prefix);
        m_fd = m_ops.createExclusive(m_name);
        if (m_fd >= 0) {
            m_ops.tryLock(m_fd);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_name.clear();
    return false;
}

bool TemporaryFile::append(std::string_view bytes)
{
    if (!m_ops.writeAt(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_size)))
        return false;
    m_size += bytes.size();
    // A large file's bytes start for the disk as they come, so that its flush later waits for
    // the last of them only, and the written content does not pile up in memory meanwhile.
    if (m_size - m_writtenBack >= kWritebackStep) {
        m_ops.startWriteback(m_fd, static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_size - m_writtenBack));
        m_writtenBack = m_size;
    }
    return true;
}

bool TemporaryFile::takeAttributes(const struct stat& info, const std::string& from)
{
    // Owner first: changing it clears set-user-ID bits, which the mode then restores.
    if (!m_ops.changeOwner(m_fd, info.st_uid, info.st_gid) || !m_ops.changeMode(m_fd, info.st_mode & 07777))
        return false;
    if (m_ops.copyExtendedAttributes(from, m_fd))
        return true;
    // Where they cannot be copied here, the file is rewritten in place, which keeps them.
    errno = EPERM;
    return false;
}

bool TemporaryFile::takeAttributesSafely(const struct stat& info, const std::string& from)
{
    mode_t mode = info.st_mode & 0777;
    bool whole = m_ops.changeOwner(m_fd, info.st_uid, info.st_gid);
    if (!whole) {
        // Ours, then: the owner's bits are ours to read it back; a group we could not set
        // gets nothing.
        if (!m_ops.changeOwner(m_fd, static_cast<uid_t>(-1), info.st_gid))
            mode &= ~static_cast<mode_t>(070);
        mode = (mode & ~static_cast<mode_t>(0700)) | S_IRUSR | S_IWUSR;
    }
    if (!m_ops.changeMode(m_fd, mode))
        return false;
    if (whole && m_ops.copyExtendedAttributes(from, m_fd))
        return true;
    if (!whole && !m_ops.hasAccessList(from) && m_ops.copyExtendedAttributes({}, m_fd))
        return true;
    // The readers the file's list names (or a list this one got from its folder) cannot be
    // given or taken back here: only its owner reads it.
    return m_ops.copyExtendedAttributes({}, m_fd) && m_ops.changeMode(m_fd, mode & 0700);
}

bool TemporaryFile::copyTimes(const struct stat& info)
{
    return m_ops.copyTimes(m_fd, info);
}

bool TemporaryFile::sync()
{
    return m_ops.sync(m_fd);
}

bool TemporaryFile::linkAs(const std::string& path)
{
    // Locked before it has a name, so that no sweep ever takes it for a dead writer's.
    m_ops.tryLock(m_fd);
    if (m_name.empty())
        return m_ops.linkUnnamed(m_fd, path);
    if (!m_ops.link(m_name, path))
        return false;
    m_ops.remove(m_name);
    return true;
}

bool TemporaryFile::named()
{
    // An unnamed file gets one of ours for the moment until it takes its target's.
    for (int attempt = 0; attempt < 100 && m_name.empty(); ++attempt) {
        std::string name = temporaryName(m_folder, m_prefix);
        if (linkAs(name))
            m_name = std::move(name);
        else if (errno != EEXIST)
            return false;
    }
    return !m_name.empty();
}

bool TemporaryFile::replace(const std::string& target, bool keepOpen)
{
    if (!named())
        return false;
    if (!m_ops.rename(m_name, target))
        return false;
    m_name.clear();
    // The content was flushed before: a close that fails now changes nothing on disk.
    if (!keepOpen)
        closeFile();
    return true;
}

TemporaryFile::Swap TemporaryFile::replaceIfStill(const std::string& target, const struct stat& expected)
{
    if (!named())
        return Swap::Failed;
    if (!m_ops.exchange(m_name, target)) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
            return Swap::Failed;
        return replace(target) ? Swap::Done : Swap::Failed;
    }
    // Our name now holds what the target held.
    struct stat was {};
    if (::lstat(m_name.c_str(), &was) == 0 && was.st_dev == expected.st_dev && was.st_ino == expected.st_ino) {
        m_ops.remove(m_name);
        m_name.clear();
        closeFile();
        return Swap::Done;
    }
    // Not the file read: it goes back under its name, and ours stays ours, to be discarded.
    if (m_ops.exchange(m_name, target) || m_ops.rename(m_name, target))
        return Swap::Changed;
    // Theirs cannot have its name back: it keeps ours rather than be discarded with it.
    m_name.clear();
    return Swap::Failed;
}

bool TemporaryFile::takeNewName(const std::string& path)
{
    if (!linkAs(path))
        return false;
    m_name.clear();
    return true;
}

std::string TemporaryFile::temporaryName(const std::string& folder, const std::string& prefix)
{
    std::string name = prefix;
    std::mt19937_64& generator = nameGenerator();
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += randomLetter(generator);
    name += checkLetters(name);
    return joined(folder, name);
}

bool TemporaryFile::isTemporaryName(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kRandomLetters + kCheckLetters || !name.starts_with(prefix))
        return false;
    const std::size_t checked = prefix.size() + kRandomLetters;
    return name.substr(checked) == checkLetters(name.substr(0, checked));
}

std::string TemporaryFile::randomName(std::string pathTemplate)
{
    randomise(pathTemplate);
    return pathTemplate;
}

bool TemporaryFile::closeFile()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd < 0 || m_ops.close(fd);
}

void TemporaryFile::discard()
{
    if (!m_name.empty())
        m_ops.remove(m_name);
    m_name.clear();
    if (m_fd >= 0)
        m_ops.close(m_fd);
    m_fd = -1;
}

void TemporaryFile::sweep(const std::string& folder, const std::string& prefix)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, prefix))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        struct stat named {};
        // A live writer holds its write lock; an empty file may be one just created and not
        // locked yet. Whoever owns it (a second name keeps its file's owner), a name with our
        // check letters in a folder we may write is ours to remove.
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
            && (info.st_size > 0 || now - info.st_ctim.tv_sec > 10) && !FileOps::lockedForWriting(fd)
            && ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == info.st_ino
            && named.st_dev == info.st_dev;
        if (stale)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}
