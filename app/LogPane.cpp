/*
 * Stacks the "Log:" header, the log and the hit strip without margins. The strip follows the caret
 * through a single-shot 40 ms timer that each caretLineChanged restarts, so the hit is read only
 * once the caret rests. An activated line is looked up in TReportHits and passed on as
 * openRequested.
 */
#include "LogPane.h"

#include "HitStrip.h"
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
    // At least 19 scaled pixels, or the label's bottom plus 3 when the font is larger.
    logHeader->setFixedHeight(std::max(WindowFonts::length(19), logLabel->geometry().bottom() + 3));

    LogMemo = new TLogMemo(this);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setFont(WindowFonts::mono(12));
    LogMemo->setAccessibleDescription(tr("The report of the last run"));

    hitStrip = new THitStrip(this);
    // TReportHits reads the log it is given, so it is built after LogMemo.
    m_hits = std::make_unique<TReportHits>(*LogMemo);
    m_follow.setSingleShot(true);
    m_follow.setInterval(40);
    connect(&m_follow, &QTimer::timeout, this, &TLogPane::showCaretHit);
    connect(LogMemo, &TLogMemo::caretLineChanged, this, [this] { m_follow.start(); });
    connect(LogMemo, &TLogMemo::lineActivated, this, &TLogPane::openLine);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(logHeader);
    layout->addWidget(LogMemo, 1);
    layout->addWidget(hitStrip);
}

TLogPane::~TLogPane() = default;

void TLogPane::showCaretHit()
{
    const auto found = LogMemo->isEmpty() ? std::nullopt : m_hits->excerpt(LogMemo->caretLine());
    // An empty log, or a line with no hit, clears the strip.
    if (!found) {
        hitStrip->clearHit();
        return;
    }
    const bool opening = !hitStrip->isVisible();
    hitStrip->showHit(found->hit, found->replace, found->codePage);
    if (opening && hitStrip->isVisible()) {
        // The strip takes its room from the log: the caret's line must stay in view.
        layout()->activate();
        LogMemo->ensureCaretVisible();
    }
}

void TLogPane::openLine(qsizetype line)
{
    const auto target = m_hits->target(line);
    // A line outside a file's group, or one with no path, opens nothing.
    if (!target || target->path.isEmpty())
        return;
    // With no place the line and column go out as 0.
    emit openRequested(target->path, target->place ? target->place->line : 0, target->place ? target->place->column : 0);
}
