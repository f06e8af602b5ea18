#pragma once

#include "UndoManifest.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace orvane {

// The journal of the last replace, kept for Undo Last Replace: one per user, shared by the window
// and orvane-cli, in undo/ of the user's state folder ($XDG_STATE_HOME/orvane/undo, by default
// ~/.local/state/orvane/undo). The folder is made 0700 and every file in it 0600, as they are
// created; one that is not (a link, another owner, wider modes) is refused, never mended.
//
// Each replace records into a run folder of its own (run-XXXXXX: the previous contents, under
// numbers, and its manifest) and becomes the last replace only once it is done, when the file
// `last` is replaced in one step by one that names its folder. A run that dies first leaves
// the previous journal as it was; its folder is swept later. One lock file serialises the
// programs that install a journal or undo one.
class UndoJournal {
public:
    UndoJournal() = default;
    UndoJournal(UndoJournal&& other) noexcept;
    UndoJournal& operator=(UndoJournal&& other) noexcept;
    ~UndoJournal();
    UndoJournal(const UndoJournal&) = delete;
    UndoJournal& operator=(const UndoJournal&) = delete;

    // The user's journal folder, made when missing if `create` is set. When it cannot be had
    // (or is not private) isOpen() is false and error() says why; without `create`, a journal
    // never made is no error.
    static UndoJournal open(bool create);
    bool isOpen() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // Takes the lock, waiting at most `patience` (a stop request ends the wait); false when
    // another program holds it still.
    bool lock(std::chrono::milliseconds patience, std::stop_token stop = {});
    void unlock();

    // A new run folder, its manifest file made and held, which tells a sweep that its run is
    // alive. Removes what dead runs left first.
    struct Run {
        std::string name;
        int folder = -1;
        int manifest = -1;
    };
    std::optional<Run> newRun();
    // Writes the manifest into the run's folder, puts the run on disk, makes it the last
    // replace and removes the one before. Needs the lock. Closes the run's descriptors.
    bool install(Run& run, const UndoManifest& manifest);
    // Removes a run's folder and everything in it; closes its descriptors.
    void discard(Run& run);

    // The last replace: its folder's name and manifest.
    struct Last {
        enum class Status { None, Ready, Refused, Unusable };
        Status status = Status::None;
        std::string reason;  // why it cannot be undone (Refused), or cannot be read (Unusable)
        std::string id;      // its run folder's name
        UndoManifest manifest;
    };
    Last last() const;
    // Whether there is a last replace to tell of (or a damaged journal), without reading it.
    bool hasLast() const;
    // The run folder of the last replace, open; -1 when there is none.
    int openRunFolder(const std::string& id) const;
    // The last replace keeps only `manifest`'s entries from now on; none left: it is cleared.
    // Needs the lock.
    bool keepOnly(const std::string& id, const UndoManifest& manifest);
    // Clears the last replace, if it is still `id`. Needs the lock.
    void clear(const std::string& id);

private:
    explicit UndoJournal(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    std::string lastName(bool& damaged) const;
    // The pointer to a run, written under a name of its own, to take its place later.
    std::string newPointer(const std::string& name);
    bool syncPointer(const std::string& temporary);
    bool takePointer(const std::string& temporary);
    void removeRun(const std::string& name);
    void sweep();

    int m_fd = -1;
    int m_lock = -1;
    std::string m_path;
    std::string m_error;
};

}
