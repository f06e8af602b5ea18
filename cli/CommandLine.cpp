/*
 * Turns orvane-cli's argument list into a CommandLine. parse walks the arguments once: it sets
 * flags, collects option values and gathers the positional words. It then reads the first
 * positional word as the command and splits the rest into texts and files. Nothing throws: the
 * first problem found is kept in m_error and later ones are dropped, while parsing still goes on.
 * usage returns the fixed help text.
 */
#include "CommandLine.h"

#include "NameMasks.h"

#include <charconv>

namespace orvane {

namespace {

// The long options whose value may be attached with "=" (--encoding=utf-8). Any other long option
// given "=value" is refused.
bool takesValue(const std::string& name)
{
    return name == "--encoding" || name == "--list" || name == "--include" || name == "--exclude" || name == "--files-from"
        || name == "--context";
}

}

// One fixed text; nothing in it depends on a parsed command line.
std::string CommandLine::usage()
{
    return "Usage: orvane-cli find    [options] FIND_TEXT FILE...\n"
           "       orvane-cli replace [options] FIND_TEXT REPLACE_TEXT FILE...\n"
           "       orvane-cli undo    [-q]\n"
           "\n"
           "Finds, or replaces, one text in many files and prints a report of every hit.\n"
           "undo gives the files the last replace (of the window's or this program's) changed\n"
           "their previous content and dates back, and prints a line for each.\n"
           "\n"
           "Options:\n"
           "  -w, --whole-words       Match whole words only\n"
           "  -c, --match-case        Match case\n"
           "  -b, --backup            Backup files to *.BAK (replace only)\n"
           "  -E, --regex             FIND_TEXT is a regular expression (PCRE2); REPLACE_TEXT\n"
           "                          may use $0..$9, ${name} and $$\n"
           "  -l, --list LISTFILE     take the entries of a list file first (read, never modified)\n"
           "  -e, --encoding NAME     utf-8 or windows-1252 (default: the system's)\n"
           "  -q, --quiet             no progress line on standard error\n"
           "  -C, --context N         after the hits of each line, that line and N lines\n"
           "                          around it, each marked \"        |\" (see orvane-cli(1))\n"
           "  -n, --dry-run           replace only: report what would be replaced and show\n"
           "                          each changed line before (-) and after (+); write nothing\n"
           "      --no-undo           keep no undo journal (replace only): it cannot be undone\n"
           "  -r, --recursive         walk the folders among the files: every text file under\n"
           "                          them, in path order (binary files left out)\n"
           "      --include GLOB      with -r: only files whose names match GLOB\n"
           "      --exclude GLOB      with -r: leave out files and folders whose names match GLOB\n"
           "      --hidden            with -r: hidden files and folders (.name) and version-control\n"
           "                          folders (.git, .svn, .hg, .bzr, CVS, _darcs) too\n"
           "  -L, --follow            with -r: follow symbolic links, which may lead out of the\n"
           "                          folder (links to folders already walked are not followed)\n"
           "      --files-from FILE   take more files from FILE (- for standard input): one a\n"
           "                          line, or separated by NUL bytes when it holds one\n"
           "  -h, --help              show this help\n"
           "  -V, --version           show the version\n"
           "  --                      end of options: what follows may begin with a dash\n"
           "\n"
           "--include and --exclude may be given many times. A GLOB matches a name, not a path:\n"
           "* any characters, ? one, [a-z] one of a set; letters match in either case.\n"
           "\n"
           "Exit status: 0 when something was found or replaced, 1 when nothing was,\n"
           "2 for a usage error or when a file or walked folder could not be read or written;\n"
           "130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped the run (its report closed, every\n"
           "file whole).\n"
           "undo: 0 when every file was restored, 1 when there was nothing to undo, 2 when a\n"
           "file was left alone or the journal could not be used.\n";
}

// Options and positional words may be mixed freely. For example ["-wc", "find", "x", "--", "-f"]
// sets wholeWords and matchCase, gives findText "x" and gives files ["-f"].
CommandLine CommandLine::parse(const std::vector<std::string>& args)
{
    CommandLine line;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool wantsHelp = false;
    bool wantsVersion = false;
    // Keeping only the first message means error() reports the earliest problem, while later
    // options are still applied.
    const auto fail = [&line](std::string message) {
        if (line.m_error.empty())
            line.m_error = std::move(message);
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are shorter than two characters, so they are taken as
        // positional words and never as options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Short options may be bundled (-wc); the value of -e may follow it directly (-eutf-8).
        std::vector<std::string> names;
        std::optional<std::string> attached;
        // The name runs up to '=': "--include=*.c" gives the name "--include" with the value
        // "*.c". A refused "--hidden=x" is still acted on as --hidden after its error is recorded.
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            names.push_back(arg.substr(0, eq));
            if (eq != std::string::npos) {
                attached = arg.substr(eq + 1);
                if (!takesValue(names.back()))
                    fail("option " + names.back() + " takes no value");
            }
        } else {
            // Each letter becomes its own "-x" name. -e, -l or -C ends the bundle and takes the
            // rest of the argument as its value: "-wC3" gives -w, then -C with "3", and "-ew"
            // gives -e with "w". When one of them is the last letter, its value comes from the
            // next argument.
            for (std::size_t k = 1; k < arg.size(); ++k) {
                names.push_back(std::string("-") + arg[k]);
                if ((arg[k] == 'e' || arg[k] == 'l' || arg[k] == 'C') && k + 1 < arg.size()) {
                    attached = arg.substr(k + 1);
                    break;
                }
            }
        }
        for (const std::string& name : names) {
            if (name == "-w" || name == "--whole-words") {
                line.wholeWords = true;
            } else if (name == "-c" || name == "--match-case") {
                line.matchCase = true;
            } else if (name == "-b" || name == "--backup") {
                line.backup = true;
            } else if (name == "-E" || name == "--regex") {
                line.regex = true;
            } else if (name == "-q" || name == "--quiet") {
                line.quiet = true;
            } else if (name == "-n" || name == "--dry-run") {
                line.dryRun = true;
            } else if (name == "-C" || name == "--context") {
                // The value comes from the attached text, else from the next argument (which is
                // then consumed), else it is empty so that the check below fails.
                const std::string value = attached ? *attached : i + 1 < args.size() ? args[++i] : std::string();
                unsigned count = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
                // The whole value must be a number from 0 to 10000. "3" passes. "3x" fails because
                // end stops short of the end. "-1" fails because from_chars rejects a sign for an
                // unsigned type. "20000" fails the range check.
                if (value.empty() || error != std::errc() || end != value.data() + value.size() || count > 10000)
                    fail("option " + name + " needs a number of lines from 0 to 10000");
                else
                    line.context = count;
            } else if (name == "--no-undo") {
                line.noUndo = true;
            } else if (name == "-r" || name == "--recursive") {
                line.recursive = true;
            } else if (name == "--hidden") {
                line.hidden = true;
            } else if (name == "-L" || name == "--follow") {
                line.followLinks = true;
            } else if (name == "--include" || name == "--exclude" || name == "--files-from") {
                // With no value left, the option is reported and skipped; continue moves on to the
                // next name in the bundle.
                if (!attached && i + 1 >= args.size()) {
                    fail("option " + name + (name == "--files-from" ? " needs a file" : " needs a GLOB"));
                    continue;
                }
                std::string value = attached ? *attached : args[++i];
                // A glob that NameMasks finds a problem in is still stored; only error() tells of
                // it.
                if (name != "--files-from" && !NameMasks::problem(value).empty())
                    fail("option " + name + ": " + NameMasks::problem(value));
                // The option name picks the vector, so repeated --include, --exclude and
                // --files-from values pile up in the order given.
                auto& values = name == "--include" ? line.include : name == "--exclude" ? line.exclude : line.filesFrom;
                values.push_back(std::move(value));
            } else if (name == "-h" || name == "--help") {
                wantsHelp = true;
            } else if (name == "-V" || name == "--version") {
                wantsVersion = true;
            } else if (name == "-e" || name == "--encoding" || name == "-l" || name == "--list") {
                // -e and -l get their value the same way. Every -l value is kept in order. Each -e
                // replaces the code page set before it, and an unknown name both fails and leaves
                // codePage empty.
                const bool encoding = name == "-e" || name == "--encoding";
                std::string value;
                if (attached) {
                    value = *attached;
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    fail("option " + name + (encoding ? " needs an encoding name" : " needs a list file"));
                    continue;
                }
                if (!encoding) {
                    line.listFiles.push_back(value);
                    continue;
                }
                line.codePage = codePageFromName(value);
                if (!line.codePage)
                    fail("unknown encoding '" + value + "' (use utf-8 or windows-1252)");
            } else {
                // In a bundle such as "-wx", -w has already taken effect before -x is refused.
                fail("unknown option '" + name + "'");
            }
        }
    }

    // Help and version are settled before the command is read, so "-h" alone, or "-h" with an
    // unknown command, still gives Help. Help wins when both are asked for. An option error found
    // earlier stays in error().
    if (wantsHelp) {
        line.action = Action::Help;
        return line;
    }
    if (wantsVersion) {
        line.action = Action::Version;
        return line;
    }
    if (positional.empty()) {
        fail("missing command: find, replace or undo");
        return line;
    }
    // The first positional word is the command; the words after it are texts and then files.
    const std::string command = positional.front();
    positional.erase(positional.begin());
    std::size_t texts = 0;
    if (command == "find") {
        line.action = Action::Find;
        texts = 1;
    } else if (command == "replace") {
        line.action = Action::Replace;
        texts = 2;
    } else if (command == "undo") {
        line.action = Action::Undo;
        // undo returns here, before the checks below, with no texts and no files set.
        if (line.wholeWords || line.matchCase || line.backup || line.noUndo || line.codePage || !line.listFiles.empty())
            fail("undo takes no option but -q");
        else if (!positional.empty())
            fail("undo takes no text or file");
        return line;
    } else {
        fail("unknown command '" + command + "' (use find, replace or undo)");
        return line;
    }
    // Each of these checks runs in turn, so fail keeps whichever problem comes first in this
    // order.
    if (line.noUndo && line.action != Action::Replace)
        fail("option --no-undo applies to replace only");
    if (line.backup && line.action == Action::Find)
        fail("option -b applies to replace only");
    if (line.dryRun && line.action == Action::Find)
        fail("option --dry-run applies to replace only");
    // The walk options only mean something when folders are walked.
    if (!line.recursive && (line.hidden || line.followLinks || !line.include.empty() || !line.exclude.empty()))
        fail("options --include, --exclude, --hidden and --follow apply with -r only");
    // "replace a" gives "missing REPLACE_TEXT", and "replace" alone gives the message for both
    // texts. A find with no FILE words is not an error here: files simply stays empty.
    if (positional.size() < texts) {
        fail(texts == 1 ? "missing FIND_TEXT" : positional.empty() ? "missing FIND_TEXT and REPLACE_TEXT" : "missing REPLACE_TEXT");
        return line;
    }
    line.findText = positional[0];
    if (texts == 2)
        line.replaceText = positional[1];
    // Whatever follows the one or two texts becomes the file list.
    line.files.assign(positional.begin() + static_cast<std::ptrdiff_t>(texts), positional.end());
    return line;
}

}
