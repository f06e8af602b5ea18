#pragma once

#include "FileOps.h"

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace orvane {

// Gives a name new content as a whole, or not at all: list files, saved logs, the cipher's
// output. The content streams into an unnamed file beside the name and takes the name only
// once it is on disk whole; the file it replaces keeps its owner, group and mode (where a
// rename cannot keep them, it is rewritten in place while a private safety copy holds its old
// content). A link named is followed and stays a link. Abandoned unless committed.
class FileReplacement {
public:
    // `temporaryPrefix` names the file for the moment between linking it and the rename, and
    // lets a later save remove one a crash left behind.
    explicit FileReplacement(std::string path, FileOps& ops = FileOps::system(),
                             std::string temporaryPrefix = ".orvane-");
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The mode a file this replacement creates gets; by default, what the umask leaves. A file
    // that exists keeps its own.
    void setNewFileMode(mode_t mode) { m_newFileMode = mode; }

    // Each returns false once anything failed; error() then says why, in the system's words
    // ("No space left on device"), and the named file is as it was.
    bool begin();
    bool write(std::string_view bytes);
    bool commit();
    void abandon();

    const std::string& error() const { return m_error; }

private:
    bool stageInPlace();

    struct Impl;
    std::string m_path;
    FileOps& m_ops;
    std::string m_prefix;
    std::string m_error;
    std::optional<mode_t> m_newFileMode;
    Impl* m_impl = nullptr;
};

// The whole of `content` under `path`, or the file as it was and the reason in `error`.
bool replaceFileContent(const std::string& path, std::string_view content, std::string& error,
                        FileOps& ops = FileOps::system());

}
