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
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Sum of the filtered bytes taken as signed values: small sums mean small residues.
uint64_t Cost(const std::vector<uint8_t>& filtered) {
    uint64_t sum = 0;
    for (size_t i = 1; i < filtered.size(); ++i) {
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(filtered[i])));
    }
    return sum;
}

} // namespace

PngRowFilter::PngRowFilter(size_t bytesPerPixel, size_t rowBytes)
    : bpp_(bytesPerPixel), rowBytes_(rowBytes), previous_(rowBytes, 0), candidate_(rowBytes + 1),
      best_(rowBytes + 1) {}

const std::vector<uint8_t>& PngRowFilter::filter(const uint8_t* row) {
    uint64_t bestCost = std::numeric_limits<uint64_t>::max();
    const uint8_t* up = previous_.data();
    for (uint8_t type = 0; type <= 4; ++type) {
        candidate_[0] = type;
        uint8_t* out = candidate_.data() + 1;
        for (size_t i = 0; i < rowBytes_; ++i) {
            const int left = i >= bpp_ ? row[i - bpp_] : 0;
            const int above = up[i];
            const int aboveLeft = i >= bpp_ ? up[i - bpp_] : 0;
            int predicted = 0;
            switch (type) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = above;
                break;
            case 3:
                predicted = (left + above) / 2;
                break;
            case 4:
                predicted = Paeth(left, above, aboveLeft);
                break;
            default:
                break;
            }
            out[i] = static_cast<uint8_t>(row[i] - predicted);
        }
        const uint64_t cost = Cost(candidate_);
        if (cost < bestCost) {
            bestCost = cost;
            best_.swap(candidate_);
        }
    }
    previous_.assign(row, row + rowBytes_);
    return best_;
}

} // namespace nimbra::pdf
