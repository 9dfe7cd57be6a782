#pragma once

#include "PdfAssembly.h"

#include <QString>
#include <QStringList>
#include <variant>

namespace nimbra::cli {

enum class Mode { Convert, Info, Help, Version };

// What one run of nimbra-convert is asked to do.
struct ConvertRequest {
    Mode mode = Mode::Convert;
    QStringList inputs; // files and folders as given
    QString output;
    bool force = false;
    bool quiet = false;
    QString openPasswordFile;       // empty: no open password
    QString permissionPasswordFile; // empty: no permission password
    pdf::DocumentOptions options;   // page options and fast web view; passwords come later
};

// A usage error: the message names the option.
struct UsageError {
    QString message;
};

// Parses `arguments` (program name first). Page options start from the defaults, or from the
// settings file of --settings, and each option given replaces its value. Returns the request,
// or the usage error; `helpText` receives the help for --help and for usage errors.
std::variant<ConvertRequest, UsageError> ParseCommandLine(const QStringList& arguments,
                                                          QString* helpText);

} // namespace nimbra::cli
