#pragma once

#include <QCoreApplication>
#include <QString>

#include "EditorCommand.h"

#include <functional>
#include <optional>

class QWidget;

namespace orvane::platform {

// Starts a program or opens a document for the user, the way the desktop would, and says at
// once when that failed. Nothing goes through a shell: the parameter reaches the started
// program as one argument, blanks and all.
class ProgramStarter {
    Q_DECLARE_TR_FUNCTIONS(ProgramStarter)

public:
    enum Operation {
        OpenDocument,      // Command is a file, opened in the application associated with it
        OpenInTextEditor,  // Parameters is a file, opened in the plain-text editor
        RunProgram,        // Command is a program, started with Parameters as its argument
    };

    Operation StartOperation = OpenDocument;
    QString Command;
    QString Parameters;
    QString DefaultDir;  // the started program's working folder
    // Where in the file to open it, for the editors and custom programs that can be told.
    std::optional<TextPlace> Place;

    // Called before Start returns when the start failed.
    std::function<void()> OnError;

    // True when the program was started; it runs on its own and is not watched.
    bool Start();
    // Why the last start failed, in words for the user, naming what was tried.
    QString lastError() const { return m_lastError; }

private:
    bool startHere();
    QString m_lastError;
};

// Opens the desktop's file manager at the folder (the process's current folder when empty).
// The result is not examined: a file manager that does not start is not reported.
void openFileManager(const QString& folder, QWidget* owner);

}
