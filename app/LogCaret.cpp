/*
 * Works out where the log's caret lands for each motion, from a starting spot and, for vertical
 * moves, a goal x. It reads the lines only through the Lines callbacks. Character and word moves
 * find boundaries with QTextBoundaryFinder on one line's text and wrap to the neighbouring line at
 * either end. Vertical moves clamp to the start of the first line or the end of the last.
 * motionFor maps a key event to a motion and a selection flag by matching the platform's standard
 * key sequences.
 */
#include "LogCaret.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextBoundaryFinder>

TLogCaret::TLogCaret(Lines lines)
    : m_lines(std::move(lines))
{
}

bool TLogCaret::isVertical(Motion motion)
{
    return motion == Motion::PreviousLine || motion == Motion::NextLine
        || motion == Motion::PreviousPage || motion == Motion::NextPage;
}

TLogCaret::Spot TLogCaret::moved(Spot from, Motion motion, qreal goalX) const
{
    // Lines promises at least one line, so last is never below 0.
    const qsizetype last = m_lines.count() - 1;
    const QString text = m_lines.text(from.line);
    const auto lineEnd = [this](qsizetype index) { return Spot{index, m_lines.text(index).size()}; };
    const auto vertical = [&](qsizetype rows) {
        const qsizetype target = from.line + rows;
        if (target < 0)
            return Spot{};
        if (target > last)
            return lineEnd(last);
        return Spot{target, m_lines.columnAtX(target, goalX)};
    };
    switch (motion) {
    case Motion::PreviousChar:
    case Motion::PreviousWord:
        if (from.column == 0)
            return from.line > 0 ? lineEnd(from.line - 1) : from;
        {
            QTextBoundaryFinder finder(motion == Motion::PreviousChar ? QTextBoundaryFinder::Grapheme
                                                                      : QTextBoundaryFinder::Word, text);
            finder.setPosition(from.column);
            // For PreviousWord the loop steps back until a boundary that starts a word. In "foo
            // bar", from column 5 it passes 3 (the end of "foo") and stops at 0. A result of -1,
            // meaning no boundary, becomes 0 below.
            qsizetype at = finder.toPreviousBoundary();
            while (motion == Motion::PreviousWord && at > 0
                   && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                at = finder.toPreviousBoundary();
            return {from.line, std::max<qsizetype>(at, 0)};
        }
    case Motion::NextChar:
    case Motion::NextWord:
        // At or past a line's end, moving on goes to the start of the next line; on the last line
        // the caret stays.
        if (from.column >= text.size())
            return from.line < last ? Spot{from.line + 1, 0} : from;
        {
            QTextBoundaryFinder finder(motion == Motion::NextChar ? QTextBoundaryFinder::Grapheme
                                                                  : QTextBoundaryFinder::Word, text);
            finder.setPosition(from.column);
            qsizetype at = finder.toNextBoundary();
            // NextWord stops at the next word start or the line's end. In "foo  bar", from 0 it
            // passes 3 and stops at 5. -1 becomes the line's length below.
            while (motion == Motion::NextWord && at >= 0 && at < text.size()
                   && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                at = finder.toNextBoundary();
            return {from.line, at < 0 ? text.size() : at};
        }
    case Motion::PreviousLine:
        return vertical(-1);
    case Motion::NextLine:
        return vertical(1);
    case Motion::PreviousPage:
        return vertical(-m_lines.pageRows());
    case Motion::NextPage:
        return vertical(m_lines.pageRows());
    case Motion::StartOfLine:
        return {from.line, 0};
    case Motion::EndOfLine:
        return lineEnd(from.line);
    case Motion::StartOfDocument:
        return {};
    case Motion::EndOfDocument:
        return lineEnd(last);
    }
    // Reached only for a Motion value outside the listed ones.
    return from;
}

std::optional<std::pair<TLogCaret::Motion, bool>> TLogCaret::motionFor(const QKeyEvent* event)
{
    struct KeyMotion {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    // The desktop's own keys for each motion (Home, Ctrl+End, Shift+Page Down, ...).
    static const KeyMotion motions[] = {
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousLine},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextLine},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::StartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::EndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::StartOfDocument},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::EndOfDocument},
    };
    // Entries are tried in table order, each motion's move sequence before its select sequence,
    // and the first match wins. No match gives nullopt: the key is not a caret key.
    for (const KeyMotion& m : motions) {
        if (event->matches(m.move))
            return std::pair{m.motion, false};
        if (event->matches(m.select))
            return std::pair{m.motion, true};
    }
    return std::nullopt;
}
