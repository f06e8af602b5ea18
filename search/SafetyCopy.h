#pragma once

#include "FileOps.h"
#include "TemporaryFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace orvane {

// The whole old content of a file that is about to be rewritten in place, on disk before the
// first byte of it changes, and a record of it in the user's private folder. Once the rewrite
// is on disk the copy goes; if we die first, a later run finds the record and tells the user
// where the old content is.
class SafetyCopy {
public:
    // Tells a file's content from another without keeping it: enough to know, after a crash,
    // whether a file holds the old or the new content of a rewrite.
    struct Fingerprint {
        std::uint64_t size = 0;
        std::uint64_t hash = 0xcbf29ce484222325ull;
        // FNV-1a over 8-byte words: stable from build to build, and however the content is cut
        // into pieces; eight times the speed of its byte-wise form on the large files rewritten
        // in place.
        void add(std::string_view bytes);
        // The hash of all that was added.
        std::uint64_t value() const;
        bool operator==(const Fingerprint& other) const { return size == other.size && value() == other.value(); }

    private:
        void mix(std::uint64_t word) { hash = (hash ^ word) * 0x100000001b3ull; }
        std::uint64_t m_tail = 0;  // the bytes of a word not yet whole, and how many
        unsigned m_tailBytes = 0;
    };
    // Content handed over piece by piece to `put`; false (errno set) when it could not be.
    using Put = std::function<bool(std::string_view)>;
    using Content = std::function<bool(const Put& put)>;

    explicit SafetyCopy(FileOps& ops = FileOps::system());
    ~SafetyCopy();
    SafetyCopy(const SafetyCopy&) = delete;
    SafetyCopy& operator=(const SafetyCopy&) = delete;

    // Writes `oldContent` to the copy: under `backupPath` when one is asked for (it stays),
    // else beside the file where its folder may be written (with the file's owner and mode as
    // far as they can be had), else in the private folder with mode 0600. `newContent` is the
    // fingerprint of what the file is about to hold. False with errno set.
    bool keep(const std::string& target, const struct stat& info, const Content& oldContent,
              const Fingerprint& newContent, const std::string& backupPath);
    // The rewrite is on disk (or the old content is back): the copy and its record go.
    void release();
    // The copy is the user's now: it stays, and so does its record, for the next run to tell.
    // Its path.
    std::string leaveToUser();
    const std::string& path() const { return m_copyPath; }
    // The copy, open: what is read back from it is what was written, whatever its name holds
    // by then (anyone who may write its folder may rename another file there).
    int fd() const { return m_copy ? m_copy->fd() : -1; }

    struct Leftover {
        std::string target;
        std::string copy;
    };
    // Copies whose writer died before its rewrite was on disk and whose file now holds neither
    // its whole old nor its whole new content; each is told once. Those no longer needed are
    // removed on the way.
    static std::vector<Leftover> leftovers();

    // The user's private folder for our state (mode 0700, made when missing); empty when it
    // cannot be had safely.
    static std::string privateFolder(const std::string& child);
    // Where it may be, in the order tried.
    static std::vector<std::string> stateFolders();

private:
    static void tellLeftovers(const std::string& folder, std::vector<Leftover>& found);
    bool writeRecord(const std::string& target, const Fingerprint& before, const Fingerprint& after, bool keepCopy);

    FileOps& m_ops;
    std::optional<TemporaryFile> m_record;
    std::optional<TemporaryFile> m_copy;
    std::string m_recordPath;
    std::string m_copyPath;
    bool m_keepCopy = false;
};

}
