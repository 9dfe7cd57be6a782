#pragma once

#include <atomic>
#include <cstdint>

namespace nimbra {

// How far a background job has come: `done` of `total` steps. The job writes, the UI thread
// reads whenever it repaints its progress bar; a total of 0 means not yet known. Whoever started
// the job may ask it to stop: a job that can end early checks `stop` between its steps.
struct JobProgress {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};
    std::atomic<bool> stop{false};

    void Set(int64_t doneSteps, int64_t totalSteps) {
        total.store(totalSteps, std::memory_order_relaxed);
        done.store(doneSteps, std::memory_order_relaxed);
    }
};

} // namespace nimbra
