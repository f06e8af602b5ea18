#pragma once

#include "DesktopApps.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::platform {

// How the common editors are told to open a file at a line and column, each in the form it
// takes; and the command line of the user's own program, with %f %l %c filled in. Nothing here
// goes through a shell: the path stays one argument of its own, whatever it holds.
class EditorCommand {
public:
    // The arguments of a program and its arguments (program first, as a desktop entry's Exec
    // line expands) that open `path` at `place`: the file's argument (the path, or its file URL)
    // takes the editor's form. Unchanged for an editor whose form is not known, recognised by
    // the file name of the program.
    static QStringList atPlace(const QStringList& command, const QString& path, const TextPlace& place);

    // Whether the program (by its file name) is an editor whose form is known.
    static bool knows(const QString& program);

    // The user's own program for a file. The text is one program, blanks and all, when it
    // names one; otherwise words split as a desktop entry's Exec line is (double quotes group).
    // In the words after the program, %f is the path, %l the line, %c the column (1 and 1
    // without a place) and %% a percent sign; without %f the path is added as the last word.
    // Nothing for an empty text.
    static std::optional<Launch> custom(const QString& text, const QString& path,
                                        const std::optional<TextPlace>& place);
};

}
