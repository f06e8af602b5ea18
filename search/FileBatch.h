#pragma once

#include "FileReader.h"
#include "MarkedText.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// One entry of a batch, as read ahead.
struct PrefetchedFile {
    // Deferred: the caller reads the entry itself (a large file, an odd one, or one that did
    // not fit in the batch); the caller's own read then says what is there, errors included.
    ReadStatus status = ReadStatus::Deferred;
    MarkedText text;
    std::string error;
};

// A run of consecutive entries read ahead together, their bytes packed into one buffer that
// is reused from batch to batch, so memory stays at a few such buffers whatever the files.
struct FileBatch {
    FileBatch(std::size_t fileCount, std::size_t bytes)
        : files(fileCount)
        , capacity(bytes)
    {
    }

    // The buffer is taken on first use: its pages cost only once they are touched.
    char* bytes()
    {
        if (!buffer)
            buffer.reset(new char[capacity]);
        return buffer.get();
    }

    std::size_t first = 0;  // the entry files[0] holds
    std::size_t count = 0;  // of files in use
    std::vector<PrefetchedFile> files;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity;
    bool ready = false;
};

}
