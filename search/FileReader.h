#pragma once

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
    // Where the text ends: at the first NUL byte, or at the end of the file.
    const char* textEnd() const { return m_textEnd; }
    const std::string& error() const { return m_error; }
    // The facts of the file read, taken from the open file.
    const struct stat& info() const { return m_info; }

private:
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    const char* m_textEnd = nullptr;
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
    // The next run of whole lines, [begin, end), each break included; false at the end of the
    // text (the end of the file or its first NUL) or when a read failed (failed() then tells).
    bool next(const char*& begin, const char*& end);
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    // Whether the text ended at a NUL byte before the end of the file.
    bool endedAtNul() const { return m_endedAtNul; }
    // The facts of the file opened, taken from the open file.
    const struct stat& info() const { return m_info; }

private:
    void close();

    std::size_t m_chunkSize;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_filled = 0;    // bytes of text in the buffer
    std::size_t m_consumed = 0;  // of which handed out already
    bool m_atEnd = false;
    bool m_endedAtNul = false;
    struct stat m_info {};
    int m_fd = -1;
    std::string m_error;
};

// The system's text for an errno value.
std::string systemErrorText(int errorNumber);

}
