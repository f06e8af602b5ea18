// Saves or opens a list file the way the window does, so that crash_check.py can kill it at
// each of its system calls: no command of orvane-cli writes a list.
//
//   savelist save LISTFILE ENTRIES   the lines of ENTRIES (LF-ended) saved as a list
//   savelist load LISTFILE           opened; a plain list is scrambled in place
//
// Exit status 0 when done, 2 with the error on standard error otherwise.

#include "ListFileCipher.h"
#include "ListFiles.h"
#include "PreferenceStore.h"
#include "SafetyCopy.h"

#include <QCoreApplication>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int fail(const QString& message)
{
    std::cerr << message.toStdString() << '\n';
    return 2;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As the window does at start: copies a killed save left are told, and their records go.
    for (const auto& left : orvane::SafetyCopy::leftovers())
        std::cerr << "the previous content of " << left.target << " is kept in " << left.copy << '\n';
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orvane::TCryptFile cipher = orvane::listFileCipher(orvane::PreferenceStore());

    if (args.size() == 3 && args[0] == "save") {
        std::ifstream in(args[2], std::ios::binary);
        if (!in)
            return fail("cannot read " + QString::fromStdString(args[2]));
        std::vector<std::string> entries;
        for (std::string line; std::getline(in, line);)
            entries.push_back(line);
        const QString error = orvane::saveListFile(QString::fromStdString(args[1]), entries, cipher,
                                                   orvane::CodePage::Utf8);
        return error.isEmpty() ? 0 : fail(error);
    }
    if (args.size() == 2 && args[0] == "load") {
        const orvane::LoadedList loaded = orvane::loadListFile(QString::fromStdString(args[1]), cipher);
        return loaded.status == orvane::ListFileContent::Status::Loaded ? 0 : fail(loaded.error);
    }
    return fail("usage: savelist save LISTFILE ENTRIES | savelist load LISTFILE");
}
