/*
 * Runs each row through all five PNG filters and keeps the output that looks cheapest to compress.
 * The filters predict from a stored copy of the previous row, so one object serves one plane and
 * its rows must come in order. The row buffers are allocated once and reused.
 */
#include "PngRowFilter.h"

#include <cstdlib>
#include <limits>

namespace nimbra::pdf {

namespace {

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // Ties must go to left, then above, then above left, because the decoder repeats this choice.
    // For a = 10, b = 20, c = 15, p is 15 and c wins.
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Each filter has a loop of its own, so that the compiler can vectorise the simple ones.
void FilterRow(uint8_t type, const uint8_t* row, const uint8_t* up, size_t bpp, size_t n,
               uint8_t* out) {
    switch (type) {
    case 0:
        for (size_t i = 0; i < n; ++i) {
            out[i] = row[i];
        }
        break;
    case 1:
        for (size_t i = 0; i < n; ++i) {
            // The same component of the pixel to the left is bpp bytes back; the first pixel has
            // none and uses 0. Differences wrap modulo 256, so 3 - 5 is stored as 254.
            out[i] = static_cast<uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
        }
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>(row[i] - up[i]);
        }
        break;
    case 3:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            // The sum needs an int: 200 and 100 average to 150, where a sum cut to a byte would
            // give 22.
            out[i] = static_cast<uint8_t>(row[i] - ((left + up[i]) >> 1));
        }
        break;
    default:
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int aboveLeft = i >= bpp ? up[i - bpp] : 0;
            out[i] = static_cast<uint8_t>(row[i] - Paeth(left, up[i], aboveLeft));
        }
        break;
    }
}

// Sum of the filtered bytes taken as signed values: small sums mean small residues.
uint64_t Cost(const uint8_t* filtered, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // 254 counts as 2 here.
        const int value = static_cast<int8_t>(filtered[i]);
        sum += static_cast<uint64_t>(value < 0 ? -value : value);
    }
    return sum;
}

} // namespace

PngRowFilter::PngRowFilter(size_t bytesPerPixel, size_t rowBytes)
    : bpp_(bytesPerPixel), rowBytes_(rowBytes), previous_(rowBytes, 0), candidate_(rowBytes + 1),
      best_(rowBytes + 1) {}

const std::vector<uint8_t>& PngRowFilter::filter(const uint8_t* row) {
    uint64_t bestCost = std::numeric_limits<uint64_t>::max();
    for (uint8_t type = 0; type <= 4; ++type) {
        candidate_[0] = type;
        FilterRow(type, row, previous_.data(), bpp_, rowBytes_, candidate_.data() + 1);
        const uint64_t cost = Cost(candidate_.data() + 1, rowBytes_);
        // On a tie the lower type stays. The swap saves a copy, as the next pass overwrites
        // candidate_ completely.
        if (cost < bestCost) {
            bestCost = cost;
            best_.swap(candidate_);
        }
    }
    // The unfiltered row is kept, since the decoder predicts from restored bytes.
    previous_.assign(row, row + rowBytes_);
    return best_;
}

} // namespace nimbra::pdf
