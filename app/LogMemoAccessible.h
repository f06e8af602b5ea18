#pragma once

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
    // Qt's text offsets are ints; a log may hold more characters than that.
    static int clamped(qsizetype offset);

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
    TLogMemo* log() const;
    qsizetype resolved(int offset) const;
    std::pair<qsizetype, qsizetype> segment(qsizetype offset, QAccessible::TextBoundaryType type) const;
    QString textOf(std::pair<qsizetype, qsizetype> piece, int* start, int* end) const;
};
