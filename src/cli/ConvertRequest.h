#pragma once

#include "DocumentOptions.h"

#include <string>
#include <variant>
#include <vector>

namespace nimbra::cli {

enum class Mode { Convert, Info, Help, Version };

// What one run of nimbra-convert is asked to do. Paths are as the user typed them.
struct ConvertRequest {
    Mode mode = Mode::Convert;
    std::vector<std::string> inputs; // files and folders as given
    std::string output;
    bool force = false;
    bool quiet = false;
    std::string openPasswordFile;       // empty: no open password
    std::string permissionPasswordFile; // empty: no permission password
    pdf::DocumentOptions options;       // page options and fast web view; passwords come later
};

// A usage error: the message names the option.
struct UsageError {
    std::string message;
};

// Parses `arguments` (program name first). Page options start from the defaults, or from the
// settings file of --settings, and each option given replaces its value. Returns the request,
// or the usage error.
std::variant<ConvertRequest, UsageError>
ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints.
const char* HelpText();

} // namespace nimbra::cli
