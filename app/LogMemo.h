#pragma once

#include "CodePage.h"
#include "FileOps.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>

#include <memory>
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
    // follows the end when it was showing the end before, whatever its size did meanwhile.
    void appendLines(std::string_view lines);
    void appendLines(const QByteArray& lines) { appendLines(std::string_view(lines.constData(), std::size_t(lines.size()))); }
    void clear();

    bool isEmpty() const { return m_lineCount == 0; }
    qsizetype lineCount() const { return m_lineCount; }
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
    void refresh();
    void updateScrollBars();
    int lineHeight() const;
    int charWidth() const;
    Spot spotAt(const QPoint& pos) const;
    bool hasSelection() const { return m_anchor != m_cursor; }

    // The text in large blocks that are never moved or grown: appending a group copies it
    // once, and the memory comes in few, large pages.
    struct Block {
        char* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    struct BlockDeleter {
        void operator()(char* data) const;
    };
    // One appended group: whole lines, each followed by '\n'.
    struct Chunk {
        const char* text = nullptr;
        std::size_t size = 0;
        std::vector<quint32> starts;   // where each line begins in text
        qsizetype firstLine = 0;
    };
    char* reserve(std::size_t size);

    std::vector<std::unique_ptr<char, BlockDeleter>> m_blockData;
    Block m_block;                     // the block being filled
    std::vector<Chunk> m_chunks;
    qsizetype m_lineCount = 0;
    qsizetype m_widestLine = 0;       // in bytes: the horizontal scroll range
    orvane::CodePage m_codePage = orvane::CodePage::Utf8;
    QTimer m_refresh;
    Spot m_anchor;
    Spot m_cursor;
};
