#pragma once

#include <functional>

namespace nimbra::ui {

// True on the thread of the QApplication (the UI thread).
bool IsUiThread();

// Runs `task` on the UI thread and returns when it has run: directly on the UI thread, from any
// other thread through the UI thread's event loop (the caller blocks meanwhile).
//
// From another thread this needs a running application, and the calling thread must hold no
// lock that the UI thread may wait for (see AddBlockingCallCheck): either would leave the caller
// waiting for ever. A debug build stops the program at once with the reason; a release build
// runs the task on the calling thread when there is no application at all.
void RunOnUiThread(const std::function<void()>& task);

// Registers a test that tells whether the calling thread holds something the UI thread may wait
// for (a lock, say); RunOnUiThread refuses to block a thread for which any test is true.
// `what` names it in the failure message.
void AddBlockingCallCheck(const char* what, std::function<bool()> holds);

// Stops a debug build when the calling thread is not the UI thread while an application exists:
// the library's controls belong to the UI thread. `operation` names the call.
void RequireUiThread(const char* operation);

} // namespace nimbra::ui
