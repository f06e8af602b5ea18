#include "FileArguments.h"

#include "FileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

FolderWalkOptions walkOptions(const CommandLine& line)
{
    FolderWalkOptions options;
    options.include = NameMasks(line.include);
    options.exclude = NameMasks(line.exclude);
    options.hidden = line.hidden;
    options.followLinks = line.followLinks;
    return options;
}

bool isFolder(const std::string& name)
{
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name on standard error as one line: a control character in it would forge lines or drive
// the terminal.
std::string shown(std::string text)
{
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = '?';
    return text;
}

}

FileArguments::FileArguments(const CommandLine& line)
    : m_line(line)
    , m_walker(walkOptions(line))
{
}

bool FileArguments::collect(std::vector<std::string>& entries, std::stop_token stop)
{
    std::vector<std::string> named;
    for (const std::string& source : m_line.filesFrom) {
        if (!read(source, named, stop))
            return false;
    }
    named.insert(named.end(), m_line.files.begin(), m_line.files.end());
    for (std::string& name : named) {
        if (stop.stop_requested())
            break;
        if (!m_line.recursive || !isFolder(name)) {
            entries.push_back(std::move(name));
            continue;
        }
        FolderWalk walk = m_walker.walk(name, stop);
        entries.insert(entries.end(), std::make_move_iterator(walk.files.begin()), std::make_move_iterator(walk.files.end()));
        m_problems.insert(m_problems.end(), walk.problems.begin(), walk.problems.end());
    }
    return true;
}

std::vector<std::string> FileArguments::problemLines() const
{
    std::vector<std::string> lines;
    for (const WalkProblem& problem : m_problems)
        lines.push_back("orvane-cli: cannot read " + shown(problem.path) + ": " + problem.reason);
    return lines;
}

std::vector<std::string> FileArguments::namesIn(std::string_view text)
{
    const bool nulSeparated = text.find('\0') != std::string_view::npos;
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view name = text.substr(start, end - start);
        if (!nulSeparated && !name.empty() && name.back() == '\r')
            name.remove_suffix(1);
        if (!name.empty())
            names.emplace_back(name);
        start = end + 1;
    }
    return names;
}

bool FileArguments::read(const std::string& source, std::vector<std::string>& names, std::stop_token stop)
{
    const bool standardInput = source == "-";
    // O_NONBLOCK: a pipe with no writer yet would hold the open itself, deaf to a stop.
    const int fd = standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int failure = fd < 0 ? errno : 0;
    // Names separated by NUL bytes are taken as they come, so that an endless source of them
    // (/dev/zero) holds no memory; lines wait for the end, as a NUL later on would make them
    // one name.
    std::string pending;
    bool nulSeparated = false;
    char buffer[65536];
    while (failure == 0 && !stop.stop_requested()) {
        // A terminal or a pipe may keep us waiting: a stop request must still be heard.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EINTR && errno != EAGAIN)
                failure = errno;
            continue;
        }
        if (got == 0)
            break;
        pending.append(buffer, std::size_t(got));
        nulSeparated = nulSeparated || std::memchr(buffer, '\0', std::size_t(got)) != nullptr;
        if (const std::size_t last = pending.rfind('\0'); nulSeparated && last != std::string::npos) {
            for (std::string& name : namesIn(std::string_view(pending).substr(0, last + 1)))
                names.push_back(std::move(name));
            pending.erase(0, last + 1);
        }
    }
    if (fd >= 0 && !standardInput)
        ::close(fd);
    if (failure != 0) {
        m_error = "cannot read " + (standardInput ? std::string("standard input") : shown(source)) + ": " + systemErrorText(failure);
        return false;
    }
    // What is left: the last name of a NUL-separated list (which namesIn takes as such, since
    // it holds no NUL), or all the lines.
    if (nulSeparated && !pending.empty())
        names.push_back(std::move(pending));
    else
        for (std::string& name : namesIn(pending))
            names.push_back(std::move(name));
    return true;
}

}
