#pragma once

#include "FileOps.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace orvane {

// A file being written in a folder before it takes a name there: the new content of a file,
// a backup made by copying, a safety copy. It has no name while it is written where the file
// system allows it, so that a crash leaves nothing behind; otherwise (and for the moment
// between linking and renaming) it carries our prefix and a lock that tells a later sweep
// whether its writer is still alive. Discarded unless it was given a name.
class TemporaryFile {
public:
    TemporaryFile(FileOps& ops, std::string folder, std::string prefix);
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;

    // Each returns false with errno set.
    bool create();
    bool append(std::string_view bytes);
    // The owner, group, mode, access list and extended attributes of the file at `from`
    // (`info` its facts), all or none (EPERM): what a file must keep when this one takes its
    // name.
    bool takeAttributes(const struct stat& info, const std::string& from);
    // As much of them as can be had without letting anyone read this copy who could not read
    // the file it copies: bits for a group or owner that could not be set are dropped, and a
    // copy that cannot have the file's access list is its owner's alone.
    bool takeAttributesSafely(const struct stat& info, const std::string& from);
    bool copyTimes(const struct stat& info);
    bool sync();

    // Takes `target`'s name in one step, replacing whatever held it; closed then unless it is
    // to stay open for reading it back.
    bool replace(const std::string& target, bool keepOpen = false);
    // Takes `target`'s name only from the file `expected` describes (its device and inode):
    // the two are swapped in one step and, if the name held another file by then (another
    // program saved it by a rename), swapped back. Where the file system cannot swap, a
    // plain replace.
    enum class Swap { Done, Changed, Failed };
    Swap replaceIfStill(const std::string& target, const struct stat& expected);
    // Takes `path` as its name, which nothing may hold yet (EEXIST). The file stays open, and
    // its lock held, until close().
    bool takeNewName(const std::string& path);
    bool close() { return closeFile(); }
    // Closes it, and removes it unless it was given a name.
    void discard();

    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    const std::string& folder() const { return m_folder; }

    // Removes the leftovers of our writers that died in `folder`: names we made (our prefix,
    // then random letters that carry their own check) whose lock nobody holds. A file another
    // run is writing is never touched, nor one a user named like ours.
    static void sweep(const std::string& folder, const std::string& prefix);
    // A new name of ours in the folder, for a file or a second name that a sweep may remove
    // once its writer is gone.
    static std::string temporaryName(const std::string& folder, const std::string& prefix);
    static bool isTemporaryName(std::string_view name, std::string_view prefix);
    // The template's trailing "XXXXXX" filled with random letters and digits.
    static std::string randomName(std::string pathTemplate);

private:
    bool linkAs(const std::string& path);
    // Gives an unnamed file a name of ours; true when it has one.
    bool named();
    bool closeFile();

    FileOps& m_ops;
    std::string m_folder;
    std::string m_prefix;
    std::string m_name;  // empty while unnamed
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_writtenBack = 0;  // the bytes whose writing to disk has been started
    static constexpr std::uint64_t kWritebackStep = 4 << 20;
};

// The folder part of a path: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);
// The path from the root, its folder resolved: what a run started elsewhere can find again.
std::string absolutePath(const std::string& path);

}
