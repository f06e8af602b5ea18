#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::platform {

// A program and its arguments, ready for QProcess: nothing here is read by a shell.
struct Launch {
    QString program;
    QStringList arguments;
    // How a failure message names it: "gedit", or "vim in xterm".
    QString description;
};

// What opening a path comes to: the launches to try in order until one starts, and the
// applications found that could not be offered, in words for a failure message.
struct LaunchPlan {
    QList<Launch> launches;
    QStringList passedOver;
};

// The freedesktop.org view of "which application opens this": mimeapps.list defaults and
// associations, then the desktop's mimeinfo.cache, most specific MIME type first. The search
// folders follow XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS as they are
// at the call, so tests can point them at a temporary folder.
//
// An application that runs in a terminal (Terminal=true) is offered once in each terminal
// emulator found, the user's choice first: $TERMINAL, the desktop's xdg-terminal-exec, KDE's
// chosen terminal, the desktop's own terminal, x-terminal-emulator, then a few common ones.

// A place in a text file: a line and a column (characters), both from 1.
struct TextPlace {
    qint64 line = 1;
    qint64 column = 1;
};

// The default application for a file or folder, the path handed over as one argument. With a
// place, an editor whose form is known (EditorCommand) opens the file there.
LaunchPlan defaultApplicationFor(const QString& path, const std::optional<TextPlace>& place = std::nullopt);

// The desktop's plain-text editor for the path, or else the first known graphical editor on PATH.
LaunchPlan textEditorFor(const QString& path, const std::optional<TextPlace>& place = std::nullopt);

// Words split as a desktop entry's Exec line is: blanks separate, double quotes group, and
// inside them a backslash escapes. Nothing when a quote is left open.
std::optional<QStringList> splitExecWords(const QString& line);

// The arguments of a desktop entry's Exec line with the field codes filled in for one file.
// Quoting as the desktop entry format has it; nothing when the line is malformed.
std::optional<QStringList> expandExecLine(const QString& exec, const QString& path, const QString& name = {},
                                          const QString& icon = {}, const QString& entryFile = {});

// The caption of the list's command that opens the file manager at a folder.
QString fileManagerCommandCaption();

}
