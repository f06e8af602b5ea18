#include "HelpViewer.h"

#include "WindowFonts.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Orvane Help"));
    m_browser = new QTextBrowser(this);
    // Links to the web open in the desktop's browser, never inside the help.
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(WindowFonts::size(640, 560));
    // Esc closes it, as it closes any help or dialog window, wherever the focus is inside.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool THelpViewer::showContents(const QString& helpFile)
{
    const QFileInfo info(helpFile);
    if (!info.isFile() || !info.isReadable())
        return false;
    // Preformatted lines (the command line's usage) wrap at the window's edge like the rest of
    // the text, so the help never needs a horizontal scroll bar to be read. Their ground is the
    // palette's alternate base, taken as the help opens, so they read in a dark theme too.
    m_browser->document()->setDefaultStyleSheet(
        QStringLiteral("pre { white-space: pre-wrap; background-color: %1; color: %2; }")
            .arg(palette().color(QPalette::AlternateBase).name(), palette().color(QPalette::Text).name()));
    m_browser->setSource(QUrl());
    m_browser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    m_browser->scrollToAnchor(QStringLiteral("contents"));
    if (!isVisible()) {
        // Its size grows with the font; it never grows past the screen it opens on.
        const QScreen* on = parentWidget() ? parentWidget()->screen() : screen();
        if (on)
            resize(size().boundedTo(on->availableGeometry().size() * 9 / 10));
    }
    show();
    raise();
    activateWindow();
    return true;
}
