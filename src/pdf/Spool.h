#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace nimbra::pdf {

// How many bytes all spools of a save keep in memory together, and the one temporary file that
// holds what does not fit. Keeps peak memory flat however many images a document holds, and
// keeps one file descriptor open however many spools go to the file (a document of thousands
// of decoded images must not run into the process's limit of open files).
//
// take() and give() may be called from any thread; so may appendToFile() and readFromFile(),
// which serialise on the file. The file is anonymous (deleted as soon as it is made), so
// nothing is left behind even after a crash; it is closed with the budget, which therefore
// outlives every spool that uses it.
class SpoolBudget {
public:
    explicit SpoolBudget(size_t bytes) : available_(static_cast<int64_t>(bytes)) {}
    ~SpoolBudget();
    SpoolBudget(const SpoolBudget&) = delete;
    SpoolBudget& operator=(const SpoolBudget&) = delete;

    bool take(size_t bytes);
    void give(size_t bytes);

    // Appends `size` bytes to the temporary file (made on first use) and returns where they
    // start. Throws PtlException (CannotWriteOutput) when the file cannot be made or written.
    uint64_t appendToFile(const uint8_t* data, size_t size);
    // Reads `size` bytes at `offset` of the temporary file into `out`. Throws PtlException
    // (CannotWriteOutput) when they cannot be read back.
    void readFromFile(uint64_t offset, uint8_t* out, size_t size) const;

private:
    std::atomic<int64_t> available_;
    mutable std::mutex fileMutex_;
    int fd_ = -1;
    uint64_t fileEnd_ = 0;
};

// Encoded stream data written once and replayed as often as the PDF writer asks for it. Data is
// held in memory while the budget allows, otherwise in the budget's temporary file, as a list
// of the stretches it wrote there.
class Spool {
public:
    explicit Spool(SpoolBudget& budget) : budget_(budget) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends bytes. Throws PtlException (CannotWriteOutput) when the temporary file fails.
    void write(const uint8_t* data, size_t size);
    uint64_t size() const { return size_; }
    // Whether the data went to the temporary file (the budget was spent).
    bool inFile() const { return inFile_; }

    // Hands the whole data, in order, to `sink` in chunks.
    void replay(const std::function<void(const uint8_t*, size_t)>& sink) const;

private:
    struct Stretch {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    void moveToFile();
    void appendToFile(const uint8_t* data, size_t size);

    SpoolBudget& budget_;
    std::vector<uint8_t> memory_;
    size_t budgetTaken_ = 0;
    bool inFile_ = false;
    std::vector<Stretch> stretches_;
    uint64_t size_ = 0;
};

} // namespace nimbra::pdf
