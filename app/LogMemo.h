#pragma once

#include "CodePage.h"

#include <QAbstractScrollArea>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The read-only log pane. It keeps the report as the bytes the run wrote (in the code page),
// with an index of line starts, and decodes only the lines on screen: a report of a million
// lines is appended as fast as it is produced and costs little more memory than its text.
// Lines never wrap; both scroll bars appear as needed. Text can be selected and copied.
class TLogMemo : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);

    void setCodePage(orvane::CodePage codePage);

    // Appends whole lines, each ended by '\n' (a missing last '\n' is supplied). The view
    // follows the end when it was showing the end before.
    void appendLines(std::string_view lines);
    void clear();

    bool isEmpty() const { return m_starts.empty(); }
    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    QString line(qsizetype index) const;
    // The lines joined by '\n'.
    QString text() const;

    // Writes every line followed by CR LF, in the code page, replacing the file.
    // Returns the failure's text, or nothing on success.
    std::optional<QString> saveToFile(const QString& path) const;

    void selectAll();
    QString selectedText() const;
    void copy() const;

signals:
    // After each append, with the number of lines appended.
    void linesAppended(qsizetype count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Spot {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Spot&) const = default;
    };

    std::string_view lineBytes(qsizetype index) const;
    void updateScrollBars();
    int lineHeight() const;
    int charWidth() const;
    Spot spotAt(const QPoint& pos) const;
    bool hasSelection() const { return m_anchor != m_cursor; }

    std::string m_text;               // every line followed by '\n'
    std::vector<qsizetype> m_starts;  // where each line begins in m_text
    qsizetype m_widestLine = 0;       // in bytes: the horizontal scroll range
    orvane::CodePage m_codePage = orvane::CodePage::Utf8;
    Spot m_anchor;
    Spot m_cursor;
};
