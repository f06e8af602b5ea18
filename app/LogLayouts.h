#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

class QAbstractScrollArea;
class QTextLayout;

// The log's lines laid out as drawn (QTextLayout: fallback fonts, combining marks, wide
// characters, tabs), so that the mouse, the caret and copying work on what the reader sees.
// Kept for the lines on screen and a few more, bounded by count and by length: a report of a
// million lines is never laid out whole.
class TLogLayouts {
public:
    using LineText = std::function<QString(qsizetype line)>;
    // The first and last line on screen: they stay when the others are dropped.
    using OnScreen = std::function<std::pair<qsizetype, qsizetype>()>;

    // The lines are laid out in the view's font, for its viewport.
    TLogLayouts(const QAbstractScrollArea* view, LineText text, OnScreen onScreen);
    ~TLogLayouts();

    QTextLayout& of(qsizetype line);
    // Forgets every layout: the font, the code page or the text changed.
    void clear();
    // The widest line laid out so far, in pixels.
    qreal widest() const { return m_widest; }
    qreal xOf(qsizetype line, qsizetype column);
    // The column nearest to x, never inside a grapheme cluster.
    qsizetype columnAtX(qsizetype line, qreal x);

private:
    const QAbstractScrollArea* m_view;
    LineText m_text;
    OnScreen m_onScreen;
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
    qsizetype m_chars = 0;
    qreal m_widest = 0;
};
