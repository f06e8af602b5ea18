/*
 * Splits a file into lines, finds each match of the key in them, with case folded through CaseFold
 * unless case must match, and rebuilds the file with the hits replaced.
 */
#include "ReferenceScan.h"

#include "CaseFold.h"

namespace reference {

namespace {

// These bytes count as part of a word for the whole-word test; any byte above ASCII counts as a
// break.
bool isWord(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' || c == '-'
        || c == '/' || c == '@' || c == '_';
}

}

std::vector<Line> splitLines(std::string_view file)
{
    const auto nul = file.find('\0');
    if (nul != std::string_view::npos)
        file = file.substr(0, nul);
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < file.size()) {
        if (file[i] == '\r' || file[i] == '\n') {
            lines.push_back({start, std::string(file.substr(start, i - start))});
            // CR LF moves past both bytes, so it ends one line, not two.
            i += file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n' ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < file.size())
        lines.push_back({start, std::string(file.substr(start))});
    return lines;
}

std::vector<Hit> scan(std::string_view file, std::string_view findText, bool wholeWords, bool matchCase,
                      orvane::CodePage codePage)
{
    const orvane::CaseFold fold(codePage);
    const std::string key = matchCase ? std::string(findText) : fold.fold(findText);
    const std::size_t n = key.size();
    std::vector<Hit> hits;
    std::uint64_t lineNumber = 0;
    for (const Line& line : splitLines(file)) {
        ++lineNumber;
        std::string rest = line.text;
        std::size_t consumed = 0;
        std::string folded = matchCase ? rest : fold.fold(rest);
        auto found = folded.find(key);
        // After each match, the rest drops everything up to the match's end and is searched again,
        // so hits never overlap: "aa" in "aaaa" gives offsets 0 and 2.
        while (found != std::string::npos) {
            const std::size_t p = found + 1;  // 1-based, as the scan is described
            bool accepted = true;
            if (wholeWords) {
                // Neighbours are looked for in the rest only. In "foofoo" the first "foo" is
                // refused for the f after it, while the second, now at the rest's start, is
                // accepted.
                if (p > 1 && isWord(rest[p - 2]))
                    accepted = false;
                if (p + n <= rest.size() && isWord(rest[p + n - 1]))
                    accepted = false;
            }
            if (accepted)
                hits.push_back({line.offset + consumed + p - 1, lineNumber, p - 1});
            rest.erase(0, p + n - 1);
            consumed += p + n - 1;
            folded = matchCase ? rest : fold.fold(rest);
            found = folded.find(key);
        }
    }
    return hits;
}

std::string applyHits(std::string_view file, const std::vector<Hit>& hits, std::size_t keyLength,
                      std::string_view replaceText)
{
    std::string out;
    std::size_t copied = 0;
    // Hits must rise in offset without overlap, as scan gives them.
    for (const Hit& hit : hits) {
        out.append(file.substr(copied, hit.offset - copied));
        out.append(replaceText);
        copied = hit.offset + keyLength;
    }
    out.append(file.substr(copied));
    return out;
}

std::string replace(std::string_view file, std::string_view findText, std::string_view replaceText, bool wholeWords,
                    bool matchCase, orvane::CodePage codePage)
{
    return applyHits(file, scan(file, findText, wholeWords, matchCase, codePage), findText.size(), replaceText);
}

}
