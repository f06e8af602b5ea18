#pragma once

#include "ReportSink.h"

#include <stop_token>
#include <string>

namespace orvane {

class ProgressLine;

// Writes the report to standard output through one large buffer: a run over tens of
// thousands of files must not cost a system call per line or per file.
class StdoutSink : public ReportSink {
public:
    // `stop` is asked to stop once nothing can be written any more: the rest of a run would
    // be wasted.
    explicit StdoutSink(std::stop_source stop);
    ~StdoutSink() override;
    void write(std::string_view lines) override;
    // False once a write to standard output failed (a closed pipe, a full disk).
    bool flush();
    // Standard output is the terminal the progress line is drawn on: the line steps aside
    // while the report is written. Null for none.
    void shareTerminal(ProgressLine* line) { m_line = line; }

private:
    std::stop_source m_stop;
    std::string m_buffer;
    ProgressLine* m_line = nullptr;
    bool m_ok = true;
};

}
