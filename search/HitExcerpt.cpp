#include "HitExcerpt.h"

#include "CaseFold.h"
#include "LineScanner.h"
#include "MarkedLine.h"
#include "ReplacementText.h"
#include "RunScanners.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// A line as the run's scan read it: the run as it applies to the file's text (for a file with a
// byte-order mark, its texts in UTF-8), the line's text (UTF-16 read as UTF-8), and how the
// report's positions count in it: bytes, or UTF-16 code units.
struct LineView {
    RunRequest run;
    TextEncoding encoding;

    bool utf16() const { return encoding.utf16(); }
    // The report's units in text[from, to).
    std::uint64_t units(std::string_view text, std::size_t from, std::size_t to) const
    {
        return utf16() ? TextEncoding::utf16Units(text.data() + from, text.data() + to) : to - from;
    }
    std::uint64_t units(std::string_view text) const { return units(text, 0, text.size()); }
    // Where the text `count` units after `from` begins; npos past its end or inside a character.
    std::size_t advance(std::string_view text, std::size_t from, std::uint64_t count) const
    {
        if (!utf16())
            return count > text.size() - from ? std::string_view::npos : from + static_cast<std::size_t>(count);
        const char* at = TextEncoding::afterUtf16Units(text.data() + from, text.data() + text.size(), count);
        return at ? static_cast<std::size_t>(at - text.data()) : std::string_view::npos;
    }
    // The column of text[offset] as editors count it: characters, or UTF-16 code units.
    std::uint64_t column(std::string_view text, std::size_t offset) const
    {
        return (utf16() ? units(text, 0, offset) : HitExcerpt::characters(text.substr(0, offset), run.codePage)) + 1;
    }
    // Up to `count` units of the line's text from unit `from` on.
    std::string read(const FileLines& file, const FileLines::Line& line, std::uint64_t from, std::size_t count) const
    {
        if (!utf16())
            return file.read(line, from, count);
        // A report's position is no more than a number read from a line of text.
        if (from >= line.length / 2)
            return {};
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, line.length / 2 - from));
        return MarkedLine::text(encoding, file.read(line, 2 * from, 2 * count));
    }
    // The whole line's text; false when it could not be read whole.
    bool wholeLine(const FileLines& file, const FileLines::Line& line, std::string& text) const
    {
        text = file.read(line, 0, static_cast<std::size_t>(line.length));
        if (text.size() != line.length)
            return false;
        if (utf16())
            text = MarkedLine::text(encoding, text);
        return true;
    }
    // The line's length in units.
    std::uint64_t length(const FileLines::Line& line) const { return utf16() ? line.length / 2 : line.length; }
};

struct Scanned {
    std::vector<std::size_t> offsets;
    std::vector<std::uint64_t> positions;  // in the report's units
};

Scanned scanLine(const LineView& view, const LineScanner& scanner, std::string_view text)
{
    Scanned scanned;
    scanner.scan(text.data(), text.data() + text.size(), [&](const ScanHit& hit) {
        scanned.offsets.push_back(hit.offset);
        scanned.positions.push_back(view.units(text, hit.offset - hit.position, hit.offset));
    });
    return scanned;
}

// The first occurrence of the key in [from, to) of the text, matched as the run matches
// but without the whole-word test: every candidate the run looked at.
std::optional<std::size_t> firstCandidate(const LineScanner& candidates, std::string_view text, std::size_t from,
                                          std::size_t to)
{
    std::optional<std::size_t> found;
    candidates.scan(text.data() + from, text.data() + to, [&](const ScanHit& hit) {
        found = from + hit.offset;
        return false;
    });
    return found;
}

// The file holds a replace's new text: where the replacements lie in it, and the old text with
// the find text put back. The report's positions count in the old text, and with whole words
// a rejected candidate (left as it was) moves the next hit by its length: such candidates are
// found again in the text between the replacements. What is worked out is only taken when a
// scan of the old text gives the report's positions again.
struct Unreplaced {
    std::vector<std::size_t> offsets;  // of the replacements, in the new text
    std::vector<std::size_t> oldOffsets;
    std::string oldText;
};

std::optional<Unreplaced> undoReplacements(const LineView& view, std::string_view text,
                                           const std::vector<std::uint64_t>& positions)
{
    const RunRequest& run = view.run;
    const std::string& key = run.findText;
    const std::string& replacement = run.replaceText;
    const LineScanner candidates(key, false, run.matchCase, run.codePage);
    Unreplaced undone;
    std::size_t rest = 0;  // where the rest of the line begins after the previous candidate
    for (const std::uint64_t position : positions) {
        std::size_t at = 0;
        for (;;) {
            at = view.advance(text, rest, position);
            if (at == std::string_view::npos)
                return std::nullopt;
            const bool replacedHere = text.substr(at, replacement.size()) == replacement;
            std::optional<std::size_t> rejected;
            if (run.wholeWords) {
                rejected = firstCandidate(candidates, text, rest, at);
                if (!rejected && !replacedHere)
                    rejected = firstCandidate(candidates, text, rest, text.size());
            }
            if (!rejected) {
                if (!replacedHere)
                    return std::nullopt;
                break;
            }
            undone.oldText.append(text.substr(rest, *rejected + key.size() - rest));
            rest = *rejected + key.size();
        }
        undone.oldText.append(text.substr(rest, at - rest));
        undone.oldOffsets.push_back(undone.oldText.size());
        undone.oldText += key;
        undone.offsets.push_back(at);
        rest = at + replacement.size();
    }
    undone.oldText.append(text.substr(std::min(rest, text.size())));
    const LineScanner scanner(key, run.wholeWords, run.matchCase, run.codePage);
    if (scanLine(view, scanner, undone.oldText).positions != positions)
        return std::nullopt;
    return undone;
}

// Whether the find text could only have matched itself: then the old text is known exactly.
bool matchesOnlyItself(const RunRequest& run)
{
    if (run.matchCase)
        return true;
    return std::none_of(run.findText.begin(), run.findText.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    });
}

// Where each hit lies, worked out from the report alone: exact unless a rejected candidate
// (whole words) stood between them.
std::vector<std::size_t> offsetsFromPositions(const std::vector<std::uint64_t>& positions, std::size_t spanLength)
{
    // Positions read from a report may be any number: a sum that would wrap round stays at the
    // largest, past the end of every line, instead of landing on some text by chance.
    const auto plus = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    std::vector<std::size_t> offsets;
    std::uint64_t rest = 0;
    for (const std::uint64_t position : positions) {
        offsets.push_back(static_cast<std::size_t>(plus(rest, position)));
        rest = plus(plus(rest, position), spanLength);
    }
    return offsets;
}

// A piece of a line of `length` bytes around the hit at `offsets[selected]`. `bytesAt` gives
// the line's bytes from an offset.
template <class BytesAt>
ExcerptText excerpt(BytesAt bytesAt, std::uint64_t length, const std::vector<std::size_t>& offsets,
                    const std::vector<std::size_t>& lengths, std::optional<std::size_t> selected, CodePage codePage)
{
    const std::uint64_t hit = selected ? offsets[*selected] : 0;
    const std::size_t spanLength = selected ? lengths[*selected] : 0;
    const std::size_t lead = std::min<std::size_t>(HitExcerpt::kLead, HitExcerpt::kWidth > spanLength
                                                                           ? HitExcerpt::kWidth - spanLength
                                                                           : 0);
    std::uint64_t from = hit > lead ? hit - lead : 0;
    // Near the end of the line the piece shows more of what comes before.
    if (length - from < HitExcerpt::kWidth)
        from = length > HitExcerpt::kWidth ? length - HitExcerpt::kWidth : 0;
    std::uint64_t to = std::min<std::uint64_t>(length, from + HitExcerpt::kWidth);
    std::string bytes = bytesAt(from, static_cast<std::size_t>(to - from) + 3);
    // Whole characters only: a piece cut inside a UTF-8 sequence would show a broken one.
    std::size_t head = 0;
    std::size_t tail = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(to - from));
    if (codePage == CodePage::Utf8) {
        while (from + head < hit && head < tail && from > 0 && isContinuation(static_cast<unsigned char>(bytes[head])))
            ++head;
        while (tail > head && tail < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[tail])))
            --tail;
    }
    ExcerptText text;
    text.bytes = bytes.substr(head, tail - head);
    from += head;
    to = from + text.bytes.size();
    text.cutBefore = from > 0;
    text.cutAfter = to < length;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint64_t begin = std::max<std::uint64_t>(offsets[i], from);
        const std::uint64_t end = std::min<std::uint64_t>(offsets[i] + lengths[i], to);
        if (begin >= end)
            continue;
        if (selected && i == *selected)
            text.selected = text.spans.size();
        text.spans.push_back({static_cast<std::size_t>(begin - from), static_cast<std::size_t>(end - begin)});
    }
    return text;
}

ExcerptText excerptOf(std::string_view line, const std::vector<std::size_t>& offsets,
                      const std::vector<std::size_t>& lengths, std::optional<std::size_t> selected, CodePage codePage)
{
    return excerpt([line](std::uint64_t from, std::size_t size) { return std::string(line.substr(from, size)); },
                   line.size(), offsets, lengths, selected, codePage);
}

ExcerptText excerptOf(std::string_view line, const std::vector<std::size_t>& offsets, std::size_t spanLength,
                      std::optional<std::size_t> selected, CodePage codePage)
{
    return excerptOf(line, offsets, std::vector<std::size_t>(offsets.size(), spanLength), selected, codePage);
}

// Characters before `offset` in a line too long to hold: counted a piece at a time, each piece
// ending on a whole character.
std::uint64_t charactersBefore(const FileLines& file, const FileLines::Line& line, std::uint64_t offset,
                               CodePage codePage)
{
    if (codePage != CodePage::Utf8)
        return offset;
    std::uint64_t count = 0;
    std::uint64_t at = 0;
    while (at < offset) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(offset - at, 1 << 20));
        std::string piece = file.read(line, at, want);
        if (piece.empty())
            break;
        // A piece that ends inside a sequence stops before it: the next piece reads it whole.
        std::size_t whole = piece.size();
        if (at + whole < offset) {
            std::size_t lead = whole;
            while (lead > 0 && whole - lead < 4 && isContinuation(static_cast<unsigned char>(piece[lead - 1])))
                --lead;
            if (lead > 1 && whole - lead < 4 && static_cast<unsigned char>(piece[lead - 1]) >= 0xC0)
                whole = lead - 1;
        }
        count += HitExcerpt::characters(std::string_view(piece).substr(0, whole), codePage);
        at += whole;
    }
    return count;
}

bool containsBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// A line of a file with a mark, from its start, in UTF-8.
ExcerptText markedLineStart(TextEncoding encoding, const FileLines& file, const FileLines::Line& line)
{
    if (encoding.utf16())
        return MarkedLine::window(encoding, file, line, {}, 0, std::nullopt);
    return excerpt([&](std::uint64_t from, std::size_t size) { return file.read(line, from, size); }, line.length, {},
                   {}, std::nullopt, CodePage::Utf8);
}

// The line from its start, as the view reads it (UTF-8 for a file with a mark).
ExcerptText lineStart(const LineView& view, const FileLines& file, const FileLines::Line& line)
{
    if (view.encoding.marked())
        return markedLineStart(view.encoding, file, line);
    return HitExcerpt::plain(file, line, view.run.codePage);
}

// A regular expression's matches differ in length, and its replacements in text: the hits are
// found again by matching the line. The new text of a replace cannot be matched back, nor a line
// too long to hold: the line is shown as it is, without marks or a column.
HitExcerpt patternExcerpt(const LineView& view, HitExcerpt::Holds holds, const FileLines& file,
                          const FileLines::Line& line, const std::vector<std::uint64_t>& positions,
                          std::size_t selected)
{
    using Status = HitExcerpt::Status;
    const RunRequest& run = view.run;
    HitExcerpt result;
    result.line = line.number;
    result.status = Status::Shown;
    result.now = lineStart(view, file, line);
    if (holds == HitExcerpt::Holds::Replaced || line.length > HitExcerpt::kHoldLimit)
        return result;
    std::string text;
    if (!view.wholeLine(file, line, text)) {
        result.status = Status::Unreadable;
        result.error = file.error();
        return result;
    }
    const LineScanner scanner(run);
    ReplacementText replacement(run.replaceText, scanner);
    std::vector<std::size_t> offsets, lengths, afterOffsets, afterLengths;
    std::vector<std::uint64_t> found;
    std::string after;
    std::size_t copied = 0;
    const auto trouble = scanner.scan(text.data(), text.data() + text.size(), [&](const ScanHit& hit) {
        after.append(text, copied, hit.offset - copied);
        copied = hit.offset + hit.length;
        offsets.push_back(hit.offset);
        lengths.push_back(hit.length);
        found.push_back(view.units(text, hit.offset - hit.position, hit.offset));
        const std::string_view made = replacement.textFor(hit);
        afterOffsets.push_back(after.size());
        afterLengths.push_back(made.size());
        after += made;
    });
    if (trouble || found != positions) {
        result.status = Status::Moved;
        return result;
    }
    after.append(text, copied);
    result.column = view.column(text, offsets[selected]);
    result.now = excerptOf(text, offsets, lengths, selected, run.codePage);
    if (holds == HitExcerpt::Holds::Unreplaced && !containsBreak(after))
        result.other = excerptOf(after, afterOffsets, afterLengths, selected, run.codePage);
    return result;
}

HitExcerpt excerptIn(const LineView& view, HitExcerpt::Holds holds, const FileLines& file,
                     const FileLines::Line& line, const std::vector<std::uint64_t>& positions, std::size_t selected)
{
    using Holds = HitExcerpt::Holds;
    using Status = HitExcerpt::Status;
    const RunRequest& run = view.run;
    HitExcerpt result;
    result.line = line.number;
    result.status = Status::Moved;
    const CodePage codePage = run.codePage;
    const std::size_t keyLength = run.findText.size();
    const std::size_t replacementLength = run.replaceText.size();
    if (holds == Holds::Replaced && containsBreak(run.replaceText)) {
        result.status = Status::Unplaceable;
        return result;
    }
    const auto movedLine = [&] {
        result.now = lineStart(view, file, line);
        return result;
    };
    if (selected >= positions.size() || run.findText.empty())
        return movedLine();
    if (run.regex)
        return patternExcerpt(view, holds, file, line, positions, selected);
    const std::string& spanText = holds == Holds::Replaced ? run.replaceText : run.findText;
    const std::size_t spanLength = spanText.size();

    if (line.length <= HitExcerpt::kHoldLimit) {
        std::string text;
        if (!view.wholeLine(file, line, text)) {
            result.status = Status::Unreadable;
            result.error = file.error();
            return result;
        }
        std::vector<std::size_t> offsets;
        if (holds == Holds::Replaced) {
            const auto undone = undoReplacements(view, text, positions);
            if (!undone)
                return movedLine();
            offsets = undone->offsets;
            if (matchesOnlyItself(run))
                result.other = excerptOf(undone->oldText, undone->oldOffsets, keyLength, selected, codePage);
        } else {
            const LineScanner scanner(run.findText, run.wholeWords, run.matchCase, codePage);
            Scanned scanned = scanLine(view, scanner, text);
            if (scanned.positions != positions)
                return movedLine();
            offsets = std::move(scanned.offsets);
            if (holds == Holds::Unreplaced) {
                std::string after;
                std::vector<std::size_t> afterOffsets;
                std::size_t copied = 0;
                for (const std::size_t offset : offsets) {
                    after.append(text, copied, offset - copied);
                    afterOffsets.push_back(after.size());
                    after += run.replaceText;
                    copied = offset + keyLength;
                }
                after.append(text, copied);
                result.other = excerptOf(after, afterOffsets, replacementLength, selected, codePage);
            }
        }
        result.status = Status::Shown;
        result.column = view.column(text, offsets[selected]);
        result.now = excerptOf(text, offsets, spanLength, selected, codePage);
        return result;
    }

    // Too long to hold: the hit is where the report's positions put it, if it is there.
    const std::size_t spanUnits = static_cast<std::size_t>(view.units(spanText));
    const std::vector<std::size_t> offsets = offsetsFromPositions(positions, spanUnits);
    const std::size_t at = offsets[selected];
    const std::string there = view.read(file, line, at, spanUnits);
    bool found = there.size() == spanLength;
    if (found && holds == Holds::Replaced) {
        found = there == run.replaceText;
    } else if (found) {
        const CaseFold fold(codePage);
        found = run.matchCase ? there == run.findText : fold.fold(there) == fold.fold(run.findText);
    }
    if (!found)
        return movedLine();
    result.status = Status::Shown;
    if (view.utf16()) {
        result.column = at + 1;
        result.now = MarkedLine::window(view.encoding, file, line, offsets, spanUnits, selected);
    } else {
        result.column = charactersBefore(file, line, at, codePage) + 1;
        result.now = excerpt([&](std::uint64_t from, std::size_t size) { return file.read(line, from, size); },
                             line.length, offsets, std::vector<std::size_t>(offsets.size(), spanLength), selected,
                             codePage);
    }
    if (holds == Holds::Unreplaced) {
        // The new text of the piece shown: its whole hits replaced.
        ExcerptText after = result.now;
        after.bytes.clear();
        after.spans.clear();
        std::size_t copied = 0;
        for (std::size_t i = 0; i < result.now.spans.size(); ++i) {
            const ExcerptText::Span span = result.now.spans[i];
            const bool whole = span.length == keyLength;
            after.bytes.append(result.now.bytes, copied, span.offset - copied);
            if (whole) {
                after.spans.push_back({after.bytes.size(), replacementLength});
                after.bytes += run.replaceText;
            } else {
                after.bytes.append(result.now.bytes, span.offset, span.length);
            }
            if (result.now.selected == i)
                after.selected = whole ? std::optional<std::size_t>(after.spans.size() - 1) : std::nullopt;
            copied = span.offset + span.length;
        }
        after.bytes.append(result.now.bytes, copied);
        result.other = std::move(after);
    }
    return result;
}

}

std::uint64_t HitExcerpt::characters(std::string_view bytes, CodePage codePage)
{
    if (codePage != CodePage::Utf8)
        return bytes.size();
    std::uint64_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); ++count) {
        const int length = CaseFold::wellFormedLength(p + i, bytes.size() - i);
        i += length ? std::size_t(length) : 1;
    }
    return count;
}

ExcerptText HitExcerpt::plain(const FileLines& file, const FileLines::Line& line, CodePage codePage)
{
    if (file.encoding().marked())
        return MarkedLine::shown(markedLineStart(file.encoding(), file, line), codePage);
    return excerpt([&](std::uint64_t from, std::size_t size) { return file.read(line, from, size); }, line.length, {},
                   {}, std::nullopt, codePage);
}

HitExcerpt HitExcerpt::read(const RunRequest& run, Holds holds, const std::string& path, std::uint64_t line,
                            const std::vector<std::uint64_t>& positions, std::size_t selected)
{
    HitExcerpt result;
    result.line = line;
    FileLines file;
    const ReadStatus status = file.open(path);
    if (status != ReadStatus::Read) {
        result.status = status == ReadStatus::Missing ? Status::Missing : Status::Unreadable;
        result.error = file.error();
        return result;
    }
    FileLines::Line found;
    if (!file.seek(line, found)) {
        result.status = file.error().empty() ? Status::NoLine : Status::Unreadable;
        result.error = file.error();
        return result;
    }
    return of(run, holds, file, found, positions, selected);
}

HitExcerpt HitExcerpt::of(const RunRequest& run, Holds holds, const FileLines& file, const FileLines::Line& line,
                          const std::vector<std::uint64_t>& positions, std::size_t selected)
{
    const TextEncoding encoding = file.encoding();
    std::optional<RunRequest> applied = RunScanners::requestFor(run, encoding);
    if (!applied) {
        // The find text has no place in the file's text: none of the hits can be there.
        HitExcerpt result;
        result.line = line.number;
        result.status = Status::Moved;
        result.now = plain(file, line, run.codePage);
        return result;
    }
    HitExcerpt result = excerptIn(LineView{std::move(*applied), encoding}, holds, file, line, positions, selected);
    if (encoding.marked()) {
        result.now = MarkedLine::shown(result.now, run.codePage);
        if (result.other)
            result.other = MarkedLine::shown(*result.other, run.codePage);
    }
    return result;
}

}
