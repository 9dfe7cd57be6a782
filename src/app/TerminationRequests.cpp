/*
 * The signal handler writes a byte into a socket pair, and a notifier on the other end runs the
 * stored callback from the event loop, where ordinary code is allowed. The descriptors are global
 * because a signal handler gets no context pointer.
 */
#include "TerminationRequests.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nimbra::app {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};

// Only async-signal-safe work here: one byte down the pipe.
extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

TerminationRequests::TerminationRequests(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest)) {
    // Non-blocking ends keep the handler from stalling on a full buffer and let the drain loop
    // finish. On failure no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // Emptying the socket first folds several waiting signals into one call.
        while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) {
        }
        onRequest_();
    });
    SetHandler(OnTerminationSignal);
}

TerminationRequests::~TerminationRequests() {
    if (!notifier_) {
        return;
    }
    SetHandler(SIG_DFL);
    notifier_.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace nimbra::app
