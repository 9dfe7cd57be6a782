#include "JobTracker.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <exception>
#include <thread>

namespace nimbra::app {

struct JobTracker::State {
    std::vector<std::shared_ptr<JobProgress>> running;
    std::function<void()> idle;

    void Finished(const std::shared_ptr<JobProgress>& job) {
        std::erase(running, job);
        if (running.empty() && idle) {
            idle();
        }
    }
};

JobTracker::JobTracker() : state_(std::make_shared<State>()) {}

JobTracker::~JobTracker() {
    WaitForAll();
}

std::shared_ptr<JobProgress> JobTracker::Start(Body body) {
    std::shared_ptr<JobProgress> job;
    try {
        job = std::make_shared<JobProgress>();
        state_->running.push_back(job);
        try {
            StartThread(job, std::move(body));
        } catch (...) {
            std::erase(state_->running, job);
            throw;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    return job;
}

void JobTracker::StopAll() {
    for (const auto& job : state_->running) {
        job->stop = true;
    }
}

void JobTracker::StartThread(const std::shared_ptr<JobProgress>& job, Body body) {
    std::weak_ptr<State> weakState = state_;
    std::thread([job, weakState, body = std::move(body)] {
        try {
            body(*job);
        } catch (...) {
            // A job reports its own failures; nothing may escape its thread.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, weakState] {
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
        const int64_t jobTotal = job->total.load(std::memory_order_relaxed);
        done += std::min(job->done.load(std::memory_order_relaxed), jobTotal);
        total += jobTotal;
    }
    return {done, total};
}

void JobTracker::SetIdleCallback(std::function<void()> callback) {
    state_->idle = std::move(callback);
}

void JobTracker::WaitForAll() {
    while (!state_->running.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
}

} // namespace nimbra::app
