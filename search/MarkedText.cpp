/*
 * Gives the scanner UTF-8 or 8-bit text for a file or run of lines, and maps text offsets back to
 * the file's own bytes. UTF-16 input is decoded into a buffer kept across takes; other encodings
 * are read in place. take must come before scan or kept, and kept's cursor restarts with each
 * take.
 */
#include "MarkedText.h"

#include <algorithm>

namespace orvane {

void MarkedText::takeFile(const char* data, std::size_t size)
{
    const TextEncoding encoding = TextEncoding::ofStart(data, size);
    const std::size_t mark = encoding.mark().size();
    take(encoding, data + mark, size - mark);
}

void MarkedText::take(TextEncoding encoding, const char* raw, std::size_t size)
{
    m_encoding = encoding;
    m_raw = raw;
    m_rawSize = size;
    m_cursor = 0;
    m_cursorUnits = 0;
    if (!encoding.utf16()) {
        m_begin = raw;
        m_end = raw + encoding.textSize(raw, size);
        m_endsEarly = m_end != raw + size;
        return;
    }
    const std::size_t needed = TextEncoding::maxDecoded(size);
    if (needed > m_capacity) {
        // Uninitialised, and grown only as far as asked: a run holds its largest text once.
        m_begin = m_end = nullptr;
        // With the pointers cleared above and capacity zeroed, a throwing new leaves nothing
        // pointing into the freed buffer.
        m_decoded.reset();
        m_capacity = 0;
        m_decoded.reset(new char[std::max<std::size_t>(needed, 64 * 1024)]);
        m_capacity = std::max<std::size_t>(needed, 64 * 1024);
    }
    std::size_t used = 0;
    const std::size_t written = encoding.decode(raw, size, m_decoded.get(), used);
    m_begin = m_decoded.get();
    m_end = m_begin + written;
    // An odd final byte is no code unit, but no NUL either: it follows the text as it is.
    m_endsEarly = used < (size & ~std::size_t(1));
}

std::size_t MarkedText::rawOffset(std::size_t offset)
{
    if (!m_encoding.utf16())
        return offset;
    // Counts only the units between the last offset and this one, forward or back: from cursor 0,
    // offset 3 in "aé" passes 1+1 units, giving raw byte 4.
    if (offset >= m_cursor)
        m_cursorUnits += TextEncoding::utf16Units(m_begin + m_cursor, m_begin + offset);
    else
        m_cursorUnits -= TextEncoding::utf16Units(m_begin + offset, m_begin + m_cursor);
    m_cursor = offset;
    return static_cast<std::size_t>(2 * m_cursorUnits);
}

std::string_view MarkedText::kept(std::size_t from, std::size_t to)
{
    const std::size_t rawFrom = rawOffset(from);
    const std::size_t rawTo = to == std::string::npos ? m_rawSize : rawOffset(to);
    return {m_raw + rawFrom, rawTo - rawFrom};
}

}
