#pragma once

#include <QString>

#include <compare>
#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;

// How the log's caret moves: by character (never into a grapheme cluster), by word, line and
// page, and to either end; and which of the desktop's keys asks for which move. It sees the
// lines only through the questions it is given, so it needs no window.
class TLogCaret {
public:
    // A place between two characters: a line and a UTF-16 index into its decoded text, always
    // on a grapheme cluster boundary.
    struct Spot {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Spot&) const = default;
    };
    enum class Motion {
        PreviousChar, NextChar, PreviousWord, NextWord, PreviousLine, NextLine,
        PreviousPage, NextPage, StartOfLine, EndOfLine, StartOfDocument, EndOfDocument
    };
    // What the caret moves over: at least one line.
    struct Lines {
        std::function<qsizetype()> count;
        std::function<QString(qsizetype line)> text;
        // The column drawn nearest to x, for moves up and down.
        std::function<qsizetype(qsizetype line, qreal x)> columnAtX;
        std::function<int()> pageRows;
    };

    explicit TLogCaret(Lines lines);

    // The motion a key asks for, and whether it extends the selection.
    static std::optional<std::pair<Motion, bool>> motionFor(const QKeyEvent* event);
    // Up, Down and the page keys, which aim at a goal x kept across short lines.
    static bool isVertical(Motion motion);

    Spot moved(Spot from, Motion motion, qreal goalX) const;

private:
    Lines m_lines;
};
