/*
 * Moves work to the thread of the application object and guards against calls that would deadlock.
 * RunOnUiThread decides between running the task in place and queueing it while the caller waits;
 * before waiting it asks the tests registered through AddBlockingCallCheck. The tests live in one
 * list under checksMutex.
 */
#include "UiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>
#include <utility>
#include <vector>

namespace nimbra::ui {
namespace {

struct BlockingCallCheck {
    // The pointer is stored, not the text, and entries are not removed, so the string must live as
    // long as the program; a literal does.
    const char* what;
    std::function<bool()> holds;
};

std::mutex checksMutex;
std::vector<BlockingCallCheck>& Checks() {
    // Created at first use, so registration also works from static initialisers.
    static std::vector<BlockingCallCheck> checks;
    return checks;
}

#ifdef NDEBUG
constexpr bool kStopOnMisuse = false;
#else
constexpr bool kStopOnMisuse = true;
#endif

// The name of a lock the calling thread holds that the UI thread may wait for; null when none.
const char* HeldBlockingLock() {
    // The tests run on the calling thread with this mutex held, so a test must not register
    // another one.
    std::lock_guard lock(checksMutex);
    for (const BlockingCallCheck& check : Checks()) {
        if (check.holds && check.holds()) {
            return check.what;
        }
    }
    return nullptr;
}

} // namespace

bool IsUiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void RunOnUiThread(const std::function<void()>& task) {
    // A blocking queued call to one's own thread would wait for itself, so the task runs directly.
    if (IsUiThread()) {
        task();
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        if (kStopOnMisuse) {
            qFatal("RunOnUiThread: called from a thread without a running application");
        }
        task();
        return;
    }
    if (const char* held = HeldBlockingLock(); held != nullptr && kStopOnMisuse) {
        qFatal("RunOnUiThread: the calling thread holds %s, which the UI thread may wait for",
               held);
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), task, Qt::BlockingQueuedConnection);
}

void AddBlockingCallCheck(const char* what, std::function<bool()> holds) {
    std::lock_guard lock(checksMutex);
    Checks().push_back({what, std::move(holds)});
}

void RequireUiThread(const char* operation) {
    if (kStopOnMisuse && QCoreApplication::instance() != nullptr && !IsUiThread()) {
        qFatal("%s: called outside the UI thread", operation);
    }
}

} // namespace nimbra::ui
