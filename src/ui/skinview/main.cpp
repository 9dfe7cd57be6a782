// nimbra-skinview ARCHIVE FILE.xml OUT.png: renders one layout of a skin archive to a PNG, with
// Qt's offscreen platform, for looking at skins without a display.

#include "ControlUI.h"
#include "DialogBuilder.h"
#include "PaintManagerUI.h"
#include "SkinResources.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: nimbra-skinview ARCHIVE FILE.xml OUT.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QFileInfo archive(QString::fromLocal8Bit(argv[1]));
    if (!archive.isFile()) {
        std::fprintf(stderr, "nimbra-skinview: no such archive: %s\n", argv[1]);
        return 1;
    }
    nimbra::ui::SetResourcePath(archive.absolutePath());
    nimbra::ui::SetResourceZip(archive.fileName(), true);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    nimbra::ui::CPaintManagerUI manager;
    manager.Init(&window);
    nimbra::ui::CDialogBuilder builder;
    nimbra::ui::CControlUI* root =
        builder.Create(QString::fromLocal8Bit(argv[2]), nullptr, &manager);
    if (root == nullptr) {
        std::fprintf(stderr, "nimbra-skinview: %s\n", qPrintable(builder.GetLastError()));
        return 1;
    }
    manager.AttachDialog(root);
    if (!manager.GetInitSize().isValid() || manager.GetInitSize().isEmpty()) {
        window.resize(window.sizeHint().expandedTo(QSize(200, 100)));
    }
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "nimbra-skinview: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
