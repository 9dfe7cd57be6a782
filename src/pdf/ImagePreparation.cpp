#include "ImagePreparation.h"

#include "ImageSource.h"
#include "PtlException.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>

namespace nimbra::pdf {

namespace {

// Workers take the images in list order. A failure is kept only when no image before it has
// failed, and workers go on with the images before the first failure (one of them may fail
// too) but skip those after it: the error reported is always that of the first bad image in
// the list, however the work was spread over the cores.
class PreparationRun {
public:
    PreparationRun(const std::vector<PageSource>& paths, const DocumentOptions& options,
                   SpoolBudget& budget, const std::atomic<bool>* cancel, size_t workers)
        : paths_(paths), options_(options), budget_(budget), cancel_(cancel), images_(paths.size()),
          running_(workers) {}

    void work() {
        for (;;) {
            // Each index is handed out once, without the lock. Stopping at the first index not
            // worth preparing is enough: later indexes are higher, and failedIndex_ only goes
            // down.
            const size_t index = next_++;
            if (index >= paths_.size() || !worthPreparing(index)) {
                break;
            }
            try {
                // The slow preparation runs outside the lock; only storing the result is
                // serialised.
                auto image = std::make_shared<const PreparedImage>(Prepare(index));
                std::lock_guard lock(mutex_);
                images_[index] = std::move(image);
                ++done_;
            } catch (...) {
                std::lock_guard lock(mutex_);
                // If page 5 fails first and page 3 after it, page 3 replaces it; a later failure
                // of page 4 is dropped.
                if (index < failedIndex_) {
                    failedIndex_ = index;
                    failure_ = std::current_exception();
                }
            }
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        --running_;
        changed_.notify_all();
    }

    // Waits for the workers, reporting progress, then rethrows the failure of the first bad
    // image, or Cancelled.
    std::vector<std::shared_ptr<const PreparedImage>> finish(std::vector<std::thread>& workers,
                                                             const SaveProgress& progress) {
        const int total = static_cast<int>(paths_.size()) * kSaveStepsPerImage;
        {
            std::unique_lock lock(mutex_);
            size_t reported = 0;
            // running_ starts at the number of workers, not at zero, so this loop cannot end
            // before threads that have yet to start.
            while (running_ > 0) {
                changed_.wait_for(lock, std::chrono::milliseconds(100));
                if (progress && done_ != reported && !failure_) {
                    reported = done_;
                    // The callback runs unlocked so that workers can store results meanwhile. A
                    // change missed during it is seen at the next wake-up, at most about 100 ms
                    // later.
                    lock.unlock();
                    progress(static_cast<int>(reported), total);
                    lock.lock();
                }
            }
        }
        for (auto& worker : workers) {
            worker.join();
        }
        // A failure takes precedence over a cancellation when both happened.
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (cancelRequested()) {
            throw PtlException(PtlException::Cancelled, "cancelled");
        }
        // The loop can end before the last pages were reported, so the full page count is sent
        // here. It equals total only if kSaveStepsPerImage is 1.
        if (progress) {
            progress(static_cast<int>(paths_.size()), total);
        }
        return std::move(images_);
    }

private:
    PreparedImage Prepare(size_t index) {
        try {
            return PrepareImage(paths_[index], options_, budget_);
        } catch (...) {
            RethrowNamingImage(paths_[index].path);
        }
    }
    bool cancelRequested() const { return cancel_ != nullptr && cancel_->load(); }
    bool worthPreparing(size_t index) {
        std::lock_guard lock(mutex_);
        return index < failedIndex_ && !cancelRequested();
    }

    const std::vector<PageSource>& paths_;
    const DocumentOptions& options_;
    SpoolBudget& budget_;
    const std::atomic<bool>* cancel_;
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    // Slots of failed or skipped pages stay null; finish throws instead of returning such a list.
    std::vector<std::shared_ptr<const PreparedImage>> images_;
    size_t running_;
    size_t done_ = 0;
    size_t failedIndex_ = SIZE_MAX;
    std::exception_ptr failure_;
};

// The CPUs this process may run on: a process pinned to a few (taskset, a container's cpuset)
// gains nothing from a worker per CPU of the machine, and each worker holds an image.
size_t UsableCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<size_t>(CPU_COUNT(&allowed));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

std::vector<PageSource> ListPages(const std::vector<std::string>& paths, bool firstPageOnly) {
    std::vector<PageSource> pages;
    pages.reserve(paths.size());
    for (const std::string& path : paths) {
        // A three-page file A and a one-page file B give A0, A1, A2, B0. With firstPageOnly,
        // pagesInFile is 1 whatever the file holds.
        const uint32_t count = firstPageOnly ? 1 : imaging::CountDocumentPages(path);
        for (uint32_t page = 0; page < count; ++page) {
            pages.push_back({.path = path, .page = page, .pagesInFile = count});
        }
    }
    return pages;
}

std::vector<std::shared_ptr<const PreparedImage>>
PrepareImages(const std::vector<PageSource>& paths, const DocumentOptions& options,
              SpoolBudget& budget, const SaveProgress& progress, const std::atomic<bool>* cancel) {
    const size_t count = std::min(UsableCores(), paths.size());
    PreparationRun run(paths, options, budget, cancel, count);
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back([&run] { run.work(); });
    }
    return run.finish(workers, progress);
}

} // namespace nimbra::pdf
