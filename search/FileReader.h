#pragma once

#include "MarkedText.h"
#include "TextEncoding.h"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace orvane {

enum class ReadStatus {
    Read,      // the content is there
    Missing,   // nothing is there, or a folder: the entry is skipped
    Failed,    // something is there but cannot be read: the error says why
    Deferred,  // larger than the limit given: not read
};

// Opens a listed path for reading and tells what is there. On Read, fd is open and info holds
// the open file's facts; otherwise fd is closed and error says why where that matters.
ReadStatus openListedFile(const std::string& path, int& fd, struct stat& info, std::string& error);

// Reads whole files into one buffer that is reused from file to file, so a run holds no more
// than its largest file.
class FileReader {
public:
    using Status = ReadStatus;

    Status read(const std::string& path, std::size_t sizeLimit = static_cast<std::size_t>(-1));

    const char* data() const { return m_buffer.get(); }
    std::size_t size() const { return m_size; }
    // The file's text, as its byte-order mark (or its lack) says: it ends at the first NUL, or
    // at the end of the file.
    const MarkedText& text() const { return m_text; }
    MarkedText& text() { return m_text; }
    const std::string& error() const { return m_error; }
    // The facts of the file read, taken from the open file.
    const struct stat& info() const { return m_info; }

private:
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    MarkedText m_text;
    std::string m_error;
    struct stat m_info {};
};

// Reads a file's text in runs of whole lines through one buffer that is reused from run to run
// (larger only for a longer line), so a large file costs neither its size in memory nor the
// first touch of that much fresh memory.
class LineChunkReader {
public:
    explicit LineChunkReader(std::size_t chunkSize = 1 << 20);
    ~LineChunkReader();

    ReadStatus open(const std::string& path);
    // Reads, from its start, the file `fd` is open on (which may no longer have a name).
    ReadStatus open(int fd);
    // The next run of whole lines, [begin, end), each break included, in the file's own bytes
    // (for UTF-16 whole code units; the byte-order mark is no line's); false at the end of the
    // text (the end of the file or its first NUL) or when a read failed (failed() then tells).
    // The last run of a UTF-16 file holds its odd final byte, if it has one.
    bool next(const char*& begin, const char*& end);
    // The same run as text to scan.
    bool next(MarkedText& lines);
    // What the file's mark says, once the first run has been read.
    TextEncoding encoding() const { return m_encoding; }
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    // Whether the text ended at a NUL (U+0000 in UTF-16) before the end of the file.
    bool endedAtNul() const { return m_endedAtNul; }
    // The facts of the file opened, taken from the open file.
    const struct stat& info() const { return m_info; }

private:
    void close();
    void reset();
    // Takes the mark off the file's first bytes, reading them first; false when a read failed.
    bool takeMark();
    // Looks for the NUL that ends the text in the bytes from `from` on, just read.
    void endAtNul(std::size_t from);

    std::size_t m_chunkSize;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_filled = 0;    // bytes of text in the buffer
    std::size_t m_consumed = 0;  // of which handed out already
    bool m_atEnd = false;
    bool m_endedAtNul = false;
    bool m_markTaken = false;
    TextEncoding m_encoding;
    struct stat m_info {};
    int m_fd = -1;
    std::string m_error;
};

// The system's text for an errno value.
std::string systemErrorText(int errorNumber);

}
