#pragma once

#include "FileOps.h"
#include "PreviousContentKeeper.h"
#include "RunRequest.h"
#include "UndoJournal.h"
#include "UndoManifest.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace orvane {

// Keeps, while a replace runs, the previous content of every file it changes, for Undo Last
// Replace, and makes the run the last replace once it is done.
//
// Where the previous content is a file of its own (the rename route: the old file leaves the
// name when the new content is renamed over it), that very file is linked into the journal:
// no copy, whether or not a backup was made, and a backup the user deletes or edits later
// changes nothing (an edit in place is found by its date). Only where no link can be had
// (another file system, a file rewritten in place) is the content copied.
//
// The journal holds at most the request's undo limit of previous content, and never takes
// its disk below a twentieth of its size (at most 1 GiB) free. A run that goes past either,
// or whose journal cannot be written, goes on all the same: every file is saved as it would
// be without a journal, and the run is recorded as one that cannot be undone.
class UndoRecorder : public PreviousContentKeeper {
public:
    static constexpr std::uint64_t DefaultLimit = std::uint64_t(1) << 30;

    // Records nothing when the request sets no undo limit; with a limit of 0 only that the run
    // changed files and cannot be undone.
    explicit UndoRecorder(const RunRequest& request, FileOps& ops = FileOps::system());
    // Finishes a recording not finished yet (a run cut short by an exception).
    ~UndoRecorder() override;
    UndoRecorder(const UndoRecorder&) = delete;
    UndoRecorder& operator=(const UndoRecorder&) = delete;

    // For the run's writer; null when the run leaves the journal alone.
    PreviousContentKeeper* keeper() { return m_limit ? this : nullptr; }

    // Once every save of the run is done: a run that changed files becomes the last replace
    // (one that cannot be undone, when the journal failed); a run that changed none leaves the
    // journal as it was. Returns why this run cannot be undone, unless the user chose so.
    std::string finish();

    std::string keep(const std::string& target, int previous, bool isTheFile, const struct stat& info) override;
    void saved(const std::string& target, const struct stat& now) override;

    // "1 GiB", "300 MiB".
    static std::string limitText(std::uint64_t bytes);

private:
    std::string keepPrevious(const std::string& target, int previous, bool isTheFile, const struct stat& info);
    void noteSaved(const std::string& target, const struct stat& now);
    bool start();
    void fail(std::string reason);
    void dropPending();
    bool roomFor(std::uint64_t bytes);
    bool copy(int previous, const std::string& name, const struct stat& info);

    using FileId = std::pair<std::uint64_t, std::uint64_t>;

    std::optional<std::uint64_t> m_limit;
    FileOps& m_ops;
    UndoManifest m_manifest;
    UndoJournal m_journal;
    std::optional<UndoJournal::Run> m_run;
    std::string m_failure;  // set: this run cannot be undone
    bool m_changed = false;
    bool m_finished = false;
    std::uint64_t m_kept = 0;  // bytes of previous content held
    std::uint64_t m_room = 0;  // what may still be kept before the disk is asked again
    unsigned long m_next = 1;
    // Taken by keep(), waiting for saved(): a new entry, or one whose file the run saves again.
    std::string m_pendingTarget;
    std::optional<UndoManifest::Entry> m_pending;
    std::optional<std::size_t> m_pendingAgain;
    // The entries by the file the run left: a file saved twice keeps its first previous content.
    std::map<FileId, std::size_t> m_byNewFile;
};

}
