#pragma once

#include "ReportSink.h"
#include "RunProgress.h"
#include "RunRequest.h"

#include <QByteArray>
#include <QThread>

#include <stop_token>

// A QThread that owns one engine run and hands its report to the GUI thread.
//
// Connect both signals with Qt::BlockingQueuedConnection: the worker then waits until each
// group of lines is in the log, so lines arrive in order and memory stays bounded, and only
// values cross the threads. The thread deletes nothing itself; connect finished() to
// deleteLater() to have it freed after its termination handler.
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

signals:
    // A group of whole report lines in the run's code page, each ended by '\n'.
    // startsReport is set for the first group: the log is emptied before it.
    void reportLines(const QByteArray& lines, bool startsReport);
    // The last step of a run, after its closing lines.
    void runTerminated();

protected:
    void run() final;
    virtual orvane::RunSummary runEngine(orvane::ReportSink& sink, std::stop_token stop) = 0;

    orvane::RunRequest m_request;
    orvane::ReportFormat m_format;
    // The run's counters, for runEngine to hand to the engine.
    orvane::RunProgress m_progress;

private:
    std::stop_source m_stop;
    orvane::RunSummary m_summary;
};
