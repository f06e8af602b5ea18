/*
 * Collects a folder and the name masks for choosing its files. setChoice fills the fields, the
 * user edits them or picks a folder through Browse, and accept checks them before the dialog
 * closes. choice() reads the fields back with the folder made a full path and the masks trimmed.
 * The folder picker and the refusal messages go through the given UserDialogs; a refusal keeps the
 * dialog open with focus on the field at fault.
 */
#include "AddFolderDialog.h"

#include "NameMasks.h"
#include "UserDialogs.h"
#include "WindowFonts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes typed text an absolute, cleaned path with native separators; relative text resolves
// against the process's current folder. For example "~/src/../doc" becomes the home folder
// followed by "/doc". Blank text gives an empty string.
QString fullFolderPath(const QString& typed)
{
    // Blanks around a typed path are a slip, unless a folder is named so (Browse gives it as is).
    QString folder = QFileInfo::exists(typed) ? typed : typed.trimmed();
    // Only "~" alone or followed by "/" stands for the home folder; "~name" or "a~" stay as typed.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // Empty stays empty rather than becoming the current folder, so accept can refuse it as no
    // folder chosen.
    return folder.isEmpty() ? folder : QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
}

}

// These flags leave only a title, a system menu and a close button on the frame.
TAddFolderDialog::TAddFolderDialog(orvane::platform::UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("AddFolderDialog"));
    setWindowTitle(tr("Add Folder"));
    setFont(WindowFonts::sans(11));
    setModal(true);
    using WindowFonts::length;

    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderEdit->setMinimumWidth(length(300));
    browseButton = new QPushButton(tr("&Browse..."), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(browseButton);
    includeEdit = new QLineEdit(this);
    includeEdit->setObjectName(QStringLiteral("includeEdit"));
    // An empty Include field means every file, as Choice documents.
    includeEdit->setPlaceholderText(tr("every file"));
    excludeEdit = new QLineEdit(this);
    excludeEdit->setObjectName(QStringLiteral("excludeEdit"));
    excludeEdit->setPlaceholderText(tr("nothing"));
    hiddenCheckBox = new QCheckBox(tr("Include &hidden files and folders, and version-control folders"), this);
    hiddenCheckBox->setObjectName(QStringLiteral("hiddenCheckBox"));
    followCheckBox = new QCheckBox(tr("Follow symbolic &links, even out of the folder"), this);
    followCheckBox->setObjectName(QStringLiteral("followCheckBox"));
    auto* hint = new QLabel(tr("Masks such as *.txt;*.htm match file names, separated by ';'. Excluded folders "
                               "are not entered. Binary files are never added."),
                            this);
    hint->setWordWrap(true);
    // The hint is drawn in the placeholder colour, so it reads as help rather than as a value.
    hint->setForegroundRole(QPalette::PlaceholderText);

    auto* form = new QFormLayout;
    // A row of two widgets gets no buddy by itself: the label's key would show as '&'.
    auto* folderLabel = new QLabel(tr("&Folder:"), this);
    folderLabel->setBuddy(folderEdit);
    form->addRow(folderLabel, folderRow);
    form->addRow(tr("&Include:"), includeEdit);
    form->addRow(tr("E&xclude:"), excludeEdit);
    form->addRow(QString(), hiddenCheckBox);
    form->addRow(QString(), followCheckBox);
    form->addRow(QString(), hint);

    auto* buttons = new QDialogButtonBox(this);
    addButton = buttons->addButton(tr("Add"), QDialogButtonBox::AcceptRole);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setDefault(true);
    cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAddFolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TAddFolderDialog::reject);
    connect(browseButton, &QPushButton::clicked, this, &TAddFolderDialog::browse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(length(10), length(10), length(10), length(8));
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    // Only wide enough for its texts; the user may widen it for long paths, not make it taller.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

// Fields are copied as given; nothing is normalised or checked until choice() or accept().
void TAddFolderDialog::setChoice(const Choice& choice)
{
    folderEdit->setText(choice.folder);
    includeEdit->setText(choice.include);
    excludeEdit->setText(choice.exclude);
    hiddenCheckBox->setChecked(choice.hidden);
    followCheckBox->setChecked(choice.followLinks);
}

// The folder is normalised, but the masks are only trimmed; they are split and checked only in
// accept.
TAddFolderDialog::Choice TAddFolderDialog::choice() const
{
    return {fullFolderPath(folderEdit->text()), includeEdit->text().trimmed(), excludeEdit->text().trimmed(),
            hiddenCheckBox->isChecked(), followCheckBox->isChecked()};
}

// Checks run in order (empty folder, not a folder, mask with '/'), and each failure returns before
// QDialog::accept, so the dialog stays open.
void TAddFolderDialog::accept()
{
    const Choice chosen = choice();
    if (chosen.folder.isEmpty()) {
        m_dialogs.refusal(this, tr("Choose a folder"));
        folderEdit->setFocus();
        return;
    }
    // The message tells a path that exists but is a file apart from a path that does not exist at
    // all.
    if (const QFileInfo folder(chosen.folder); !folder.isDir()) {
        m_dialogs.refusal(this, folder.exists() ? tr("%1 is not a folder").arg(chosen.folder)
                                                : tr("The folder %1 does not exist").arg(chosen.folder));
        folderEdit->setFocus();
        return;
    }
    for (QLineEdit* edit : {includeEdit, excludeEdit}) {
        for (const std::string& mask : orvane::NameMasks::split(edit->text().toStdString())) {
            if (mask.find('/') != std::string::npos) {
                m_dialogs.refusal(this, tr("A mask matches names, not paths: %1").arg(QString::fromStdString(mask)));
                edit->setFocus();
                return;
            }
        }
    }
    QDialog::accept();
}

// The picker opens at the normalised folder already typed; an empty result, such as a cancelled
// picker, leaves the field unchanged.
void TAddFolderDialog::browse()
{
    const QString chosen = m_dialogs.chooseFolder(this, tr("Add Folder"), fullFolderPath(folderEdit->text()));
    if (!chosen.isEmpty())
        folderEdit->setText(QDir::toNativeSeparators(chosen));
}
