#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// One folder, open for listing. Every call that a folder walk makes to the system is here, so
// that another system needs another FolderReader.cpp and nothing else.
class FolderReader {
public:
    // Which folder a path leads to: two paths with one identity are one folder.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator<(const Identity& other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    // What an entry leads to, a symbolic link followed.
    enum class Kind { File, Folder, Other, Gone };
    struct Entry {
        std::string name;
        Kind kind = Kind::Other;
        bool link = false;  // the entry is a symbolic link
    };
    // The start of a file: text, binary, or unreadable (a failure to report); Gone when it
    // vanished or turned into something other than a file.
    enum class Content { Text, Binary, Unreadable, Gone };

    // Opens the folder at the path; a link there is followed only when `followLink` is set.
    FolderReader(const std::string& path, bool followLink);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // 0 when the folder is open, else the system's error number.
    int error() const { return m_error; }
    // True when the folder could not be opened because it is no longer there (or no longer a
    // folder): it vanished during the walk, which is no failure.
    bool vanished() const;
    Identity identity() const { return m_identity; }

    // Appends the folder's entries, but "." and "..", in the order the system gives them.
    // False when reading broke off; error() then says why, and what was read is kept.
    bool read(std::vector<Entry>& entries);

    // Looks at the first bytes of the file of that name in the folder. Binary: a NUL byte
    // among them, unless the file starts with a UTF-16 byte-order mark. A link is followed
    // only when `link` is set (the entry was one). `error` receives the reason of Unreadable.
    Content content(const std::string& name, bool link, int& error) const;

    // How many bytes content() looks at.
    static constexpr std::size_t kSniffSize = 8192;

    // The system's error number in words.
    static std::string describe(int error);

private:
    int m_fd = -1;
    void* m_stream = nullptr;  // the DIR of m_fd
    int m_error = 0;
    Identity m_identity;
};

}
