#include "SafetyCopy.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::string_view RecordHeader = "orvane safety copy 1\n";

using Fingerprint = SafetyCopy::Fingerprint;

}

void SafetyCopy::Fingerprint::add(std::string_view bytes)
{
    size += bytes.size();
    std::size_t i = 0;
    while (m_tailBytes > 0 && m_tailBytes < 8 && i < bytes.size())
        m_tail |= std::uint64_t(static_cast<unsigned char>(bytes[i++])) << (8 * m_tailBytes++);
    if (m_tailBytes == 8) {
        mix(m_tail);
        m_tail = 0;
        m_tailBytes = 0;
    }
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        mix(word);
    }
    while (i < bytes.size())
        m_tail |= std::uint64_t(static_cast<unsigned char>(bytes[i++])) << (8 * m_tailBytes++);
}

std::uint64_t SafetyCopy::Fingerprint::value() const
{
    return m_tailBytes ? (hash ^ m_tail) * 0x100000001b3ull : hash;
}

namespace {

std::optional<Fingerprint> fingerprintOfFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<Fingerprint> print;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        print.emplace();
        std::unique_ptr<char[]> buffer(new char[1 << 16]);
        for (;;) {
            const ssize_t got = ::read(fd, buffer.get(), 1 << 16);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                print.reset();
                break;
            }
            if (got == 0)
                break;
            print->add({buffer.get(), static_cast<std::size_t>(got)});
        }
    }
    ::close(fd);
    return print;
}

// A path, written so that no byte of it (a line break included) can end it early.
void putPath(std::ostream& out, const std::string& path)
{
    out << path.size() << ' ' << path << '\n';
}

bool getPath(std::istream& in, std::string& path)
{
    std::size_t size = 0;
    if (!(in >> size) || in.get() != ' ' || size > 65536)
        return false;
    path.resize(size);
    return static_cast<bool>(in.read(path.data(), static_cast<std::streamsize>(size))) && in.get() == '\n';
}

bool ownPrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // Never one planted for us: it must be a folder of ours that nobody else may enter.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}

std::vector<std::string> SafetyCopy::stateFolders()
{
#ifdef _WIN32
    // The user's local application data, which the user alone may read.
    const std::string local = orvane_environment("LOCALAPPDATA");
    return {(local.empty() ? orvane_environment("TEMP") : local) + "\\Orvane"};
#endif
    // The user's state folder; else one of the user's own in the temporary folder, for users
    // without a home they may write (nobody, daemons).
    // A home (or state folder) that is not the user's own, as root keeps with sudo -E, is
    // left alone: nothing of root's may appear in it.
    const auto owned = [](const char* path) {
        struct stat info {};
        return path && path[0] == '/' && ::stat(path, &info) == 0 && info.st_uid == ::geteuid();
    };
    std::vector<std::string> folders;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state && state[0] == '/') {
        struct stat info {};
        // One not made yet will be ours.
        if (owned(state) || (::stat(state, &info) != 0 && errno == ENOENT))
            folders.push_back(std::string(state) + "/orvane");
    } else if (owned(home)) {
        folders.push_back(std::string(home) + "/.local/state/orvane");
    }
    const char* tmp = std::getenv("TMPDIR");
    folders.push_back(std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/orvane-" + std::to_string(::geteuid()));
    return folders;
}

std::string SafetyCopy::privateFolder(const std::string& child)
{
    for (const std::string& ours : stateFolders()) {
        // The folders above ours are the user's to have; only ours must be private.
        const std::string parent = folderOf(ours);
        if (parent.ends_with("/.local/state"))
            ::mkdir(folderOf(parent).c_str(), 0755);
        ::mkdir(parent.c_str(), 0700);
        const std::string folder = ours + "/" + child;
        if (ownPrivateFolder(ours) && ownPrivateFolder(folder))
            return folder;
    }
    return {};
}

SafetyCopy::SafetyCopy(FileOps& ops)
    : m_ops(ops)
{
}

SafetyCopy::~SafetyCopy()
{
    // Not released: the run ends before the rewrite is known to be on disk; the record stays.
    if (m_record)
        m_record->close();
}

bool SafetyCopy::writeRecord(const std::string& target, const Fingerprint& before, const Fingerprint& after,
                             bool keepCopy)
{
    // Without a private folder (no home, one we may not write) the copy still protects the
    // file; only a crash would then go untold.
    const std::string folder = privateFolder("records");
    if (folder.empty())
        return true;
    std::ostringstream text;
    text << RecordHeader;
    putPath(text, absolutePath(target));
    putPath(text, absolutePath(m_copyPath));
    text << keepCopy << ' ' << before.size << ' ' << before.value() << ' ' << after.size << ' ' << after.value() << '\n';
    m_record.emplace(m_ops, folder, ".orvane-");
    m_recordPath = TemporaryFile::randomName(folder + "/record-XXXXXX");
    if (m_record->create() && m_record->append(text.str()) && m_record->sync() && m_record->takeNewName(m_recordPath)
        && m_ops.syncFolder(folder))
        return true;
    const int error = errno;
    release();
    errno = error;
    return false;
}

bool SafetyCopy::keep(const std::string& target, const struct stat& info, const Content& oldContent,
                      const Fingerprint& newContent, const std::string& backupPath)
{
    m_keepCopy = !backupPath.empty();
    std::vector<std::string> folders;
    if (m_keepCopy) {
        folders.push_back(folderOf(backupPath));
    } else {
        folders.push_back(folderOf(target));
        folders.push_back(privateFolder("copies"));
    }
    int error = EACCES;
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        const bool beside = folder == folderOf(target) || m_keepCopy;
        TemporaryFile& copy = m_copy.emplace(m_ops, folder, ".orvane-");
        Fingerprint before;
        const Put put = [&](std::string_view bytes) {
            before.add(bytes);
            return copy.append(bytes);
        };
        // Beside the file it may be found by anyone who may read the folder: it takes the
        // file's owner and mode as far as they can be had. In the private folder it stays 0600.
        if (!copy.create() || !oldContent(put) || (beside && !copy.takeAttributesSafely(info, target))
            || !copy.copyTimes(info) || !copy.sync()) {
            error = errno;
            m_copy.reset();
            continue;
        }
        m_copyPath = m_keepCopy ? backupPath : TemporaryFile::randomName(folder + "/.orvane-copy-XXXXXX");
        // Recorded before it has its name, so that a crash never leaves a copy nobody knows of.
        if (!writeRecord(target, before, newContent, m_keepCopy))
            return false;
        const bool named = m_keepCopy ? copy.replace(m_copyPath, true) : copy.takeNewName(m_copyPath);
        if (named && m_ops.syncFolder(folder))
            return true;
        error = errno;
        release();
        if (m_keepCopy)
            break;
    }
    errno = error;
    return false;
}

std::string SafetyCopy::leaveToUser()
{
    const std::string path = m_copyPath;
    if (m_record)
        m_record->close();
    m_record.reset();
    m_copy.reset();
    m_copyPath.clear();
    m_recordPath.clear();
    return path;
}

void SafetyCopy::release()
{
    if (!m_keepCopy && !m_copyPath.empty())
        m_ops.remove(m_copyPath);
    if (!m_recordPath.empty())
        m_ops.remove(m_recordPath);
    if (m_record)
        m_record->discard();
    m_record.reset();
    if (m_copy)
        m_copy->discard();
    m_copy.reset();
    m_copyPath.clear();
    m_recordPath.clear();
}

std::vector<SafetyCopy::Leftover> SafetyCopy::leftovers()
{
    std::vector<Leftover> found;
    for (const std::string& ours : stateFolders()) {
        const std::string folder = ours + "/records";
        struct stat info {};
        // Only a folder of ours is read; none is made just to look.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        TemporaryFile::sweep(folder, ".orvane-");
        tellLeftovers(folder, found);
    }
    return found;
}

void SafetyCopy::tellLeftovers(const std::string& folder, std::vector<Leftover>& found)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("record-"))
            continue;
        const std::string path = folder + "/" + std::string(name);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A record whose lock is held belongs to a rewrite under way.
        if (!FileOps::takeWriteLock(fd)) {
            ::close(fd);
            continue;
        }
        std::string text(4096 + 2 * 65536, '\0');
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        std::istringstream in(text);
        std::string header(RecordHeader.size(), '\0');
        Leftover leftover;
        bool keepCopy = false;
        Fingerprint before;
        Fingerprint after;
        const bool read = in.read(header.data(), static_cast<std::streamsize>(header.size())) && header == RecordHeader
            && getPath(in, leftover.target) && getPath(in, leftover.copy)
            && (in >> keepCopy >> before.size >> before.hash >> after.size >> after.hash);
        struct stat copyInfo {};
        if (read && ::lstat(leftover.copy.c_str(), &copyInfo) == 0) {
            const auto now = fingerprintOfFile(leftover.target);
            if (now && (*now == before || *now == after)) {
                if (!keepCopy)
                    ::unlink(leftover.copy.c_str());
            } else {
                found.push_back(std::move(leftover));
            }
        }
        // Told once: from now on the copy is the user's.
        ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}
