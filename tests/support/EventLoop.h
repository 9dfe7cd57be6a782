#pragma once

#include <QCoreApplication>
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

// QCoreApplication::exit, called while the application's loop is not running, marks the thread
// as quitting: from then on every QEventLoop::exec, a modal dialog's included, returns at once,
// and only QCoreApplication::exec clears the mark. Runs the application's loop, as a program
// does after its window asks to end, so that an exit already delivered or still posted ends
// there and leaves no mark behind.
inline void RunApplicationLoopToItsEnd() {
    QObject scope; // drops the exit below when a posted one ends the loop first
    QTimer::singleShot(0, &scope, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Whether the thread is marked as quitting (see RunApplicationLoopToItsEnd), once the events
// already posted, an exit among them, are delivered.
inline bool MarkedAsQuitting() {
    QCoreApplication::processEvents();
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    return probe.exec() == -1;
}

} // namespace nimbra::test
