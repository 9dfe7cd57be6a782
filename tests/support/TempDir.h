#pragma once

#include <filesystem>
#include <string>

namespace nimbra::test {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name, as a string.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Runs a shell command line and returns its standard output; `exitCode` gets its exit status.
std::string RunCommand(const std::string& commandLine, int* exitCode = nullptr);

// Runs a shell command line and throws std::runtime_error, with what it printed, when it fails.
void RunOrThrow(const std::string& commandLine);

// Single-quotes `text` for a POSIX shell.
std::string ShellQuote(const std::string& text);

} // namespace nimbra::test
