#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::platform {
class UserDialogs;
}

// The Add Folder dialog: the folder whose files are added, the masks that choose them, and
// whether hidden and version-control items count.
class TAddFolderDialog : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        QString folder;   // a full path
        QString include;  // masks separated by ';' ("*.txt;*.htm"); empty: every file
        QString exclude;  // masks on file and folder names
        bool hidden = false;
        bool followLinks = false;
    };

    TAddFolderDialog(orvane::platform::UserDialogs& dialogs, QWidget* parent);

    void setChoice(const Choice& choice);
    // The folder as a full path, ~ taken as the home folder.
    Choice choice() const;

    QLineEdit* folderEdit;
    QPushButton* browseButton;
    QLineEdit* includeEdit;
    QLineEdit* excludeEdit;
    QCheckBox* hiddenCheckBox;
    QCheckBox* followCheckBox;
    QPushButton* addButton;
    QPushButton* cancelButton;

public slots:
    // Only a folder that exists, and masks that can match a name, close the dialog.
    void accept() override;

private:
    void browse();

    orvane::platform::UserDialogs& m_dialogs;
};
