#pragma once

#include "FileOps.h"
#include "PreviousContentKeeper.h"
#include "SafetyCopy.h"
#include "TemporaryFile.h"

#include <cerrno>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// The one way a file of the user's gets new content. Under a crash at any point its name holds
// its whole old or its whole new content, and with a backup asked for, the backup holds the
// whole old content before the new content takes the name; owner, group and mode stay; a file
// changed by someone else since it was read is left to them.
//
// The usual route writes the new content to an unnamed file beside the file and renames it
// into place, the backup being the old file itself under a second name. Where a rename could
// not keep the file as it is (another owner, a group we are not in, several hard links, a
// folder we may not write), the file is rewritten in place while a safety copy holds its old
// content.
class SafeFileWriter {
public:
    struct Outcome {
        enum class Kind { Saved, CannotWrite, CannotBackup };
        Kind kind = Kind::Saved;
        std::string reason;
    };
    static constexpr const char* ChangedReason = "The file changed during the run";

    // New content written beside its file, waiting to be flushed and to take the file's name.
    struct Staged {
        std::string target;  // the file itself (a link named by the entry is followed)
        struct stat info {};  // the file as it was read
        TemporaryFile file;
    };
    // The file must be rewritten in place: saveInPlace.
    struct InPlace {};

    using Put = SafetyCopy::Put;
    // Content handed over piece by piece; false (errno set) when it could not be made.
    using Content = SafetyCopy::Content;
    // New content made while reading the old from `oldFd`, an open file read from its start:
    // the file itself, or its safety copy while the file is rewritten in place. Never a name:
    // whoever may write a folder may put another file under a name in it.
    using NewContent = std::function<bool(int oldFd, const Put& put)>;
    // The errno a Content or NewContent sets when it finds its source changed since it was read.
    static constexpr int ContentChanged = ECANCELED;

    explicit SafeFileWriter(FileOps& ops = FileOps::system(), std::string temporaryPrefix = ".orvane-");

    // A save in three steps, so that one flush serves many files: stage() writes the new
    // content to a temporary file, or fails, or says the file must be saved in place; flush()
    // puts staged files on disk; commit() then makes the backup and gives the new content the
    // file's name. A staged file not committed is discarded. `info` are the file's facts as read.
    // stage(), flush() and commit() may each run on a thread of its own at once: they share
    // nothing but the FileOps.
    std::variant<Outcome, Staged, InPlace> stage(const std::string& path, const struct stat& info,
                                                 std::string_view newContent);
    std::variant<Outcome, Staged, InPlace> stage(const std::string& path, const struct stat& info,
                                                 const Content& newContent);
    // The error number of each staged file's flush, 0 for those now on disk; the names changed
    // in `folders` go on disk with them. Uses nothing of the writer but its FileOps, so that a
    // flushing thread may run it while the writer stages the next files.
    std::vector<int> flush(const std::vector<Staged*>& staged, const std::set<std::string>& folders = {}) const;
    Outcome commit(Staged& staged, const std::string& backupPath);
    // Puts the names committed since the last call on disk.
    void syncFolders();
    // The folders whose names changed since the last call (or syncFolders()), for a later flush.
    std::set<std::string> takeTouchedFolders() { return std::exchange(m_touched, {}); }

    Outcome saveInPlace(const std::string& path, const struct stat& info, std::string_view oldContent,
                        std::string_view newContent, const std::string& backupPath);
    // The same for a file too large to hold: its content streams through. `saved` is called
    // once the new content is on disk, while the old can still be read from the file it is given.
    Outcome saveInPlace(const std::string& path, const struct stat& info, const NewContent& newContent,
                        const std::string& backupPath, const std::function<void(int oldFd)>& saved = {});

    // Told of every file this writer gives new content (Undo Last Replace); none by default.
    void setKeeper(PreviousContentKeeper* keeper) { m_keeper = keeper; }

    // Removes what runs of ours that died left in the folder, once per folder. Done before any
    // file of the folder is locked: a leftover second name of a file shares its lock.
    void sweepOnce(const std::string& folder);

    // What the open file holds, from its start, whatever its offset.
    static Content contentOf(int fd);

    // Whether the file at `target` is still the one described by `info`, as it was read.
    static bool unchanged(const std::string& target, const struct stat& info);
    // The file a link names is the one to rewrite; the link stays.
    static std::string resolved(const std::string& path);
    // Why a link may not be followed to write, or nothing: one that neither we nor the owner
    // of its folder made may point anywhere its maker wants us to write.
    static const char* untrustedLink(const std::string& path);
    static constexpr const char* UntrustedLinkReason = "The link was made by another user";

private:
    // The same for a link whose facts are at hand.
    static const char* untrustedLink(const std::string& path, const struct stat& link);
    // `linked`: the backup is the old file itself, under a second name. `older`: the second name
    // given to an earlier backup that this one replaces.
    Outcome makeBackup(const Staged& staged, const std::string& backupPath, bool& linked, std::string& older);
    Outcome putBack(int old, const Staged& staged);
    Outcome rewriteWithCopy(const std::string& target, const struct stat& info, const Content& oldContent,
                            const SafetyCopy::Fingerprint& newPrint, const NewContent& newContent,
                            const std::string& backupPath, const std::function<void(int oldFd)>& saved);
    // Writes the content over the file that `info` describes: 0, an error number, or -1 when
    // the name holds another file, or (`checkFirst`) one changed since it was read. What another
    // program appended meanwhile is not cut off: it lands in `appended`, and -2 is returned.
    // With `expected`, what went in is read back and must match it: -3 otherwise. `result`
    // receives the file's facts once the content is on disk.
    int rewrite(const std::string& target, const struct stat& info, const Content& content, bool checkFirst,
                std::string* appended = nullptr, const SafetyCopy::Fingerprint* expected = nullptr,
                struct stat* result = nullptr);
    Outcome rewriteKept(const std::string& target, const struct stat& info, const Content& oldContent,
                        const SafetyCopy::Fingerprint& newPrint, const NewContent& newContent,
                        const std::string& backupPath, const std::function<void(int oldFd)>& saved);
    // A second name for the backup an earlier run left, and giving it back when a save fails.
    std::string setAside(const std::string& backupPath);
    void giveBack(const std::string& older, const std::string& backupPath, bool saved);

    FileOps& m_ops;
    std::string m_prefix;
    std::set<std::string> m_swept;
    std::set<std::string> m_touched;
    PreviousContentKeeper* m_keeper = nullptr;
};

}
