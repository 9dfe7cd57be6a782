#include "AtomicOutputFile.h"

#include "PtlException.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbra::pdf {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void Fail(int code, const std::string& path, const std::string& reason) {
    throw PtlException(code, path + ": " + reason);
}

// New files get the permissions the user's umask allows, as any program's new file would;
// a temporary file starts private.
mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicOutputFile::AtomicOutputFile(const std::string& finalPath) : finalPath_(finalPath) {
    struct stat st {};
    if (::stat(finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Fail(PtlException::CannotWriteOutput, finalPath, "is a folder");
    }
    std::string pattern = FolderOf(finalPath) + "/." + NameOf(finalPath) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Fail(PtlException::CannotWriteOutput, finalPath,
             std::string("cannot create a file in its folder: ") + std::strerror(errno));
    }
    temporaryPath_ = pattern;
    ::fchmod(fd, DefaultFileMode());
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporaryPath_.c_str());
        Fail(PtlException::CannotWriteOutput, finalPath, std::strerror(error));
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
    if (!committed_) {
        ::unlink(temporaryPath_.c_str());
    }
}

void AtomicOutputFile::commit() {
    // Only a file that replaces another is forced to disk before the rename: a crash right
    // after renaming must not leave the user with neither the old file nor the new one. A new
    // file costs nothing that a crash could destroy, and a forced write of a large document
    // takes longer than converting it.
    struct stat st {};
    const bool replacesFile = ::stat(finalPath_.c_str(), &st) == 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) ||
        (replacesFile && ::fsync(::fileno(stream_)) != 0)) {
        Fail(PtlException::CannotWriteOutput, finalPath_,
             std::string("cannot write: ") + std::strerror(errno));
    }
    FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        Fail(PtlException::CannotCloseOutput, finalPath_,
             std::string("cannot close: ") + std::strerror(errno));
    }
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        Fail(PtlException::CannotCloseOutput, finalPath_,
             std::string("cannot move into place: ") + std::strerror(errno));
    }
    committed_ = true;
}

} // namespace nimbra::pdf
