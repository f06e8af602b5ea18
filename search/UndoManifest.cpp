/*
 * Turns an UndoManifest into line-based text and back. text() writes a fixed header, the run's
 * start time, the find and replace texts, an optional refusal, a "file" and an "entry" line per
 * entry, and a closing "end" line carrying the entry count. parse() walks that text with a Reader
 * that fails for good at the first mismatch, checks each entry as it is read, and accepts only a
 * text it consumed whole whose count matches.
 */
#include "UndoManifest.h"

#ifdef _WIN32
#include "WidePath.h"
#endif

#include <charconv>

namespace orvane {

namespace {

// Paths taken from a manifest must be absolute: on POSIX that means a leading slash.
bool namedFromRoot(const std::string& path)
{
#ifdef _WIN32
    return win32::isAbsolutePath(path);
#else
    return path.starts_with('/');
#endif
}

constexpr std::string_view kHeader = "orvane undo journal 1\n";
// Longer than any path or typed text the system can have.
constexpr std::size_t kLongestText = 65536;

// The byte length lets the text hold spaces or line breaks; for example ("find", "a b") appends
// "find 3 a b\n".
void putText(std::string& out, std::string_view label, std::string_view text)
{
    out += label;
    out += ' ';
    out += std::to_string(text.size());
    out += ' ';
    out += text;
    out += '\n';
}

// Adds a leading space but no line break, so the caller ends each line itself.
template <class Number>
void putNumber(std::string& out, Number value)
{
    out += ' ';
    out += std::to_string(value);
}

// Reads the manifest's text front to back; any surprise makes it fail for good.
class Reader {
public:
    explicit Reader(std::string_view text) : m_rest(text) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_rest.empty(); }

    // Once m_ok is false every later call fails too, so parse() can chain reads and check ok()
    // once at the end.
    bool literal(std::string_view word)
    {
        if (!m_ok || !m_rest.starts_with(word))
            return m_ok = false;
        m_rest.remove_prefix(word.size());
        return true;
    }
    bool peek(std::string_view word) const { return m_ok && m_rest.starts_with(word); }

    template <class Number>
    Number number()
    {
        Number value{};
        if (!m_ok)
            return value;
        // from_chars takes no leading space or '+', and reports a value too large for Number as an
        // error, which fails the reader.
        const auto [end, error] = std::from_chars(m_rest.data(), m_rest.data() + m_rest.size(), value);
        if (error != std::errc() || end == m_rest.data()) {
            m_ok = false;
            return value;
        }
        m_rest.remove_prefix(static_cast<std::size_t>(end - m_rest.data()));
        return value;
    }
    // " <length> <bytes>\n", after its label.
    std::string text()
    {
        literal(" ");
        const auto size = number<std::size_t>();
        literal(" ");
        // The length is checked against the cap and against what is left before substr, so a
        // forged length can never read past the text.
        if (!m_ok || size > kLongestText || size > m_rest.size()) {
            m_ok = false;
            return {};
        }
        std::string value(m_rest.substr(0, size));
        m_rest.remove_prefix(size);
        literal("\n");
        return value;
    }
    // " <word>", letters and digits only.
    std::string word()
    {
        literal(" ");
        std::size_t length = 0;
        // Only digits and lowercase letters, at most 32 of them; whatever follows must then match
        // the next literal exactly.
        while (length < m_rest.size() && length < 32
               && ((m_rest[length] >= '0' && m_rest[length] <= '9') || (m_rest[length] >= 'a' && m_rest[length] <= 'z')))
            ++length;
        if (!m_ok || length == 0)
            m_ok = false;
        std::string value(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        return value;
    }
    struct timespec time()
    {
        struct timespec value {};
        literal(" ");
        value.tv_sec = number<std::int64_t>();
        literal(" ");
        value.tv_nsec = number<long>();
        // A nanosecond part outside 0 to 999999999 is no valid timespec and fails the read.
        if (value.tv_nsec < 0 || value.tv_nsec > 999999999)
            m_ok = false;
        return value;
    }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

bool onlyDigits(std::string_view name)
{
    // Twenty digits is the length of the largest 64-bit unsigned number.
    if (name.empty() || name.size() > 20)
        return false;
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}

std::string UndoManifest::text() const
{
    std::string out(kHeader);
    out += "when";
    putNumber(out, when);
    out += '\n';
    putText(out, "find", findText);
    putText(out, "replace", replaceText);
    if (!refusal.empty())
        putText(out, "refused", refusal);
    for (const Entry& entry : entries) {
        putText(out, "file", entry.target);
        out += "entry ";
        out += entry.name;
        out += entry.linked ? " linked" : " copied";
        putNumber(out, entry.device);
        putNumber(out, entry.inode);
        putNumber(out, entry.size);
        putNumber(out, entry.modified.tv_sec);
        putNumber(out, entry.modified.tv_nsec);
        putNumber(out, entry.oldSize);
        putNumber(out, entry.oldAccessed.tv_sec);
        putNumber(out, entry.oldAccessed.tv_nsec);
        putNumber(out, entry.oldModified.tv_sec);
        putNumber(out, entry.oldModified.tv_nsec);
        out += '\n';
    }
    // A manifest cut short never reads as a whole one.
    out += "end";
    // The count is checked against the entries parse() reads, so a text cut after any entry line
    // is refused.
    putNumber(out, entries.size());
    out += '\n';
    return out;
}

std::optional<UndoManifest> UndoManifest::parse(std::string_view text)
{
    UndoManifest manifest;
    Reader in(text);
    // The header includes its own line break.
    in.literal(kHeader);
    in.literal("when ");
    manifest.when = in.number<std::int64_t>();
    // The line break ends the "when" line and the label opens the next.
    in.literal("\nfind");
    manifest.findText = in.text();
    in.literal("replace");
    manifest.replaceText = in.text();
    if (in.peek("refused")) {
        in.literal("refused");
        manifest.refusal = in.text();
        // text() writes "refused" only when the refusal is set, so an empty one cannot come from
        // it.
        if (manifest.refusal.empty())
            return std::nullopt;
    }
    // Entries end at the first line not labelled "file"; what remains must be the end line.
    while (in.ok() && in.peek("file")) {
        Entry entry;
        in.literal("file");
        entry.target = in.text();
        in.literal("entry");
        entry.name = in.word();
        const std::string kind = in.word();
        // The kind is only checked against "linked" and "copied" once the whole line is read.
        entry.linked = kind == "linked";
        in.literal(" ");
        entry.device = in.number<std::uint64_t>();
        in.literal(" ");
        entry.inode = in.number<std::uint64_t>();
        in.literal(" ");
        entry.size = in.number<std::int64_t>();
        entry.modified = in.time();
        in.literal(" ");
        entry.oldSize = in.number<std::int64_t>();
        entry.oldAccessed = in.time();
        entry.oldModified = in.time();
        in.literal("\n");
        // Only a file of the run's own folder, and a target named from the root.
        if (!onlyDigits(entry.name) || (kind != "linked" && kind != "copied") || !namedFromRoot(entry.target)
            || entry.size < 0 || entry.oldSize < 0)
            return std::nullopt;
        manifest.entries.push_back(std::move(entry));
    }
    in.literal("end ");
    const auto count = in.number<std::size_t>();
    in.literal("\n");
    // atEnd() refuses trailing bytes; a refused manifest must list no entries.
    if (!in.ok() || !in.atEnd() || count != manifest.entries.size() || (!manifest.refusal.empty() && count != 0))
        return std::nullopt;
    return manifest;
}

}
