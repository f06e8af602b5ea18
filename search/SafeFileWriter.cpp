#include "SafeFileWriter.h"

#include "FileReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace orvane {

namespace {

using Kind = SafeFileWriter::Outcome::Kind;

SafeFileWriter::Outcome failure(Kind kind, int errorNumber)
{
    return {kind, systemErrorText(errorNumber)};
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporaryTemplate(const std::string& folder)
{
    return (folder == "/" ? std::string() : folder) + "/.orvane-XXXXXX";
}

std::vector<std::string> safetyFolders(const std::string& target)
{
    std::error_code ignored;
    return {folderOf(target), std::filesystem::temp_directory_path(ignored).string()};
}

// The file a link points to is the one to rewrite; the link stays. Links among the folders
// need no care: the temporary file lands in the same real folder either way.
std::string resolved(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

}

int SafeFileWriter::closeAfter(int fd, bool succeeded)
{
    if (!succeeded) {
        const int error = errno ? errno : EIO;
        m_ops.close(fd);
        return error;
    }
    return m_ops.close(fd) ? 0 : (errno ? errno : EIO);
}

SafeFileWriter::SafeFileWriter(FileOps& ops)
    : m_ops(ops)
{
}

std::variant<SafeFileWriter::Outcome, SafeFileWriter::Staged, SafeFileWriter::InPlace>
SafeFileWriter::stage(const std::string& path, const struct stat& info, std::string_view newContent)
{
    Staged staged;
    staged.target = resolved(path);
    // A rename would cut the file off from its other hard links.
    if (info.st_nlink > 1)
        return InPlace{};

    staged.tempPath = temporaryTemplate(folderOf(staged.target));
    staged.fd = m_ops.createTemporary(staged.tempPath);
    if (staged.fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return InPlace{};
        return failure(Kind::CannotWrite, errno);
    }
    if (!m_ops.writeAt(staged.fd, newContent.data(), newContent.size(), 0) || !m_ops.copyAttributes(staged.fd, info)) {
        const int error = closeAfter(staged.fd, false);
        m_ops.remove(staged.tempPath);
        return failure(Kind::CannotWrite, error);
    }
    return staged;
}

std::vector<int> SafeFileWriter::flush(const std::vector<Staged*>& staged)
{
    // One flush of the file system puts every file written on it on disk; where that fails,
    // each file is flushed on its own.
    std::vector<int> errors(staged.size(), 0);
    std::vector<dev_t> flushed;
    // For a file or two, their own flushes wait for nothing else on the disk.
    const bool few = staged.size() <= 2;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        struct stat info {};
        const bool known = !few && ::fstat(staged[i]->fd, &info) == 0;
        const bool done = known && std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end();
        if (done)
            continue;
        if (known && m_ops.syncFileSystem(staged[i]->fd))
            flushed.push_back(info.st_dev);
        else if (!m_ops.sync(staged[i]->fd))
            errors[i] = errno ? errno : EIO;
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const int error = closeAfter(staged[i]->fd, errors[i] == 0);
        staged[i]->fd = -1;
        if (!errors[i])
            errors[i] = error;
    }
    return errors;
}

SafeFileWriter::Outcome SafeFileWriter::commit(const Staged& staged, const std::string& backupPath)
{
    // The old file becomes the backup only now that the new content is safely on disk.
    if (!backupPath.empty() && !m_ops.rename(staged.target, backupPath)) {
        const int error = errno;
        discard(staged);
        return failure(Kind::CannotBackup, error);
    }
    if (!m_ops.rename(staged.tempPath, staged.target)) {
        const int error = errno;
        if (!backupPath.empty())
            m_ops.rename(backupPath, staged.target);
        discard(staged);
        return failure(Kind::CannotWrite, error);
    }
    return {};
}

void SafeFileWriter::discard(const Staged& staged)
{
    if (staged.fd >= 0)
        m_ops.close(staged.fd);
    m_ops.remove(staged.tempPath);
}

bool SafeFileWriter::writeTemporary(std::string& pathTemplate, const struct stat& info, std::string_view content,
                                    bool keepTimes)
{
    const int fd = m_ops.createTemporary(pathTemplate);
    if (fd < 0)
        return false;
    const bool written = m_ops.writeAt(fd, content.data(), content.size(), 0) && m_ops.copyAttributes(fd, info)
        && (!keepTimes || m_ops.copyTimes(fd, info)) && m_ops.sync(fd);
    const int error = closeAfter(fd, written);
    if (error) {
        m_ops.remove(pathTemplate);
        errno = error;
    }
    return !error;
}

bool SafeFileWriter::rewrite(const std::string& target, std::string_view content)
{
    const int fd = m_ops.openForRewrite(target);
    if (fd < 0)
        return false;
    // Writing over the old bytes before cutting the length never shows an empty file.
    const bool written = m_ops.writeAt(fd, content.data(), content.size(), 0)
        && m_ops.truncate(fd, static_cast<off_t>(content.size())) && m_ops.sync(fd);
    const int error = closeAfter(fd, written);
    errno = error;
    return !error;
}

SafeFileWriter::Outcome SafeFileWriter::saveInPlace(const std::string& path, const struct stat& info,
                                                    std::string_view oldContent, std::string_view newContent,
                                                    const std::string& backupPath)
{
    return rewriteInPlace(resolved(path), info, oldContent, newContent, backupPath);
}

SafeFileWriter::Outcome SafeFileWriter::rewriteInPlace(const std::string& target, const struct stat& info,
                                                    std::string_view oldContent, std::string_view newContent,
                                                    const std::string& backupPath)
{
    // First a whole copy of the old content on disk: the backup itself, or a safety copy in
    // the temporary folder.
    std::string safetyCopy;
    if (!backupPath.empty()) {
        std::string tempPath = temporaryTemplate(folderOf(backupPath));
        if (!writeTemporary(tempPath, info, oldContent, true))
            return failure(Kind::CannotBackup, errno);
        if (!m_ops.rename(tempPath, backupPath)) {
            const int error = errno;
            m_ops.remove(tempPath);
            return failure(Kind::CannotBackup, error);
        }
    } else {
        // Beside the file where its folder may be written (the same disk, and found next to it
        // after a crash); else in the temporary folder.
        bool kept = false;
        for (const std::string& folder : safetyFolders(target)) {
            safetyCopy = temporaryTemplate(folder);
            if ((kept = writeTemporary(safetyCopy, info, oldContent, true)))
                break;
        }
        if (!kept)
            return {Kind::CannotWrite, "Cannot keep a copy of the previous content: " + systemErrorText(errno)};
    }

    if (rewrite(target, newContent)) {
        if (!safetyCopy.empty())
            m_ops.remove(safetyCopy);
        return {};
    }
    Outcome outcome = failure(Kind::CannotWrite, errno);
    if (rewrite(target, oldContent)) {
        if (!safetyCopy.empty())
            m_ops.remove(safetyCopy);
    } else if (!safetyCopy.empty()) {
        outcome.reason += " (the previous content is kept in " + safetyCopy + ")";
    }
    return outcome;
}

}
