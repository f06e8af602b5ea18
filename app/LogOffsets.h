#pragma once

#include "LogCaret.h"

#include <QString>

#include <functional>
#include <vector>

// Offsets into the log's whole text (its lines joined by '\n'), for assistive technologies
// only: built on their first question and extended as lines arrive, never when none is
// listening.
class TLogOffsets {
public:
    using Spot = TLogCaret::Spot;

    TLogOffsets(std::function<qsizetype()> count, std::function<QString(qsizetype line)> text);

    // Forgets them: the text or its code page changed.
    void clear() { m_starts.clear(); }
    qsizetype characterCount() const;
    qsizetype offsetOf(Spot spot) const;
    // The line an offset is in; the offset is within the text and the text is not empty.
    qsizetype lineAt(qsizetype offset) const;
    // The spot at an offset (held to the text), moved back to a grapheme cluster boundary.
    Spot spotAt(qsizetype offset) const;

private:
    const std::vector<qsizetype>& starts() const;

    std::function<qsizetype()> m_count;
    std::function<QString(qsizetype)> m_text;
    mutable std::vector<qsizetype> m_starts;   // where each line begins in the whole text
};
