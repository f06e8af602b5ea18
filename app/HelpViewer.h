#pragma once

#include <QWidget>

class QTextBrowser;

// The program's own help window: shows the help file from its table of contents.
class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Opens the help file at its table of contents and brings the window up. False when the
    // file cannot be read; the window is then left as it was.
    bool showContents(const QString& helpFile);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
