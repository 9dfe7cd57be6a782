// The background jobs of the main window: each job's hold is given back once, on the UI thread,
// however the job ends, and waiting for the jobs returns when the last one has ended.
#include "JobTracker.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace nimbra::app::test {
namespace {

// Counts the releases of the holds it gives out, and on which thread they came.
struct Releases {
    int count = 0;
    bool allOnUiThread = true;

    JobHold Hold() {
        return JobHold([this] {
            ++count;
            allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        });
    }
};

TEST(JobHoldTest, GivesBackOnceWhoeverOwnsIt) {
    Releases releases;
    {
        JobHold first = releases.Hold();
        JobHold second = std::move(first);
        EXPECT_FALSE(first.Holds());
        EXPECT_TRUE(second.Holds());
        second.Release();
        second.Release();
        EXPECT_EQ(releases.count, 1);
    }
    EXPECT_EQ(releases.count, 1);
    {
        JobHold held = releases.Hold();
        held = releases.Hold(); // the hold it had is given back as it takes the new one
        EXPECT_EQ(releases.count, 2);
    }
    EXPECT_EQ(releases.count, 3);
}

TEST(JobTrackerTest, EveryEndingGivesTheHoldBackOnceOnTheUiThread) {
    struct Case {
        const char* what;
        JobTracker::Body body;
    };
    const Case cases[] = {
        {.what = "returns", .body = [](JobProgress&, JobHold&) {}},
        {.what = "throws", .body = [](JobProgress&, JobHold&) { throw std::runtime_error("x"); }},
        {.what = "throws a non-exception", .body = [](JobProgress&, JobHold&) { throw 7; }},
        {.what = "releases early, then throws",
         .body =
             [](JobProgress&, JobHold& hold) {
                 hold.Release();
                 throw std::runtime_error("x");
             }},
    };
    for (const Case& c : cases) {
        Releases releases;
        int idle = 0;
        JobTracker jobs;
        jobs.SetIdleCallback([&] { ++idle; });
        ASSERT_NE(jobs.Start(releases.Hold(), c.body), nullptr) << c.what;
        jobs.WaitForAll();
        EXPECT_EQ(jobs.Running(), 0) << c.what;
        EXPECT_EQ(releases.count, 1) << c.what;
        EXPECT_EQ(idle, 1) << c.what;
        if (std::string_view(c.what) != "releases early, then throws") {
            EXPECT_TRUE(releases.allOnUiThread) << c.what;
        }
    }
}

TEST(JobTrackerTest, TheHoldIsKeptUntilTheJobHasEnded) {
    Releases releases;
    std::atomic<bool> go{false};
    JobTracker jobs;
    ASSERT_NE(jobs.Start(releases.Hold(),
                         [&](JobProgress&, JobHold&) {
                             while (!go) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                             }
                         }),
              nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(releases.count, 0);
    EXPECT_EQ(jobs.Running(), 1);
    go = true;
    jobs.WaitForAll();
    EXPECT_EQ(releases.count, 1);
}

TEST(JobTrackerTest, WaitingReturnsWhenTheLastJobEndsAndRunsTheUiThreadMeanwhile) {
    JobTracker jobs;
    std::atomic<bool> uiRan{false};
    // The first job needs the UI thread to end; the second ends later on its own.
    jobs.Start({}, [&](JobProgress&, JobHold&) {
        QMetaObject::invokeMethod(
            qApp, [&] { uiRan = true; }, Qt::BlockingQueuedConnection);
    });
    jobs.Start({}, [](JobProgress&, JobHold&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    jobs.WaitForAll();
    EXPECT_TRUE(uiRan);
    EXPECT_EQ(jobs.Running(), 0);
    // Nothing runs: it returns at once.
    jobs.WaitForAll();
}

} // namespace
} // namespace nimbra::app::test
