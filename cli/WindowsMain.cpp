// orvane-cli's entry on Windows. The command line is taken as UTF-16, so that no name or text is
// lost to the ANSI code page, and handed to the program as UTF-8; main.cpp converts the texts
// to the run's code page from there. Paths stay UTF-8 and reach the system as UTF-16.

#include "WidePath.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

int orvaneCliMain(int argc, char** argv);

namespace {

// The progress line redraws itself with terminal sequences: a console that cannot take them
// gets none.
void settleConsole()
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)
        && !::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT))
        ::_wputenv(L"TERM=dumb");
}

}

int wmain(int argc, wchar_t** argv)
{
    // The report's bytes as they are, line ends included, as on Linux.
    for (int fd = 0; fd <= 2; ++fd)
        ::_setmode(fd, _O_BINARY);
    settleConsole();
    std::vector<std::string> arguments;
    arguments.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(orvane::win32::utf8Text(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return orvaneCliMain(argc, pointers.data());
}
