#include "FileListPanel.h"
#include "HelpLocation.h"
#include "MainUnit.h"
#include "QtUserDialogs.h"
#include "SettingsUnit.h"
#include "StandardStreams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Where "--" ends the options; argc when it is not there.
int endOfOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

// The list file named first, or else the one after "--"; absolute, so that the recent lists
// reopen it from any folder.
QString listFileArgument(const QStringList& beforeDashes, const QString& afterDashes)
{
    const QString name = beforeDashes.size() > 1 ? beforeDashes.at(1) : afterDashes;
    return name.isEmpty() ? name : QFileInfo(name).absoluteFilePath();
}

}

int main(int argc, char** argv)
{
    // Qt's warnings go to standard error: never into a file opened under its number.
    orvane::keepStandardStreamsOpen();
    const Request asked = request(argc, argv);
    if (asked != Request::Window)
        return answerOnTerminal(argc, argv, asked);

    // Qt takes its own options (-reverse, -style, ...) from anywhere on the command line: what
    // follows "--" is kept from it.
    const int dashes = endOfOptions(argc, argv);
    const QString afterDashes = dashes + 1 < argc ? QFile::decodeName(argv[dashes + 1]) : QString();
    int qtArgc = dashes;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));

    orvane::platform::QtUserDialogs dialogs;
    MainForm = new TMainForm(dialogs);
    // Hidden until asked for; it sizes the details box before the window first shows.
    SettingsForm = new TSettingsForm(*MainForm->listPanel->detailsPanel, MainForm->OrvaneReg, MainForm->dialogs(), MainForm);
    // A list file named first on the command line is loaded before the window shows.
    const QString listFile = listFileArgument(QApplication::arguments(), afterDashes);
    if (!listFile.isEmpty())
        MainForm->LoadFileList(listFile);
    MainForm->show();
    // Over the window once it shows, not before it.
    QTimer::singleShot(0, MainForm, &TMainForm::ShowLeftoverCopies);
    const int status = QApplication::exec();
    delete MainForm;
    return status;
}
