#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace orvane {

// Reads whole files into one buffer that is reused from file to file, so a run holds no more
// than its largest file.
class FileReader {
public:
    enum class Status {
        Read,     // data() holds the file
        Missing,  // nothing is there, or a folder: the entry is skipped
        Failed,   // something is there but cannot be read: error() says why
        Deferred, // larger than the limit given: not read
    };

    Status read(const std::string& path, std::size_t sizeLimit = static_cast<std::size_t>(-1));

    const char* data() const { return m_buffer.get(); }
    std::size_t size() const { return m_size; }
    const std::string& error() const { return m_error; }
    // The facts of the file read, taken from the open file.
    const struct stat& info() const { return m_info; }

private:
    Status fail(int errorNumber);
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
    std::string m_error;
    struct stat m_info {};
};

// The system's text for an errno value.
std::string systemErrorText(int errorNumber);

}
