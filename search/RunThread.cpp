#include "RunThread.h"

#include <exception>
#include <string>

namespace {

class HandOverSink : public orvane::ReportSink {
public:
    explicit HandOverSink(TRunThread& thread, void (TRunThread::*signal)(const QByteArray&, bool))
        : m_thread(thread), m_signal(signal) {}

    void write(std::string_view lines) override
    {
        (m_thread.*m_signal)(QByteArray(lines.data(), qsizetype(lines.size())), m_first);
        m_first = false;
    }

private:
    TRunThread& m_thread;
    void (TRunThread::*m_signal)(const QByteArray&, bool);
    bool m_first = true;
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
    HandOverSink sink(*this, &TRunThread::reportLines);
    try {
        m_summary = runEngine(sink, m_stop.get_token());
    } catch (const std::exception& error) {
        // Whatever ends a run early, the log says so and the window gets its controls back.
        const std::string line = std::string("\n       -=  Run stopped: ") + error.what() + " =-\n";
        emit reportLines(QByteArray(line.data(), qsizetype(line.size())), false);
        ++m_summary.failures;
    }
    emit runTerminated();
}
