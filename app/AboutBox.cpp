#include "AboutBox.h"

#include "Glyphs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Orvane"));
    setObjectName(QStringLiteral("AboutDlg"));

    auto* icon = new QLabel(this);
    icon->setPixmap(Glyphs::application().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    AppName = new QLabel(QStringLiteral("Orvane"), this);
    QFont nameFont = font();
    nameFont.setPointSize(22);
    nameFont.setBold(true);
    AppName->setFont(nameFont);

    Version = new QLabel(QStringLiteral("v1.0"), this);
    Description = new QLabel(tr("Now there is an easy way to find and replace in multiple files."), this);
    Description->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->addWidget(icon, 0, 0, 3, 1);
    grid->addWidget(AppName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Description, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(360);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}
