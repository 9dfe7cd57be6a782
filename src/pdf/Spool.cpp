/*
 * Holds bytes in memory while a shared budget allows it and otherwise in one temporary file that
 * the spools of a budget share. A spool starts in memory, and the first write the budget refuses
 * moves all it holds to the file, where it then stays. Each spool records which stretches of the
 * file are its own, so replay gives its bytes back in the order written, even where other spools
 * wrote in between.
 */
#include "Spool.h"

#include "PtlException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace nimbra::pdf {

namespace {

[[noreturn]] void ThrowSpoolFailure(const char* what) {
    throw PtlException(PtlException::CannotWriteOutput,
                       std::string("temporary data: ") + what + ": " + std::strerror(errno));
}

constexpr size_t kReplayChunk = 1 << 16;
// The budget is reserved in steps of at least this much, so that it is not asked for every row;
// small enough that many small images still fit in memory.
constexpr size_t kReserveStep = 1 << 16;

// An anonymous file in the temporary folder: gone from the folder as soon as it is made.
int MakeAnonymousFile() {
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        return -1;
    }
    // Closing the stream also closes its own descriptor, so a duplicate has to exist first to keep
    // the nameless file alive. The duplicate is not inherited by programs started with exec.
    const int fd = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

} // namespace

SpoolBudget::~SpoolBudget() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reserves all of `bytes` or nothing. A failed exchange reloads `now`, so the loop tests the
// current amount again before it retries.
bool SpoolBudget::take(size_t bytes) {
    const auto want = static_cast<int64_t>(bytes);
    int64_t now = available_.load();
    while (now >= want) {
        if (available_.compare_exchange_weak(now, now - want)) {
            return true;
        }
    }
    return false;
}

void SpoolBudget::give(size_t bytes) {
    available_ += static_cast<int64_t>(bytes);
}

// The lock is held for the whole write, so each call gets one unbroken range of the file and
// returns its start.
uint64_t SpoolBudget::appendToFile(const uint8_t* data, size_t size) {
    std::lock_guard lock(fileMutex_);
    if (fd_ < 0) {
        fd_ = MakeAnonymousFile();
        if (fd_ < 0) {
            ThrowSpoolFailure("cannot create a temporary file");
        }
    }
    const uint64_t start = fileEnd_;
    size_t written = 0;
    while (written < size) {
        const ssize_t n =
            ::pwrite(fd_, data + written, size - written, static_cast<off_t>(start + written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ThrowSpoolFailure("cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // Moved only after a complete write: after a failure the next append starts again at the same
    // offset.
    fileEnd_ += size;
    return start;
}

void SpoolBudget::readFromFile(uint64_t offset, uint8_t* out, size_t size) const {
    int fd = -1;
    {
        std::lock_guard lock(fileMutex_);
        fd = fd_;
    }
    size_t read = 0;
    while (read < size) {
        // pread keeps readers independent of one another and of the writers.
        const ssize_t n = ::pread(fd, out + read, size - read, static_cast<off_t>(offset + read));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ThrowSpoolFailure("cannot read back");
        }
        read += static_cast<size_t>(n);
    }
}

Spool::~Spool() {
    budget_.give(budgetTaken_);
}

void Spool::appendToFile(const uint8_t* data, size_t size) {
    // For example, a stretch at offset 0 of size 100 grows to 150 when the next 50 bytes land at
    // offset 100; had another spool written first, a new stretch would begin.
    const uint64_t offset = budget_.appendToFile(data, size);
    // Consecutive writes of one spool with nobody else's in between make one stretch.
    if (!stretches_.empty() && stretches_.back().offset + stretches_.back().size == offset) {
        stretches_.back().size += size;
    } else {
        stretches_.push_back({offset, size});
    }
}

void Spool::moveToFile() {
    inFile_ = true;
    if (!memory_.empty()) {
        appendToFile(memory_.data(), memory_.size());
    }
    // Swapping with an empty vector frees the storage, which clear() would keep, before its share
    // of the budget is returned.
    std::vector<uint8_t>().swap(memory_);
    budget_.give(budgetTaken_);
    budgetTaken_ = 0;
}

void Spool::write(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    if (!inFile_) {
        const size_t needed = memory_.size() + size;
        if (needed > budgetTaken_) {
            // A first write of 100 bytes reserves 65536, so later small writes ask for nothing
            // until that is used up; a first write of 100000 reserves exactly 100000.
            const size_t step = std::max(needed - budgetTaken_, kReserveStep);
            if (budget_.take(step)) {
                budgetTaken_ += step;
            } else {
                moveToFile();
            }
        }
    }
    if (inFile_) {
        appendToFile(data, size);
    } else {
        memory_.insert(memory_.end(), data, data + size);
    }
    size_ += size;
}

void Spool::replay(const std::function<void(const uint8_t*, size_t)>& sink) const {
    if (!inFile_) {
        for (size_t at = 0; at < memory_.size(); at += kReplayChunk) {
            sink(memory_.data() + at, std::min(kReplayChunk, memory_.size() - at));
        }
        return;
    }
    std::vector<uint8_t> chunk(kReplayChunk);
    for (const Stretch& stretch : stretches_) {
        for (uint64_t done = 0; done < stretch.size;) {
            const auto want =
                static_cast<size_t>(std::min<uint64_t>(kReplayChunk, stretch.size - done));
            // The buffer is reused for each chunk, so `sink` must use or copy the bytes before it
            // returns.
            budget_.readFromFile(stretch.offset + done, chunk.data(), want);
            sink(chunk.data(), want);
            done += want;
        }
    }
}

} // namespace nimbra::pdf
