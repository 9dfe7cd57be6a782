/*
 * Gives tests a private folder and a way to run shell commands. RunOrThrow builds on RunCommand,
 * which reports an exit status rather than throwing for it.
 */
#include "TempDir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>

namespace nimbra::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X in this string itself, so the path is taken from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Deleting entries needs write access to the folder, which a test may have taken away. The
    // error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return (path_ / name).string();
}

// Throws only when no pipe can be opened. A program the shell cannot find shows as status 127, and
// one ended by a signal as -1.
std::string RunCommand(const std::string& commandLine, int* exitCode) {
    std::string output;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run: " + commandLine);
    }
    std::array<char, 4096> chunk{};
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        output.append(chunk.data(), n);
    }
    const int status = ::pclose(pipe);
    if (exitCode != nullptr) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return output;
}

void RunOrThrow(const std::string& commandLine) {
    int code = 0;
    const std::string output = RunCommand(commandLine + " 2>&1", &code);
    if (code != 0) {
        throw std::runtime_error(commandLine + " failed: " + output);
    }
}

// A quote cannot occur inside single quotes, so each one closes, escapes and reopens: it's becomes
// 'it'\''s'. Empty text becomes '', still one argument.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace nimbra::test
