/*
 * Helpers for the file list: path parts, which names it accepts, keys for spotting duplicates, and
 * the details box of the selected file. AddChosenFiles compares names by FileNameKey, so on
 * Windows names differing only in case count as one; RemoveSelectedFile drives the details box
 * through the RemoveSteps callbacks.
 */
#include "CleanUnit.h"

#include "FileFacts.h"
#include "FileIcons.h"
#include "ListFiles.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QSet>

namespace {

// On Windows a backslash or a drive's colon also ends the folder part; the result is -1 when there
// is no separator.
qsizetype lastSeparator(const QString& path)
{
    qsizetype at = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    at = std::max({at, path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':'))});
#endif
    return at;
}

}

QString PathExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder's name gives no extension: for "a.b/c" the dot at 1 lies before the
    // slash at 3, so the result is empty.
    return dot > lastSeparator(path) ? path.mid(dot) : QString();
}

QString FolderPart(const QString& path)
{
    // With no separator lastSeparator gives -1, so the folder part is empty.
    return path.left(lastSeparator(path) + 1);
}

bool IsRefusedByAdd(const QString& path)
{
    const QString ext = PathExtension(path);
    return ext.compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String(".dll"), Qt::CaseInsensitive) == 0;
}

QString FileNameKey(const QString& path)
{
#ifdef Q_OS_WIN
    // Folded letter by letter, as a case-blind comparison folds them.
    QList<uint> letters = path.toUcs4();
    for (uint& c : letters)
        c = QChar::toCaseFolded(char32_t(c));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size());
#else
    return path;
#endif
}

int AddChosenFiles(QStringList& entries, const QStringList& chosen)
{
    // A set of the listed names: comparing each with the whole list froze the window for
    // tens of seconds when tens of thousands were added.
    QSet<QString> listed;
    listed.reserve(entries.size() + chosen.size());
    for (const QString& entry : std::as_const(entries))
        listed.insert(FileNameKey(entry));
    int added = 0;
    for (const QString& path : chosen) {
        if (IsRefusedByAdd(path))
            continue;
        // Each accepted name joins the set, so a name chosen twice in one call, or already listed,
        // is added only once.
        QString key = FileNameKey(path);
        if (listed.contains(key))
            continue;
        listed.insert(std::move(key));
        entries.append(path);
        ++added;
    }
    return added;
}

QString NameOnOneLine(const QString& name)
{
    QString line = name;
    // Tab is kept; the other control characters, DEL and the two Unicode line breaks become '?',
    // so a name cannot span lines.
    for (QChar& c : line)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    return line;
}

void ShowFileDetails(const DetailsBox& box, const QString& path)
{
    const orvane::platform::FileFacts facts = orvane::platform::fileFacts(path);
    box.IconImage->setPixmap(orvane::platform::fileIcon(path));
    box.FileName->setText(QCoreApplication::translate("FileDetails", "File Name : ") + NameOnOneLine(facts.name));
    box.FileDate->setText(QCoreApplication::translate("FileDetails", "File Date : ") + facts.date + QLatin1Char(' ') + facts.time);
    box.FileSizeLabel->setText(QCoreApplication::translate("FileDetails", "File Size : ") + QString::number(facts.size));
    for (QLabel* label : {box.FileName, box.FileDate, box.FileSizeLabel})
        label->adjustSize();
}

void ClearFileDetails(const DetailsBox& box)
{
    box.IconImage->clear();
    for (QLabel* label : {box.FileName, box.FileDate, box.FileSizeLabel}) {
        label->clear();
        label->adjustSize();
    }
}

void RemoveSelectedFile(QListWidget* list, const RemoveSteps& steps)
{
    for (;;) {
        const int i = list->currentRow();
        if (i >= 0 && i < list->count()) {
            delete list->takeItem(i);
            // The row that followed the removed one becomes current, or the one before it when the
            // last row was removed.
            list->setCurrentRow(i < list->count() ? i : i - 1);
        }
        const int now = list->currentRow();
        if (now < 0 || now >= list->count()) {
            steps.clearDetails();
            return;
        }
        const QString path = list->item(now)->text();
        // By its bytes: a name that is not UTF-8 shows altered, yet the file is there.
        if (orvane::platform::fileExists(orvane::entryBytes(list->item(now)))) {
            steps.showDetails(path);
            return;
        }
        steps.clearDetails();
        // The vanished entry stays current, so the next pass of the loop removes it too and tries
        // the row that then becomes current.
        steps.announceVanished();
    }
}
