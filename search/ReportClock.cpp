/*
 * Supplies the local time and the locale's time separator on non-Windows systems, and formats both
 * into a report stamp on a 12-hour clock.
 */
#include "ReportClock.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace orvane {

#ifndef _WIN32
ReportTime localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string localeTimeSeparator()
{
    // An empty locale name takes LC_TIME from the environment; if that fails the separator falls
    // back to ":".
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return ":";
    // The format is copied into a string before freeing the locale, because nl_langinfo_l's result
    // belongs to that locale.
    const std::string format = nl_langinfo_l(T_FMT, loc);
    freelocale(loc);
    // The separator is what stands between the hour and the minute conversions.
    for (const char* hour : {"%H", "%I", "%k", "%l", "%OH", "%OI"}) {
        const auto at = format.find(hour);
        if (at == std::string::npos)
            continue;
        const auto begin = at + std::char_traits<char>::length(hour);
        const auto end = format.find('%', begin);
        // For "%H:%M:%S" the text between "%H" and the next '%' is ":"; an empty gap or a missing
        // '%' moves on to the next hour conversion.
        if (end != std::string::npos && end > begin)
            return format.substr(begin, end - begin);
    }
    return ":";
}
#endif

std::string formatReportStamp(const ReportTime& time, const std::string& timeSeparator)
{
    // Hour 0 shows as 12 am, 12 as 12 pm, and 13 as 01 pm.
    const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
    char date[32], hh[8], mm[8], ss[8];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", time.year, time.month, time.day);
    std::snprintf(hh, sizeof hh, "%02d", hour12);
    std::snprintf(mm, sizeof mm, "%02d", time.minute);
    std::snprintf(ss, sizeof ss, "%02d", time.second);
    return std::string(date) + " @ " + hh + timeSeparator + mm + timeSeparator + ss + (time.hour < 12 ? " am" : " pm");
}

}
