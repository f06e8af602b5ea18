#include "ListFileText.h"

#ifdef _WIN32
#include "WidePath.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvane {

std::string formatListFile(const std::vector<std::string>& entries)
{
    std::string text(ListFileHeader);
    text += "\r\n";
    for (const std::string& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> listFileLines(std::string_view text)
{
    const auto stop = text.find('\x1A');
    if (stop != std::string_view::npos)
        text = text.substr(0, stop);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, cr - start));
        start = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    return lines;
}

std::optional<std::vector<std::string>> parseListFile(std::string_view text)
{
    std::vector<std::string> lines = listFileLines(text);
    if (lines.empty() || lines.front() != ListFileHeader)
        return std::nullopt;
    lines.erase(lines.begin());
    return lines;
}

namespace {

// Why a file that is no regular file cannot be a list; empty for a regular file.
std::string notARegularFile(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "Not a regular file but a pipe";
    if (S_ISSOCK(mode))
        return "Not a regular file but a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "Not a regular file but a device";
    return "Not a regular file";
}

const std::string TooLarge = "Larger than 64 MiB, too large for a list file";

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}

ListFileContent readListFile(const std::string& path, const TCryptFile& cipher)
{
    ListFileContent content;
    const auto fail = [&content](std::string reason) {
        content.status = ListFileContent::Status::Failed;
        content.error = std::move(reason);
        return content;
    };
    // Looked at before opening: opening some devices already does something (a tape rewinds).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return content;  // Missing
        return fail(std::strerror(errno));
    }
    if (std::string why = notARegularFile(named.st_mode); !why.empty())
        return fail(why);

    // Not blocking, and looked at again once open: what was a file a moment ago may be a pipe
    // now, and a pipe with no writer would hold the window for ever.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return content;
        return fail(std::strerror(errno));
    }
    if (::fstat(file.fd(), &content.facts) != 0)
        return fail(std::strerror(errno));
    if (std::string why = notARegularFile(content.facts.st_mode); !why.empty())
        return fail(why);
    if (std::uint64_t(content.facts.st_size) > MaxListFileSize)
        return fail(TooLarge);

    // Read to the end whatever the size says (it says 0 for some files that hold text), but
    // never past the limit.
    std::string bytes;
    bytes.resize(std::min<std::size_t>(std::size_t(content.facts.st_size) + 1, MaxListFileSize + 1));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > MaxListFileSize)
                return fail(TooLarge);
            bytes.resize(std::min(bytes.size() * 2 + 4096, MaxListFileSize + 1));
        }
        const ssize_t n = ::read(file.fd(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);

    std::string text;
    if (auto plain = cipher.unscramble(bytes)) {
        text = std::move(*plain);
        content.scrambled = true;
        bytes = std::string();
    } else {
        text = std::move(bytes);
    }
    auto entries = parseListFile(text);
    if (!entries) {
        content.status = ListFileContent::Status::NotAListFile;
        return content;
    }
    content.status = ListFileContent::Status::Loaded;
#ifdef _WIN32
    // Windows writes the paths in the ANSI code page; ours are UTF-8.
    for (std::string& entry : *entries)
        entry = win32::utf8FromAnsi(entry);
#endif
    content.entries = std::move(*entries);
    if (!content.scrambled)
        content.plainText = std::move(text);
    return content;
}

bool mayScrambleInPlace(const std::string& path, const ListFileContent& content)
{
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0)
        return false;
    const struct stat& read = content.facts;
    const bool sameFile = now.st_dev == read.st_dev && now.st_ino == read.st_ino && now.st_size == read.st_size
        && now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
    // A clear owner-write bit marks the list read-only, for root too, who may write anyway.
    // A file with several names is left as it is: replacing it would part it from the others.
    return sameFile && S_ISREG(now.st_mode) && (now.st_mode & S_IWUSR) != 0 && now.st_nlink == 1
        && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}
