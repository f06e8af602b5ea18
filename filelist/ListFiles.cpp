#include "ListFiles.h"

#include "CodePageBridge.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace orvane {

LoadedList loadListFile(const QString& path, TCryptFile cipher, CodePage codePage)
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
    // A file with several names is left as it is: replacing it would part it from the others.
    struct stat info {};
    const bool oneName = ::stat(name.c_str(), &info) == 0 && info.st_nlink == 1;
    if (!content.scrambled && oneName) {
        cipher.Infile = cipher.Outfile = name;
        cipher.Encrypt();  // where the file may not be written it simply stays plain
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
    const std::string scrambled = cipher.scramble(formatListFile(lines));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return "Cannot create file " + path + ": " + file.errorString();
    file.write(scrambled.data(), static_cast<qint64>(scrambled.size()));
    if (!file.commit())
        return "Cannot write file " + path + ": " + file.errorString();
    return {};
}

}
