// withfiles LIST CMD [ARGS...]: runs CMD ARGS followed by every path of LIST (one a line) as
// direct arguments, as bench/lib/withfiles does. Compiled because the shell's own expansion of
// thousands of names took 30-40 ms a run: every timed command paid it alike, which pulled all
// ratios towards 1.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: withfiles LIST CMD [ARGS...]\n", stderr);
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::perror(argv[1]);
        return 2;
    }
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);)
        names.push_back(std::move(line));
    std::vector<char*> args(argv + 2, argv + argc);
    for (std::string& name : names)
        args.push_back(name.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror(args[0]);
    return 127;
}
