/*
 * Draws a percentage bar over itself on one terminal line. lastShown_ links show and clear: it
 * holds the percentage on screen, or -1 when the line holds no bar.
 */
#include "ProgressBar.h"

#include <unistd.h>

namespace nimbra::cli {

namespace {
constexpr int kWidth = 40;
}

ProgressBar::ProgressBar(FILE* stream, bool enabled)
    : stream_(stream), active_(enabled && ::isatty(::fileno(stream)) != 0) {}

ProgressBar::~ProgressBar() {
    clear();
}

void ProgressBar::show(int done, int total) {
    if (!active_ || total <= 0) {
        return;
    }
    const int percent = done * 100 / total;
    // Many calls fall on the same percentage; skipping them saves terminal writes.
    if (percent == lastShown_) {
        return;
    }
    lastShown_ = percent;
    // Rounded down: 37 percent fills 37 * 40 / 100 = 14 places.
    const int filled = percent * kWidth / 100;
    std::fprintf(stream_, "\r[");
    for (int i = 0; i < kWidth; ++i) {
        std::fputc(i < filled ? '#' : ' ', stream_);
    }
    std::fprintf(stream_, "] %3d%%", percent);
    std::fflush(stream_);
}

void ProgressBar::clear() {
    if (active_ && lastShown_ >= 0) {
        // The bar takes 47 columns: two brackets, 40 places, a space and "100%". 48 blanks cover
        // it.
        std::fprintf(stream_, "\r%*s\r", kWidth + 8, "");
        std::fflush(stream_);
        lastShown_ = -1;
    }
}

} // namespace nimbra::cli
