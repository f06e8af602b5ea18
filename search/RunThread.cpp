#include "RunThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <exception>
#include <string>
#include <utility>

namespace {

constexpr auto kPace = std::chrono::milliseconds(20);

// Hands report groups to the window. Each hand-over waits for the GUI thread, which costs more
// than a small file's lines: groups that come fast (many small files) travel together, at the
// latest after 1,000 lines; a group after a pause goes at once. A pacer hands over what waits
// once it is 20 ms old, so a slow step after a burst (a large file, a flush) leaves no lines
// unseen. Hand-overs happen under one lock, so lines keep their order.
class HandOverSink : public orvane::ReportSink {
public:
    explicit HandOverSink(TRunThread& thread)
        : m_thread(thread)
        , m_pacer([this](std::stop_token stop) { pace(stop); })
    {
    }

    void write(std::string_view lines) override
    {
        std::lock_guard lock(m_mutex);
        // Only small groups are worth counting: a large one goes at once anyway.
        const qsizetype count = lines.size() < 4096 ? std::count(lines.begin(), lines.end(), '\n') : 1000;
        const bool due = m_lines + count >= 1000 || std::chrono::steady_clock::now() - m_lastHandOver >= kPace;
        if (due && m_waiting.isEmpty()) {
            // A large group goes as it is, without a copy into the waiting ones.
            send(QByteArray(lines.data(), qsizetype(lines.size())));
            return;
        }
        if (m_waiting.isEmpty())
            m_waitingSince = std::chrono::steady_clock::now();
        m_waiting.append(lines.data(), qsizetype(lines.size()));
        m_lines += count;
        if (due)
            handOver();
    }

    // Hands over what still waits and stops the pacer; nothing is handed over after it.
    void finish()
    {
        m_pacer.request_stop();
        m_pacer.join();
        std::lock_guard lock(m_mutex);
        handOver();
    }

private:
    void pace(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        while (!stop.stop_requested()) {
            m_tick.wait_for(lock, stop, kPace, [] { return false; });
            if (!m_waiting.isEmpty() && std::chrono::steady_clock::now() - m_waitingSince >= kPace)
                handOver();
        }
    }

    void handOver()
    {
        if (m_waiting.isEmpty())
            return;
        send(std::exchange(m_waiting, QByteArray()));
        m_lines = 0;
    }

    void send(const QByteArray& lines)
    {
        emit m_thread.reportLines(lines, m_first);
        m_first = false;
        m_lastHandOver = std::chrono::steady_clock::now();
    }

    TRunThread& m_thread;
    std::mutex m_mutex;
    std::condition_variable_any m_tick;
    QByteArray m_waiting;
    qsizetype m_lines = 0;
    bool m_first = true;
    std::chrono::steady_clock::time_point m_lastHandOver;
    std::chrono::steady_clock::time_point m_waitingSince;
    std::jthread m_pacer;  // last: it starts once the rest is ready
};

}

TRunThread::TRunThread(orvane::RunRequest request, orvane::ReportFormat format, QObject* parent)
    : QThread(parent)
    , m_request(std::move(request))
    , m_format(std::move(format))
{
}

void TRunThread::requestStop()
{
    m_stop.request_stop();
}

void TRunThread::run()
{
    HandOverSink sink(*this);
    try {
        m_summary = runEngine(sink, m_stop.get_token());
    } catch (const std::exception& error) {
        // Whatever ends a run early, the log says so and the window gets its controls back.
        const std::string line = std::string("\n       -=  Run stopped: ") + error.what() + " =-\n";
        sink.write(line);
        ++m_summary.failures;
    }
    sink.finish();
    emit runTerminated();
}
