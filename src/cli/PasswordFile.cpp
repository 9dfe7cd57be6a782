/*
 * Reads a password as the first line of a file or of standard input. ReadPassword picks the
 * stream, FirstLine takes the line, and failures come back as a message in `error` with no
 * password.
 */
#include "PasswordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace nimbra::cli {

namespace {

constexpr std::size_t kMaxPasswordLine = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first line of `file`, without its line break (a carriage return before it included).
std::string FirstLine(std::FILE* file) {
    std::string line;
    // The size limit bounds memory when the source has no line break, such as a binary file.
    for (int c = std::fgetc(file); c != EOF && c != '\n' && line.size() < kMaxPasswordLine;
         c = std::fgetc(file)) {
        line += static_cast<char>(c);
    }
    // "secret\r\n" gives "secret"; carriage returns inside the line stay.
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::optional<std::string> ReadPassword(const std::string& source, std::string* error) {
    const bool fromStandardInput = source == "-";
    // Owns only a file opened here, so standard input is never closed. Declared outside the block
    // because the file must stay open until it has been read.
    std::unique_ptr<std::FILE, FileCloser> opened;
    if (!fromStandardInput) {
        opened.reset(std::fopen(source.c_str(), "rbe"));
        if (!opened) {
            *error = source + ": cannot read the password: " + std::strerror(errno);
            return std::nullopt;
        }
    }
    std::FILE* file = fromStandardInput ? stdin : opened.get();
    std::string password = FirstLine(file);
    // fgetc returns EOF for a read error as well as for the end, so this must come before the
    // empty test; otherwise a failed read could be reported as an empty password.
    if (std::ferror(file) != 0) {
        *error = source + ": cannot read the password";
        return std::nullopt;
    }
    if (password.empty()) {
        *error = (fromStandardInput ? std::string("standard input") : source) +
                 ": the password is empty";
        return std::nullopt;
    }
    return password;
}

} // namespace nimbra::cli
