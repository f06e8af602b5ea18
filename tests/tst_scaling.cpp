// The window and the Settings dialog at the desktop's font, from small to large: every text
// in the desktop's fonts at the layout's proportions, and no control cut off or squeezed.
#include "DesignFont.h"
#include "FileListPanel.h"
#include "HelpViewer.h"
#include "InputsPanel.h"
#include "LogMemo.h"
#include "LogPane.h"
#include "MainUnit.h"
#include "ScriptedDialogs.h"
#include "SettingsUnit.h"
#include "SimpleLabel.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using orvane::platform::ScriptedDialogs;

namespace {

int pixels(const QFont& font)
{
    return QFontInfo(font).pixelSize();
}

// Controls whose text or frame would be cut off by less room than they ask for, each with
// where it lies outside its parent or how much room it lacks.
QStringList squeezed(const QWidget& window)
{
    QStringList found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // A button that shows no text (the caption bar's) is sized to its bar, not to a text.
        const auto* button = qobject_cast<QAbstractButton*>(w);
        const auto* tool = qobject_cast<QToolButton*>(w);
        const bool texted = qobject_cast<QLabel*>(w)
            || (button && !button->text().isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly));
        if (!w->isVisibleTo(&window) || !(texted || button || qobject_cast<QLineEdit*>(w)))
            continue;
        if (const auto* label = qobject_cast<QLabel*>(w); label && label->text().isEmpty() && !label->pixmap())
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) + ' '
                + (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : w->accessibleName())
                : w->objectName();
        const QSize wanted = w->minimumSizeHint().expandedTo(texted ? w->sizeHint() : QSize(0, 0));
        const bool edit = qobject_cast<QLineEdit*>(w);
        if ((edit && w->height() < wanted.height()) || (texted && (w->height() < wanted.height() || w->width() < wanted.width())))
            found << QStringLiteral("%1: %2x%3 for %4x%5").arg(name).arg(w->width()).arg(w->height())
                         .arg(wanted.width()).arg(wanted.height());
        if (!w->parentWidget()->rect().contains(w->geometry()))
            found << QStringLiteral("%1: outside its parent").arg(name);
    }
    return found;
}

}

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designFontGivesTheDrawnSizes();
    void desktopFontAtAnySize_data();
    void desktopFontAtAnySize();

private:
    void start(int fontPixels);

    QFont m_desktop;
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<TMainForm> m_form;
};

void TestScaling::init()
{
    m_desktop = QApplication::font();
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("ORVANE_SETTINGS_FILE", m_dir->filePath("Orvane.ini").toLocal8Bit());
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath("state")));
}

void TestScaling::cleanup()
{
    delete SettingsForm;
    m_form.reset();
    QApplication::setFont(m_desktop);
}

void TestScaling::start(int fontPixels)
{
    QFont font = m_desktop;
    font.setPixelSize(fontPixels);
    QApplication::setFont(font);
    m_form = std::make_unique<TMainForm>(m_dialogs);
    SettingsForm = new TSettingsForm(*m_form->listPanel->detailsPanel, m_form->OrvaneReg, m_form->dialogs(), m_form.get());
    // The smallest the window may be is where it is tightest.
    m_form->resize(m_form->minimumSize());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestScaling::designFontGivesTheDrawnSizes()
{
    start(WindowFonts::kDesignPixels);
    QCOMPARE(m_form->minimumSize(), QSize(580, 373));
    // The buttons as drawn, or as wide as the widest caption needs in this font; all alike.
    const QSize buttons = m_form->AddButton->size();
    QVERIFY(buttons.width() >= 46 && buttons.height() == 41);
    for (QToolButton* button : {m_form->FindButton, m_form->ReplaceButton, m_form->HelpButton, m_form->ExitButton})
        QCOMPARE(button->size(), buttons);
    QVERIFY(m_form->commandPanel->width() >= 269);
    QCOMPARE(m_form->listPanel->detailsPanel->height(), 48);
    QVERIFY(SettingsForm->width() >= 317 && SettingsForm->height() >= 251);
}

void TestScaling::desktopFontAtAnySize_data()
{
    QTest::addColumn<int>("fontPixels");
    for (int size : {9, 11, 12, 16, 24})
        QTest::addRow("%d px", size) << size;
}

void TestScaling::desktopFontAtAnySize()
{
    QFETCH(int, fontPixels);
    start(fontPixels);
    const qreal ratio = qreal(fontPixels) / WindowFonts::kDesignPixels;

    // The desktop's font for the general texts, and the layout's proportions to it elsewhere.
    QCOMPARE(pixels(m_form->inputsPanel->FindEdit->font()), fontPixels);
    QCOMPARE(m_form->inputsPanel->FindEdit->font().family(), m_desktop.family());
    QCOMPARE(pixels(m_form->inputsPanel->findLabel->font()), qRound(13 * ratio));
    QVERIFY(m_form->inputsPanel->findLabel->font().bold());
    QCOMPARE(pixels(m_form->logPane->LogMemo->font()), qRound(12 * ratio));
    QVERIFY(QFontInfo(m_form->logPane->LogMemo->font()).fixedPitch());

    // Never smaller than drawn; larger with a larger font.
    const QSize minimum = m_form->minimumSize();
    QVERIFY(minimum.width() >= qRound(580 * std::max<qreal>(1, ratio)));
    QVERIFY(minimum.height() >= qRound(373 * std::max<qreal>(1, ratio)));

    // List rows hold the font's accents and descenders.
    m_form->listPanel->FilesListBox->addItem(QStringLiteral("/tmp/\u00C5ngstr\u00F6m gy.txt"));
    const QFontMetrics list(m_form->listPanel->FilesListBox->font());
    QVERIFY(m_form->listPanel->FilesListBox->visualItemRect(m_form->listPanel->FilesListBox->item(0)).height() >= list.height());

    QCOMPARE(squeezed(*m_form).join(QStringLiteral("; ")), QString());
    SettingsForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(SettingsForm));
    QCOMPARE(squeezed(*SettingsForm).join(QStringLiteral("; ")), QString());
    QCOMPARE(pixels(SettingsForm->CustomEdit->font()), fontPixels);
    QVERIFY(!SettingsForm->LaunchItems[0]->font().bold());
    QVERIFY(SettingsForm->size().width() >= qRound(317 * std::max<qreal>(1, ratio)));

    // The help grows with the font too, but never past the screen.
    const QString help = m_dir->filePath("help.html");
    QVERIFY(writeFile(help, "<h1>Help</h1>"));
    THelpViewer viewer(m_form.get());
    QVERIFY(viewer.showContents(help));
    const QSize room = m_form->screen()->availableGeometry().size();
    QVERIFY(viewer.width() <= room.width() && viewer.height() <= room.height());
    QVERIFY(viewer.width() >= std::min(qRound(640 * std::max<qreal>(1, ratio)), room.width() * 9 / 10));
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
