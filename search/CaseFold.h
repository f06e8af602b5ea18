#pragma once

#include "CodePage.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Upper-case folding under one code page. Folding never changes a length, so positions in
// folded and unfolded text agree.
//
// windows-1252 folds byte by byte. UTF-8 folds ASCII letters, and each well-formed multi-byte
// sequence to its simple upper case when that has the same length; every other byte stays.
// Sequences are read from the start of the text given, so the fold of a text depends on where
// it starts only through the sequences cut there.
class CaseFold {
public:
    explicit CaseFold(CodePage codePage);

    CodePage codePage() const { return m_codePage; }

    std::string fold(std::string_view text) const;

    // Byte fold that is exact for keys of this code page's single-byte characters: the whole
    // of windows-1252, the ASCII part of UTF-8.
    const std::array<unsigned char, 256>& byteTable() const { return m_byteTable; }

    // True when comparing through byteTable() gives the same answer as folding the text,
    // for this folded key.
    bool byteTableSuffices(std::string_view foldedKey) const;

    // Whether the fold of the text that starts at `start` has `foldedKey` at `pos`.
    // [start, end) must hold the text; `pos` + key length must not pass `end`.
    bool foldedMatchAt(const char* start, const char* pos, const char* end, std::string_view foldedKey) const;

    // The bytes that may stand at `index` of a text whose fold has `foldedKey` there.
    std::vector<unsigned char> preimages(std::string_view foldedKey, std::size_t index) const;

    // Length of the well-formed UTF-8 sequence at p (at most `avail` bytes), or 0.
    static int wellFormedLength(const unsigned char* p, std::size_t avail);

private:
    // Folds the sequence of `len` bytes at p into out (same length).
    void foldSequence(const unsigned char* p, int len, unsigned char* out) const;

    CodePage m_codePage;
    std::array<unsigned char, 256> m_byteTable{};
};

}
