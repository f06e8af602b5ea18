#pragma once

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>

#include <cstddef>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane {
struct RunProgress;
}

// The strip under the log while a run goes: files done of all, hits so far, the time taken and
// the file in hand, with a progress bar and a Stop button. It reads the run's counters a few
// times a second, so the run itself never waits for it; between runs it is hidden.
class TRunStatus : public QStatusBar {
    Q_OBJECT
public:
    explicit TRunStatus(QWidget* parent);

    // Shows the strip for a run over `total` entries; `nameOf` gives an entry's name by index.
    // The counters must outlive the run, until finish().
    void start(const orvane::RunProgress& progress, std::size_t total, bool replacing,
               std::function<QString(std::size_t)> nameOf);
    void finish();
    // A stop was asked for: the button waits for the run to reach its end.
    void stopping();

    QPushButton* stopButton() const { return m_stop; }
    // The counts as last shown, for tests and screen readers.
    QString countsText() const;

signals:
    void stopRequested();

private:
    void refresh();

    const orvane::RunProgress* m_progress = nullptr;
    std::size_t m_total = 0;
    bool m_replacing = false;
    std::function<QString(std::size_t)> m_nameOf;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QProgressBar* m_bar;
    QLabel* m_counts;
    QLabel* m_file;
    QPushButton* m_stop;
};
