#include "CommandLine.h"
#include "FileArguments.h"
#include "FindRun.h"
#include "HitContext.h"
#include "ListFileCipher.h"
#include "ListFileText.h"
#include "PatternCheck.h"
#include "PreferenceReader.h"
#include "ProgressLine.h"
#include "ReplaceRun.h"
#include "SafetyCopy.h"
#include "StandardStreams.h"
#include "StdoutSink.h"
#include "StopSignals.h"
#include "UndoLastReplace.h"
#include "UndoLimit.h"

#include <csignal>
#include <iostream>
#include <optional>
#include <unistd.h>

using namespace orvane;

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kTrouble = 2;

int complain(const std::string& message)
{
    std::cerr << message << '\n';
    return kTrouble;
}

// Typed texts arrive in the locale's encoding; the files are searched in `codePage`. A locale
// that names no encoding of ours (C/POSIX under cron or `env -i`) gives the bytes as they are:
// taking them for windows-1252 would encode UTF-8 text twice.
std::optional<std::string> textIn(const std::string& typed, CodePage codePage)
{
    const std::optional<CodePage> typedIn = localeCodePage();
    return typedIn ? convertText(typed, *typedIn, codePage) : typed;
}

}

int main(int argc, char** argv)
{
    keepStandardStreamsOpen();
    // A closed pipe ends the output with an error status, not with a signal.
    std::signal(SIGPIPE, SIG_IGN);

    const CommandLine line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error().empty())
        return complain("orvane-cli: " + line.error() + "\nTry 'orvane-cli --help' for more information.");
    if (line.action == CommandLine::Action::Help) {
        std::cout << CommandLine::usage();
        return 0;
    }
    if (line.action == CommandLine::Action::Version) {
        std::cout << "orvane-cli 1.0\n";
        return 0;
    }

    // Before any other thread exists, so that none of them takes these signals.
    std::stop_source stop;
    StopSignals stopSignals(stop);
    if (line.action == CommandLine::Action::Undo)
        return undoLastReplace(line.quiet, stop, stopSignals);

    // A list file's entries come first; the file itself is only read.
    std::vector<std::string> entries;
    if (!line.listFiles.empty()) {
        const TCryptFile cipher = listFileCipher(PreferenceReader());
        for (const std::string& listFile : line.listFiles) {
            ListFileContent list = readListFile(listFile, cipher);
            switch (list.status) {
            case ListFileContent::Status::Loaded:
                entries.insert(entries.end(), list.entries.begin(), list.entries.end());
                break;
            case ListFileContent::Status::NotAListFile:
                return complain("Not an Orvane File:\n" + listFile);
            case ListFileContent::Status::Missing:
                return complain("orvane-cli: cannot open list file " + listFile + ": No such file");
            case ListFileContent::Status::Failed:
                return complain("orvane-cli: cannot read list file " + listFile + ": " + list.error);
            }
        }
    }
    // Then the files named by --files-from and on the line, folders walked with -r.
    FileArguments named(line);
    if (!named.collect(entries, stop.get_token()))
        return complain("orvane-cli: " + named.error());
    for (const std::string& problem : named.problemLines())
        std::cerr << problem << '\n';
    if (const int signal = stopSignals.taken())
        return 128 + signal;

    const bool replacing = line.action == CommandLine::Action::Replace;
    if (entries.empty())
        return complain("You must select at least one file");
    if (replacing ? line.findText->empty() || line.replaceText->empty() : line.findText->empty())
        return complain(replacing ? "Find Text and Replace Text must be entered" : "Find Text must be entered");

    RunRequest request;
    request.codePage = line.codePage.value_or(systemCodePage());
    const auto findText = textIn(*line.findText, request.codePage);
    const auto replaceText = textIn(line.replaceText.value_or(std::string()), request.codePage);
    if (!findText || !replaceText)
        return complain("orvane-cli: the texts cannot be written in " + std::string(codePageName(request.codePage)));
    request.entries = std::move(entries);
    request.findText = *findText;
    request.replaceText = *replaceText;
    request.wholeWords = line.wholeWords;
    request.matchCase = line.matchCase;
    request.backup = line.backup;
    if (replacing)
        request.undoLimit = line.noUndo ? 0 : undoLimit(PreferenceReader());
    request.regex = line.regex;
    if (const auto trouble = patternTrouble(request, replacing))
        return complain("orvane-cli: " + trouble->sentence());

    // A run that died while rewriting a file in place left its old content aside: say where.
    if (replacing)
        for (const SafetyCopy::Leftover& leftover : SafetyCopy::leftovers())
            std::cerr << "orvane-cli: the previous content of " << leftover.target << " is kept in " << leftover.copy << '\n';

    StdoutSink sink(stop);
    RunProgress progress;
    std::optional<ProgressLine> progressLine;
    if (!line.quiet && ProgressLine::wanted())
        progressLine.emplace(progress, request.entries, replacing, stop.get_token());
    if (progressLine && ::isatty(STDOUT_FILENO))
        sink.shareTerminal(&*progressLine);
    // Ending a find at once loses only the end of its report; a replace may be inside a file.
    stopSignals.setEndAtOnce(!replacing);
    sayStops(stopSignals, progressLine);

    // The lines around each hit, or a dry run's lines before and after, go in after its report lines.
    request.dryRun = line.dryRun;
    std::optional<HitContext> context;
    if (line.context || line.dryRun)
        context.emplace(sink, request, replacing, line.context.value_or(0));
    ReportSink& report = context ? static_cast<ReportSink&>(*context) : sink;
    RunSummary summary;
    std::string failure;
    try {
        summary = replacing ? ReplaceRun(std::move(request)).run(report, stop.get_token(), &progress)
                            : FindRun(std::move(request)).run(report, stop.get_token(), &progress);
        if (context)
            context->finish();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    stopSignals.setNotices({}, {});
    sink.shareTerminal(nullptr);
    progressLine.reset();

    const bool written = sink.flush();
    if (!failure.empty())
        complain("orvane-cli: the run stopped: " + failure);
    else if (!written)
        // Nobody reads the report any more: a replace stopped there, and the user must know how far.
        complain("orvane-cli: cannot write the report to standard output"
                 + (replacing && summary.stopped ? "; the replace stopped there with every file whole, "
                                                       + std::to_string(summary.fileCount) + " of them replaced"
                                                 : std::string()));
    // The report is closed and every file whole: the status still says what ended the run.
    if (const int signal = stopSignals.taken())
        return 128 + signal;
    if (!failure.empty() || !written || summary.failures > 0 || named.hasProblems())
        return kTrouble;
    return summary.textCount > 0 ? kFound : kNothingFound;
}
