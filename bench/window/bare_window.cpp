// The floor for the window's start-up: Qt Widgets alone, a main window with one line edit that
// has the focus. bench/startup.sh starts it beside orvane.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto* edit = new QLineEdit(&window);
    window.setCentralWidget(edit);
    edit->setFocus();
    window.resize(400, 100);
    window.show();
    return QApplication::exec();
}
