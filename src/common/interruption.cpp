/*
 * Records SIGINT and SIGTERM for code that stops at its own pace. The handler stores the signal
 * for jobs that poll and writes a byte to a pipe for an event loop that waits; without a pipe,
 * polling still works.
 */
#include "interruption.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t caught = 0;
int pipeEnds[2] = {-1, -1};

extern "C" void recordSignal(int signal)
{
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    caught = signal;
    if (pipeEnds[1] >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    }
    errno = saved;
}

void install()
{
    struct sigaction action = {};
    action.sa_handler = recordSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on; the second signal finds the default action back in place.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

void catchInterruptions()
{
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    install();
}

int interruption()
{
    return caught;
}

int interruptionDescriptor()
{
    return pipeEnds[0];
}

void resetInterruption()
{
    caught = 0;
    char bytes[16];
    // The pipe does not block, so reading ends once it is empty.
    while (pipeEnds[0] >= 0 && ::read(pipeEnds[0], bytes, sizeof bytes) > 0) { }
    install();
}
