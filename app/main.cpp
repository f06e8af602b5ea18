#include "MainUnit.h"
#include "QtUserDialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    orvane::platform::QtUserDialogs dialogs;
    MainForm = new TMainForm(dialogs);
    MainForm->show();
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
