#pragma once

#include <functional>

namespace nimbra::ui {

// True on the thread of the QApplication (the UI thread).
bool IsUiThread();

// Runs `task` on the UI thread and returns when it has run: directly on the UI thread, from any
// other thread through the UI thread's event loop (the caller blocks meanwhile; the event loop
// must be running).
void RunOnUiThread(const std::function<void()>& task);

} // namespace nimbra::ui
