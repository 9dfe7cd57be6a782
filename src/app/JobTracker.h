#pragma once

#include "JobProgress.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nimbra::app {

// The background jobs of a window, counted. A job runs on a thread of its own that nobody
// joins; the tracker learns on the UI thread that it has ended. Start, Running, Progress and
// the idle callback belong to the UI thread.
class JobTracker {
public:
    using Body = std::function<void(JobProgress& progress)>;

    JobTracker();
    // Waits for the jobs still running, handling the UI thread's events meanwhile (a job may be
    // waiting for the UI thread).
    ~JobTracker();
    JobTracker(const JobTracker&) = delete;
    JobTracker& operator=(const JobTracker&) = delete;

    // Runs `body` on a new thread; it counts as running until it has returned. Returns the
    // job's progress (through which it can be asked to stop); null when the thread cannot be
    // started (the job then does not run at all).
    std::shared_ptr<JobProgress> Start(Body body);
    // Asks every running job to stop (JobProgress::stop).
    void StopAll();
    int Running() const;
    // The steps done and the steps known of every running job together.
    std::pair<int64_t, int64_t> Progress() const;
    // Runs on the UI thread each time the last running job has ended.
    void SetIdleCallback(std::function<void()> callback);
    // Handles the UI thread's events until no job runs.
    void WaitForAll();

private:
    struct State;
    void StartThread(const std::shared_ptr<JobProgress>& job, Body body);
    std::shared_ptr<State> state_;
};

} // namespace nimbra::app
