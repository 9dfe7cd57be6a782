#pragma once

#include <optional>
#include <string>

namespace nimbra::cli {

// Reads a password from `source`: a file, or standard input for "-". The password is the first
// line, without its line break; at most 64 KiB are read. Returns nothing and sets `error` when it
// cannot be read or is empty. Passwords never come from the command line or the environment,
// where other users and shell histories can see them.
std::optional<std::string> ReadPassword(const std::string& source, std::string* error);

} // namespace nimbra::cli
