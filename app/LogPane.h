#pragma once

#include "ReportHits.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QFrame;
class THitStrip;
class TLogMemo;
class TSimpleLabel;

// The lower pane: the "Log:" header bar over the log itself, and under it the strip that shows
// the line of the hit the caret is on.
class TLogPane : public QWidget {
    Q_OBJECT
public:
    explicit TLogPane(QWidget* parent);
    ~TLogPane() override;

    QFrame* logHeader;
    TSimpleLabel* logLabel;
    TLogMemo* LogMemo;
    THitStrip* hitStrip;

signals:
    // A report line was opened (double click, Enter): its file, at a line and column from 1
    // (0 for none). Lines outside a file's group open nothing.
    void openRequested(const QString& path, qint64 line, qint64 column);

private:
    void showCaretHit();
    void openLine(qsizetype line);

    std::unique_ptr<TReportHits> m_hits;
    QTimer m_follow;  // the strip follows the caret once it rests: a key held down reads no files
};
