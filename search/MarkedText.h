#pragma once

#include "LineScanner.h"
#include "TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvane {

// A file's text, or a run of its whole lines, as the scan reads it, and the way back to the
// file's own bytes. Text of 8-bit files (and UTF-8 after its mark) is read where it lies; UTF-16
// is read as UTF-8 made from it, its hits' positions then counting UTF-16 code units.
//
// A replace builds its new content from here: what it keeps is copied from the file's own
// bytes (a lone surrogate, an odd final byte, whatever they hold), only replacement texts are
// encoded.
class MarkedText {
public:
    // A whole file: its mark says how its bytes are read.
    void takeFile(const char* data, std::size_t size);
    // The bytes after the mark, or a run of whole lines of them, in `encoding`. Throws
    // std::bad_alloc when UTF-16 text read as UTF-8 does not fit in memory.
    void take(TextEncoding encoding, const char* raw, std::size_t size);

    TextEncoding encoding() const { return m_encoding; }
    // The text the scan reads: up to its first NUL (U+0000 in UTF-16).
    const char* begin() const { return m_begin; }
    const char* end() const { return m_end; }
    // Whether a NUL ended the text before its bytes did.
    bool endsEarly() const { return m_endsEarly; }

    // Calls onHit(const ScanHit&) for each hit of `scanner` in the text, its position counted in
    // the file's own units: bytes, or UTF-16 code units. As LineScanner::scan otherwise.
    template <class OnHit>
    std::optional<std::string> scan(const LineScanner& scanner, OnHit&& onHit) const;

    // Appends the file's own bytes for the text in [from, to) (offsets into the text), or from
    // `from` to the end of the bytes taken, whatever follows the text. Fastest in order.
    void appendKept(std::string& out, std::size_t from, std::size_t to = std::string::npos) { out.append(kept(from, to)); }
    // Those bytes where they lie, valid until the next take().
    std::string_view kept(std::size_t from, std::size_t to = std::string::npos);
    // Appends `utf8` as this text's encoding writes it; false, with nothing appended, when it
    // cannot hold it.
    bool appendEncoded(std::string& out, std::string_view utf8) const
    {
        return m_encoding.encode(utf8, out);
    }

private:
    // Where the text's byte at `offset` comes from, in the bytes taken.
    std::size_t rawOffset(std::size_t offset);

    TextEncoding m_encoding;
    const char* m_raw = nullptr;
    std::size_t m_rawSize = 0;
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
    bool m_endsEarly = false;
    // Decoded UTF-16, reused from file to file.
    std::unique_ptr<char[]> m_decoded;
    std::size_t m_capacity = 0;
    // The last offset looked up, and the code units before it.
    std::size_t m_cursor = 0;
    std::uint64_t m_cursorUnits = 0;
};

template <class OnHit>
std::optional<std::string> MarkedText::scan(const LineScanner& scanner, OnHit&& onHit) const
{
    if (!m_encoding.utf16())
        return scanner.scan(m_begin, m_end, std::forward<OnHit>(onHit));
    // The rest of the line a position counts from lies in the same run of lines: counting it
    // costs no more than the scan did.
    return scanner.scan(m_begin, m_end, [&](const ScanHit& hit) {
        ScanHit counted = hit;
        const char* at = m_begin + hit.offset;
        counted.position = TextEncoding::utf16Units(at - hit.position, at);
        return onHit(counted);
    });
}

}
