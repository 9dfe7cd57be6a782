// nimbra-convert: images in, one PDF out, on the engine of the desktop program. It is built
// without Qt so that it starts in a few milliseconds: a small folder converts in less time than
// loading Qt would take.

#include "AllocatorTuning.h"
#include "ConvertRequest.h"
#include "FileSizeText.h"
#include "FolderListing.h"
#include "InfoLine.h"
#include "InputFiles.h"
#include "NimbraVersion.h"
#include "PasswordFile.h"
#include "PdfDocument.h"
#include "ProducerName.h"
#include "ProgressBar.h"
#include "PtlException.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace {

using namespace nimbra;
using namespace nimbra::cli;

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2 };

std::atomic<bool> g_cancel{false};

extern "C" void RequestCancel(int) {
    // A second interrupt ends the program at once, as the user expects when the first one
    // seems to take too long.
    if (g_cancel.exchange(true)) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

void PrintError(const std::string& message) {
    std::fprintf(stderr, "nimbra-convert: %s\n", message.c_str());
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One line per image: a file as given (an error when it is no image), the images of a folder
// (what is no image is skipped, as a folder scan skips it). Each file is probed once.
int PrintInfo(const ConvertRequest& request) {
    int result = kSuccess;
    auto print = [&result](const std::string& file, bool mustBeImage) {
        try {
            std::printf("%s\n", ImageInfoLine(file).c_str());
        } catch (const PtlException& e) {
            if (mustBeImage) {
                PrintError(e.getErrorMessage());
                result = kFailure;
            }
        }
    };
    for (const std::string& input : request.inputs) {
        if (IsFolder(input)) {
            for (const std::string& name : ListFolderCandidateNames(input)) {
                print(PathInFolder(input, name), false);
            }
        } else if (Exists(input)) {
            print(input, true);
        } else {
            PrintError(input + ": no such file or folder");
            result = kFailure;
        }
    }
    return result;
}

// The output's folder must exist and an existing file is replaced only when asked to.
bool CheckOutput(const ConvertRequest& request) {
    if (!IsFolder(FolderOf(request.output))) {
        PrintError(request.output + ": the folder does not exist");
        return false;
    }
    if (IsFolder(request.output)) {
        PrintError(request.output + ": is a folder");
        return false;
    }
    if (Exists(request.output) && !request.force) {
        PrintError(request.output + ": exists already (use --force to replace it)");
        return false;
    }
    return true;
}

bool ReadPasswords(const ConvertRequest& request, pdf::SecurityOptions& security) {
    std::string error;
    if (!request.openPasswordFile.empty()) {
        auto password = ReadPassword(request.openPasswordFile, &error);
        if (!password) {
            PrintError(error);
            return false;
        }
        security.encryptUser = true;
        security.userPassword = std::move(*password);
    }
    if (!request.permissionPasswordFile.empty()) {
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

// What the user sees the options did: the size of the PDF written.
void PrintSaved(const std::string& output) {
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0) {
        return;
    }
    const auto bytes = static_cast<uint64_t>(st.st_size);
    std::printf("Saved %s: %s (%llu bytes)\n", output.c_str(), FileSizeText(bytes).c_str(),
                static_cast<unsigned long long>(bytes));
}

int Convert(ConvertRequest request) {
    // Only a conversion allocates enough for the tuning to pay for itself.
    pdf::KeepFreedMemoryForReuse();
    std::vector<std::string> problems;
    std::vector<std::string> images = CollectImageFiles(request.inputs, &problems);
    for (const std::string& problem : problems) {
        PrintError(problem);
    }
    if (!problems.empty()) {
        return kFailure;
    }
    if (!CheckOutput(request) || !ReadPasswords(request, request.options.security)) {
        return kFailure;
    }
    std::signal(SIGINT, RequestCancel);
    std::signal(SIGTERM, RequestCancel);
    ProgressBar bar(stderr, !request.quiet);
    try {
        const pdf::PdfDocument document(std::move(images), request.options);
        document.save(
            request.output, kProducerName, [&bar](int done, int total) { bar.show(done, total); },
            &g_cancel);
    } catch (const PtlException& e) {
        bar.clear();
        PrintError(e.getErrorMessage());
        return kFailure;
    }
    if (!request.quiet) {
        PrintSaved(request.output);
    }
    return kSuccess;
}

} // namespace

int main(int argc, char* argv[]) {
    auto parsed = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (auto* usage = std::get_if<UsageError>(&parsed)) {
        PrintError(usage->message);
        std::fprintf(stderr, "Try 'nimbra-convert --help' for more information.\n");
        return kUsage;
    }
    auto& request = std::get<ConvertRequest>(parsed);
    switch (request.mode) {
    case Mode::Help:
        std::fputs(HelpText(), stdout);
        return kSuccess;
    case Mode::Version:
        std::printf("nimbra-convert %s\n", kNimbraVersion);
        return kSuccess;
    case Mode::Info:
        return PrintInfo(request);
    case Mode::Convert:
        break;
    }
    return Convert(std::move(request));
}
