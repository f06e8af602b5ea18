#include "QtUserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace orvane::platform {

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    // File names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void prepare(QFileDialog& dialog, const FileDialogSetup& setup)
{
    const QStringList filters = qtNameFilters(setup.filter);
    // The patterns are repeated in a second parenthesis for Qt; the list shows the descriptions.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    if (setup.filterIndex >= 0 && setup.filterIndex < filters.size())
        dialog.selectNameFilter(filters[setup.filterIndex]);
    if (!setup.initialFolder.isEmpty())
        dialog.setDirectory(setup.initialFolder);
    if (!setup.title.isEmpty())
        dialog.setWindowTitle(setup.title);
}

}

void QtUserDialogs::information(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void QtUserDialogs::refusal(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void QtUserDialogs::error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, kApplicationTitle, text);
}

QStringList QtUserDialogs::openFiles(QWidget* parent, const FileDialogSetup& setup)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // One file may be named that does not exist (nothing then happens); Qt lets several
    // files be chosen only among existing ones.
    dialog.setFileMode(setup.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    prepare(dialog, setup);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtUserDialogs::saveFile(QWidget* parent, const FileDialogSetup& setup)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(setup.defaultExtension);
    prepare(dialog, setup);
    if (!setup.fileName.isEmpty())
        dialog.selectFile(setup.fileName);
    // QFileDialog asks before replacing an existing file, and only accepts existing folders.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}
