// nimbra-skinview [OPTIONS] ARCHIVE FILE.xml OUT.png: renders one layout of a skin archive to a
// PNG, with Qt's offscreen platform, for looking at skins without a display. QT_SCALE_FACTOR=2
// renders at 200 %. The options fill the layout with sample content, as the program would:
//   --set NAME=TEXT      the control's text
//   --rows NAME=FILE     rows of a list, one line each, cells separated by tabs
//   --select NAME=INDEX  the chosen row of a list or item of a combo box
//   --value NAME=V/MAX   a progress bar's value and maximum
//   --show NAME          makes a hidden control visible

#include "ControlUI.h"
#include "DialogBuilder.h"
#include "ListUI.h"
#include "PaintManagerUI.h"
#include "ProgressUI.h"
#include "SkinResources.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <cstdio>

namespace {

using nimbra::ui::CControlUI;
using nimbra::ui::CPaintManagerUI;

struct SampleOption {
    QString kind;
    QString name;
    QString value;
};

struct Arguments {
    QList<SampleOption> samples;
    QStringList positional;
};

bool ParseArguments(int argc, char** argv, Arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(u"--")) {
            out.positional.append(arg);
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const QString operand = QString::fromLocal8Bit(argv[++i]);
        const qsizetype equals = operand.indexOf(u'=');
        SampleOption option{arg.mid(2), operand, {}};
        if (option.kind != u"show") {
            if (equals <= 0) {
                return false;
            }
            option.name = operand.left(equals);
            option.value = operand.mid(equals + 1);
        }
        out.samples.append(option);
    }
    return out.positional.size() == 3;
}

bool FillRows(nimbra::ui::CListUI& list, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        auto* row = new nimbra::ui::CListTextElementUI();
        const QStringList cells = line.split(u'\t');
        for (int column = 0; column < cells.size(); ++column) {
            row->SetText(column, cells.at(column));
        }
        list.Add(row);
    }
    return true;
}

// Applies one sample option; false with a message when it does not fit the layout.
bool ApplySample(CPaintManagerUI& manager, const SampleOption& option) {
    CControlUI* control = manager.FindControl(option.name);
    if (control == nullptr) {
        std::fprintf(stderr, "nimbra-skinview: no control named %s\n", qPrintable(option.name));
        return false;
    }
    if (option.kind == u"set") {
        control->SetText(option.value);
    } else if (option.kind == u"show") {
        control->SetVisible(true);
    } else if (option.kind == u"rows") {
        auto* list = dynamic_cast<nimbra::ui::CListUI*>(control);
        if (list == nullptr || !FillRows(*list, option.value)) {
            std::fprintf(stderr, "nimbra-skinview: cannot fill %s\n", qPrintable(option.name));
            return false;
        }
    } else if (option.kind == u"select") {
        auto* container = dynamic_cast<nimbra::ui::IListOwnerUI*>(control);
        if (container == nullptr || !container->SelectItem(option.value.toInt(), false)) {
            std::fprintf(stderr, "nimbra-skinview: cannot select in %s\n", qPrintable(option.name));
            return false;
        }
    } else if (option.kind == u"value") {
        auto* progress = dynamic_cast<nimbra::ui::CProgressUI*>(control);
        const QStringList parts = option.value.split(u'/');
        if (progress == nullptr || parts.size() != 2) {
            std::fprintf(stderr, "nimbra-skinview: bad value for %s\n", qPrintable(option.name));
            return false;
        }
        progress->SetMaxValue(parts.at(1).toInt());
        progress->SetValue(parts.at(0).toInt());
    } else {
        std::fprintf(stderr, "nimbra-skinview: unknown option --%s\n", qPrintable(option.kind));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fprintf(stderr, "usage: nimbra-skinview [--set NAME=TEXT] [--rows LIST=FILE] "
                             "[--select NAME=INDEX] [--value NAME=V/MAX] [--show NAME] "
                             "ARCHIVE FILE.xml OUT.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QFileInfo archive(args.positional.at(0));
    if (!archive.isFile()) {
        std::fprintf(stderr, "nimbra-skinview: no such archive: %s\n",
                     qPrintable(args.positional.at(0)));
        return 1;
    }
    nimbra::ui::SetResourcePath(archive.absolutePath());
    nimbra::ui::SetResourceZip(archive.fileName(), true);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    CPaintManagerUI manager;
    manager.Init(&window);
    nimbra::ui::CDialogBuilder builder;
    CControlUI* root = builder.Create(args.positional.at(1), nullptr, &manager);
    if (root == nullptr) {
        std::fprintf(stderr, "nimbra-skinview: %s\n", qPrintable(builder.GetLastError()));
        return 1;
    }
    manager.AttachDialog(root);
    for (const SampleOption& option : args.samples) {
        if (!ApplySample(manager, option)) {
            return 1;
        }
    }
    if (!manager.GetInitSize().isValid() || manager.GetInitSize().isEmpty()) {
        window.resize(window.sizeHint().expandedTo(QSize(200, 100)));
    }
    window.show();
    QApplication::processEvents();
    // The grab has the screen's pixel ratio: twice the layout's size at QT_SCALE_FACTOR=2.
    if (!window.grab().save(args.positional.at(2), "PNG")) {
        std::fprintf(stderr, "nimbra-skinview: cannot write %s\n",
                     qPrintable(args.positional.at(2)));
        return 1;
    }
    return 0;
}
