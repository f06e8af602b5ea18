#include "RunThread.h"

#include <exception>
#include <string>
#include <utility>

namespace {

// Lines that keep coming are handed over at this pace: often enough for the log to follow,
// seldom enough that many small files do not cost a cross-thread call each.
constexpr int kPaceMs = 20;

}

// The run's sink, on the worker: copies the lines into the waiting batch and asks the GUI
// thread for a hand-over when none is due yet.
class TRunThread::Feed : public orvane::ReportSink {
public:
    explicit Feed(TRunThread& thread) : m_thread(thread) {}

    void write(std::string_view lines) override
    {
        bool ask = false;
        {
            std::lock_guard lock(m_thread.m_mutex);
            m_thread.m_waiting.append(lines);
            ask = !std::exchange(m_thread.m_watched, true);
        }
        if (ask)
            QMetaObject::invokeMethod(&m_thread, &TRunThread::handOver, Qt::QueuedConnection);
    }

private:
    TRunThread& m_thread;
};

TRunThread::TRunThread(orvane::RunRequest request, orvane::ReportFormat format, QObject* parent)
    : QThread(parent)
    , m_shared(std::make_shared<const orvane::RunRequest>(std::move(request)))
    , m_request(*m_shared)
    , m_format(std::move(format))
{
    m_pace.setSingleShot(true);
    m_pace.setInterval(kPaceMs);
    connect(&m_pace, &QTimer::timeout, this, &TRunThread::handOver);
}

void TRunThread::requestStop()
{
    m_stop.request_stop();
}

void TRunThread::handOver()
{
    orvane::ReportBatch::Chunks lines;
    {
        std::lock_guard lock(m_mutex);
        lines = m_waiting.take();
        // Nothing came since the last hand-over: the worker asks for the next one itself.
        m_watched = !lines.empty();
    }
    if (lines.empty())
        return;
    emit reportLines(lines, !std::exchange(m_started, true));
    m_pace.start();
}

void TRunThread::run()
{
    Feed sink(*this);
    try {
        m_summary = runEngine(sink, m_stop.get_token());
    } catch (const std::exception& error) {
        // Whatever ends a run early, the log says so and the window gets its controls back.
        const std::string line = std::string("\n       -=  Run stopped: ") + error.what() + " =-\n";
        sink.write(line);
        ++m_summary.failures;
    }
    // The last lines go before the end is announced.
    QMetaObject::invokeMethod(this, &TRunThread::handOver, Qt::BlockingQueuedConnection);
    emit runTerminated();
}
