/*
 * Builds the about box in its constructor: an icon to the left of three stacked text lines (name,
 * version, wrapped description), with one OK button below that accepts the dialog.
 */
#include "AboutBox.h"

#include "Glyphs.h"
#include "WindowFonts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("About Orvane"));
    setObjectName(QStringLiteral("AboutDlg"));

    auto* icon = new QLabel(this);
    // The icon is 32 by 32 as drawn, scaled by WindowFonts::size like the rest of the box's
    // lengths.
    icon->setPixmap(Glyphs::application().pixmap(WindowFonts::size(32, 32)));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    AppName = new QLabel(QStringLiteral("Orvane"), this);
    // 22 points at the 96 dots per inch the box was drawn for.
    AppName->setFont(WindowFonts::sans(29, true));

    Version = new QLabel(QStringLiteral("v1.0"), this);
    Description = new QLabel(tr("Now there is an easy way to find and replace in multiple files."), this);
    Description->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    using WindowFonts::length;
    grid->setContentsMargins(length(16), length(16), length(16), length(12));
    grid->setHorizontalSpacing(length(16));
    // The icon spans rows 0 to 2 of column 0, so the three text lines stack beside it.
    grid->addWidget(icon, 0, 0, 3, 1);
    grid->addWidget(AppName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(Description, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    // Only the text column takes extra width, so a wider box never stretches the icon's column.
    grid->setColumnStretch(1, 1);
    // The box keeps its size hint but is at least length(360) wide; the 0 height never raises the
    // hint's height.
    setFixedSize(sizeHint().expandedTo(QSize(length(360), 0)));
}
