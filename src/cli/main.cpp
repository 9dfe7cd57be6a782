// nimbra-convert: images in, one PDF out, on the engine of the desktop program.

#include "AllocatorTuning.h"
#include "ConvertRequest.h"
#include "FolderScan.h"
#include "InfoLine.h"
#include "InputFiles.h"
#include "PasswordFile.h"
#include "PdfAssembly.h"
#include "ProgressBar.h"
#include "PtlException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

using namespace nimbra;
using namespace nimbra::cli;

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2 };

std::atomic<bool> g_cancel{false};

extern "C" void RequestCancel(int) {
    g_cancel = true;
}

void PrintError(const QString& message) {
    std::fprintf(stderr, "nimbra-convert: %s\n", message.toLocal8Bit().constData());
}

// One line per image: a file as given (an error when it is no image), the images of a folder
// (what is no image is skipped, as a folder scan skips it). Each file is probed once.
int PrintInfo(const ConvertRequest& request) {
    int result = kSuccess;
    auto print = [&result](const QString& file, bool mustBeImage) {
        try {
            std::printf("%s\n", ImageInfoLine(file).toUtf8().constData());
        } catch (const PtlException& e) {
            if (mustBeImage) {
                PrintError(QString::fromStdString(e.getErrorMessage()));
                result = kFailure;
            }
        }
    };
    for (const QString& input : request.inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            const QDir folder(input);
            for (const QString& name : ListFolderCandidates(input)) {
                print(folder.filePath(name), false);
            }
        } else if (info.exists()) {
            print(input, true);
        } else {
            PrintError(QStringLiteral("%1: no such file or folder").arg(input));
            result = kFailure;
        }
    }
    return result;
}

// The output's folder must exist and an existing file is replaced only when asked to.
bool CheckOutput(const ConvertRequest& request) {
    const QFileInfo output(request.output);
    if (!output.absoluteDir().exists()) {
        PrintError(QStringLiteral("%1: the folder does not exist").arg(request.output));
        return false;
    }
    if (output.isDir()) {
        PrintError(QStringLiteral("%1: is a folder").arg(request.output));
        return false;
    }
    if (output.exists() && !request.force) {
        PrintError(
            QStringLiteral("%1: exists already (use --force to replace it)").arg(request.output));
        return false;
    }
    return true;
}

bool ReadPasswords(const ConvertRequest& request, pdf::SecurityOptions& security) {
    QString error;
    if (!request.openPasswordFile.isEmpty()) {
        auto password = ReadPassword(request.openPasswordFile, &error);
        if (!password) {
            PrintError(error);
            return false;
        }
        security.encryptUser = true;
        security.userPassword = std::move(*password);
    }
    if (!request.permissionPasswordFile.isEmpty()) {
        auto password = ReadPassword(request.permissionPasswordFile, &error);
        if (!password) {
            PrintError(error);
            return false;
        }
        security.encryptOwner = true;
        security.ownerPassword = std::move(*password);
    }
    return true;
}

int Convert(ConvertRequest request) {
    QStringList problems;
    AssemblyInputs inputs{CollectImageFiles(request.inputs, &problems), request.options};
    for (const QString& problem : problems) {
        PrintError(problem);
    }
    if (!problems.isEmpty()) {
        return kFailure;
    }
    if (!CheckOutput(request) || !ReadPasswords(request, inputs.options.security)) {
        return kFailure;
    }
    std::signal(SIGINT, RequestCancel);
    std::signal(SIGTERM, RequestCancel);
    ProgressBar bar(stderr, !request.quiet);
    try {
        const auto document = AssemblePdf(inputs);
        SaveDocument(
            document.get(), QString(), request.output, kProducer,
            [&bar](int done, int total) { bar.show(done, total); }, &g_cancel);
    } catch (const PtlException& e) {
        bar.clear();
        PrintError(QString::fromStdString(e.getErrorMessage()));
        return kFailure;
    }
    return kSuccess;
}

} // namespace

int main(int argc, char* argv[]) {
    pdf::KeepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nimbra-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBRA_VERSION));

    QString help;
    auto parsed = ParseCommandLine(QCoreApplication::arguments(), &help);
    if (auto* usage = std::get_if<UsageError>(&parsed)) {
        PrintError(usage->message);
        std::fprintf(stderr, "Try 'nimbra-convert --help' for more information.\n");
        return kUsage;
    }
    auto& request = std::get<ConvertRequest>(parsed);
    switch (request.mode) {
    case Mode::Help:
        std::printf("%s", help.toLocal8Bit().constData());
        return kSuccess;
    case Mode::Version:
        std::printf("nimbra-convert %s\n", NIMBRA_VERSION);
        return kSuccess;
    case Mode::Info:
        return PrintInfo(request);
    case Mode::Convert:
        break;
    }
    return Convert(std::move(request));
}
