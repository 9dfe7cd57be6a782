/*
 * Checks that a spool gives back exactly the bytes written to it, whether they stayed in memory or
 * went to a file. Each test builds a SpoolBudget, writes generated bytes to spools that draw on
 * it, and compares a replay with the same bytes. A budget of 0 pushes written data into the file,
 * which the sharing and threading tests rely on. The budget is declared before its spools, so it
 * outlives them.
 */
#include "Spool.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace nimbra::pdf {
namespace {

// The multiplier alone would repeat the pattern every 256 bytes. Adding i >> 8 raises each later
// block by one, so data replayed from a wrong multiple of 256 is noticed too.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    }
    return bytes;
}

std::vector<uint8_t> Replayed(const Spool& spool) {
    std::vector<uint8_t> out;
    spool.replay(
        [&](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); });
    return out;
}

// Writes `bytes` in pieces of `piece` bytes.
void WriteInPieces(Spool& spool, const std::vector<uint8_t>& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
        spool.write(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
}

// The iterator's own descriptor is counted on every call, so it cancels out when two counts are
// compared.
size_t OpenFiles() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(SpoolTest, ReplaysWhatWasWrittenWhereverItWent) {
    struct Case {
        const char* what;
        size_t budget;
        size_t size;
        size_t piece;
        bool inFile;
    };
    const Case cases[] = {
        {"in memory", size_t{1} << 20, 300000, 4096, false},
        {"in the file from the start", 0, 300000, 4096, true},
        {"in memory, then in the file when the budget is spent", 100000, 300000, 7000, true},
        {"one byte at a time", 0, 5000, 1, true},
        {"nothing", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SpoolBudget budget(c.budget);
        Spool spool(budget);
        const std::vector<uint8_t> bytes = Pattern(c.size, 7);
        WriteInPieces(spool, bytes, c.piece);
        EXPECT_EQ(spool.size(), c.size) << c.what;
        EXPECT_EQ(spool.inFile(), c.inFile) << c.what;
        EXPECT_EQ(Replayed(spool), bytes) << c.what;
        EXPECT_EQ(Replayed(spool), bytes) << c.what << ", replayed again";
    }
}

TEST(SpoolTest, ThousandsOfSpoolsInTheFileShareOneOpenFile) {
    const size_t before = OpenFiles();
    SpoolBudget budget(0);
    std::vector<std::unique_ptr<Spool>> spools;
    for (int i = 0; i < 3000; ++i) {
        spools.push_back(std::make_unique<Spool>(budget));
        // Sizes run from 100 to 149 bytes and the seed wraps at 256, so neighbouring spools differ
        // in both length and content.
        const std::vector<uint8_t> bytes = Pattern(100 + i % 50, static_cast<uint8_t>(i));
        spools.back()->write(bytes.data(), bytes.size());
    }
    EXPECT_LE(OpenFiles(), before + 1);
    for (int i = 0; i < 3000; i += 299) {
        EXPECT_EQ(Replayed(*spools[i]), Pattern(100 + i % 50, static_cast<uint8_t>(i))) << i;
    }
}

TEST(SpoolTest, SpoolsWrittenAtOnceByTwoThreadsKeepTheirOwnBytes) {
    SpoolBudget budget(0);
    Spool first(budget);
    Spool second(budget);
    const std::vector<uint8_t> a = Pattern(500000, 1);
    const std::vector<uint8_t> b = Pattern(400000, 2);
    std::thread writer([&] { WriteInPieces(first, a, 333); });
    WriteInPieces(second, b, 517);
    // The join must come before the replays, so that the first spool is complete when it is read.
    writer.join();
    EXPECT_EQ(Replayed(first), a);
    EXPECT_EQ(Replayed(second), b);
}

TEST(SpoolTest, MemoryGoesBackToTheBudgetWhenASpoolEnds) {
    SpoolBudget budget(size_t{1} << 20);
    {
        Spool spool(budget);
        const std::vector<uint8_t> bytes = Pattern(900000, 3);
        spool.write(bytes.data(), bytes.size());
        EXPECT_FALSE(spool.inFile());
        // With 900000 of 1048576 bytes held, at most 148576 remain, too few for the 524288 asked
        // for.
        EXPECT_FALSE(budget.take(size_t{1} << 19)); // most of it is spoken for
    }
    // Taking the whole budget succeeds only if the ended spool returned every byte.
    EXPECT_TRUE(budget.take(size_t{1} << 20));
}

} // namespace
} // namespace nimbra::pdf
