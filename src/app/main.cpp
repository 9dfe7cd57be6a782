// nimbra: the desktop program. Its command line is not used.

#include "ProgramStart.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nimbra"));
    // Lets Wayland compositors match the window with its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.corvane.Nimbra"));
    // The main window ends the program itself, once its jobs have ended.
    QApplication::setQuitOnLastWindowClosed(false);
    return nimbra::app::RunNimbra();
}
