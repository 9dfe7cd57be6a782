#pragma once

#include <cstdio>

namespace nimbra::cli {

// A one-line progress bar on a terminal; silent when the stream is not a terminal.
class ProgressBar {
public:
    explicit ProgressBar(FILE* stream, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(int done, int total);
    // Clears the line so that a following message starts at its beginning.
    void clear();

private:
    FILE* stream_;
    bool active_;
    int lastShown_ = -1;
};

} // namespace nimbra::cli
