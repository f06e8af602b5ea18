#pragma once

#include <QWidget>

class QFrame;
class TLogMemo;
class TSimpleLabel;

// The lower pane: the "Log:" header bar over the log itself.
class TLogPane : public QWidget {
    Q_OBJECT
public:
    explicit TLogPane(QWidget* parent);

    QFrame* logHeader;
    TSimpleLabel* logLabel;
    TLogMemo* LogMemo;
};
