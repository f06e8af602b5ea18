#pragma once

#include "FileOps.h"
#include "TemporaryFile.h"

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
    explicit SafetyCopy(FileOps& ops = FileOps::system());
    ~SafetyCopy();
    SafetyCopy(const SafetyCopy&) = delete;
    SafetyCopy& operator=(const SafetyCopy&) = delete;

    // Writes the copy: under `backupPath` when one is asked for (it stays), else beside the
    // file where its folder may be written (with the file's owner and mode as far as they can
    // be had), else in the private folder with mode 0600. False with errno set.
    bool keep(const std::string& target, const struct stat& info, std::string_view oldContent,
              std::string_view newContent, const std::string& backupPath);
    // The rewrite is on disk (or the old content is back): the copy and its record go.
    void release();
    const std::string& path() const { return m_copyPath; }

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

private:
    bool writeRecord(const std::string& target, std::string_view oldContent, std::string_view newContent, bool keepCopy);

    FileOps& m_ops;
    std::optional<TemporaryFile> m_record;
    std::string m_recordPath;
    std::string m_copyPath;
    bool m_keepCopy = false;
};

}
