#pragma once

#include "CodePage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace orvane {

// A find text taken as a regular expression (PCRE2, compiled to machine code where the system
// allows it), matched within one line at a time.
//
// Under windows-1252 the pattern and the text are bytes, and ignoring case folds the letters
// of the whole code page as the literal search does. Under UTF-8 they are characters; bytes
// that are not UTF-8 match nothing but never stop a search. \w, \d and \s are ASCII in both,
// so that a pattern means the same whatever the code page.
class RegexPattern {
public:
    struct Error {
        std::string message;
        std::size_t offset = 0;  // in the pattern's bytes, where the trouble was found
    };

    static std::variant<std::shared_ptr<const RegexPattern>, Error> compile(std::string_view pattern, bool matchCase,
                                                                            CodePage codePage);
    ~RegexPattern();
    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    CodePage codePage() const { return m_codePage; }
    const std::string& source() const { return m_source; }
    bool matchCase() const { return m_matchCase; }
    // The number of a named group, or -1.
    int groupNumber(std::string_view name) const;
    int groupCount() const { return m_groupCount; }

    pcre2_real_code_8* code() const { return m_code; }

private:
    RegexPattern(pcre2_real_code_8* code, std::string_view source, bool matchCase, CodePage codePage);

    pcre2_real_code_8* m_code;
    std::string m_source;
    bool m_matchCase;
    CodePage m_codePage;
    int m_groupCount = 0;
};

// The state of one search with a pattern: where the last match is, and its groups. One per
// scan, used by one thread.
class RegexMatcher {
public:
    explicit RegexMatcher(const RegexPattern& pattern);
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    enum class Result { Found, None, TooCostly };
    // The first match in subject[from, length) that is not empty; the subject is one line, or
    // (to find the next line worth a look) a run of lines.
    Result find(const char* subject, std::size_t length, std::size_t from);

    std::size_t start() const;
    std::size_t end() const;
    // The text of group `n` of the last match in `subject`; empty when it took no part.
    std::string_view group(const char* subject, int n) const;
    // Why the last find gave up.
    const std::string& trouble() const { return m_trouble; }

private:
    const RegexPattern& m_pattern;
    pcre2_real_match_data_8* m_data;
    pcre2_real_match_context_8* m_context;
    std::string m_trouble;
};

}
