#pragma once

#include "FileReader.h"
#include "TextEncoding.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace orvane {

// Walks a file's lines as the runs count them (a CR LF pair, a lone LF or a lone CR ends a
// line; the text ends at the first NUL) without holding the file: through one small buffer,
// forward only, so that a report's hits can be looked at again in a file of any size. A line
// is where it lies in the file; its bytes are read when asked for. A file with a byte-order
// mark has its lines after the mark; in UTF-16 lines end at CR and LF code units, and the text
// at U+0000.
class FileLines {
public:
    struct Line {
        std::uint64_t number = 0;  // from 1
        std::uint64_t offset = 0;  // of its first byte in the file
        std::uint64_t length = 0;  // in bytes (UTF-16: two a code unit), without its line break
    };

    FileLines();
    ~FileLines();
    FileLines(const FileLines&) = delete;
    FileLines& operator=(const FileLines&) = delete;

    // Missing for nothing there (or a folder), Failed with error() for the rest.
    ReadStatus open(const std::string& path);
    const std::string& error() const { return m_error; }
    const struct stat& info() const { return m_info; }
    // What the file's mark says.
    TextEncoding encoding() const { return m_encoding; }

    // The next line; false at the end of the text or when a read failed (error() says so).
    bool next(Line& line);
    // Goes forward to the line numbered `number`; false when the text ends before it, or when
    // that line has been passed already.
    bool seek(std::uint64_t number, Line& line);

    // Up to `size` of the line's own bytes from `from` on; fewer at its end or when a read fails.
    std::string read(const Line& line, std::uint64_t from, std::size_t size) const;

private:
    // The byte at `offset`, through the buffer; -1 at the end of the file or on a failed read.
    int byteAt(std::uint64_t offset);
    // The UTF-16 code unit at `offset`, the same way; -1 for an odd final byte too.
    int unitAt(std::uint64_t offset);
    bool fill(std::uint64_t offset);
    bool nextUtf16(Line& line);

    int m_fd = -1;
    struct stat m_info {};
    std::string m_error;
    std::unique_ptr<char[]> m_buffer;
    std::uint64_t m_bufferOffset = 0;
    std::size_t m_bufferSize = 0;
    std::uint64_t m_next = 0;  // where the next line begins
    std::uint64_t m_number = 0;
    bool m_ended = false;
    TextEncoding m_encoding;
};

}
