#include "SettingsUnit.h"

#include "PreferenceStore.h"
#include "StandardIcon.h"
#include "WindowFonts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TSettingsForm* SettingsForm = nullptr;

namespace {

// A group with a bold caption; the controls inside keep the dialog's font.
QGroupBox* frame(const QString& caption, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    box->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    auto* layout = new QVBoxLayout(box);
    using WindowFonts::length;
    layout->setContentsMargins(length(8), length(2), length(8), length(4));
    layout->setSpacing(length(2));
    return box;
}

}

TSettingsForm::TSettingsForm(QWidget& detailsBox, orvane::PreferenceStore& store,
                             orvane::platform::UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_detailsBox(&detailsBox)
    , m_store(store)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(tr("Settings"));
    setFont(WindowFonts::sans(11));
    setModal(true);
    using WindowFonts::length;

    launchGroup = frame(tr("On Double Click File"), this);
    m_items = new QButtonGroup(this);
#ifdef Q_OS_WIN
    const QString textEditor = tr("Launch in NotePad");
    const QString browse = tr("Browser for application");
#else
    // Captions name what this desktop has.
    const QString textEditor = tr("Launch in text editor");
    const QString browse = tr("Browse for application");
#endif
    const QString captions[] = {tr("Launch in default application"), textEditor, tr("Launch in custom application")};
    for (int i = 0; i < 3; ++i) {
        LaunchItems[i] = new QRadioButton(captions[i], launchGroup);
        launchGroup->layout()->addWidget(LaunchItems[i]);
        m_items->addButton(LaunchItems[i], i);
    }

    customGroup = frame(tr("Custom Application"), this);
    CustomEdit = new QLineEdit(customGroup);
    Button1 = new QPushButton(browse, customGroup);
    customGroup->layout()->addWidget(CustomEdit);
    customGroup->layout()->addWidget(Button1);

    generalGroup = frame(tr("General"), this);
    FileDetailsCheckBox = new QCheckBox(tr("Show File Details (The box below the files list)"), generalGroup);
    FileDetailsCheckBox->setChecked(true);
    generalGroup->layout()->addWidget(FileDetailsCheckBox);
    generalGroup->layout()->setContentsMargins(length(30), -1, -1, -1);

    BitBtn1 = new QPushButton(TStandardIcon::icon(QStyle::SP_DialogOkButton), tr("OK"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(TStandardIcon::icon(QStyle::SP_DialogCancelButton), tr("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setMinimumSize(WindowFonts::size(100, 25));
        buttons->addWidget(button);
    }
    buttons->setSpacing(0);
    buttons->insertSpacing(2, length(12));
    buttons->addStretch(1);

    // The drawing's margins and gaps, grown with the font; each control as large as its text
    // needs, so a longer caption or a larger font widens the dialog instead of cutting off.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(length(8), length(8), length(8), length(6));
    layout->setSpacing(length(7));
    for (QGroupBox* group : {launchGroup, customGroup, generalGroup})
        layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // A bold caption would pass its weight down to the controls inside.
    for (QGroupBox* group : {launchGroup, customGroup, generalGroup})
        for (QWidget* control : group->findChildren<QWidget*>())
            control->setFont(font());
    setFixedSize(sizeHint().expandedTo(WindowFonts::size(317, 251)));

    setTabOrder(LaunchItems[0], BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, CustomEdit);
    setTabOrder(CustomEdit, Button1);
    setTabOrder(Button1, FileDetailsCheckBox);

#ifdef Q_OS_WIN
    OpenDialog1.filter = tr("Executable (*.exe)") + QStringLiteral("|*.exe");
#else
    // Programs here carry no extension.
    OpenDialog1.filter = tr("Executable (*)") + QStringLiteral("|*");
#endif
    OpenDialog1.title = tr("Open Custom Application");
    OpenDialog1.multiSelect = false;

    connect(BitBtn1, &QPushButton::clicked, this, &TSettingsForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TSettingsForm::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &TSettingsForm::Button1Click);

    FormCreate();
}

TSettingsForm::~TSettingsForm()
{
    if (SettingsForm == this)
        SettingsForm = nullptr;
}

int TSettingsForm::ItemIndex() const
{
    return m_items->checkedId();
}

void TSettingsForm::SetItemIndex(int index)
{
    index = std::clamp(index, -1, 2);
    if (index >= 0) {
        LaunchItems[index]->setChecked(true);
        return;
    }
    // An exclusive group never lets its last button go by itself.
    m_items->setExclusive(false);
    for (QRadioButton* item : LaunchItems)
        item->setChecked(false);
    m_items->setExclusive(true);
}

void TSettingsForm::FormCreate()
{
    orvane::PreferenceStore& store = m_store;
    SetItemIndex(store.ReadPrefInteger(QStringLiteral("Settings"), QStringLiteral("Launch"), 0));
    CustomEdit->setText(store.ReadPrefString(QStringLiteral("Settings"), QStringLiteral("Custom"), QString()));
    FileDetailsCheckBox->setChecked(store.ReadPrefBool(QStringLiteral("Settings"), QStringLiteral("FileDetails"), true));
    applyDetails();
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    // A show by the desktop (restoring the minimised dialog) is no new opening: the copy
    // Cancel goes back to stays as it was.
    if (!event->spontaneous()) {
        placeOverParent();
        FormShow();
    }
    QDialog::showEvent(event);
}

void TSettingsForm::placeOverParent()
{
    // Placed by its client area, centred over the parent window's. Placing by the frame's
    // corner put it 20 pixels higher at the first opening, before the window manager had told
    // the frame's size, than at every later one.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = over ? over->screen() : this->screen();
    QRect place(QPoint(), size());
    if (over)
        place.moveCenter(over->geometry().center());
    else if (screen)
        place.moveCenter(screen->availableGeometry().center());
    if (screen) {
        // Wholly on the screen, with room for the frame when its size is known.
        const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        const QRect room = screen->availableGeometry() - frame;
        place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width() + 1)));
        place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height() + 1)));
    }
    setGeometry(place);
}

void TSettingsForm::FormShow()
{
    m_saved = {ItemIndex(), FileDetailsCheckBox->isChecked(), CustomEdit->text()};
}

void TSettingsForm::keyPressEvent(QKeyEvent* event)
{
    // Esc is Cancel. The close box, by contrast, leaves the edited values in force.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSettingsForm::BitBtn1Click()
{
    orvane::PreferenceStore& store = m_store;
    const QString section = QStringLiteral("Settings");
    // A refused write ends the command; the dialog closes all the same.
    const bool written = store.WritePrefInteger(section, QStringLiteral("Launch"), ItemIndex())
        && store.WritePrefString(section, QStringLiteral("Custom"), CustomEdit->text())
        && store.WritePrefBool(section, QStringLiteral("FileDetails"), FileDetailsCheckBox->isChecked());
    if (written)
        applyDetails();
    else
        m_dialogs.error(this, orvane::platform::failureText(store.lastError()));
    accept();
}

void TSettingsForm::BitBtn2Click()
{
    SetItemIndex(m_saved.launch);
    FileDetailsCheckBox->setChecked(m_saved.details);
    CustomEdit->setText(m_saved.custom);
    reject();
}

void TSettingsForm::Button1Click()
{
    const QStringList chosen = m_dialogs.openFiles(this, OpenDialog1);
    if (!chosen.isEmpty())
        CustomEdit->setText(QDir::toNativeSeparators(chosen.constFirst()));
}

void TSettingsForm::applyDetails()
{
    if (m_detailsBox)
        m_detailsBox->setHidden(!FileDetailsCheckBox->isChecked());
}
