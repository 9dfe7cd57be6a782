#include "JobTracker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QtGlobal>
#include <algorithm>
#include <exception>
#include <thread>

namespace nimbra::app {

JobHold& JobHold::operator=(JobHold&& other) noexcept {
    if (this != &other) {
        Release();
        release_ = std::exchange(other.release_, {});
    }
    return *this;
}

void JobHold::Release() {
    if (const std::function<void()> release = std::exchange(release_, {})) {
        release();
    }
}

struct JobTracker::Job {
    JobProgress progress;
    JobHold hold;
};

struct JobTracker::State {
    std::vector<std::shared_ptr<Job>> running;
    std::function<void()> idle;
    // The loops of WaitForAll under way, innermost last.
    std::vector<QEventLoop*> waiting;

    void Finished(const std::shared_ptr<Job>& job) {
        job->hold.Release();
        std::erase(running, job);
        if (!running.empty()) {
            return;
        }
        for (QEventLoop* loop : waiting) {
            loop->quit();
        }
        if (idle) {
            idle();
        }
    }
};

namespace {

// Runs a job's body; nothing it throws may escape its thread, and nothing it throws goes
// unsaid.
void RunBody(const JobTracker::Body& body, JobProgress& progress, JobHold& hold) {
    try {
        body(progress, hold);
    } catch (const std::exception& error) {
        qWarning("nimbra: a background job stopped on an exception: %s", error.what());
    } catch (...) {
        qWarning("nimbra: a background job stopped on an exception of unknown type");
    }
}

} // namespace

JobTracker::JobTracker() : state_(std::make_shared<State>()) {}

JobTracker::~JobTracker() {
    WaitForAll();
}

std::shared_ptr<JobProgress> JobTracker::Start(JobHold hold, Body body) {
    std::shared_ptr<Job> job;
    try {
        job = std::make_shared<Job>();
        job->hold = std::move(hold);
        state_->running.push_back(job);
        try {
            StartThread(job, std::move(body));
        } catch (...) {
            std::erase(state_->running, job);
            throw;
        }
    } catch (const std::exception&) {
        // The hold goes with the job that never ran, or with the parameter.
        return nullptr;
    }
    return {job, &job->progress};
}

void JobTracker::StopAll() {
    for (const auto& job : state_->running) {
        job->progress.stop = true;
    }
}

void JobTracker::StartThread(const std::shared_ptr<Job>& job, Body body) {
    std::weak_ptr<State> weakState = state_;
    std::thread([job, weakState, body = std::move(body)]() mutable {
        RunBody(body, job->progress, job->hold);
        // The job's last owner is the UI thread, which gives back its hold.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job = std::move(job), weakState] {
                if (const std::shared_ptr<State> state = weakState.lock()) {
                    state->Finished(job);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

int JobTracker::Running() const {
    return static_cast<int>(state_->running.size());
}

std::pair<int64_t, int64_t> JobTracker::Progress() const {
    int64_t done = 0;
    int64_t total = 0;
    for (const auto& job : state_->running) {
        const int64_t jobTotal = job->progress.total.load(std::memory_order_relaxed);
        done += std::min(job->progress.done.load(std::memory_order_relaxed), jobTotal);
        total += jobTotal;
    }
    return {done, total};
}

void JobTracker::SetIdleCallback(std::function<void()> callback) {
    state_->idle = std::move(callback);
}

void JobTracker::WaitForAll() {
    while (!state_->running.empty()) {
        QEventLoop loop;
        state_->waiting.push_back(&loop);
        loop.exec();
        std::erase(state_->waiting, &loop);
        if (!state_->running.empty()) {
            // The application is quitting: Qt starts no event loop until its own exec() has
            // returned, so the next events are waited for one batch at a time.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
}

} // namespace nimbra::app
