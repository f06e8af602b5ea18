#include "ListFiles.h"

#include "CodePageBridge.h"
#include "FileReplacement.h"
#include "SafeFileWriter.h"
#include "TemporaryFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>

namespace orvane {

LoadedList loadListFile(const QString& path, const TCryptFile& cipher)
{
    LoadedList loaded;
    const std::string name = QFile::encodeName(path).toStdString();
    // What a killed save left beside the list goes first: a second name it left would make
    // the list look shared, and keep it plain for good.
    TemporaryFile::sweep(folderOf(SafeFileWriter::resolved(name)), ".orvane-");
    ListFileContent content = readListFile(name, cipher);
    loaded.status = content.status;
    if (content.status == ListFileContent::Status::Failed)
        loaded.error = QCoreApplication::translate("ListFiles", "Cannot read list file %1: %2")
                           .arg(path, QString::fromStdString(content.error));
    if (content.status != ListFileContent::Status::Loaded)
        return loaded;
    loaded.entries = std::move(content.entries);
    // Scrambled as it was read, byte for byte. Where that fails the list simply stays plain:
    // it has loaded all the same.
    if (!content.scrambled && mayScrambleInPlace(name, content)) {
        std::string ignored;
        replaceFileContent(name, cipher.scramble(content.plainText), ignored);
    }
    return loaded;
}

QString saveListFile(const QString& path, const std::vector<std::string>& entries, const TCryptFile& cipher,
                     CodePage codePage)
{
    for (const std::string& entry : entries) {
        // A CR would end the entry and Ctrl+Z the whole list when read back; a lone LF stays
        // part of its line.
        if (entry.find_first_of("\r\x1A") != std::string::npos)
            return QCoreApplication::translate("ListFiles", "The path %1 cannot be kept in a list file")
                .arg(platform::fromCodePage(entry, codePage));
    }
    std::string error;
    if (!replaceFileContent(QFile::encodeName(path).toStdString(), cipher.scramble(formatListFile(entries)), error))
        return QCoreApplication::translate("ListFiles", "Cannot write file %1: %2").arg(path, QString::fromStdString(error));
    return {};
}

void appendListEntries(QListWidget* list, const std::vector<std::string>& entries, CodePage codePage)
{
    for (const std::string& entry : entries) {
        auto* item = new QListWidgetItem(platform::fromCodePage(entry, codePage));
        item->setData(EntryBytesRole, QByteArray::fromStdString(entry));
        list->addItem(item);
    }
}

std::string entryBytes(const QListWidgetItem* item)
{
    const QVariant bytes = item->data(EntryBytesRole);
    if (bytes.isValid())
        return bytes.toByteArray().toStdString();
    return QFile::encodeName(item->text()).toStdString();
}

std::vector<std::string> listEntryBytes(const QListWidget* list)
{
    std::vector<std::string> entries;
    entries.reserve(std::size_t(list->count()));
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(entryBytes(list->item(i)));
    return entries;
}

}
