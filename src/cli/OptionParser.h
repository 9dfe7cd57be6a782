#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::cli {

// One option a command line may hold: a long name, an optional one-letter short name, and
// whether it takes a value.
struct OptionSpec {
    std::string_view longName;
    char shortName = 0; // 0: none
    bool takesValue = false;
};

// A small command-line parser with the conventions of GNU and Qt tools:
// - "--name value", "--name=value", and the same with one dash ("-name value"); the short name
//   as "-o value" or "-o=value". The argument after an option that takes a value is its value
//   even when it starts with a dash ("--opacity -1").
// - "--" ends the options: everything after it is an input. "-" alone is an input.
// - An option given twice keeps its last value.
// Errors are worded as Qt's parser words them: "Unknown option 'name'.", "Missing value after
// '--name'.", "Unexpected value after '--name'.".
class OptionParser {
public:
    explicit OptionParser(std::vector<OptionSpec> specs);

    // Parses `arguments` (program name first). Returns the error, or nothing on success.
    std::optional<std::string> parse(const std::vector<std::string>& arguments);

    bool isSet(std::string_view longName) const;
    // The last value given for `longName`; empty when the option was not given.
    std::string value(std::string_view longName) const;
    const std::vector<std::string>& positionalArguments() const { return positional_; }

private:
    const OptionSpec* find(std::string_view name) const;

    std::vector<OptionSpec> specs_;
    std::vector<std::pair<std::string_view, std::string>> given_; // long name, value
    std::vector<std::string> positional_;
};

} // namespace nimbra::cli
