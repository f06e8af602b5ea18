#pragma once

#include "LogCaret.h"

#include <QAccessibleWidget>

#include <utility>

class TLogMemo;

// What screen readers see of the log: a read-only, multi-line text they can read by character,
// word and line, with the caret and the selection, over the whole log.
class TLogMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLogMemoAccessible(TLogMemo* log);

    // Makes Qt ask us for the interface of every log; once per program.
    static void install();

    // What screen readers are told as the log changes; nothing while none is listening.
    // The code page changed: the whole text reads anew.
    static void textReplaced(TLogMemo* log, const QString& before);
    // About to be cleared.
    static void textRemoved(TLogMemo* log);
    // The caret or the selection may have moved from where they were.
    static void selected(TLogMemo* log, TLogCaret::Spot anchorBefore, TLogCaret::Spot cursorBefore);
    // The lines from firstNew on were appended.
    static void linesAppended(TLogMemo* log, qsizetype firstNew);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text which) const override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

private:
    // Qt's text offsets are ints; a log may hold more characters than that.
    static int clamped(qsizetype offset);
    TLogMemo* log() const;
    qsizetype resolved(int offset) const;
    std::pair<qsizetype, qsizetype> segment(qsizetype offset, QAccessible::TextBoundaryType type) const;
    QString textOf(std::pair<qsizetype, qsizetype> piece, int* start, int* end) const;
};
