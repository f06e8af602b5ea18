#pragma once

#include "CodePage.h"
#include "FileOps.h"
#include "LogCaret.h"
#include "LogLayouts.h"
#include "LogLines.h"
#include "LogOffsets.h"
#include "RunRequest.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The read-only log pane. It keeps the report as the bytes the run wrote (in the code page),
// with an index of line starts, and decodes only the lines on screen: a report of a million
// lines is appended as fast as it is produced and costs little more memory than its text.
// Lines never wrap; both scroll bars appear as needed. The lines on screen are laid out as
// drawn (QTextLayout: fallback fonts, combining marks, wide characters, tabs), and the mouse,
// the keyboard and copying work on those layouts, so what is copied is what was selected.
// Reachable with Tab, it has a caret, keyboard selection and an accessible text interface.
class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    void setCodePage(orvane::CodePage codePage);

    // Appends whole lines, each ended by '\n' (a missing last '\n' is supplied). The view
    // follows the end when it was showing the end before, whatever its size did meanwhile.
    void appendLines(std::string_view lines);
    void appendLines(const QByteArray& lines) { appendLines(std::string_view(lines.constData(), std::size_t(lines.size()))); }
    // Appends a run's lines as its worker stored them, without copying their text.
    void appendLines(const orvane::ReportBatch::Chunks& lines);
    void clear();

    bool isEmpty() const { return m_lines.count() == 0; }
    // Scrolls as little as needed to show the caret's line whole.
    void ensureCaretVisible() { ensureVisible(m_cursor); }
    qsizetype lineCount() const { return m_lines.count(); }
    QString line(qsizetype index) const;
    // The lines joined by '\n'.
    QString text() const;

    // Writes every line followed by CR LF, in the code page, replacing the file as a whole or
    // not at all. Returns the failure's text for the error box ("Cannot create file ...", then
    // the system's reason on a line of its own), or nothing once the file is on disk whole.
    std::optional<QString> saveToFile(const QString& path, orvane::FileOps& ops = orvane::FileOps::system()) const;

    void selectAll();
    QString selectedText() const;
    void copy() const;

    // Where a line's text begins, in the viewport's coordinates: the top left corner of its row,
    // moved by the scroll bars.
    QPoint lineOrigin(qsizetype line) const;

    // A line as the run wrote it, in the code page.
    std::string_view lineBytes(qsizetype index) const { return m_lines.line(index); }
    orvane::CodePage codePage() const { return m_codePage; }
    qsizetype caretLine() const { return m_cursor.line; }
    // The run whose report the log holds, when a run wrote it: a report line is read back
    // with the run's entries, texts and options.
    void setReportRun(std::shared_ptr<const orvane::RunRequest> run) { m_reportRun = std::move(run); }
    const std::shared_ptr<const orvane::RunRequest>& reportRun() const { return m_reportRun; }

signals:
    // After each append, with the number of lines appended.
    void linesAppended(qsizetype count);
    // The caret went to another line, or the lines under it went.
    void caretLineChanged(qsizetype line);
    // A double click or Enter on a line: the report's file is to be opened there.
    void lineActivated(qsizetype line);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TLogMemoAccessible;

    using Spot = TLogCaret::Spot;

    void refresh();
    void updateScrollBars();
    int lineHeight() const;
    int visibleRows() const;
    QPointF textOrigin(qsizetype line) const;
    Spot spotAt(const QPoint& pos) const;
    qreal xOf(Spot spot) const;
    bool handlesKey(const QKeyEvent* event) const;
    void select(Spot anchor, Spot cursor);
    void ensureVisible(Spot spot);
    QString textBetween(Spot from, Spot to) const;
    QRect caretRect() const;
    bool hasSelection() const { return m_anchor != m_cursor; }

    void announceAppended();
    void linesAdded(qsizetype count);

    TLogLines m_lines;                 // its widest() is the scroll range until lines are measured
    orvane::CodePage m_codePage = orvane::CodePage::Utf8;
    QTimer m_refresh;
    QElapsedTimer m_sinceRefresh;
    Spot m_anchor;
    Spot m_cursor;
    qreal m_goalX = -1;               // where Up and Down aim, kept across short lines
    TLogCaret m_caret;
    mutable TLogLayouts m_layouts;    // a cache: measuring a line fills it
    TLogOffsets m_offsets;
    qsizetype m_announcedLines = 0;
    std::shared_ptr<const orvane::RunRequest> m_reportRun;
};
