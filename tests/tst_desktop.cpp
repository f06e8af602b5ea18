// The main window on a real X server under a window manager: its own frame and caption bar,
// placement across restarts, focus around runs. Offscreen windows have no frame, no activation
// and no window manager, so none of this can be seen there.
#include "CaptionBar.h"
#include "DesignFont.h"
#include "FileListPanel.h"
#include "HitStrip.h"
#include "InputsPanel.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "SettingsUnit.h"
#include "PreferenceStore.h"
#include "QtUserDialogs.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QScreen>
#include <QTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <memory>

using orvane::platform::ScriptedDialogs;

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    // The drawn sizes checked below are those of the window's design font.
    void initTestCase() { useDesignFont(); }
    void init();
    void cleanup();

    void firstStart();
    void placementRoundTrips_data();
    void placementRoundTrips();
    void restoredFromMaximisedOrMinimised_data();
    void restoredFromMaximisedOrMinimised();
    void minimisedFromMaximisedComesBackMaximised();
    void lostWindowsComeBack_data();
    void lostWindowsComeBack();
    void captionBarColours();
    void frameMovesAndResizes_data();
    void frameMovesAndResizes();
    void captionButtonsAndWindowMenu();
    void addTakesTypedNamesThroughTheRealDialog();
    void findAndReplaceByKeysAlone();
    void focusComesBackAfterRun_data();
    void focusComesBackAfterRun();
    void escapeStopsALongRun_data();
    void escapeStopsALongRun();
    void doubleClickOpensTheHitInAnEditor_data();
    void doubleClickOpensTheHitInAnEditor();

private:
    // Starts the window as the program does, and waits until the window manager has it.
    void start();
    // Closes the window as the user does and ends it, as the program's end does.
    void stop();
    QString stored() const;
    void store(const QString& placement);
    QImage grab(const QRect& global) const;
    // Real pointer input through the X server (xdotool), as the window manager must see it.
    static void pointer(const QStringList& steps);

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

void TestDesktop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dialogs.clear();
    qputenv("ORVANE_SETTINGS_FILE", QFile::encodeName(m_dir->filePath("Orvane.ini")));
}

void TestDesktop::cleanup()
{
    m_form.reset();
    m_dir.reset();
}

void TestDesktop::start()
{
    m_form = std::make_unique<TMainForm>(m_dialogs);
    MainForm = m_form.get();
    m_form->show();
    // Managed: the window manager has said where the window is, or that it is minimised.
    QVERIFY(QTest::qWaitFor([this] {
        return m_form->isMinimized() || (m_form->windowHandle()->isExposed() && m_form->isActiveWindow());
    }, 5000));
    QTest::qWait(100);
}

void TestDesktop::stop()
{
    m_form->close();
    m_form.reset();
}

QString TestDesktop::stored() const
{
    return orvane::PreferenceStore().ReadPrefString("Main", "Orvane", "");
}

void TestDesktop::store(const QString& placement)
{
    QVERIFY(orvane::PreferenceStore().WritePrefString("Main", "Orvane", placement));
}

QImage TestDesktop::grab(const QRect& global) const
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
}

void TestDesktop::pointer(const QStringList& steps)
{
    for (const QString& step : steps) {
        QProcess xdotool;
        xdotool.start("xdotool", step.split(' '));
        QVERIFY2(xdotool.waitForFinished(5000) && xdotool.exitCode() == 0, qPrintable(step));
        // The window manager takes its grab between two events; give it the time.
        QTest::qWait(150);
    }
}

void TestDesktop::firstStart()
{
    start();
    // The whole window, frame and caption bar included, stands at its design place and size.
    QCOMPARE(m_form->windowHandle()->frameGeometry(), QRect(20, 40, 580, 373));
    QCOMPARE(m_form->frameGeometry(), QRect(20, 40, 580, 373));
    QCOMPARE(m_form->minimumSize(), QSize(580, 373));
    // The user cannot make it smaller: the window manager holds it at the minimum.
    m_form->windowHandle()->resize(300, 200);
    QTest::qWait(200);
    QCOMPARE(m_form->frameGeometry().size(), QSize(580, 373));
    stop();
    QCOMPARE(stored(), QString("200,0,1,20,40,600,413"));
}

void TestDesktop::placementRoundTrips_data()
{
    QTest::addColumn<QString>("placement");
    QTest::addColumn<bool>("desktopCaption");
    for (const bool desktop : {false, true}) {
        const char* frame = desktop ? "desktop's title bar" : "own caption bar";
        QTest::addRow("normal, %s", frame) << "200,0,1,100,100,700,500" << desktop;
        QTest::addRow("maximised, %s", frame) << "200,0,3,100,100,700,500" << desktop;
        QTest::addRow("minimised, %s", frame) << "200,0,2,100,100,700,500" << desktop;
    }
}

void TestDesktop::placementRoundTrips()
{
    QFETCH(QString, placement);
    QFETCH(bool, desktopCaption);
    store(placement);
    if (desktopCaption)
        QVERIFY(orvane::PreferenceStore().WritePrefBool("Settings", "DesktopCaption", true));
    for (int session = 1; session <= 7; ++session) {
        start();
        if (placement.startsWith("200,0,3"))
            QTRY_VERIFY(m_form->isMaximized());
        if (placement.startsWith("200,0,2"))
            QTRY_VERIFY(m_form->isMinimized());
        stop();
        if (stored() != placement)
            QFAIL(qPrintable(QString("session %1 stored %2").arg(session).arg(stored())));
    }
}

void TestDesktop::restoredFromMaximisedOrMinimised_data()
{
    QTest::addColumn<QString>("placement");
    QTest::newRow("maximised") << "200,0,3,100,100,700,500";
    QTest::newRow("minimised") << "200,0,2,100,100,700,500";
}

void TestDesktop::restoredFromMaximisedOrMinimised()
{
    QFETCH(QString, placement);
    store(placement);
    start();
    QTRY_VERIFY(m_form->isMaximized() || m_form->isMinimized());
    m_form->showNormal();
    QTRY_COMPARE(m_form->windowHandle()->frameGeometry(), QRect(100, 100, 600, 400));
    // Moved in the normal state, then maximised: the new rectangle is the one kept.
    m_form->move(130, 90);
    QTRY_COMPARE(m_form->frameGeometry().topLeft(), QPoint(130, 90));
    m_form->showMaximized();
    QTRY_VERIFY(m_form->isMaximized());
    stop();
    QCOMPARE(stored(), QString("200,0,3,130,90,730,490"));
}

void TestDesktop::minimisedFromMaximisedComesBackMaximised()
{
    store("200,0,3,100,100,700,500");
    start();
    QTRY_VERIFY(m_form->isMaximized());
    m_form->showMinimized();
    QTRY_VERIFY(m_form->isMinimized());
    stop();
    QCOMPARE(stored(), QString("200,2,2,100,100,700,500"));
    start();
    QTRY_VERIFY(m_form->isMinimized());
    // Brought back as a task bar does, it is maximised again; restored, it has its rectangle.
    m_form->setWindowState(m_form->windowState() & ~Qt::WindowMinimized);
    QTRY_VERIFY(m_form->isMaximized() && !m_form->isMinimized());
    m_form->showNormal();
    QTRY_COMPARE(m_form->frameGeometry(), QRect(100, 100, 600, 400));
}

void TestDesktop::lostWindowsComeBack_data()
{
    QTest::addColumn<QString>("placement");
    QTest::newRow("far left and above") << "200,0,1,-5000,-5000,-4400,-4600";
    QTest::newRow("caption above the top") << "200,0,1,100,-33,700,367";
    QTest::newRow("inverted") << "200,0,1,700,500,100,100";
    QTest::newRow("far right and below") << "200,0,1,9000,9000,9600,9400";
}

void TestDesktop::lostWindowsComeBack()
{
    QFETCH(QString, placement);
    store(placement);
    start();
    const QRect screen = m_form->screen()->availableGeometry();
    const TCaptionBar* bar = m_form->findChild<TCaptionBar*>();
    QVERIFY(bar);
    const QRect caption(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    // The whole caption bar can be grabbed, and the window is at least its minimum size.
    QVERIFY2(screen.contains(caption), qPrintable(QString("caption at %1,%2").arg(caption.x()).arg(caption.y())));
    QVERIFY(m_form->width() >= 580 && m_form->height() >= 373);
}

void TestDesktop::captionBarColours()
{
    start();
    m_form->setWindowTitle("Orvane - a caption long enough to be cut short with an ellipsis before the buttons"
                           " of the caption bar, whatever the font");
    const TCaptionBar* bar = m_form->findChild<TCaptionBar*>();
    QVERIFY(bar);
    const QRect caption(bar->mapToGlobal(QPoint(0, 0)), bar->size());

    for (const bool active : {true, false}) {
        QWidget other;
        if (!active) {
            other.setWindowTitle("another window");
            other.setGeometry(700, 600, 200, 100);
            other.show();
            other.activateWindow();
            QTRY_VERIFY(!m_form->isActiveWindow());
        }
        QTest::qWait(100);
        const QImage image = grab(caption);
        const TCaptionBar::Colours colours = TCaptionBar::colours(active);
        // The top row is free of text and buttons: 64 bands, each of one colour, from one end
        // of the gradient to the other.
        QSet<QRgb> seen;
        for (int step = 0; step < TCaptionBar::kGradientSteps; ++step) {
            const int left = image.width() * step / TCaptionBar::kGradientSteps;
            const int right = image.width() * (step + 1) / TCaptionBar::kGradientSteps;
            for (int x = left; x < right; ++x) {
                if (image.pixelColor(x, 0) != TCaptionBar::bandColour(colours, step))
                    QFAIL(qPrintable(QString("%1 band %2 at x %3").arg(active ? "active" : "inactive").arg(step).arg(x)));
            }
            seen.insert(image.pixel(left, 0));
        }
        QCOMPARE(seen.size(), TCaptionBar::kGradientSteps);
        QCOMPARE(image.pixelColor(0, 0), colours.from);
        QCOMPARE(image.pixelColor(image.width() - 1, 0), colours.to);
        // The caption's text is drawn in its colour, on the left, and stops before the buttons.
        int textPixels = 0, pastText = 0;
        const int buttonsLeft = bar->minimizeButton()->geometry().left();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != colours.text)
                    continue;
                if (x < image.width() / 3)
                    ++textPixels;
                else if (x >= buttonsLeft - 2 && x < buttonsLeft)
                    ++pastText;
            }
        }
        QVERIFY2(textPixels > 20, qPrintable(QString::number(textPixels)));
        QCOMPARE(pastText, 0);
    }
}

void TestDesktop::frameMovesAndResizes_data()
{
    QTest::addColumn<QPoint>("grab");  // within the window: negative counts from the right or bottom
    QTest::addColumn<QRect>("change");  // of left, top, right and bottom, after a drag by 40,30
    // A move starts once the pointer has gone past the drag distance, and from there.
    const int start = QApplication::startDragDistance() + 1;
    QTest::newRow("caption bar") << QPoint(150, 8) << QRect(40 - start, 30, 40 - start, 30);
    QTest::newRow("left edge") << QPoint(1, 200) << QRect(40, 0, 0, 0);
    QTest::newRow("right edge") << QPoint(-2, 200) << QRect(0, 0, 40, 0);
    QTest::newRow("top edge") << QPoint(300, 1) << QRect(0, 30, 0, 0);
    QTest::newRow("bottom edge") << QPoint(300, -2) << QRect(0, 0, 0, 30);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QRect(40, 30, 0, 0);
    QTest::newRow("top-right corner") << QPoint(-2, 1) << QRect(0, 30, 40, 0);
    QTest::newRow("bottom-left corner") << QPoint(1, -2) << QRect(40, 0, 0, 30);
    QTest::newRow("bottom-right corner") << QPoint(-2, -2) << QRect(0, 0, 40, 30);
}

void TestDesktop::frameMovesAndResizes()
{
    QFETCH(QPoint, grab);
    QFETCH(QRect, change);
    store("200,0,1,100,100,800,600");
    start();
    const QRect before = m_form->frameGeometry();
    const QPoint at(before.x() + (grab.x() < 0 ? before.width() + grab.x() : grab.x()),
                    before.y() + (grab.y() < 0 ? before.height() + grab.y() : grab.y()));
    const auto point = [](const QPoint& p) { return QString("%1 %2").arg(p.x()).arg(p.y()); };
    const QPoint first(QApplication::startDragDistance() + 1, 0);
    pointer({"mousemove " + point(at), "mousedown 1", "mousemove " + point(at + first),
             "mousemove " + point(at + QPoint(40, 30)), "mouseup 1"});
    const QRect wanted(QPoint(before.left() + change.x(), before.top() + change.y()),
                       QPoint(before.right() + change.width(), before.bottom() + change.height()));
    QTRY_COMPARE(m_form->frameGeometry(), wanted);
    // A double-click on the caption bar maximises.
    const QPoint caption = m_form->frameGeometry().topLeft() + QPoint(150, 8);
    pointer({"mousemove " + point(caption), "click --repeat 2 --delay 80 1"});
    QTRY_VERIFY(m_form->isMaximized());
    // Its caption button, now a restore button, gives the rectangle back.
    const QToolButton* restore = m_form->findChild<TCaptionBar*>()->maximizeButton();
    pointer({"mousemove " + point(restore->mapToGlobal(restore->rect().center())), "click 1"});
    QTRY_COMPARE(m_form->frameGeometry(), wanted);
}

void TestDesktop::captionButtonsAndWindowMenu()
{
    store("200,0,1,100,100,800,600");
    start();
    TCaptionBar* bar = m_form->findChild<TCaptionBar*>();
    QVERIFY(bar);
    // The window menu opens on a right click, and its commands act on the window.
    QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(100, bar->height() / 2));
    QTRY_VERIFY(bar->windowMenu()->isVisible());
    const auto command = [bar](const QString& text) {
        for (QAction* action : bar->windowMenu()->actions())
            if (action->text().remove('&') == text)
                return action;
        return static_cast<QAction*>(nullptr);
    };
    QVERIFY(!command("Restore")->isEnabled());
    command("Maximize")->trigger();
    bar->windowMenu()->hide();
    QTRY_VERIFY(m_form->isMaximized());
    QVERIFY(command("Restore")->isEnabled() && !command("Maximize")->isEnabled());
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QTRY_COMPARE(m_form->frameGeometry(), QRect(100, 100, 700, 500));
    QTest::mouseClick(bar->minimizeButton(), Qt::LeftButton);
    QTRY_VERIFY(m_form->isMinimized());
    m_form->showNormal();
    QTRY_VERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_form->isVisible());
    QCOMPARE(stored(), QString("200,0,1,100,100,800,600"));
}

void TestDesktop::addTakesTypedNamesThroughTheRealDialog()
{
    for (const char* name : {"a.txt", "b.txt", "w.txt", "W.TXT"}) {
        QFile f(m_dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    orvane::platform::QtUserDialogs real;
    m_form = std::make_unique<TMainForm>(real);
    MainForm = m_form.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->listPanel->FilesListBox->addItem(m_dir->filePath("w.txt"));
    m_form->OpenDialog.initialFolder = m_dir->path() + "/";
    const auto typeIntoAdd = [this](const QString& typed) {
        QTimer::singleShot(0, [typed] {
            QDialog* dialog = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isActiveWindow();
            }));
            auto* box = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(box);
            box->setText(typed);
            QTest::keyClick(box, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_form->AddButton->click();
    };
    // Every typed name, existing or not, in the order typed; w.txt is listed, W.TXT is another file.
    typeIntoAdd(R"("b.txt" "a.txt" "gone.txt" "W.TXT" "w.txt")");
    QStringList listed;
    for (int i = 0; i < m_form->listPanel->FilesListBox->count(); ++i)
        listed << QFileInfo(m_form->listPanel->FilesListBox->item(i)->text()).fileName();
    QCOMPARE(listed, QStringList({"w.txt", "b.txt", "a.txt", "gone.txt", "W.TXT"}));
    QCOMPARE(m_form->listPanel->FilesListBox->item(1)->text(), m_dir->filePath("b.txt"));
    QCOMPARE(m_form->OpenDialog.initialFolder, m_dir->path() + "/");
}

void TestDesktop::findAndReplaceByKeysAlone()
{
    const QString file = m_dir->filePath("keys.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("alpha beta\n");
    f.close();
    orvane::platform::QtUserDialogs real;
    m_form = std::make_unique<TMainForm>(real);
    MainForm = m_form.get();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), m_form->inputsPanel->FindEdit);

    // Keys for a modal box go in once it has the keyboard. The box runs its own event loop on
    // top of whatever waits for it, so this polls rather than waits.
    const auto onceModal = [this](const QStringList& keys) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, keys] {
            if (!QApplication::activeModalWidget() || !QApplication::activeModalWidget()->isActiveWindow())
                return;
            poll->stop();
            poll->deleteLater();
            // Typed from outside, while the box's own loop runs undisturbed, as a user's keys are.
            QStringList script;
            for (const QString& step : keys)
                script << "xdotool " + step + "; sleep 0.15";
            QProcess::startDetached("sh", {"-c", script.join("; ")});
        });
        poll->start(50);
    };
    // Insert adds files through the Add dialog; its name box has the keyboard.
    onceModal({"type --delay 10 " + file, "key Return"});
    pointer({"key Insert"});
    QTRY_COMPARE(m_form->listPanel->FilesListBox->count(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), m_form->inputsPanel->FindEdit);

    // Enter in Find Text finds.
    pointer({"type --delay 10 alpha", "key Return"});
    QTRY_VERIFY(m_form->logPane->LogMemo->text().contains("Total Files Found : 1"));
    QTRY_VERIFY(!m_form->isRunning());

    // Tab to Replace Text, Ctrl+H replaces once the box is answered with Enter (Yes).
    pointer({"key Tab", "type --delay 10 gamma"});
    onceModal({"key Return"});
    pointer({"key ctrl+h"});
    QTRY_VERIFY(!m_form->isRunning() && m_form->logPane->LogMemo->text().contains("Total Files Replaced : 1"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("gamma beta\n"));

    // Tab passes the four options, then reaches the list and the log.
    pointer({"key Tab", "key Tab", "key Tab", "key Tab", "key Tab"});
    QTRY_COMPARE(QApplication::focusWidget(), m_form->listPanel->FilesListBox);
    pointer({"key Tab"});
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_form->logPane->LogMemo));
}

void TestDesktop::focusComesBackAfterRun_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("find") << false;
    QTest::newRow("replace") << true;
}

void TestDesktop::focusComesBackAfterRun()
{
    QFETCH(bool, replacing);
    const QString file = m_dir->filePath("a.txt");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("alpha beta\n");
    f.close();
    start();
    m_form->listPanel->FilesListBox->addItem(file);
    m_form->inputsPanel->FindEdit->setText("alpha");
    m_form->inputsPanel->ReplaceEdit->setText("gamma");
    QLineEdit* chosen = replacing ? m_form->inputsPanel->ReplaceEdit : m_form->inputsPanel->FindEdit;
    chosen->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), chosen);
    if (replacing)
        m_dialogs.confirmAnswers.enqueue(true);
    (replacing ? m_form->ReplaceButton : m_form->FindButton)->click();
    QTRY_VERIFY(!m_form->isRunning());
    // The next keystrokes go where the user left the focus, and nowhere else.
    QTRY_COMPARE(QApplication::focusWidget(), chosen);
    QTest::keyClicks(QApplication::focusWidget(), "Z");
    QCOMPARE(m_form->inputsPanel->FindEdit->text(), QString(replacing ? "alpha" : "alphaZ"));
    QCOMPARE(m_form->inputsPanel->ReplaceEdit->text(), QString(replacing ? "gammaZ" : "gamma"));
}

void TestDesktop::escapeStopsALongRun_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::newRow("find") << false;
    QTest::newRow("replace") << true;
}

void TestDesktop::escapeStopsALongRun()
{
    QFETCH(bool, replacing);
    const QByteArray content = QByteArray("cat cat cat\n").repeated(3000);
    QStringList paths;
    for (int i = 0; i < 400; ++i) {
        paths << m_dir->filePath(QString("f%1.txt").arg(i, 3, 10, QChar('0')));
        QVERIFY(writeFile(paths.constLast(), content));
    }
    start();
    m_form->listPanel->FilesListBox->addItems(paths);
    m_form->inputsPanel->FindEdit->setText("cat");
    m_form->inputsPanel->ReplaceEdit->setText("dog");
    m_dialogs.confirmAnswers.enqueue(true);
    // Esc from the X server, as the user's key comes, once the report is under way.
    bool pressed = false;
    connect(m_form->logPane->LogMemo, &TLogMemo::linesAppended, this, [&] {
        if (!pressed) {
            pressed = true;
            QProcess::startDetached("xdotool", {"key", "Escape"});
        }
    });
    (replacing ? m_form->ReplaceButton : m_form->FindButton)->click();
    QVERIFY(QTest::qWaitFor([&] { return pressed && !m_form->isRunning(); }, 30000));
    const QString report = m_form->logPane->LogMemo->text();
    QVERIFY(report.contains("\n       -=  Run stopped =-\n"));
    QVERIFY(report.count("Seaching : ") < paths.size());
    for (const QString& p : paths) {
        const QByteArray now = readAll(p);
        QVERIFY(now == content || (replacing && now == QByteArray(content).replace("cat", "dog")));
    }
    // Esc is the run's only while it goes: the window is idle again.
    QVERIFY(!m_form->StopAction->isEnabled());
    QVERIFY(m_form->FindButton->isEnabled());
}

void TestDesktop::doubleClickOpensTheHitInAnEditor_data()
{
    QTest::addColumn<int>("mode");         // of the Settings: 1 the text editor, 2 a custom program
    QTest::addColumn<QString>("custom");   // "<rec>" for the recording program
    QTest::addColumn<QStringList>("arguments");  // "<file>" for the hit's file

    QTest::newRow("text editor: gedit") << 1 << QString() << QStringList{"+2:7", "<file>"};
    QTest::newRow("custom program with placeholders")
        << 2 << "\"<rec>\" --at %l:%c %f" << QStringList{"--at", "2:7", "<file>"};
    QTest::newRow("custom program alone") << 2 << "<rec>" << QStringList{"<file>"};
}

void TestDesktop::doubleClickOpensTheHitInAnEditor()
{
    QFETCH(int, mode);
    QFETCH(QString, custom);
    QFETCH(QStringList, arguments);
    // An editor of our own, first on PATH and named as a known one, that writes down the
    // arguments it got, each ended by a NUL; no desktop entries, so the known editors are asked.
    const QString bin = m_dir->filePath("my bin");
    QVERIFY(QDir().mkpath(bin));
    const QString record = m_dir->filePath("arguments");
    const QString rec = bin + "/gedit";
    QVERIFY(writeFile(rec, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORVANE_TEST_RECORD.part\" && mv \"$ORVANE_TEST_RECORD.part\" \"$ORVANE_TEST_RECORD\"\n"));
    QVERIFY(QFile::setPermissions(rec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", oldPath);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "ORVANE_TEST_RECORD"})
            qunsetenv(name);
    });
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        qputenv(name, QFile::encodeName(m_dir->filePath("empty")));
    qputenv("ORVANE_TEST_RECORD", QFile::encodeName(record));

    // A name with blanks, quotes and a leading dash; a two-byte character before the hit.
    const QString file = m_dir->filePath("-a b 'c\" $(x).txt");
    QVERIFY(writeFile(file, "one\nthe \xc3\xa9 cat\n"));
    start();
    // The program makes the Settings dialog as it starts; its owner, the window, ends it.
    SettingsForm = new TSettingsForm(*m_form->listPanel->detailsPanel, m_form->OrvaneReg, m_form->dialogs(), m_form.get());
    SettingsForm->SetItemIndex(mode);
    SettingsForm->CustomEdit->setText(QString(custom).replace("<rec>", rec));
    m_form->listPanel->FilesListBox->addItem(file);
    m_form->inputsPanel->FindEdit->setText("cat");
    m_form->FindButtonClick();
    TLogMemo* log = m_form->logPane->LogMemo;
    QTRY_VERIFY(!m_form->isRunning() && log->text().contains("Total Files Found : 1"));
    qsizetype hitLine = 0;
    while (hitLine < log->lineCount() && !log->line(hitLine).startsWith("    ****** Found in line 2"))
        ++hitLine;
    QVERIFY(hitLine < log->lineCount());

    // A line outside any file's group opens nothing.
    QSignalSpy opened(m_form->logPane, &TLogPane::openRequested);
    log->setFocus();
    QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Return);
    QCOMPARE(opened.count(), 0);

    const QPoint at = log->lineOrigin(hitLine) + QPoint(4, log->fontMetrics().height() / 2);
    QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(opened.count(), 1);
    QTRY_VERIFY(QFile::exists(record));
    QStringList expected = arguments;
    expected.replaceInStrings("<file>", file);
    QByteArray got = readAll(record);
    got.chop(1);
    QCOMPARE(QString::fromUtf8(got).split(QChar(0)), expected);

    // The caret is on the hit line: the strip under the log shows the line, the hit marked.
    QTRY_COMPARE(m_form->logPane->hitStrip->text(), QString::fromUtf8("Line 2 the \xc3\xa9 cat"));
    QVERIFY(m_form->logPane->hitStrip->isVisible());
    // It takes its room from the log, whose caret line stays whole in view.
    const int top = log->lineOrigin(hitLine).y();
    QVERIFY2(top >= 0 && top + log->fontMetrics().height() <= log->viewport()->height(),
             qPrintable(QString("line at %1 of %2").arg(top).arg(log->viewport()->height())));
    QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
    QTRY_VERIFY(!m_form->logPane->hitStrip->isVisible());
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
