#pragma once

#include "ReportBatch.h"
#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <stop_token>

// A QThread that owns one engine run and hands its report to the thread that made it (the
// GUI thread).
//
// The worker copies each group of lines once, into the blocks the log then keeps, and never
// waits for the GUI: a blocking call per group left one of the two threads idle at any time.
// The lines reach reportLines() in order, on the GUI thread: at once after a pause, and every
// 20 ms while they keep coming, so a run with a million lines costs a few dozen hand-overs.
// Connect runTerminated with Qt::BlockingQueuedConnection; every line is handed over before it.
// The thread deletes nothing itself; connect finished() to deleteLater() to have it freed after
// its termination handler.
class TRunThread : public QThread {
    Q_OBJECT
public:
    TRunThread(orvane::RunRequest request, orvane::ReportFormat format, QObject* parent = nullptr);

    // Ends the run within moments, inside a large file too; the report says it was stopped and
    // still gets its closing lines.
    void requestStop();

    // Valid once the thread has finished.
    const orvane::RunSummary& summary() const { return m_summary; }
    // How far the run has got; may be read from any thread at any time.
    const orvane::RunProgress& progress() const { return m_progress; }
    // What the run was asked, shared rather than copied: a list of a million entries is
    // copied in tens of milliseconds.
    const std::shared_ptr<const orvane::RunRequest>& request() const { return m_shared; }

signals:
    // Whole report lines in the run's code page, in report order. startsReport is set for the
    // first lines: the log is emptied before them.
    void reportLines(const orvane::ReportBatch::Chunks& lines, bool startsReport);
    // The last step of a run, after its closing lines.
    void runTerminated();

protected:
    void run() final;
    virtual orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token stop) = 0;

private:
    std::shared_ptr<const orvane::RunRequest> m_shared;  // before m_request, which refers to it

protected:
    const orvane::RunRequest& m_request;  // *request(), for runEngine
    orvane::ReportFormat m_format;
    // The run's counters, for runEngine to hand to the engine.
    orvane::RunProgress m_progress;

private:
    class Feed;
    // On the GUI thread: hands what the worker wrote over to reportLines().
    void handOver();

    std::stop_source m_stop;
    orvane::RunSummary m_summary;
    // Written by the worker, taken by the GUI thread, under m_mutex.
    std::mutex m_mutex;
    orvane::ReportBatch m_waiting;
    bool m_watched = false;  // a hand-over is due: the worker need not ask for one
    bool m_started = false;  // the first lines went
    QTimer m_pace;
};
