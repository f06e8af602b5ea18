// PCRE2 (compiled to machine code) against RE2, with the same driver: find the first match in
// the rest of a file, then every match in its line alone, as the engine does. Counts matching
// lines and matches, and times the matching only (files read first).
//
//   g++ -O2 -std=c++20 bench/regex-libraries/compare.cpp -o /tmp/compare -lpcre2-8 -lre2
//   /tmp/compare pcre2|re2 PATTERN -|i FILE_LIST      (needs libpcre2-dev and libre2-dev)
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Reads the file whole, as bytes; one that cannot be opened gives an empty string, which the loops
// below pass over.
static std::string slurp(const std::string& p) { std::ifstream f(p, std::ios::binary); std::stringstream s; s << f.rdbuf(); return s.str(); }

int main(int argc, char** argv)
{
    // Takes four arguments in order: the library, the pattern, "i" for caseless matching (anything
    // else is case-sensitive), and a file listing one path a line.
    std::string lib = argv[1], pat = argv[2]; bool icase = std::strcmp(argv[3], "i") == 0;
    std::vector<std::string> files; std::ifstream l(argv[4]); std::string n; while (std::getline(l, n)) files.push_back(n);
    std::vector<std::string> data; for (auto& f : files) data.push_back(slurp(f));
    // The clock starts once every file is in memory, so reading is not timed, but compiling the
    // pattern is.
    auto t0 = std::chrono::steady_clock::now();
    long lines = 0, hits = 0;
    if (lib == "pcre2") {
        int err; PCRE2_SIZE off;
        pcre2_code* re = pcre2_compile((PCRE2_SPTR)pat.data(), pat.size(), icase ? PCRE2_CASELESS : 0, &err, &off, nullptr);
        pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
        pcre2_match_context* mc = pcre2_match_context_create(nullptr);
        // The JIT stack starts at 32 KiB and may grow to 512 KiB; the match context hands it to
        // every pcre2_jit_match below.
        pcre2_jit_stack* js = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        pcre2_jit_stack_assign(mc, nullptr, js);
        for (auto& d : data) {
            const char* b = d.data(); size_t len = d.size(), pos = 0;
            // Finds the next match in the rest of the file, counts the matches in its line alone,
            // then resumes after that line, so each line counts once.
            while (pos < len) {
                int rc = pcre2_jit_match(re, (PCRE2_SPTR)b, len, pos, 0, md, mc);
                if (rc < 0) break;
                size_t s = pcre2_get_ovector_pointer(md)[0];
                // The line runs from the byte after the previous newline (or 0) to its own newline
                // (or the file's end), which it excludes.
                size_t ls = s; while (ls > 0 && b[ls - 1] != '\n') --ls;
                const char* e = (const char*)std::memchr(b + s, '\n', len - s); size_t le = e ? e - b : len;
                size_t p = 0; bool any = false;
                // For example, the line "ab ab" with pattern "ab" matches at 0–2 and then 3–5:
                // hits grows by 2 and lines by 1.
                while (p <= le - ls) {
                    int r2 = pcre2_jit_match(re, (PCRE2_SPTR)(b + ls), le - ls, p, 0, md, mc);
                    if (r2 < 0) break;
                    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
                    // An empty match is not counted; stepping one byte past it keeps patterns such
                    // as "x*" from matching at the same place forever.
                    if (ov[1] == ov[0]) { p = ov[1] + 1; continue; }
                    ++hits; any = true; p = ov[1];
                }
                // le + 1 skips the newline; on the last line without one, le equals len, and the
                // loop ends.
                lines += any; pos = le + 1;
            }
        }
    } else {
        // Case is set through the options, and RE2's memory budget is 64 MiB (64 << 20).
        RE2::Options o; o.set_case_sensitive(!icase); o.set_max_mem(64 << 20);
        RE2 re(pat, o);
        for (auto& d : data) {
            re2::StringPiece text(d); size_t pos = 0, len = d.size(); re2::StringPiece m;
            while (pos < len) {
                if (!re.Match(text, pos, len, RE2::UNANCHORED, &m, 1)) break;
                size_t s = m.data() - d.data();
                size_t ls = s; while (ls > 0 && d[ls - 1] != '\n') --ls;
                const char* e = (const char*)std::memchr(d.data() + s, '\n', len - s); size_t le = e ? e - d.data() : len;
                re2::StringPiece line(d.data() + ls, le - ls); size_t p = 0; bool any = false;
                while (p <= line.size()) {
                    if (!re.Match(line, p, line.size(), RE2::UNANCHORED, &m, 1)) break;
                    // The match's start and end within the line, taken from the pointers.
                    size_t ms = m.data() - line.data(), me = ms + m.size();
                    if (me == ms) { p = me + 1; continue; }
                    ++hits; any = true; p = me;
                }
                lines += any; pos = le + 1;
            }
        }
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // One line: library, pattern, "i" or "-", matching lines, matches and seconds.
    std::printf("%-6s %-16s %s lines %ld hits %ld  %.3f s\n", lib.c_str(), pat.c_str(), icase ? "i" : "-", lines, hits, s);
}
