/*
 * Reads back lines of byte-order-marked files for display: window cuts a bounded piece of a long
 * UTF-16 line around one hit, decodes it with text, and turns hit offsets in code units into byte
 * spans of the UTF-8; shown converts such an excerpt to the run's code page, moving its spans
 * along.
 */
#include "MarkedLine.h"

#include <algorithm>

namespace orvane {

std::string MarkedLine::text(TextEncoding encoding, std::string_view raw)
{
    std::string text(TextEncoding::maxDecoded(raw.size()), '\0');
    std::size_t used = 0;
    text.resize(encoding.decode(raw.data(), raw.size(), text.data(), used));
    return text;
}

ExcerptText MarkedLine::window(TextEncoding encoding, const FileLines& file, const FileLines::Line& line,
                               const std::vector<std::size_t>& offsets, std::size_t spanUnits,
                               std::optional<std::size_t> selected)
{
    // Code units: the line's length in bytes halved, an odd last byte dropped.
    const std::uint64_t length = line.length / 2;
    const std::uint64_t hit = selected ? offsets[*selected] : 0;
    // Leading context shrinks as the span grows, so a span narrower than the width still fits
    // whole after it.
    const std::size_t lead = std::min<std::size_t>(HitExcerpt::kLead, HitExcerpt::kWidth > spanUnits
                                                                           ? HitExcerpt::kWidth - spanUnits
                                                                           : 0);
    std::uint64_t from = hit > lead ? hit - lead : 0;
    // Near the line's end the window slides back so it still spans the full width, or the whole
    // line when shorter.
    if (length - from < HitExcerpt::kWidth)
        from = length > HitExcerpt::kWidth ? length - HitExcerpt::kWidth : 0;
    const std::uint64_t to = std::min<std::uint64_t>(length, from + HitExcerpt::kWidth);
    std::string raw = file.read(line, 2 * from, static_cast<std::size_t>(2 * (to - from)));
    // A short read may end mid unit; dropping its odd byte leaves unit() only whole pairs.
    raw.resize(raw.size() & ~std::size_t(1));
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(raw[2 * i]), b = static_cast<unsigned char>(raw[2 * i + 1]);
        return encoding.kind() == TextEncoding::Kind::Utf16Be ? unsigned(a) << 8 | b : unsigned(b) << 8 | a;
    };
    // Whole characters only: a piece cut between the halves of a surrogate pair would show a
    // broken one.
    std::size_t head = 0;
    std::size_t tail = raw.size() / 2;
    // A leading low surrogate goes only when the window was cut before it and the hit lies beyond
    // it.
    if (from > 0 && head < tail && from < hit && unit(head) >= 0xDC00 && unit(head) <= 0xDFFF)
        ++head;
    if (tail > head && from + tail < length && unit(tail - 1) >= 0xD800 && unit(tail - 1) <= 0xDBFF)
        --tail;
    ExcerptText text;
    text.bytes = MarkedLine::text(encoding, std::string_view(raw).substr(2 * head, 2 * (tail - head)));
    from += head;
    const std::uint64_t shownTo = from + (tail - head);
    text.cutBefore = from > 0;
    text.cutAfter = shownTo < length;
    const char* bytes = text.bytes.data();
    const char* end = bytes + text.bytes.size();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // Hits are clipped to the units shown and those outside skipped, so selected indexes
        // spans, not offsets.
        const std::uint64_t begin = std::max<std::uint64_t>(offsets[i], from);
        const std::uint64_t stop = std::min<std::uint64_t>(offsets[i] + spanUnits, shownTo);
        if (begin >= stop)
            continue;
        const char* spanBegin = TextEncoding::afterUtf16Units(bytes, end, begin - from);
        const char* spanEnd = spanBegin ? TextEncoding::afterUtf16Units(spanBegin, end, stop - begin) : nullptr;
        if (!spanEnd)
            continue;
        if (selected && i == *selected)
            text.selected = text.spans.size();
        text.spans.push_back(
            {static_cast<std::size_t>(spanBegin - bytes), static_cast<std::size_t>(spanEnd - spanBegin)});
    }
    return text;
}

ExcerptText MarkedLine::shown(const ExcerptText& text, CodePage codePage)
{
    ExcerptText shown = text;
    shown.bytes.clear();
    shown.spans.clear();
    const std::string_view bytes = text.bytes;
    std::size_t at = 0;
    for (const ExcerptText::Span& span : text.spans) {
        // Gaps and spans convert separately so each span's new offset follows any change in byte
        // count; spans must be ascending and disjoint.
        shown.bytes += TextEncoding::shown(bytes.substr(at, span.offset - at), codePage);
        const std::size_t begin = shown.bytes.size();
        shown.bytes += TextEncoding::shown(bytes.substr(span.offset, span.length), codePage);
        shown.spans.push_back({begin, shown.bytes.size() - begin});
        at = span.offset + span.length;
    }
    shown.bytes += TextEncoding::shown(bytes.substr(std::min(at, bytes.size())), codePage);
    return shown;
}

}
