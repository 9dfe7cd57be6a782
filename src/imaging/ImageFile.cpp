/*
 * Opens a regular file, records its state once, and then serves reads by offset, through a stdio
 * stream or through the bare descriptor, all on one descriptor. Reads by offset go through readAt,
 * which answers small ones from a window in memory and passes the rest to readFromDisk. The const
 * reads still change that window, so two threads must not read through one object at once.
 */
#include "ImageFile.h"

#include "PtlException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbra::imaging {

namespace {

[[noreturn]] void ThrowCannotOpen(const std::string& path, const std::string& reason) {
    throw PtlException(PtlException::CannotOpenImage, path, reason);
}

} // namespace

// A throw here skips the destructor, so each failure after the open closes the descriptor itself.
ImageFile::ImageFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after by fstat.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        ThrowCannotOpen(path, std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd_);
        ThrowCannotOpen(path, std::strerror(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        ThrowCannotOpen(path, S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    size_ = static_cast<uint64_t>(st.st_size);
    // Taken from the open descriptor, not the path, so it describes the file being read even if
    // the path is replaced meanwhile.
    stamp_ = {static_cast<uint64_t>(st.st_dev),
              static_cast<uint64_t>(st.st_ino),
              size_,
              st.st_mtim.tv_sec,
              st.st_mtim.tv_nsec,
              st.st_ctim.tv_sec,
              st.st_ctim.tv_nsec};
}

ImageFile::~ImageFile() {
    if (stream_ != nullptr) {
        std::fclose(stream_); // closes fd_ too
    } else if (fd_ >= 0) {
        ::close(fd_);
    }
}

namespace {
constexpr size_t kSmallRead = 4096;
constexpr size_t kWindowBytes = 64 * 1024;
} // namespace

size_t ImageFile::readAt(uint64_t offset, void* buffer, size_t count) const {
    if (count == 0) {
        return 0;
    }
    if (count > kSmallRead) {
        return readFromDisk(offset, buffer, count);
    }
    // The tests run in this order so that neither unsigned subtraction can wrap. With a window of
    // 65536 bytes at 1000, a read of 600 at 66000 starts 65000 in, finds 536 left and refills from
    // 66000.
    const bool inWindow = offset >= windowOffset_ && offset - windowOffset_ <= window_.size() &&
                          window_.size() - (offset - windowOffset_) >= count;
    if (!inWindow) {
        window_.resize(kWindowBytes);
        window_.resize(readFromDisk(offset, window_.data(), kWindowBytes));
        windowOffset_ = offset;
    }
    const size_t start = static_cast<size_t>(offset - windowOffset_);
    const size_t available = std::min(count, window_.size() - start);
    if (available > 0) {
        std::memcpy(buffer, window_.data() + start, available);
    }
    return available;
}

size_t ImageFile::readFromDisk(uint64_t offset, void* buffer, size_t count) const {
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        // pread leaves the descriptor's position alone, so these reads do not disturb the stream.
        // It may return less than asked, hence the loop; 0 means the end of the file.
        const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowCannotOpen(path_, std::string("read failed: ") + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void ImageFile::readExactly(uint64_t offset, void* buffer, size_t count) const {
    if (readAt(offset, buffer, count) != count) {
        throw PtlException(PtlException::CorruptImage, path_, "file ends early");
    }
}

std::vector<uint8_t> ImageFile::head(size_t count) const {
    std::vector<uint8_t> bytes(count);
    bytes.resize(readAt(0, bytes.data(), count));
    return bytes;
}

FILE* ImageFile::stream() {
    if (stream_ == nullptr) {
        // On success the stream owns the descriptor; on failure fd_ stays open for the destructor
        // to close.
        stream_ = ::fdopen(fd_, "rb");
        if (stream_ == nullptr) {
            ThrowCannotOpen(path_, std::strerror(errno));
        }
        std::rewind(stream_);
    }
    return stream_;
}

} // namespace nimbra::imaging
