#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvane::platform {

// The application title: the caption of the default error box.
inline const QString kApplicationTitle = QStringLiteral("Orvane v1.0");

// How an Open or Save dialog is set up. The filter keeps the classic form
// "Description|patterns|Description|patterns", patterns separated by ';'.
struct FileDialogSetup {
    QString filter;
    int filterIndex = 0;        // the entry selected at opening, counted from 0
    QString initialFolder;      // empty: the process's current folder
    QString defaultExtension;   // appended to a name typed without one (Save only)
    QString fileName;           // the name proposed at opening (Save only)
    QString title;              // empty: the standard title of an Open or Save dialog
    bool multiSelect = true;    // Open only: several files may be chosen, or typed
};

// Message boxes and file dialogs, behind one seam so that tests script the answers.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // Caption "Information", information icon, one "OK" button.
    virtual void information(QWidget* parent, const QString& text) = 0;
    // Caption "Confirm", question icon, "&Yes" and "&No"; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // A refused input: caption "Error", stop icon, "OK".
    virtual void refusal(QWidget* parent, const QString& text) = 0;
    // The default error box: caption "Orvane v1.0", stop icon, "OK". The text is shown as given;
    // use failureText() to apply the full-stop rule.
    virtual void error(QWidget* parent, const QString& text) = 0;

    // Full paths; an empty list means the user cancelled. With multiSelect, every name typed
    // comes back in the order typed, whether its file exists or not.
    virtual QStringList openFiles(QWidget* parent, const FileDialogSetup& setup) = 0;
    // Asks before replacing an existing file; the folder must exist. Empty when cancelled.
    virtual QString saveFile(QWidget* parent, const FileDialogSetup& setup) = 0;
    // The desktop's folder dialog with the title, opening at the folder; the chosen folder, or
    // empty when the user cancelled. Dialogs that have none answer as cancelled.
    virtual QString chooseFolder(QWidget* /*parent*/, const QString& /*title*/, const QString& /*folder*/) { return {}; }
};

// A failure's text as the error box shows it: a full stop is added when the last character
// sorts above one (so "...file x.txt" gets one, "...failed!" or "...done." do not).
QString failureText(const QString& text);

// "Text Files (*.txt)|*.txt|..." as Qt name filters: "Text Files (*.txt) (*.txt)", ...
// The second parenthesis carries the patterns; the dialog hides it.
QStringList qtNameFilters(const QString& filter);

}
