#pragma once

#include <string_view>

namespace orvane {

// Where a run's report goes: the window's log, standard output, a test's string.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // A group of whole report lines, each ended by '\n', in report order.
    virtual void write(std::string_view lines) = 0;
};

}
