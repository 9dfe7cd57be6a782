#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace nimbra::app {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, `kill`, Ctrl+C in a terminal) into a call
// of `onRequest` on the UI thread, so that the program ends in its own time instead of being cut
// off. One instance at a time; the signals get their default handling back when it goes.
class TerminationRequests {
public:
    explicit TerminationRequests(std::function<void()> onRequest);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

private:
    std::function<void()> onRequest_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace nimbra::app
