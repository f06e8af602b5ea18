#pragma once

#include "RunProgress.h"
#include "StopSignals.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane {

// The line on standard error that shows how far a long run has got: files done of all, hits so
// far and the file in hand. It appears only after half a second, so a short run shows nothing,
// is redrawn a few times a second, and is rubbed out when it ends.
class ProgressLine {
public:
    // Whether standard error is a terminal: nowhere else is the line drawn.
    static bool wanted();

    ProgressLine(const RunProgress& progress, std::vector<std::string> entries, bool replacing,
                 std::stop_token stop);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // While one lives, the line is off the terminal and stays off; it comes back when it ends.
    // The report is written to the same terminal under one, so that no line of it is mixed
    // with the progress line.
    class Pause {
    public:
        explicit Pause(ProgressLine& line);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        ProgressLine& m_line;
        std::unique_lock<std::mutex> m_lock;
        bool m_wasShown = false;
    };

    // Puts `message` on a line of its own, above the progress line.
    void say(std::string_view message);
    // Rubs the line out without waiting for anything: the program is about to end at once.
    void abandon();

private:
    void draw(std::stop_token ended);
    void put(std::string_view text);
    void erase();

    const RunProgress& m_progress;
    const std::vector<std::string> m_entries;
    const bool m_replacing;
    const std::stop_token m_stop;
    std::mutex m_mutex;  // one writer to the terminal at a time
    std::condition_variable_any m_wake;
    std::string m_text;  // as last drawn
    std::atomic<bool> m_shown{false};
    std::jthread m_thread;
};


// What the user sees of a stop signal while `line` may be on the terminal: the line rubbed out
// before the program ends at once, and a word that the run goes on stopping.
void sayStops(StopSignals& stopSignals, std::optional<ProgressLine>& line);

}
