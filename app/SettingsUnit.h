#pragma once

#include "UserDialogs.h"

#include <QDialog>
#include <QFrame>  // for the forwarding constructor's callers, whose details box is a QFrame
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvane {
class PreferenceStore;
}

// The Settings dialog: how a listed file is opened, the custom application, and whether the
// details box under the list is shown. Its controls are the live values: a launch reads the
// mode and the custom application from them, not from the preferences.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    // Reads its values from the store and sizes the details box (the box under the file list)
    // before the window first shows. Opens centred over the parent's window.
    TSettingsForm(QWidget& detailsBox, orvane::PreferenceStore& store, orvane::platform::UserDialogs& dialogs,
                  QWidget* parent);
    ~TSettingsForm() override;

    QGroupBox* launchGroup;
    QRadioButton* LaunchItems[3];
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QGroupBox* customGroup;
    QLineEdit* CustomEdit;
    QPushButton* Button1;
    QGroupBox* generalGroup;
    QCheckBox* FileDetailsCheckBox;
    orvane::platform::FileDialogSetup OpenDialog1;

    // The radio group's item index: 0 default application, 1 text editor, 2 custom
    // application, -1 none chosen. Setting brings a value below -1 to -1 and above 2 to 2.
    int ItemIndex() const;
    void SetItemIndex(int index);

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void applyDetails();
    void placeOverParent();

    // The values as the dialog opened; Cancel puts them back.
    struct Saved {
        int launch = 0;
        bool details = true;
        QString custom;
    } m_saved;

    QPointer<QWidget> m_detailsBox;
    orvane::PreferenceStore& m_store;
    orvane::platform::UserDialogs& m_dialogs;
    QButtonGroup* m_items;
};

// The one Settings dialog, from start-up to the end of the program.
extern TSettingsForm* SettingsForm;
