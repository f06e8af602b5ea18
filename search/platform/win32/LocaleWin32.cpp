// The user's code page and time separator, and the local time, from Windows.

#include "CodePage.h"
#include "ReportClock.h"
#include "WidePath.h"

#include <windows.h>

namespace orvane {

std::optional<CodePage> localeCodePage()
{
    // Typed texts reach the engine as UTF-8: orvane-cli takes its command line as UTF-16 and
    // converts it, so nothing is lost to the ANSI code page on the way.
    return CodePage::Utf8;
}

CodePage systemCodePage()
{
    // The ANSI code page; Latin-1 is windows-1252 less its printable C1 characters.
    switch (::GetACP()) {
    case 1252:
    case 28591:
        return CodePage::Windows1252;
    default:
        return CodePage::Utf8;
    }
}

std::string localeTimeSeparator()
{
    wchar_t separator[8] = {};
    const int size = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator, 8);
    if (size <= 1)
        return ":";
    return win32::utf8Text(std::wstring_view(separator, std::size_t(size - 1)));
}

ReportTime localNow()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}
