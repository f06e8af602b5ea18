#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class CaseFold;

// Finds a key in a buffer: a vector filter on two of the key's bytes (the rarest ones),
// then a check of the whole key at each position the filter lets through.
class SubstringSearch {
public:
    // Whether a filtered position still needs the caller's own check.
    enum class Check { Exact, ByteTable, Caller };

    // Case-sensitive search for `key`.
    static SubstringSearch exact(std::string_view key);
    // Search for a folded key in unfolded text. Where the fold of UTF-8 text cannot be
    // judged byte by byte, check() is Caller and the positions found are only candidates.
    static SubstringSearch folded(std::string_view foldedKey, const CaseFold& fold);

    Check check() const { return m_check; }
    std::size_t keyLength() const { return m_key.size(); }

    // First position in [from, end - keyLength()] that passes; nullptr when there is none.
    const char* find(const char* from, const char* end) const;

private:
    struct Filter {
        std::size_t offset = 0;
        std::array<unsigned char, 4> bytes{};
        int count = 0;
    };

    SubstringSearch(std::string_view key, Check check, const unsigned char* table);
    void chooseFilters(const std::vector<std::vector<unsigned char>>& sets);
    bool verify(const char* at) const;
    const char* findScalar(const char* from, const char* last) const;
    const char* findSse2(const char* from, const char* last) const;
    const char* findAvx2(const char* from, const char* last) const;

    std::string m_key;
    Check m_check;
    const unsigned char* m_table;
    std::vector<Filter> m_filters;
    bool m_useAvx2 = false;
};

}
