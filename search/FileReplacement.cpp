#include "FileReplacement.h"

#include "FileReader.h"
#include "SafeFileWriter.h"
#include "SafetyCopy.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The mode a program's new files get. Read from /proc where it can be, as setting umask to
// learn it would race with other threads creating files.
mode_t newFileMode()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(0666 & ~mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}

struct FileReplacement::Impl {
    std::string target;
    bool exists = false;
    struct stat info {};
    std::optional<TemporaryFile> file;  // the new content, on the usual route
    bool inPlace = false;
    // For a rewrite in place, the new content waits in a private file (or, without one, in
    // memory) until it is whole.
    std::optional<TemporaryFile> staging;
    std::string newContent;
};

FileReplacement::FileReplacement(std::string path, FileOps& ops, std::string temporaryPrefix)
    : m_path(std::move(path))
    , m_ops(ops)
    , m_prefix(std::move(temporaryPrefix))
{
}

FileReplacement::~FileReplacement()
{
    abandon();
}

void FileReplacement::abandon()
{
    delete m_impl;
    m_impl = nullptr;
}

bool FileReplacement::begin()
{
    abandon();
    m_error.clear();
    if (const char* why = SafeFileWriter::untrustedLink(m_path)) {
        m_error = why;
        return false;
    }
    m_impl = new Impl;
    Impl& d = *m_impl;
    d.target = SafeFileWriter::resolved(m_path);
    const std::string folder = folderOf(d.target);
    // Before the file is looked at: a leftover may be a second name of it.
    TemporaryFile::sweep(folder, m_prefix);
    const auto fail = [this](int error) {
        m_error = systemErrorText(error ? error : EIO);
        abandon();
        return false;
    };
    if (::lstat(d.target.c_str(), &d.info) == 0) {
        if (S_ISDIR(d.info.st_mode))
            return fail(EISDIR);
        if (!S_ISREG(d.info.st_mode)) {
            m_error = "Not a regular file";
            abandon();
            return false;
        }
        d.exists = true;
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    // A rename would part a file from its other names, or from an owner, group or mode we may
    // not give it: such a file is rewritten in place.
    d.inPlace = d.exists && d.info.st_nlink > 1;
    if (d.inPlace)
        return stageInPlace();
    d.file.emplace(m_ops, folder, m_prefix);
    if (!d.file->create()) {
        if (d.exists && (errno == EACCES || errno == EPERM)) {
            d.file.reset();
            d.inPlace = true;
            return stageInPlace();
        }
        return fail(errno);
    }
    if (!d.exists) {
        if (!m_ops.changeMode(d.file->fd(), m_newFileMode.value_or(newFileMode())))
            return fail(errno);
    } else if (!d.file->takeAttributes(d.info, d.target)) {
        if (errno != EPERM)
            return fail(errno);
        d.file.reset();
        d.inPlace = true;
        return stageInPlace();
    }
    return true;
}

bool FileReplacement::stageInPlace()
{
    const std::string folder = SafetyCopy::privateFolder("copies");
    if (folder.empty())
        return true;
    m_impl->staging.emplace(m_ops, folder, ".orvane-");
    if (!m_impl->staging->create())
        m_impl->staging.reset();
    return true;
}

bool FileReplacement::write(std::string_view bytes)
{
    if (!m_impl)
        return false;
    if (m_impl->inPlace && m_impl->staging) {
        if (m_impl->staging->append(bytes))
            return true;
        m_error = systemErrorText(errno);
        abandon();
        return false;
    }
    if (m_impl->inPlace) {
        m_impl->newContent.append(bytes);
        return true;
    }
    if (m_impl->file->append(bytes))
        return true;
    m_error = systemErrorText(errno);
    abandon();
    return false;
}

bool FileReplacement::commit()
{
    if (!m_impl)
        return false;
    Impl& d = *m_impl;
    bool done = false;
    if (d.inPlace) {
        SafeFileWriter writer(m_ops, m_prefix);
        const int staged = d.staging ? d.staging->fd() : -1;
        const auto outcome = writer.saveInPlace(
            d.target, d.info,
            [&](int, const SafeFileWriter::Put& put) {
                return staged >= 0 ? SafeFileWriter::contentOf(staged)(put) : put(d.newContent);
            },
            {});
        done = outcome.kind == SafeFileWriter::Outcome::Kind::Saved;
        m_error = outcome.reason;
    } else if (!d.file->sync()) {
        m_error = systemErrorText(errno ? errno : EIO);
    } else if (d.exists) {
        // The one commit every save uses: the file as it was when we began, or it is left to
        // whoever changed it.
        SafeFileWriter writer(m_ops, m_prefix);
        SafeFileWriter::Staged staged{d.target, d.info, std::move(*d.file)};
        const auto outcome = writer.commit(staged, {});
        writer.syncFolders();
        done = outcome.kind == SafeFileWriter::Outcome::Kind::Saved;
        m_error = outcome.reason;
    } else if (!d.file->takeNewName(d.target)) {
        // Something took the name meanwhile: it is not ours to replace unasked.
        m_error = errno == EEXIST ? std::string(SafeFileWriter::ChangedReason) : systemErrorText(errno ? errno : EIO);
    } else {
        // The name lasts once its folder is on disk too; the content already is.
        m_ops.syncFolder(folderOf(d.target));
        done = true;
    }
    abandon();
    return done;
}

bool replaceFileContent(const std::string& path, std::string_view content, std::string& error, FileOps& ops)
{
    FileReplacement replacement(path, ops);
    const bool done = replacement.begin() && replacement.write(content) && replacement.commit();
    error = replacement.error();
    return done;
}

}
