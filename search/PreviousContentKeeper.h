#pragma once

#include <string>
#include <sys/stat.h>

namespace orvane {

// Told by SafeFileWriter of every file whose content it replaces, so that the previous content
// can be kept (Undo Last Replace). Keeping is never a reason to refuse a save: whatever the
// keeper does or fails to do, the save goes on as it would without one.
class PreviousContentKeeper {
public:
    virtual ~PreviousContentKeeper() = default;

    // Just before the new content takes the file's place. `previous` is open on the previous
    // content: the old file itself on the rename route (`isTheFile`), which leaves the name
    // but lives on as long as something holds it, or a private safety copy of it while the file
    // is rewritten in place. `info`: the file as it was read, before the run touched it.
    // Returns the path of a second name it gave the old file itself, if it did: the writer may
    // use it to give the old file its name back, and never removes it.
    virtual std::string keep(const std::string& target, int previous, bool isTheFile, const struct stat& info) = 0;
    // The new content has the name; `now` are its facts. Not called when the save failed after
    // keep(): what keep() took is then no one's.
    virtual void saved(const std::string& target, const struct stat& now) = 0;
};

}
