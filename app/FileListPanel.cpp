#include "FileListPanel.h"

#include "CleanUnit.h"
#include "DetailsLine.h"
#include "WindowFonts.h"

#include <QFrame>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows are as close as drawn (14 pixels at the design's font), yet never lower than the
// font's own line: accents and descenders are not cut off. Each entry shows on its one line.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int height = std::max(WindowFonts::length(14), option.fontMetrics.height() + 1);
        return {QStyledItemDelegate::sizeHint(option, index).width(), height};
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // The stock text would turn a line break into a line separator, and so a second line.
        if (value.typeId() == QMetaType::QString)
            return NameOnOneLine(value.toString());
        return QStyledItemDelegate::displayText(value, locale);
    }
};

}

TFileListPanel::TFileListPanel(QWidget* parent)
    : QWidget(parent)
{
    FilesListBox = new QListWidget(this);
    FilesListBox->setObjectName(QStringLiteral("FilesListBox"));
    // Reached by Tab too: the keyboard picks, opens and removes entries as the mouse does.
    FilesListBox->setFocusPolicy(Qt::StrongFocus);
    FilesListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    FilesListBox->setUniformItemSizes(true);
    FilesListBox->setItemDelegate(new RowDelegate(FilesListBox));
    FilesListBox->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FilesListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    FilesListBox->setAccessibleName(tr("Files"));
    FilesListBox->setAccessibleDescription(tr("The files a run goes through, in order"));

    detailsPanel = new QFrame(this);
    detailsPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    detailsPanel->setLineWidth(2);
    detailsPanel->setFont(WindowFonts::sans(11));
    detailsPanel->setAccessibleName(tr("File details"));
    // White in a light theme, as a text field is: the palette's Base and Text, so that a dark
    // theme gets a dark box with light text instead of a white glare.
    detailsPanel->setBackgroundRole(QPalette::Base);
    detailsPanel->setForegroundRole(QPalette::Text);
    detailsPanel->setAutoFillBackground(true);
    using WindowFonts::length;
    IconImage = new QLabel(detailsPanel);
    IconImage->setGeometry(QRect(QPoint(length(5), length(8)), WindowFonts::size(33, 33)));
    IconImage->setAlignment(Qt::AlignCenter);
    FileName = new TDetailsLine(Qt::ElideMiddle, detailsPanel);
    FileDate = new TDetailsLine(Qt::ElideRight, detailsPanel);
    FileSizeLabel = new TDetailsLine(Qt::ElideRight, detailsPanel);
    // Three lines, 16 pixels apart as drawn, or a line of the font apart if that is more.
    const QFont bold = WindowFonts::sans(11, true);
    const int step = std::max(length(16), QFontMetrics(bold).height());
    const int lefts[] = {46, 53, 54};
    int line = 0;
    for (QLabel* label : {FileName, FileDate, FileSizeLabel}) {
        label->setFont(bold);
        label->move(length(lefts[line]), length(1) + step * line);
        ++line;
    }
    detailsPanel->setFixedHeight(std::max(length(48), FileSizeLabel->y() + QFontMetrics(bold).height() + length(2)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FilesListBox, 1);
    layout->addWidget(detailsPanel);
}
