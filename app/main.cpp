#include "MainUnit.h"
#include "QtUserDialogs.h"
#include "SettingsUnit.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    orvane::platform::QtUserDialogs dialogs;
    MainForm = new TMainForm(dialogs);
    // Hidden until asked for; it sizes the details box before the window first shows.
    SettingsForm = new TSettingsForm(*MainForm);
    // A list file named first on the command line is loaded before the window shows.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        MainForm->LoadFileList(arguments.at(1));
    MainForm->show();
    // Over the window once it shows, not before it.
    QTimer::singleShot(0, MainForm, &TMainForm::ShowLeftoverCopies);
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
