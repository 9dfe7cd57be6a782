#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nimbra::imaging {

// What tells one state of a file from another: a file replaced, cut short, grown or rewritten
// since its stamp was taken has another stamp.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// A read-only handle on an image file. Opening never blocks and never reads from anything but a
// regular file: a folder, FIFO or device is refused before a byte is read. Every failure is a
// PtlException (CannotOpenImage) whose message names the file and the reason.
class ImageFile {
public:
    explicit ImageFile(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const std::string& path() const { return path_; }
    uint64_t size() const { return size_; }
    // The file's state when it was opened.
    const FileStamp& stamp() const { return stamp_; }

    // Reads up to `count` bytes at `offset`; returns how many were read (fewer at the end).
    // Small reads come from a window of the file read ahead, so that walking a header a few
    // bytes at a time costs few system calls.
    size_t readAt(uint64_t offset, void* buffer, size_t count) const;
    // Reads exactly `count` bytes at `offset`, or throws CorruptImage ("ends early").
    void readExactly(uint64_t offset, void* buffer, size_t count) const;
    // The first `count` bytes (fewer when the file is shorter).
    std::vector<uint8_t> head(size_t count) const;

    // A stdio stream on the file for libraries that read through one (libjpeg, libpng). The
    // stream is owned by this object and positioned at the start on the first call.
    FILE* stream();
    // The file descriptor, for libraries that take one (giflib).
    int descriptor() const { return fd_; }

private:
    size_t readFromDisk(uint64_t offset, void* buffer, size_t count) const;

    std::string path_;
    mutable std::vector<uint8_t> window_;
    mutable uint64_t windowOffset_ = 0;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    uint64_t size_ = 0;
    FileStamp stamp_;
};

} // namespace nimbra::imaging
