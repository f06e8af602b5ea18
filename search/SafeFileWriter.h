#pragma once

#include "FileOps.h"

#include <string>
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

    explicit SafeFileWriter(FileOps& ops = FileOps::system());

    // `info` are the file's facts as read; `backupPath`, when not empty, receives the old content.
    Outcome save(const std::string& path, const struct stat& info, std::string_view oldContent,
                 std::string_view newContent, const std::string& backupPath);

private:
    Outcome saveByRename(const std::string& target, int tempFd, const std::string& tempPath, const struct stat& info,
                         std::string_view newContent, const std::string& backupPath);
    Outcome saveInPlace(const std::string& target, const struct stat& info, std::string_view oldContent,
                        std::string_view newContent, const std::string& backupPath);
    // Writes a complete, synced file with the given content under a temporary name.
    bool writeTemporary(std::string& pathTemplate, const struct stat& info, std::string_view content, bool keepTimes);
    bool rewrite(const std::string& target, std::string_view content);
    // Closes fd after a write that did or did not succeed; the error to report, or 0.
    int closeAfter(int fd, bool succeeded);

    FileOps& m_ops;
};

}
