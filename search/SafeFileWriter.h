#pragma once

#include "FileOps.h"

#include <string>
#include <variant>
#include <vector>
#include <string_view>
#include <sys/stat.h>

namespace orvane {

// Gives a file new content without ever leaving it without a whole copy of its old content
// on disk: the new content goes to a temporary file in the same folder and takes the file's
// name by an atomic rename. Where that cannot be done (a folder that may not be written, a
// file with several hard links) the file is rewritten in place, but only after its old
// content has been saved elsewhere, and it is put back if the rewrite fails.
class SafeFileWriter {
public:
    struct Outcome {
        enum class Kind { Saved, CannotWrite, CannotBackup };
        Kind kind = Kind::Saved;
        std::string reason;
    };

    // New content written beside its file, waiting to be flushed and to take the file's name.
    struct Staged {
        std::string target;    // the file itself (a link named by the entry is followed)
        std::string tempPath;
        int fd = -1;           // open until flushed
    };

    explicit SafeFileWriter(FileOps& ops = FileOps::system());

    // Where no temporary file can take the file's place (several hard links, a folder that may
    // not be written) the file must be saved in place.
    struct InPlace {};

    // A save in three steps, so that one flush serves many files: stage() writes the new
    // content to a temporary file, or fails, or says the file must be saved in place; flush()
    // puts staged files on disk; commit() then makes the backup and gives the new content the
    // file's name. A staged file not committed is discarded.
    std::variant<Outcome, Staged, InPlace> stage(const std::string& path, const struct stat& info,
                                                 std::string_view newContent);
    // The error number of each staged file's flush, 0 for those now on disk; all are closed.
    std::vector<int> flush(const std::vector<Staged*>& staged);
    Outcome commit(const Staged& staged, const std::string& backupPath);
    void discard(const Staged& staged);
    // `info` are the file's facts as read; `backupPath`, when not empty, receives the old content.
    Outcome saveInPlace(const std::string& path, const struct stat& info, std::string_view oldContent,
                        std::string_view newContent, const std::string& backupPath);

private:
    Outcome rewriteInPlace(const std::string& target, const struct stat& info, std::string_view oldContent,
                        std::string_view newContent, const std::string& backupPath);
    // Writes a complete, synced file with the given content under a temporary name.
    bool writeTemporary(std::string& pathTemplate, const struct stat& info, std::string_view content, bool keepTimes);
    bool rewrite(const std::string& target, std::string_view content);
    // Closes fd after a write that did or did not succeed; the error to report, or 0.
    int closeAfter(int fd, bool succeeded);

    FileOps& m_ops;
};

}
