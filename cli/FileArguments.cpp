#include "FileArguments.h"

#include "FileReader.h"

#include <cerrno>
#include <fcntl.h>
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
        std::string text;
        if (!read(source, text))
            return false;
        const std::vector<std::string> names = namesIn(text);
        named.insert(named.end(), names.begin(), names.end());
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

bool FileArguments::read(const std::string& source, std::string& text)
{
    const bool standardInput = source == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    int failure = fd < 0 ? errno : 0;
    char buffer[65536];
    while (failure == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, std::size_t(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            failure = errno;
    }
    if (fd >= 0 && !standardInput)
        ::close(fd);
    if (failure != 0)
        m_error = "cannot read " + (standardInput ? std::string("standard input") : shown(source)) + ": " + systemErrorText(failure);
    return failure == 0;
}

}
