#include "FileListPanel.h"

#include "WindowFonts.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Rows of the file list are 14 pixels high.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 14};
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
    detailsPanel->setFixedHeight(48);
    detailsPanel->setFont(WindowFonts::sans(11));
    detailsPanel->setAccessibleName(tr("File details"));
    // White in a light theme, as a text field is: the palette's Base and Text, so that a dark
    // theme gets a dark box with light text instead of a white glare.
    detailsPanel->setBackgroundRole(QPalette::Base);
    detailsPanel->setForegroundRole(QPalette::Text);
    detailsPanel->setAutoFillBackground(true);
    IconImage = new QLabel(detailsPanel);
    IconImage->setGeometry(5, 8, 33, 33);
    IconImage->setAlignment(Qt::AlignCenter);
    FileName = new QLabel(detailsPanel);
    FileName->move(46, 1);
    FileDate = new QLabel(detailsPanel);
    FileDate->move(53, 17);
    FileSizeLabel = new QLabel(detailsPanel);
    FileSizeLabel->move(54, 33);
    for (QLabel* label : {FileName, FileDate, FileSizeLabel})
        label->setFont(WindowFonts::sans(11, true));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FilesListBox, 1);
    layout->addWidget(detailsPanel);
}
