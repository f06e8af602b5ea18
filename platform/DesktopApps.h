#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::platform {

// A program and its arguments, ready for QProcess: nothing here is read by a shell.
struct Launch {
    QString program;
    QStringList arguments;
};

// The freedesktop.org view of "which application opens this": mimeapps.list defaults and
// associations, then the desktop's mimeinfo.cache, most specific MIME type first. The search
// folders follow XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS as they are
// at the call, so tests can point them at a temporary folder.

// The default application for a file or folder: its launch with the path handed over as one
// argument. Nothing when no usable graphical application is associated.
std::optional<Launch> defaultApplicationFor(const QString& path);

// The desktop's plain-text editor for the path, or else the first known graphical editor on PATH.
std::optional<Launch> textEditorFor(const QString& path);

// The arguments of a desktop entry's Exec line with the field codes filled in for one file.
// Quoting as the desktop entry format has it; nothing when the line is malformed.
std::optional<QStringList> expandExecLine(const QString& exec, const QString& path, const QString& name = {},
                                          const QString& icon = {}, const QString& entryFile = {});

}
