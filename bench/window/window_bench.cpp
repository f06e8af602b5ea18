// Times a find run in the real window, from the press of Find until the controls are enabled
// again, and counts how often the log was repainted meanwhile.
//
//   window_bench [--no-progress] FIND_TEXT FILE...   (prints one line: seconds, lines, paints, longest gap)
//
// A FILE of the form @LIST stands for the names in LIST, one a line: lists longer than a
// command line can hold.
// --no-progress hides the run's status strip as soon as the run starts, so that its refreshes
// can be measured against a run without them.
#include "FileListPanel.h"
#include "InputsPanel.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "RunStatus.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <cstdio>

namespace {

// Counts paint events of the log and the longest time between two of them.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QElapsedTimer& clock) : m_clock(clock) {}
    int paints = 0;
    qint64 longestGapMs = 0;
    qint64 lastMs = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_clock.isValid()) {
            const qint64 now = m_clock.elapsed();
            longestGapMs = std::max(longestGapMs, now - lastMs);
            lastMs = now;
            ++paints;
        }
        return false;
    }

private:
    QElapsedTimer& m_clock;
};

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool noProgress = argc > 1 && qstrcmp(argv[1], "--no-progress") == 0;
    if (noProgress) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_bench [--no-progress] FIND_TEXT FILE...\n");
        return 2;
    }
    orvane::platform::ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QStringList files;
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] != '@') {
            files << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        QFile list(QString::fromLocal8Bit(argv[i] + 1));
        if (!list.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "window_bench: cannot read %s\n", argv[i] + 1);
            return 2;
        }
        while (!list.atEnd()) {
            QByteArray name = list.readLine();
            if (name.endsWith('\n'))
                name.chop(1);
            files << QString::fromLocal8Bit(name);
        }
    }
    form.listPanel->FilesListBox->addItems(files);
    form.inputsPanel->FindEdit->setText(QString::fromLocal8Bit(argv[1]));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    QElapsedTimer clock;
    PaintWatch watch(clock);
    form.logPane->LogMemo->viewport()->installEventFilter(&watch);
    bool done = false;
    clock.start();
    form.FindButton->click();
    if (noProgress)
        form.runStatus->finish();
    // The run ends when ThreadTerminate has enabled the Find button again.
    while (!done) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        done = form.FindButton->isEnabled();
    }
    const qint64 elapsed = clock.nsecsElapsed();
    std::printf("%.3f s  %lld lines  %d paints  longest gap %lld ms\n", double(elapsed) / 1e9,
                static_cast<long long>(form.logPane->LogMemo->lineCount()), watch.paints,
                static_cast<long long>(std::max(watch.longestGapMs, clock.elapsed() - watch.lastMs)));
    return 0;
}
