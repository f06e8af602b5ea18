#include "ProgressLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cwchar>
#include <cwctype>
#include <iostream>
#include <iterator>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

// Under half a second a run is over before a line could be read.
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr std::string_view kErase = "\r\x1b[K";

void writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

std::size_t terminalColumns()
{
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The marks that make a terminal show text right to left, or isolate it: "rtl\u202Etxt.exe"
// would read as "rtlexe.txt".
bool reordering(wchar_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `name` as the terminal can show it in at most `columns` columns. What it cannot print becomes
// '?': a control character would drive it, a byte outside its encoding would show as garbage.
// A long name keeps its end, where the file's own name is.
std::string fitted(std::string_view name, std::size_t columns)
{
    struct Glyph {
        std::string_view bytes;
        std::size_t width;
    };
    std::vector<Glyph> glyphs;
    std::size_t width = 0;
    std::mbstate_t state {};
    for (std::size_t at = 0; at < name.size();) {
        wchar_t wide = 0;
        const std::size_t length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
        const bool shown = length >= 1 && length <= name.size() - at && std::iswprint(wide) && !reordering(wide);
        const int columnsTaken = shown ? ::wcwidth(wide) : -1;
        if (columnsTaken < 0) {
            glyphs.push_back({"?", 1});
            state = {};
            ++at;
        } else {
            glyphs.push_back({name.substr(at, length), std::size_t(columnsTaken)});
            at += length;
        }
        width += glyphs.back().width;
    }

    constexpr std::string_view cut = "...";
    auto from = glyphs.begin();
    if (width > columns) {
        if (columns < cut.size())
            return {};
        std::size_t room = columns - cut.size();
        from = glyphs.end();
        while (from != glyphs.begin() && std::prev(from)->width <= room) {
            --from;
            room -= from->width;
        }
    }
    std::string shown(from == glyphs.begin() ? std::string_view() : cut);
    for (auto glyph = from; glyph != glyphs.end(); ++glyph)
        shown += glyph->bytes;
    return shown;
}

}

bool ProgressLine::wanted()
{
    // A dumb terminal (an editor's shell buffer) cannot take a line back: it would fill up.
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && !(term && std::string_view(term) == "dumb");
}

ProgressLine::ProgressLine(const RunProgress& progress, std::vector<std::string> entries, bool replacing,
                           std::stop_token stop)
    : m_progress(progress)
    , m_entries(std::move(entries))
    , m_replacing(replacing)
    , m_stop(std::move(stop))
    , m_thread([this](std::stop_token ended) { draw(std::move(ended)); })
{
}

ProgressLine::~ProgressLine()
{
    m_thread.request_stop();
    m_thread.join();
}

void ProgressLine::draw(std::stop_token ended)
{
    // Names go to the terminal in its own encoding, which the environment's locale names. Only
    // this thread takes that locale: the rest of the program keeps the C locale.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale)
        ::uselocale(locale);

    std::unique_lock lock(m_mutex);
    for (auto delay = kFirstDelay;; delay = kRedrawEvery) {
        m_wake.wait_for(lock, ended, delay, [] { return false; });
        if (ended.stop_requested())
            break;
        const std::size_t total = m_entries.size();
        const std::size_t done = std::min(m_progress.filesDone.load(std::memory_order_relaxed), total);
        const std::size_t current = m_progress.current.load(std::memory_order_relaxed);
        const std::int64_t hits = m_progress.hits.load(std::memory_order_relaxed);
        // The last column is left free: writing there makes some terminals wrap.
        const std::size_t columns = terminalColumns() - 1;
        std::string text = "[";
        text += std::to_string(done);
        text += '/';
        text += std::to_string(total);
        text += "] ";
        text += std::to_string(hits);
        text += m_replacing ? " replaced  " : hits == 1 ? " hit  " : " hits  ";
        if (m_stop.stop_requested())
            text += "stopping...";
        // So far one byte is one column. A count cut short would be a wrong count: a terminal
        // too narrow for them gets no line.
        if (text.size() > columns)
            text.clear();
        else if (current < total && done < total && !m_stop.stop_requested())
            text += fitted(m_entries[current], columns - text.size());
        put(text);
    }
    erase();

    if (locale) {
        ::uselocale(LC_GLOBAL_LOCALE);
        ::freelocale(locale);
    }
}

void ProgressLine::put(std::string_view text)
{
    if (m_shown.load() && text == m_text)
        return;
    m_text = text;
    writeAll(std::string(kErase.substr(0, 1)) + m_text + std::string(kErase.substr(1)));
    m_shown.store(true);
}

void ProgressLine::erase()
{
    if (m_shown.exchange(false))
        writeAll(kErase);
}

void ProgressLine::say(std::string_view message)
{
    const std::lock_guard lock(m_mutex);
    const bool shown = m_shown.load();
    erase();
    writeAll(std::string(message) + "\n");
    if (shown)
        put(std::string(m_text));
}

void ProgressLine::abandon()
{
    // No lock: the lock's holder may be stuck writing to a terminal that stopped reading.
    if (m_shown.load())
        writeAll(kErase);
}

ProgressLine::Pause::Pause(ProgressLine& line)
    : m_line(line)
    , m_lock(line.m_mutex)
{
    m_wasShown = m_line.m_shown.load();
    m_line.erase();
}

ProgressLine::Pause::~Pause()
{
    if (m_wasShown)
        m_line.put(std::string(m_line.m_text));
}

void sayStops(StopSignals& stopSignals, std::optional<ProgressLine>& line)
{
    stopSignals.setNotices(
        [&line] {
            if (line)
                line->abandon();
        },
        [&line] {
            constexpr std::string_view message = "orvane-cli: stopping once the file in hand is whole";
            if (line)
                line->say(message);
            else
                std::cerr << message << std::endl;
        });
}

}
