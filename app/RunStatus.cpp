#include "RunStatus.h"

#include "CleanUnit.h"
#include "RunProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {

// Four times a second: often enough to look alive, rare enough to cost the run nothing.
constexpr int kRefreshMs = 250;

QString elapsed(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}

TRunStatus::TRunStatus(QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("runStatus"));
    setSizeGripEnabled(false);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setToolTip(tr("Stop the run (Esc)"));
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_counts = new QLabel(this);
    m_file = new QLabel(this);
    m_file->setMinimumWidth(1);  // an elided name, never a reason to widen the window
    // A file's name is text, whatever tags it holds.
    m_file->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(fontMetrics().averageCharWidth() * 16);
    m_bar->setAccessibleName(tr("Run progress"));
    addWidget(m_counts);
    addWidget(m_file, 1);
    addPermanentWidget(m_bar);
    addPermanentWidget(m_stop);
    connect(m_stop, &QPushButton::clicked, this, &TRunStatus::stopRequested);
    connect(&m_timer, &QTimer::timeout, this, &TRunStatus::refresh);
    m_timer.setInterval(kRefreshMs);
    hide();
}

void TRunStatus::start(const orvane::RunProgress& progress, std::size_t total, bool replacing,
                       std::function<QString(std::size_t)> nameOf)
{
    m_progress = &progress;
    m_total = total;
    m_replacing = replacing;
    m_nameOf = std::move(nameOf);
    // The bar counts in steps a QProgressBar can hold, however long the list.
    m_bar->setRange(0, int(std::min<std::size_t>(total, std::numeric_limits<int>::max())));
    m_clock.start();
    m_stop->setEnabled(true);
    m_stop->setText(tr("Stop"));
    refresh();
    show();
    m_timer.start();
}

void TRunStatus::finish()
{
    m_timer.stop();
    m_progress = nullptr;
    m_nameOf = nullptr;
    hide();
}

void TRunStatus::stopping()
{
    m_stop->setEnabled(false);
    m_stop->setText(tr("Stopping..."));
}

QString TRunStatus::countsText() const
{
    return m_counts->text();
}

void TRunStatus::refresh()
{
    if (!m_progress)
        return;
    const std::size_t done = m_progress->filesDone.load(std::memory_order_relaxed);
    const std::int64_t hits = m_progress->hits.load(std::memory_order_relaxed);
    const std::size_t current = m_progress->current.load(std::memory_order_relaxed);
    // A replace counts what is saved, file by file: its figure moves as files are written.
    m_counts->setText((m_replacing ? tr("%1 of %2 files, %3 replaced, %4") : tr("%1 of %2 files, %3 hits, %4"))
                          .arg(done)
                          .arg(m_total)
                          .arg(hits)
                          .arg(elapsed(m_clock.elapsed())));
    const QString name = current < m_total && m_nameOf ? NameOnOneLine(m_nameOf(current)) : QString();
    m_file->setText(m_file->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(0, m_file->width())));
    // Tooltips take markup: the name goes escaped.
    m_file->setToolTip(name.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(name.toHtmlEscaped()));
    const double share = m_total ? double(done) / double(m_total) : 0.0;
    m_bar->setValue(int(share * m_bar->maximum()));
}
