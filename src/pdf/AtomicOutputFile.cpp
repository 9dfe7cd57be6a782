#include "AtomicOutputFile.h"

#include "PtlException.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbra::pdf {

namespace {

// As many links as the kernel follows in one path lookup.
constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Fail(int code, const std::string& path, const std::string& reason) {
    throw PtlException(code, path + ": " + reason);
}

[[noreturn]] void FailWithErrno(int code, const std::string& path, const std::string& what) {
    Fail(code, path, what + ": " + std::strerror(errno));
}

// The file that a write to `path` would change: `path` with the symbolic links it names followed
// (a link to a missing file gives the missing file, which the write then creates).
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size()) {
            Fail(PtlException::CannotWriteOutput, path, "cannot follow its symbolic link");
        }
        target.resize(size_t(length));
        current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
    }
    Fail(PtlException::CannotWriteOutput, path, "too many levels of symbolic links");
}

// What any program's new file gets: the permissions that the user's umask allows.
mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The permission bits of the new file: those of the file it replaces, else the default. A file
// that may not be written is refused, as opening it for writing would be; a file without any
// write permission counts as write-protected also for a user whom the system lets write anyway.
mode_t ModeReplacing(const std::string& target, const std::string& finalPath) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        return DefaultFileMode();
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(PtlException::CannotWriteOutput, finalPath, "is a folder");
    }
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        Fail(PtlException::CannotWriteOutput, finalPath, "is write-protected");
    }
    return st.st_mode & 0777;
}

// A name for a hidden temporary file in `folder`, short enough for any final name to fit.
std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string name = folder + "/.nimbra-";
    for (int i = 0; i < 10; ++i) {
        name += kLetters[pick(random)];
    }
    return name + ".tmp";
}

// Forces the folder's entries to disk. File systems that cannot sync a folder say so with EINVAL;
// their entries are as safe as they get.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

} // namespace

AtomicOutputFile::AtomicOutputFile(const std::string& finalPath, Temporary temporary)
    : targetPath_(ResolveLinks(finalPath)), folder_(FolderOf(targetPath_)) {
    const mode_t mode = ModeReplacing(targetPath_, finalPath);
    // Linking an unnamed file goes through its /proc entry, which an unprivileged program may do.
    if (temporary == Temporary::UnnamedWhereSupported && ::access("/proc/self/fd", X_OK) == 0) {
        openUnnamed(int(mode));
    }
    if (stream_ == nullptr) {
        openNamed(int(mode));
    }
}

void AtomicOutputFile::openUnnamed(int mode) {
    const int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
        return; // not on this file system, or the folder refuses: the named file says why
    }
    ::fchmod(fd, mode_t(mode)); // exactly the bits of a replaced file, beyond the umask
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        ::close(fd);
    }
}

void AtomicOutputFile::openNamed(int mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(folder_);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            FailWithErrno(PtlException::CannotWriteOutput, targetPath_,
                          "cannot create a file in its folder");
        }
        temporaryPath_ = name;
        ::fchmod(fd, mode_t(mode));
        stream_ = ::fdopen(fd, "wb");
        if (stream_ == nullptr) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporaryPath_.c_str());
            errno = error;
            FailWithErrno(PtlException::CannotWriteOutput, targetPath_, "cannot write");
        }
        return;
    }
    Fail(PtlException::CannotWriteOutput, targetPath_, "cannot create a file in its folder");
}

AtomicOutputFile::~AtomicOutputFile() {
    if (stream_ != nullptr) {
        std::fclose(stream_); // an unnamed file is gone with its last descriptor
    }
    if (!committed_ && !temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
    }
}

void AtomicOutputFile::commit() {
    if (std::fflush(stream_) != 0 || std::ferror(stream_) || ::fsync(::fileno(stream_)) != 0) {
        FailWithErrno(PtlException::CannotWriteOutput, targetPath_, "cannot write");
    }
    if (unnamed()) {
        linkUnnamedIntoPlace(); // while the descriptor still holds the file
    }
    FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot close");
    }
    if (!unnamed()) {
        moveNamedIntoPlace();
    }
    committed_ = true;
    if (!SyncFolder(folder_)) {
        FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot force to disk");
    }
}

void AtomicOutputFile::linkUnnamedIntoPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream_));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, targetPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return;
    }
    if (errno != EEXIST) {
        FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot put in place");
    }
    // A link cannot replace a file; a rename can, in one step. The name exists only between
    // the two calls.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(folder_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot put in place");
        }
        if (::rename(name.c_str(), targetPath_.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            errno = error;
            FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot move into place");
        }
        return;
    }
    Fail(PtlException::CannotCloseOutput, targetPath_, "cannot put in place");
}

void AtomicOutputFile::moveNamedIntoPlace() {
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        FailWithErrno(PtlException::CannotCloseOutput, targetPath_, "cannot move into place");
    }
}

} // namespace nimbra::pdf
