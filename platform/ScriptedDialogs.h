#pragma once

#include "UserDialogs.h"

#include <QList>
#include <QQueue>

namespace orvane::platform {

// Answers boxes and dialogs from a script and records what was shown; for tests.
class ScriptedDialogs : public UserDialogs {
public:
    struct Shown {
        enum Kind { Information, Confirm, Refusal, Error, OpenFiles, SaveFile, ChooseFolder } kind;
        QString text;            // the box's text
        FileDialogSetup setup;   // the dialog's setup
    };

    void information(QWidget* parent, const QString& text) override;
    bool confirm(QWidget* parent, const QString& text) override;
    void refusal(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    QStringList openFiles(QWidget* parent, const FileDialogSetup& setup) override;
    QString saveFile(QWidget* parent, const FileDialogSetup& setup) override;
    // Recorded with the title and folder in its setup.
    QString chooseFolder(QWidget* parent, const QString& title, const QString& folder) override;

    // Answers, used in order; a box or dialog without a scripted answer says No or cancels.
    QQueue<bool> confirmAnswers;
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> folderAnswers;

    QList<Shown> shown;
    // Texts of the boxes shown, in order, each prefixed by its kind ("info: ", "confirm: ", "refusal: ", "error: ").
    QStringList boxes() const;
    void clear();
};

}
