#include "LogPane.h"

#include "LogMemo.h"
#include "SimpleLabel.h"
#include "WindowFonts.h"

#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>

TLogPane::TLogPane(QWidget* parent)
    : QWidget(parent)
{
    // The splitter never lets the log shrink below a few lines.
    setMinimumHeight(WindowFonts::length(60));
    logHeader = new QFrame(this);
    logHeader->setFrameStyle(QFrame::Panel | QFrame::Raised);
    logLabel = new TSimpleLabel(tr("Log:"), logHeader);
    logLabel->setFont(WindowFonts::sans(11, true));
    logLabel->resize(logLabel->sizeHint());
    logLabel->move(WindowFonts::length(5), WindowFonts::length(2));
    logHeader->setFixedHeight(std::max(WindowFonts::length(19), logLabel->geometry().bottom() + 3));

    LogMemo = new TLogMemo(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setFont(WindowFonts::mono(12));
    LogMemo->setAccessibleDescription(tr("The report of the last run"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(logHeader);
    layout->addWidget(LogMemo, 1);
}
