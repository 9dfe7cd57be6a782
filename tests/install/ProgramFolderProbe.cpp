// Prints where the program finds each data folder named on its command line ("skin", "doc"),
// one per line. The install test runs it in the build tree and copied into an installed tree.

#include "ProgramFolders.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::printf("%s\n", qUtf8Printable(nimbra::ui::ProgramDataFolder(arguments[i])));
    }
    return 0;
}
