#include "RunThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace {

// Hands report groups to the window. Each hand-over waits for the GUI thread, which costs more
// than a small file's lines: groups that come fast (many small files) travel together, at the
// latest after 1,000 lines or 20 ms; a group after a pause goes at once.
class HandOverSink : public orvane::ReportSink {
public:
    explicit HandOverSink(TRunThread& thread) : m_thread(thread) {}

    void write(std::string_view lines) override
    {
        const qsizetype count = std::count(lines.begin(), lines.end(), '\n');
        const bool due = m_lines + count >= 1000
            || std::chrono::steady_clock::now() - m_lastHandOver >= std::chrono::milliseconds(20);
        if (due && m_waiting.isEmpty()) {
            // A large group goes as it is, without a copy into the waiting ones.
            send(QByteArray(lines.data(), qsizetype(lines.size())));
            return;
        }
        m_waiting.append(lines.data(), qsizetype(lines.size()));
        m_lines += count;
        if (due)
            handOver();
    }

    void handOver()
    {
        if (m_waiting.isEmpty())
            return;
        send(std::exchange(m_waiting, QByteArray()));
        m_lines = 0;
    }

private:
    void send(const QByteArray& lines)
    {
        emit m_thread.reportLines(lines, m_first);
        m_first = false;
        m_lastHandOver = std::chrono::steady_clock::now();
    }

    TRunThread& m_thread;
    QByteArray m_waiting;
    qsizetype m_lines = 0;
    bool m_first = true;
    std::chrono::steady_clock::time_point m_lastHandOver;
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
    sink.handOver();
    emit runTerminated();
}
