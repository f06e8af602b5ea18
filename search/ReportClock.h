#pragma once

#include <functional>
#include <string>

namespace orvane {

struct ReportTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;  // 0-23
    int minute = 0;
    int second = 0;
};

// Where a report's date and time come from; tests give a fixed one.
using ReportClock = std::function<ReportTime()>;

ReportTime localNow();

// The time separator of the user's locale, ":" unless the locale sets another.
std::string localeTimeSeparator();

// "yyyy-mm-dd @ hh:mm:ss am"
std::string formatReportStamp(const ReportTime& time, const std::string& timeSeparator);

}
