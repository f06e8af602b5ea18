#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;

// The upper left pane: the list of files a run goes through, and the details box under it.
class TFileListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TFileListPanel(QWidget* parent);

    QListWidget* FilesListBox;
    QFrame* detailsPanel;
    QLabel* IconImage;
    QLabel* FileName;
    QLabel* FileDate;
    QLabel* FileSizeLabel;
};
