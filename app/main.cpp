#include "FileListPanel.h"
#include "HelpLocation.h"
#include "MainUnit.h"
#include "QtUserDialogs.h"
#include "SettingsUnit.h"
#include "StandardStreams.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "1.0"
#endif

namespace {

// The desktop entry's base name: on Wayland it ties the window to its icon and name.
const char* const kDesktopFileName = "org.orvane.Orvane";

enum class Request { Window, Help, Version };

// --help and --version answer on the terminal, before anything needs a display. A list file
// whose name begins with a dash is opened as `orvane -- NAME`.
Request request(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)
            return Request::Help;
        if (std::strcmp(arg, "-V") == 0 || std::strcmp(arg, "--version") == 0)
            return Request::Version;
    }
    return Request::Window;
}

int answerOnTerminal(int argc, char** argv, Request asked)
{
    if (asked == Request::Version) {
        std::fputs("orvane " ORVANE_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    // Only to learn the program's folder, where the help file is looked up from.
    QCoreApplication app(argc, argv);
    const QByteArray help = QDir::toNativeSeparators(orvane::helpFilePath()).toLocal8Bit();
    std::printf("Usage: orvane [LISTFILE]\n"
                "       orvane -- LISTFILE\n"
                "\n"
                "Finds, and optionally replaces, one text in many files at once, in a window.\n"
                "A list file (.orl) named on the command line is opened at start.\n"
                "\n"
                "Options:\n"
                "  -h, --help      show this help\n"
                "  -V, --version   show the version\n"
                "  --              end of options: what follows is the list file\n"
                "\n"
                "Help: %s\n"
                "From the command line: orvane-cli --help\n",
                help.constData());
    return std::fflush(stdout) == 0 ? 0 : 2;
}

// The list file named first, after a leading "--" if any.
QString listFileArgument(const QStringList& arguments)
{
    int first = 1;
    if (arguments.size() > first && arguments.at(first) == QLatin1String("--"))
        ++first;
    return arguments.size() > first ? arguments.at(first) : QString();
}

}

int main(int argc, char** argv)
{
    // Qt's warnings go to standard error: never into a file opened under its number.
    orvane::keepStandardStreamsOpen();
    const Request asked = request(argc, argv);
    if (asked != Request::Window)
        return answerOnTerminal(argc, argv, asked);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

    orvane::platform::QtUserDialogs dialogs;
    MainForm = new TMainForm(dialogs);
    // Hidden until asked for; it sizes the details box before the window first shows.
    SettingsForm = new TSettingsForm(*MainForm->listPanel->detailsPanel, MainForm->OrvaneReg, MainForm->dialogs(), MainForm);
    // A list file named first on the command line is loaded before the window shows.
    const QString listFile = listFileArgument(QApplication::arguments());
    if (!listFile.isEmpty())
        MainForm->LoadFileList(listFile);
    MainForm->show();
    // Over the window once it shows, not before it.
    QTimer::singleShot(0, MainForm, &TMainForm::ShowLeftoverCopies);
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
