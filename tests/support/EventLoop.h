#pragma once

#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace nimbra::test {

// Runs the event loop until another thread sets `done`, so that what that thread asks of the UI
// thread (a message box, a queued call) is served meanwhile.
inline void RunEventsUntil(const std::atomic<bool>& done) {
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
        }
    });
    timer.start(5);
    loop.exec();
}

} // namespace nimbra::test
