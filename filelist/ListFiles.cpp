#include "ListFiles.h"

#include "CodePageBridge.h"
#include "FileReplacement.h"

#include <QFile>

namespace orvane {

LoadedList loadListFile(const QString& path, const TCryptFile& cipher, CodePage codePage)
{
    LoadedList loaded;
    const std::string name = QFile::encodeName(path).toStdString();
    ListFileContent content = readListFile(name, cipher);
    loaded.status = content.status;
    if (content.status == ListFileContent::Status::Failed)
        loaded.error = "Cannot read list file " + path + ": " + QString::fromStdString(content.error);
    if (content.status != ListFileContent::Status::Loaded)
        return loaded;
    for (const std::string& entry : content.entries)
        loaded.entries << platform::fromCodePage(entry, codePage);
    // Scrambled as it was read, byte for byte. Where that fails the list simply stays plain:
    // it has loaded all the same.
    if (!content.scrambled && mayScrambleInPlace(name, content)) {
        std::string ignored;
        replaceFileContent(name, cipher.scramble(content.plainText), ignored);
    }
    return loaded;
}

QString saveListFile(const QString& path, const QStringList& entries, const TCryptFile& cipher, CodePage codePage)
{
    std::vector<std::string> lines;
    for (const QString& entry : entries) {
        // A line break or Ctrl+Z in a name would come back as other entries, or end the list.
        if (entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n')) || entry.contains(QChar(0x1A)))
            return "The path " + entry + " cannot be kept in a list file";
        auto bytes = platform::toCodePage(entry, codePage);
        if (!bytes)
            return "The path " + entry + " cannot be written in " + QString::fromLatin1(codePageName(codePage).data());
        lines.push_back(std::move(*bytes));
    }
    std::string error;
    if (!replaceFileContent(QFile::encodeName(path).toStdString(), cipher.scramble(formatListFile(lines)), error))
        return "Cannot write file " + path + ": " + QString::fromStdString(error);
    return {};
}

}
