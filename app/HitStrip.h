#pragma once

#include "CodePage.h"
#include "HitExcerpt.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>

// The thin strip under the log that shows the line of the hit the caret is on: the hit marked
// in the highlight colours, the other hits of the line in bold; for a replace the line as the
// file holds it now and, when known exactly, as it was. Or a short message when the file or
// its line cannot be shown. Painted from text layouts, never read as markup: a file's text is
// shown as it is. Hidden while the caret is on no hit line.
class THitStrip : public QWidget {
    Q_OBJECT
public:
    explicit THitStrip(QWidget* parent = nullptr);

    void showHit(const orvane::HitExcerpt& hit, bool replace, orvane::CodePage codePage);
    void showMessage(const QString& text);
    void clearHit();

    // What the strip shows, a row a line: a caption, a blank, the text; for tests and readers.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QString caption;
        QString text;
        QList<QTextLayout::FormatRange> marks;
    };
    Row rowOf(const QString& caption, const orvane::ExcerptText& excerpt, orvane::CodePage codePage) const;
    void setRows(QList<Row> rows);

    QList<Row> m_rows;
};
