#include "RegexPattern.h"

#include "CaseFold.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace orvane {

namespace {

// Work a match may do before it is given up as too costly for its line: PCRE2's own default,
// a fraction of a second even for patterns that backtrack without end.
constexpr uint32_t kMatchLimit = 10'000'000;
// The compiled code's own stack, taken as needed up to this size.
constexpr std::size_t kJitStackMax = 8 << 20;

// PCRE2 folds bytes of a non-UTF pattern through character tables that come from a locale's
// <ctype.h>. Those of the "C" locale are taken (the user's locale is no code page of ours) and
// their two case tables (lower case, then the other case of each byte) are given windows-1252's
// letters, so that ignoring case means what it means to the literal search.
const unsigned char* windows1252Tables()
{
    static const std::array<unsigned char, 1088>* tables = [] {
        auto* result = new std::array<unsigned char, 1088>();
        const locale_t c = newlocale(LC_CTYPE_MASK, "C", nullptr);
        const locale_t previous = uselocale(c);
        const uint8_t* made = pcre2_maketables(nullptr);
        uselocale(previous);
        freelocale(c);
        std::memcpy(result->data(), made, result->size());
        pcre2_maketables_free(nullptr, made);
        unsigned char* lower = result->data();
        unsigned char* other = result->data() + 256;
        const CaseFold fold(CodePage::Windows1252);
        const auto& upper = fold.byteTable();
        for (int b = 128; b < 256; ++b) {
            const unsigned char u = upper[b];
            if (u == b || u < 128 || other[u] != u)
                continue;  // no letter, or its upper case already has a partner
            lower[u] = static_cast<unsigned char>(b);
            other[b] = u;
            other[u] = static_cast<unsigned char>(b);
        }
        return result;
    }();
    return tables->data();
}

std::string errorText(int code)
{
    std::array<PCRE2_UCHAR, 256> buffer{};
    const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
    return length > 0 ? std::string(reinterpret_cast<const char*>(buffer.data()), length) : "unknown error";
}

// One per thread: its size is reserved, not used, until a pattern needs it.
pcre2_jit_stack* threadJitStack()
{
    struct Stack {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 << 10, kJitStackMax, nullptr);
        ~Stack() { pcre2_jit_stack_free(stack); }
    };
    thread_local Stack own;
    return own.stack;
}

}

std::variant<std::shared_ptr<const RegexPattern>, RegexPattern::Error> RegexPattern::compile(std::string_view pattern,
                                                                                             bool matchCase,
                                                                                             CodePage codePage)
{
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // CR, LF and CR LF end a line, as they do for the literal search.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    uint32_t options = PCRE2_MULTILINE;
    if (!matchCase)
        options |= PCRE2_CASELESS;
    if (codePage == CodePage::Utf8)
        options |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    else
        pcre2_set_character_tables(context, windows1252Tables());
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                                     &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code)
        return Error{errorText(errorCode), errorOffset};
    // Where machine code cannot be made (a system that forbids it), the interpreter does the work.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::shared_ptr<const RegexPattern>(new RegexPattern(code, pattern, matchCase, codePage));
}

RegexPattern::RegexPattern(pcre2_real_code_8* code, std::string_view source, bool matchCase, CodePage codePage)
    : m_code(code)
    , m_source(source)
    , m_matchCase(matchCase)
    , m_codePage(codePage)
{
    uint32_t count = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &count);
    m_groupCount = static_cast<int>(count);
}

RegexPattern::~RegexPattern()
{
    pcre2_code_free(m_code);
}

int RegexPattern::groupNumber(std::string_view name) const
{
    const std::string terminated(name);
    const int number = pcre2_substring_number_from_name(m_code, reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
    return number > 0 ? number : -1;
}

RegexMatcher::RegexMatcher(const RegexPattern& pattern)
    : m_pattern(pattern)
    , m_data(pcre2_match_data_create_from_pattern(pattern.code(), nullptr))
    , m_context(pcre2_match_context_create(nullptr))
{
    pcre2_set_match_limit(m_context, kMatchLimit);
    pcre2_jit_stack_assign(m_context, nullptr, threadJitStack());
}

RegexMatcher::~RegexMatcher()
{
    pcre2_match_context_free(m_context);
    pcre2_match_data_free(m_data);
}

RegexMatcher::Result RegexMatcher::find(const char* subject, std::size_t length, std::size_t from)
{
    uint32_t options = 0;
    for (;;) {
        const int rc = pcre2_match(m_pattern.code(), reinterpret_cast<PCRE2_SPTR>(subject), length, from, options,
                                   m_data, m_context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return Result::None;
        if (rc < 0) {
            m_trouble = errorText(rc);
            return Result::TooCostly;
        }
        if (end() > start())
            return Result::Found;
        // An empty match is never a hit; a longer one may start at the same place or later.
        from = start();
        options = PCRE2_NOTEMPTY_ATSTART;
    }
}

std::size_t RegexMatcher::start() const
{
    return pcre2_get_ovector_pointer(m_data)[0];
}

std::size_t RegexMatcher::end() const
{
    return pcre2_get_ovector_pointer(m_data)[1];
}

std::string_view RegexMatcher::group(const char* subject, int n) const
{
    if (n < 0 || static_cast<uint32_t>(n) >= pcre2_get_ovector_count(m_data))
        return {};
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(m_data);
    if (vector[2 * n] == PCRE2_UNSET)
        return {};
    return std::string_view(subject + vector[2 * n], vector[2 * n + 1] - vector[2 * n]);
}

}
