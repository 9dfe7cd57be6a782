#pragma once

#include "JobProgress.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEventLoop;

namespace nimbra::app {

// Something a job holds while it runs (the window's controls, say) and gives back once: when
// Release is called, or when the hold is destroyed, whichever comes first. Move-only, so that
// exactly one owner gives it back. An empty hold (default-constructed or moved from) gives back
// nothing.
//
// Not thread-safe: one thread at a time. The release function runs on the thread that releases
// the hold and must be callable from there.
class JobHold {
public:
    JobHold() = default;
    explicit JobHold(std::function<void()> release) : release_(std::move(release)) {}
    JobHold(JobHold&& other) noexcept : release_(std::exchange(other.release_, {})) {}
    JobHold& operator=(JobHold&& other) noexcept;
    JobHold(const JobHold&) = delete;
    JobHold& operator=(const JobHold&) = delete;
    ~JobHold() { Release(); }

    // Gives the hold back now; later calls do nothing.
    void Release();
    // Whether the hold still has something to give back.
    bool Holds() const { return static_cast<bool>(release_); }

private:
    std::function<void()> release_;
};

// The background jobs of a window, counted. A job runs on a thread of its own that nobody
// joins; the tracker learns on the UI thread that it has ended.
//
// Thread: every member function belongs to the UI thread, and so do the idle callback and the
// release of a job's hold at its end. A job's body runs on its own thread and sees only its
// JobProgress and its JobHold.
class JobTracker {
public:
    using Body = std::function<void(JobProgress& progress, JobHold& hold)>;

    JobTracker();
    // Waits for the jobs still running (WaitForAll).
    ~JobTracker();
    JobTracker(const JobTracker&) = delete;
    JobTracker& operator=(const JobTracker&) = delete;

    // Runs `body` on a new thread; the job owns `hold` and counts as running until the body
    // has returned or thrown. When it has, the hold is released on the UI thread (unless the
    // body released it earlier), then the job stops counting; what the body throws is logged
    // as a warning. Returns the job's progress (through which it can be asked to stop); null
    // when the thread cannot be started, in which case the job does not run at all and `hold`
    // is released before Start returns.
    std::shared_ptr<JobProgress> Start(JobHold hold, Body body);
    // Asks every running job to stop (JobProgress::stop).
    void StopAll();
    int Running() const;
    // The steps done and the steps known of every running job together.
    std::pair<int64_t, int64_t> Progress() const;
    // Runs on the UI thread each time the last running job has ended.
    void SetIdleCallback(std::function<void()> callback);
    // Runs the UI thread's event loop until no job runs (a job may be waiting for the UI
    // thread); returns at once when none does.
    void WaitForAll();

private:
    struct Job;
    struct State;
    void StartThread(const std::shared_ptr<Job>& job, Body body);
    std::shared_ptr<State> state_;
};

} // namespace nimbra::app
