#include "RunThread.h"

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
    m_summary = runEngine(sink, m_stop.get_token());
    emit runTerminated();
}
