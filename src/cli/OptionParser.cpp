/*
 * Splits a command line into options and inputs by a table of specs. parse fills given_ and
 * positional_, find matches a typed name to its spec, and isSet and value then answer from given_
 * by long name. An error ends parsing at once and leaves what was collected before it.
 */
#include "OptionParser.h"

#include <algorithm>

namespace nimbra::cli {

// The specs hold string views, and so does given_, so the text behind the names must outlive the
// parser.
OptionParser::OptionParser(std::vector<OptionSpec> specs) : specs_(std::move(specs)) {}

const OptionSpec* OptionParser::find(std::string_view name) const {
    for (const OptionSpec& spec : specs_) {
        // The size test guards name[0] against an empty name, as "--=x" produces. One letter
        // matches a short name after either one dash or two.
        if (spec.longName == name || (name.size() == 1 && spec.shortName == name[0])) {
            return &spec;
        }
    }
    return nullptr;
}

std::optional<std::string> OptionParser::parse(const std::vector<std::string>& arguments) {
    given_.clear();
    positional_.clear();
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=v" gives the body "name=v" and the name "name". Without "=", equals is npos and
        // substr takes the whole body.
        const std::string_view body =
            std::string_view(argument).substr(argument.compare(0, 2, "--") == 0 ? 2 : 1);
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const OptionSpec* spec = find(name);
        if (spec == nullptr) {
            return "Unknown option '" + std::string(name) + "'.";
        }
        // Puts the typed dashes back for the error texts: "-o=5" gives "-o".
        const std::string typed =
            argument.substr(0, argument.size() - body.size()) + std::string(name);
        if (!spec->takesValue) {
            if (equals != std::string_view::npos) {
                return "Unexpected value after '" + typed + "'.";
            }
            // Stored under the long name even when the short one was typed, because isSet and
            // value compare long names only.
            given_.emplace_back(spec->longName, std::string());
            continue;
        }
        if (equals != std::string_view::npos) {
            given_.emplace_back(spec->longName, std::string(body.substr(equals + 1)));
        } else if (i + 1 < arguments.size()) {
            // The increment consumes the value, so the loop does not read it again as an option or
            // input.
            given_.emplace_back(spec->longName, arguments[++i]);
        } else {
            return "Missing value after '" + typed + "'.";
        }
    }
    return std::nullopt;
}

bool OptionParser::isSet(std::string_view longName) const {
    return std::any_of(given_.begin(), given_.end(),
                       [longName](const auto& option) { return option.first == longName; });
}

std::string OptionParser::value(std::string_view longName) const {
    // Searched from the back so that the last of several values wins.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->first == longName) {
            return it->second;
        }
    }
    return {};
}

} // namespace nimbra::cli
