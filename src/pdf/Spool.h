#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace nimbra::pdf {

// How many bytes all spools of a process keep in memory together; beyond it a spool moves its
// data to an anonymous temporary file. Keeps peak memory flat however many images a document
// holds.
class SpoolBudget {
public:
    explicit SpoolBudget(size_t bytes) : available_(static_cast<int64_t>(bytes)) {}
    bool take(size_t bytes);
    void give(size_t bytes);

private:
    std::atomic<int64_t> available_;
};

// Encoded stream data written once and replayed as often as the PDF writer asks for it. Data is
// held in memory while the budget allows, otherwise in a temporary file that is deleted as soon
// as it is created, so nothing is left behind even after a crash.
class Spool {
public:
    explicit Spool(SpoolBudget& budget) : budget_(budget) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends bytes. Throws PtlException (CannotWriteOutput) when the temporary file fails.
    void write(const uint8_t* data, size_t size);
    uint64_t size() const { return size_; }

    // Hands the whole data, in order, to `sink` in chunks.
    void replay(const std::function<void(const uint8_t*, size_t)>& sink) const;

private:
    void moveToFile();

    SpoolBudget& budget_;
    std::vector<uint8_t> memory_;
    size_t budgetTaken_ = 0;
    FILE* file_ = nullptr;
    uint64_t size_ = 0;
};

} // namespace nimbra::pdf
