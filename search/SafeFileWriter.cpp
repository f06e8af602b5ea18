#include "SafeFileWriter.h"

#include "FileReader.h"
#include "SafetyCopy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace orvane {

namespace {

using Kind = SafeFileWriter::Outcome::Kind;

SafeFileWriter::Outcome failure(Kind kind, int errorNumber)
{
    if (errorNumber == SafeFileWriter::ContentChanged)
        return {Kind::CannotWrite, SafeFileWriter::ChangedReason};
    return {kind, systemErrorText(errorNumber ? errorNumber : EIO)};
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The same content as far as a writer shows it: a backup or copy made of the file since may
// have changed its link count, and so its change time.
bool sameContent(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

constexpr int kChanged = -1;   // another file under the name, or the file changed: nothing written
constexpr int kAppended = -2;  // written, and another program appended meanwhile
constexpr int kMixed = -3;     // written, and another program wrote into it meanwhile

SafeFileWriter::Content bytesOf(std::string_view bytes)
{
    return [bytes](const SafeFileWriter::Put& put) { return put(bytes); };
}

}

std::string SafeFileWriter::resolved(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

const char* SafeFileWriter::untrustedLink(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return nullptr;
    return untrustedLink(path, link);
}

const char* SafeFileWriter::untrustedLink(const std::string& path, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return nullptr;
    struct stat folder {};
    if (::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == link.st_uid)
        return nullptr;
    return UntrustedLinkReason;
}

SafeFileWriter::Content SafeFileWriter::contentOf(int fd)
{
    return [fd](const Put& put) {
        std::unique_ptr<char[]> buffer(new char[1 << 16]);
        for (off_t offset = 0;;) {
            const ssize_t got = ::pread(fd, buffer.get(), 1 << 16, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0;
            if (!put({buffer.get(), static_cast<std::size_t>(got)}))
                return false;
            offset += got;
        }
    };
}

bool SafeFileWriter::unchanged(const std::string& target, const struct stat& info)
{
    struct stat now {};
    return ::lstat(target.c_str(), &now) == 0 && sameFile(now, info);
}

SafeFileWriter::SafeFileWriter(FileOps& ops, std::string temporaryPrefix)
    : m_ops(ops)
    , m_prefix(std::move(temporaryPrefix))
{
}

void SafeFileWriter::sweepOnce(const std::string& folder)
{
    if (m_swept.insert(folder).second)
        TemporaryFile::sweep(folder, m_prefix);
}

std::variant<SafeFileWriter::Outcome, SafeFileWriter::Staged, SafeFileWriter::InPlace>
SafeFileWriter::stage(const std::string& path, const struct stat& info, const Content& newContent)
{
    // One look at the name tells whether it is a link, whose maker must be trusted and whose
    // file is the one to write.
    struct stat named {};
    const bool link = ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    if (const char* why = link ? untrustedLink(path, named) : nullptr)
        return Outcome{Kind::CannotWrite, why};
    // A rename would cut the file off from its other hard links.
    if (info.st_nlink > 1)
        return InPlace{};
    std::string target = link ? resolved(path) : path;
    const std::string folder = folderOf(target);
    sweepOnce(folder);
    Staged staged{std::move(target), info, TemporaryFile(m_ops, folder, m_prefix)};
    if (!staged.file.create()) {
        if (errno == EACCES || errno == EPERM)
            return InPlace{};
        return failure(Kind::CannotWrite, errno);
    }
    // A file we could not give the old owner, group or mode back is rewritten in place instead.
    if (!staged.file.takeAttributes(info, staged.target)) {
        if (errno == EPERM)
            return InPlace{};
        return failure(Kind::CannotWrite, errno);
    }
    if (!newContent([&](std::string_view bytes) { return staged.file.append(bytes); }))
        return failure(Kind::CannotWrite, errno);
    return staged;
}

std::variant<SafeFileWriter::Outcome, SafeFileWriter::Staged, SafeFileWriter::InPlace>
SafeFileWriter::stage(const std::string& path, const struct stat& info, std::string_view newContent)
{
    return stage(path, info, bytesOf(newContent));
}

std::vector<int> SafeFileWriter::flush(const std::vector<Staged*>& staged, const std::set<std::string>& folders) const
{
    // One flush of a file system puts every file written on it on disk, and every name changed
    // there before it; where that cannot be had, each file and folder is flushed on its own.
    std::vector<int> errors(staged.size(), 0);
    std::vector<dev_t> flushed;
    // For a file or two, their own flushes wait for nothing else on the disk.
    const bool few = staged.size() <= 2;
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const dev_t device = staged[i]->info.st_dev;
        if (!few && std::find(flushed.begin(), flushed.end(), device) != flushed.end())
            continue;
        if (!few && m_ops.syncFileSystem(staged[i]->file.fd()))
            flushed.push_back(device);
        else if (!staged[i]->file.sync())
            errors[i] = errno ? errno : EIO;
    }
    for (const std::string& folder : folders) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end())
            continue;
        m_ops.syncFolder(folder);
    }
    return errors;
}

SafeFileWriter::Outcome SafeFileWriter::makeBackup(const Staged& staged, const std::string& backupPath, bool& linked,
                                                   std::string& older)
{
    linked = false;
    // The old file itself becomes the backup, under a second name given before the new content
    // takes the first: at no moment is the old content without a name. Where nothing has the
    // backup name yet, that second name is the backup name itself. Otherwise it is a name of
    // ours, which then takes the earlier backup's place; that one is set aside first, to be
    // given back if this save fails.
    const std::string folder = folderOf(backupPath);
    bool direct = true;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = direct ? backupPath : TemporaryFile::temporaryName(folder, m_prefix);
        if (m_ops.link(staged.target, name)) {
            if (direct || m_ops.rename(name, backupPath)) {
                m_touched.insert(folder);
                linked = true;
                return {};
            }
            const int error = errno;
            m_ops.remove(name);
            return failure(Kind::CannotBackup, error);
        }
        if (errno == EEXIST) {
            if (direct)
                older = setAside(backupPath);
            direct = false;
            continue;
        }
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP
            && errno != ENOSYS)
            return failure(Kind::CannotBackup, errno);
        break;
    }
    if (direct)
        older = setAside(backupPath);
    // No links here (or across disks): the backup is a copy, made whole before it is named.
    const int source = ::open(staged.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat now {};
    if (source < 0 || ::fstat(source, &now) != 0 || !sameFile(now, staged.info)) {
        const int error = source < 0 ? errno : ContentChanged;
        if (source >= 0)
            ::close(source);
        return failure(Kind::CannotBackup, error);
    }
    TemporaryFile copy(m_ops, folder, m_prefix);
    const bool made = copy.create() && contentOf(source)([&](std::string_view bytes) { return copy.append(bytes); }) && copy.takeAttributesSafely(staged.info, staged.target)
        && copy.copyTimes(staged.info) && copy.sync() && copy.replace(backupPath);
    const int error = errno;
    ::close(source);
    if (!made)
        return failure(Kind::CannotBackup, error);
    m_touched.insert(folder);
    return {};
}

std::string SafeFileWriter::setAside(const std::string& backupPath)
{
    // An earlier backup keeps a second name until this save is done: a save that fails after
    // the backup was made gives it back.
    struct stat held {};
    if (backupPath.empty() || ::lstat(backupPath.c_str(), &held) != 0 || S_ISDIR(held.st_mode))
        return {};
    std::string older = TemporaryFile::temporaryName(folderOf(backupPath), m_prefix);
    return m_ops.link(backupPath, older) ? older : std::string();
}

void SafeFileWriter::giveBack(const std::string& older, const std::string& backupPath, bool saved)
{
    // (A rename between two names of one file does nothing: the second name goes either way.)
    // Where it cannot be given back, the earlier backup keeps its second name, to be found.
    if (!older.empty() && (saved || m_ops.rename(older, backupPath)))
        m_ops.remove(older);
}

SafeFileWriter::Outcome SafeFileWriter::commit(Staged& staged, const std::string& backupPath)
{
    // Held open so that a write that slips in between the check and the rename is still seen.
    // Opened by the name, not following a link: the file it holds now is the one checked.
    int old = ::open(staged.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat before {};
    if (old < 0 || ::fstat(old, &before) != 0 || !sameFile(before, staged.info)) {
        if (old >= 0)
            ::close(old);
        staged.file.discard();
        return {Kind::CannotWrite, ChangedReason};
    }
    // A second name for the old file until the new content is known to have taken the name
    // cleanly: if another program wrote to the old file in that instant, the old file, its
    // edit and any write still to come through its open handles, get the name back. A backup
    // made as a link is that name already.
    const std::string folder = folderOf(staged.target);
    std::string keeper;
    Outcome outcome;
    bool linked = false;
    std::string older;
    if (!backupPath.empty()) {
        outcome = makeBackup(staged, backupPath, linked, older);
        if (linked)
            keeper = backupPath;
    }
    // The new content's facts, taken before it has the name: what takes it afterwards is not ours.
    struct stat fresh {};
    // The old file's second name in the undo journal, where it has one, serves as ours too.
    std::string journalName;
    if (outcome.kind == Kind::Saved && m_keeper) {
        journalName = m_keeper->keep(staged.target, old, true, staged.info);
        ::fstat(staged.file.fd(), &fresh);
    }
    if (backupPath.empty()) {
        keeper = journalName;
        if (keeper.empty()) {
            keeper = TemporaryFile::temporaryName(folder, m_prefix);
            if (!m_ops.link(staged.target, keeper))
                keeper.clear();
        }
    }
    const bool kept = !keeper.empty();
#ifdef _WIN32
    // Windows gives no file's name to another while anyone holds it open: the old file is
    // watched through its second name instead, once the new content has the name.
    ::close(old);
    old = -1;
#endif
    if (outcome.kind == Kind::Saved) {
        switch (staged.file.replaceIfStill(staged.target, staged.info)) {
        case TemporaryFile::Swap::Done:
            break;
        case TemporaryFile::Swap::Changed:
            outcome = {Kind::CannotWrite, ChangedReason};
            break;
        case TemporaryFile::Swap::Failed:
            outcome = failure(Kind::CannotWrite, errno);
            break;
        }
    }
    staged.file.discard();
#ifdef _WIN32
    if (kept)
        old = ::open(keeper.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
#endif
    struct stat after {};
    // Written to, or its mode or owner changed (a chmod the new file would undo).
    const bool written = outcome.kind == Kind::Saved && ::fstat(old, &after) == 0
        && (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec
            || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_mode != before.st_mode
            || after.st_uid != before.st_uid || after.st_gid != before.st_gid);
    if (written && kept && m_ops.rename(keeper, staged.target)) {
        outcome = {Kind::CannotWrite, ChangedReason};
    } else if (written) {
        outcome = putBack(old, staged);
    } else if (kept && keeper != backupPath && keeper != journalName) {
        m_ops.remove(keeper);
    }
    giveBack(older, backupPath, outcome.kind == Kind::Saved);
    if (outcome.kind == Kind::Saved) {
        m_touched.insert(folder);
        if (m_keeper)
            m_keeper->saved(staged.target, fresh);
    }
    ::close(old);
    return outcome;
}

SafeFileWriter::Outcome SafeFileWriter::putBack(int old, const Staged& staged)
{
    // Another program wrote to the file in the instant before it lost its name: the file it
    // wrote to, with that edit, takes the name back, unless the name has been written since.
    struct stat ours {};
    const bool named = ::lstat(staged.target.c_str(), &ours) == 0;
    TemporaryFile back(m_ops, folderOf(staged.target), m_prefix);
    if (named && back.create() && back.takeAttributes(staged.info, "/proc/self/fd/" + std::to_string(old)) && contentOf(old)([&](std::string_view bytes) { return back.append(bytes); }) && back.sync()) {
        struct stat now {};
        if (::lstat(staged.target.c_str(), &now) == 0 && sameFile(now, ours))
            back.replace(staged.target);
    }
    return {Kind::CannotWrite, ChangedReason};
}

void SafeFileWriter::syncFolders()
{
    // The new contents are on disk already; this makes their names last too. A folder that
    // cannot be flushed leaves the rename to the file system's own journal.
    for (const std::string& folder : m_touched)
        m_ops.syncFolder(folder);
    m_touched.clear();
}

int SafeFileWriter::rewrite(const std::string& target, const struct stat& info, const Content& content,
                            bool checkFirst, std::string* appended, const SafetyCopy::Fingerprint* expected,
                            struct stat* result)
{
    const int fd = m_ops.openForRewrite(target);
    struct stat now {};
    if (fd < 0) {
        const int error = errno ? errno : EIO;
        // Something else under the name (a pipe with no reader, say) is a change, not a fault.
        const bool other = ::lstat(target.c_str(), &now) == 0 && (now.st_dev != info.st_dev || now.st_ino != info.st_ino);
        return other ? kChanged : error;
    }
    // The very file read, never another put under its name (a pipe someone waits on, say).
    const bool same = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == info.st_dev
        && now.st_ino == info.st_ino && (!checkFirst || sameContent(now, info));
    if (!same) {
        m_ops.close(fd);
        return kChanged;
    }
    // Writing over the old bytes before cutting the length never shows an empty file.
    off_t written = 0;
    const Put put = [&](std::string_view bytes) {
        if (!m_ops.writeAt(fd, bytes.data(), bytes.size(), written))
            return false;
        written += static_cast<off_t>(bytes.size());
        return true;
    };
    bool done = content(put);
    int error = done ? 0 : (errno ? errno : EIO);
    // Another program may have appended while the content went in: what lies past both the old
    // end and the new is theirs, and must not be cut off.
    const off_t ours = std::max(written, info.st_size);
    if (done && appended && ::fstat(fd, &now) == 0 && now.st_size > ours) {
        appended->resize(static_cast<std::size_t>(now.st_size - ours));
        const ssize_t got = ::pread(fd, appended->data(), appended->size(), ours);
        appended->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        m_ops.close(fd);
        return kAppended;
    }
    // Read back: a program that cut the file or wrote into it meanwhile leaves it other than
    // what went in, which nothing else would show.
    if (done && expected) {
        SafetyCopy::Fingerprint there;
        std::unique_ptr<char[]> buffer(new char[1 << 16]);
        for (off_t at = 0; at < written;) {
            const ssize_t got = ::pread(fd, buffer.get(), static_cast<std::size_t>(std::min<off_t>(1 << 16, written - at)), at);
            if (got <= 0)
                break;
            there.add({buffer.get(), static_cast<std::size_t>(got)});
            at += got;
        }
        if (!(there == *expected)) {
            m_ops.close(fd);
            return kMixed;
        }
    }
    if (done && !(m_ops.truncate(fd, written) && m_ops.sync(fd)))
        error = errno ? errno : EIO;
    if (done && !error && result)
        ::fstat(fd, result);
    if (!m_ops.close(fd) && !error)
        error = errno ? errno : EIO;
    return error;
}

SafeFileWriter::Outcome SafeFileWriter::saveInPlace(const std::string& path, const struct stat& info,
                                                    std::string_view oldContent, std::string_view newContent,
                                                    const std::string& backupPath)
{
    if (const char* why = untrustedLink(path))
        return {Kind::CannotWrite, why};
    SafetyCopy::Fingerprint newPrint;
    newPrint.add(newContent);
    return rewriteWithCopy(resolved(path), info, bytesOf(oldContent), newPrint,
                           [newContent](int, const Put& put) { return put(newContent); }, backupPath, {});
}

SafeFileWriter::Outcome SafeFileWriter::saveInPlace(const std::string& path, const struct stat& info,
                                                    const NewContent& newContent, const std::string& backupPath,
                                                    const std::function<void(int oldFd)>& saved)
{
    if (const char* why = untrustedLink(path))
        return {Kind::CannotWrite, why};
    const std::string target = resolved(path);
    const int old = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat now {};
    if (old < 0 || ::fstat(old, &now) != 0 || !S_ISREG(now.st_mode) || !sameContent(now, info)) {
        if (old >= 0)
            ::close(old);
        return {Kind::CannotWrite, ChangedReason};
    }
    // What the file is about to hold, known before the copy is recorded: one pass more, on
    // the rare files that must be rewritten in place.
    SafetyCopy::Fingerprint newPrint;
    Outcome outcome;
    if (!newContent(old, [&](std::string_view bytes) {
            newPrint.add(bytes);
            return true;
        }))
        outcome = failure(Kind::CannotWrite, errno);
    else
        outcome = rewriteWithCopy(target, info, contentOf(old), newPrint, newContent, backupPath, saved);
    ::close(old);
    return outcome;
}

SafeFileWriter::Outcome SafeFileWriter::rewriteWithCopy(const std::string& target, const struct stat& info,
                                                        const Content& oldContent,
                                                        const SafetyCopy::Fingerprint& newPrint,
                                                        const NewContent& newContent, const std::string& backupPath,
                                                        const std::function<void(int oldFd)>& saved)
{
    if (!unchanged(target, info))
        return {Kind::CannotWrite, ChangedReason};
    const std::string older = setAside(backupPath);
    const Outcome outcome = rewriteKept(target, info, oldContent, newPrint, newContent, backupPath, saved);
    giveBack(older, backupPath, outcome.kind == Kind::Saved);
    return outcome;
}

SafeFileWriter::Outcome SafeFileWriter::rewriteKept(const std::string& target, const struct stat& info,
                                                    const Content& oldContent,
                                                    const SafetyCopy::Fingerprint& newPrint,
                                                    const NewContent& newContent, const std::string& backupPath,
                                                    const std::function<void(int oldFd)>& saved)
{
    // First a whole copy of the old content on disk: the backup itself, or a safety copy. It is
    // read back through the descriptor it was written with, never through its name.
    SafetyCopy copy(m_ops);
    if (!copy.keep(target, info, oldContent, newPrint, backupPath)) {
        if (!backupPath.empty())
            return failure(Kind::CannotBackup, errno);
        return {Kind::CannotWrite, "Cannot keep a copy of the previous content: " + systemErrorText(errno)};
    }
    const int copyFd = copy.fd();
    if (m_keeper)
        m_keeper->keep(target, copyFd, false, info);
    std::string appended;
    struct stat fresh {};
    const int error = rewrite(target, info, [&](const Put& put) { return newContent(copyFd, put); }, true, &appended,
                              &newPrint, &fresh);
    if (error == kMixed) {
        // Someone else wrote into the file as it was rewritten: neither their content nor ours
        // is whole there. The copy stays, and its record, for the user.
        return {Kind::CannotWrite, std::string(ChangedReason) + " (the previous content is kept in " + copy.leaveToUser() + ")"};
    }
    if (error == 0) {
        if (saved)
            saved(copyFd);
        copy.release();
        if (m_keeper)
            m_keeper->saved(target, fresh);
        return {};
    }
    Outcome outcome = error < 0 ? Outcome{Kind::CannotWrite, ChangedReason} : failure(Kind::CannotWrite, error);
    if (error == kChanged) {
        // Refused before a byte was written.
        copy.release();
        return outcome;
    }
    // The old content back, and after it whatever another program appended meanwhile.
    const Content restore = [&](const Put& put) { return contentOf(copyFd)(put) && put(appended); };
    if (rewrite(target, info, restore, false) == 0)
        copy.release();
    else
        outcome.reason += " (the previous content is kept in " + copy.path() + ")";
    return outcome;
}

}
