#include "QtUserDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStyle>

#include <limits>

namespace orvane::platform {

namespace {

// Shows a box or dialog until it is answered, then hands the keyboard back to the window it
// belongs to: some window managers activate no window when a dialog closes, and the next
// keystrokes would go nowhere.
int runModal(QDialog& dialog, QWidget* parent)
{
    const int result = dialog.exec();
    if (parent && parent->window()->isVisible())
        parent->window()->activateWindow();
    return result;
}

// QMessageBox leaves 50 pixels beside its caption for the title bar, where the window manager
// also draws the window icon and three buttons: under openbox "Information" showed as nothing
// but "…". A spacer across the box's grid makes room for the caption in bold (as title bars
// draw it) and about one bar height each for the icon, the buttons and the padding.
void fitCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int wanted = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 5 * bar;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(wanted - margins.left() - margins.right(), 0, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, parent);
    // File names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.addButton(QtUserDialogs::tr("OK"), QMessageBox::AcceptRole);
    fitCaption(box);
    runModal(box, parent);
}

void prepare(QFileDialog& dialog, const FileDialogSetup& setup)
{
    const QStringList filters = qtNameFilters(setup.filter);
    // The patterns are repeated in a second parenthesis for Qt; the list shows the descriptions.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    if (setup.filterIndex >= 0 && setup.filterIndex < filters.size())
        dialog.selectNameFilter(filters[setup.filterIndex]);
    // Left to itself, Qt opens in the folder some earlier dialog last showed.
    dialog.setDirectory(setup.initialFolder.isEmpty() ? QDir::currentPath() : setup.initialFolder);
    if (!setup.title.isEmpty())
        dialog.setWindowTitle(setup.title);
}

// The names typed into the file name box: each quoted part is a name, and so is other text
// between them; a text without quotes is one name, blanks and all. A quote left open names
// nothing, nor does a blank name or one with a line break in it (pasted text, not a file name
// a list can hold).
QStringList typedNames(const QString& text)
{
    const auto usable = [](const QString& name) {
        return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
    };
    if (!text.contains(QLatin1Char('"')))
        return usable(text) ? QStringList{text} : QStringList();
    QStringList names;
    QStringList parts = text.split(QLatin1Char('"'));
    if (parts.size() % 2 == 0)
        parts.removeLast();  // after a quote that is never closed
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString name = i % 2 == 1 ? parts[i] : parts[i].trimmed();
        if (usable(name))
            names << name;
    }
    return names;
}

// A typed name against the folder shown; "~" is the home folder, as Qt's box completes it.
QString typedPath(const QDir& folder, const QString& name)
{
#ifdef Q_OS_UNIX
    const bool home = name == QLatin1String("~") || name.startsWith(QLatin1String("~/"));
    if (home && !QFileInfo::exists(folder.filePath(name)))
        return QDir::cleanPath(QDir::homePath() + name.mid(1));
#endif
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

bool isPattern(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The Add dialog. With several files allowed, Qt's dialog refuses a typed name of a file that
// does not exist, and once its completion has picked some of the typed names in the view it
// returns those instead of what was typed; a native dialog gives no access to the typed text at
// all. So Qt's widget dialog is used and the typed names are read here.
class AddFilesDialog : public QFileDialog {
public:
    explicit AddFilesDialog(QWidget* parent)
        : QFileDialog(parent)
    {
        setOption(DontUseNativeDialog);  // first: it decides which dialog the settings below go to
        setAcceptMode(AcceptOpen);
        // AnyFile keeps the Open button enabled for a name that does not exist; the views are
        // then set to take several files, as in ExistingFiles.
        setFileMode(AnyFile);
        for (const char* name : {"listView", "treeView"}) {
            if (auto* view = findChild<QAbstractItemView*>(QLatin1String(name)))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        // A line edit keeps 32,767 characters and drops the rest unseen: a long list of typed
        // names would come back cut in the middle of one.
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setMaxLength(std::numeric_limits<int>::max());
    }

    QStringList chosen() const { return m_chosen; }

    void accept() override
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return QFileDialog::accept();
        const QString text = edit->text();
        const QStringList picked = pickedFiles();
        // Files picked in the view show in the box as Qt writes them (unless the box kept the
        // focus); their paths are exact even for a name with a quote in it.
        if (!picked.isEmpty() && (text.isEmpty() || text == shownNames(picked)))
            return acceptFiles(picked);

        const QStringList names = typedNames(text);
        if (names.isEmpty())
            return;
        if (names.size() == 1 && isPattern(names.constFirst())) {
            if (auto* model = findChild<QFileSystemModel*>(QStringLiteral("qt_filesystem_model")))
                model->setNameFilters(names.constFirst().split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts));
            return;
        }
        QStringList paths;
        for (const QString& name : names) {
            const QString path = typedPath(directory(), name);
            if (QFileInfo(path).isDir()) {
                setDirectory(path);
                edit->clear();
                return;
            }
            paths << path;
        }
        acceptFiles(paths);
    }

private:
    // The files (not folders) selected in the view, as full paths, in Qt's order.
    QStringList pickedFiles() const
    {
        QStringList paths;
        const auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!view || !view->selectionModel())
            return paths;
        for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
            const QString path = row.data(QFileSystemModel::FilePathRole).toString();
            if (!path.isEmpty() && !QFileInfo(path).isDir())
                paths << path;
        }
        return paths;
    }

    static QString shownNames(const QStringList& paths)
    {
        QStringList names;
        for (const QString& path : paths)
            names << QFileInfo(path).fileName();
        if (names.size() == 1)
            return names.constFirst();
        return QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    }

    void acceptFiles(const QStringList& paths)
    {
        m_chosen = paths;
        QDialog::accept();
    }

    QStringList m_chosen;
};

}

void QtUserDialogs::information(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, QtUserDialogs::tr("Information"), text);
}

bool QtUserDialogs::confirm(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QtUserDialogs::tr("Confirm"), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QtUserDialogs::tr("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QtUserDialogs::tr("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    fitCaption(box);
    runModal(box, parent);
    return box.clickedButton() == yes;
}

void QtUserDialogs::refusal(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, QtUserDialogs::tr("Error"), text);
}

void QtUserDialogs::error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, kApplicationTitle, text);
}

QStringList QtUserDialogs::openFiles(QWidget* parent, const FileDialogSetup& setup)
{
    if (setup.multiSelect) {
        AddFilesDialog dialog(parent);
        prepare(dialog, setup);
        return runModal(dialog, parent) == QDialog::Accepted ? dialog.chosen() : QStringList();
    }
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // One file may be named that does not exist (nothing then happens).
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, setup);
    return runModal(dialog, parent) == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtUserDialogs::saveFile(QWidget* parent, const FileDialogSetup& setup)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(setup.defaultExtension);
    prepare(dialog, setup);
    if (!setup.fileName.isEmpty())
        dialog.selectFile(setup.fileName);
    // QFileDialog asks before replacing an existing file, and only accepts existing folders.
    if (runModal(dialog, parent) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtUserDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& folder)
{
    QFileDialog dialog(parent, title, folder.isEmpty() ? QDir::currentPath() : folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (runModal(dialog, parent) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}
