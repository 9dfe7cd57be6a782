#include "Spool.h"

#include "PtlException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace nimbra::pdf {

namespace {

[[noreturn]] void ThrowSpoolFailure(const char* what) {
    throw PtlException(PtlException::CannotWriteOutput,
                       std::string("temporary data: ") + what + ": " + std::strerror(errno));
}

constexpr size_t kReplayChunk = 1 << 16;

} // namespace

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

Spool::~Spool() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    budget_.give(budgetTaken_);
}

void Spool::moveToFile() {
    file_ = std::tmpfile(); // unlinked at creation
    if (file_ == nullptr) {
        ThrowSpoolFailure("cannot create a temporary file");
    }
    if (!memory_.empty() &&
        std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
        ThrowSpoolFailure("cannot write");
    }
    std::vector<uint8_t>().swap(memory_);
    budget_.give(budgetTaken_);
    budgetTaken_ = 0;
}

void Spool::write(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    if (file_ == nullptr) {
        const size_t needed = memory_.size() + size;
        if (needed > budgetTaken_) {
            // Reserve in steps so that the budget is not asked for every row.
            const size_t step = std::max(needed - budgetTaken_, size_t{1} << 18);
            if (budget_.take(step)) {
                budgetTaken_ += step;
            } else {
                moveToFile();
            }
        }
    }
    if (file_ == nullptr) {
        memory_.insert(memory_.end(), data, data + size);
    } else if (std::fwrite(data, 1, size, file_) != size) {
        ThrowSpoolFailure("cannot write");
    }
    size_ += size;
}

void Spool::replay(const std::function<void(const uint8_t*, size_t)>& sink) const {
    if (file_ == nullptr) {
        for (size_t at = 0; at < memory_.size(); at += kReplayChunk) {
            sink(memory_.data() + at, std::min(kReplayChunk, memory_.size() - at));
        }
        return;
    }
    std::fflush(file_);
    std::vector<uint8_t> chunk(kReplayChunk);
    uint64_t offset = 0;
    while (offset < size_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReplayChunk, size_ - offset));
        // pread keeps replays independent of the stream position.
        const ssize_t got = ::pread(fileno(file_), chunk.data(), want, static_cast<off_t>(offset));
        if (got <= 0) {
            ThrowSpoolFailure("cannot read back");
        }
        sink(chunk.data(), static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
}

} // namespace nimbra::pdf
