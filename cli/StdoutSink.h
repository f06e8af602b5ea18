#pragma once

#include "ReportSink.h"

#include <string>

namespace orvane {

// Writes the report to standard output through one large buffer: a run over tens of
// thousands of files must not cost a system call per line or per file.
class StdoutSink : public ReportSink {
public:
    ~StdoutSink() override;
    void write(std::string_view lines) override;
    // False once a write to standard output failed (a closed pipe, a full disk).
    bool flush();

private:
    std::string m_buffer;
    bool m_ok = true;
};

}
