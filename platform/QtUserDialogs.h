/*
 * Declares the Qt implementation of the dialog seam. Each message box shows its text as plain
 * text, widens itself so the caption fits, and gives the keyboard back to the parent's window when
 * it closes. File dialogs open in the process's current folder when no folder is given.
 */
#pragma once

#include "UserDialogs.h"

#include <QCoreApplication>

namespace orvane::platform {

// The real boxes and dialogs: QMessageBox and QFileDialog.
class QtUserDialogs : public UserDialogs {
    // Supplies tr() under the context "QtUserDialogs", used for the captions and button labels.
    Q_DECLARE_TR_FUNCTIONS(QtUserDialogs)

public:
    void information(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void refusal(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    QStringList openFiles(QWidget* parent, const FileDialogSetup& setup) override;
    QString saveFile(QWidget* parent, const FileDialogSetup& setup) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& folder) override;
};

}
