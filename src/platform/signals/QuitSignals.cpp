#include "platform/signals/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace plexo {

namespace {

std::atomic<int> quitSignalPipe { -1 };

/** An interrupt (Ctrl+C), the service manager's stop and a hang-up (a logout) all quit alike. */
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

void OnQuitSignal(int)
{
    // Only async-signal-safe calls here: one byte into the pipe wakes the message thread.
    const int saved = errno;
    const int fd = quitSignalPipe.load();
    if (fd >= 0)
    {
        const char byte = 1;
        (void) !::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quitCall) : quit(std::move(quitCall))
{
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    quitSignalPipe = pipe[1];
    juce::LinuxEventLoop::registerFdCallback(pipe[0], [this](int fd) {
        char bytes[16];
        while (::read(fd, bytes, sizeof(bytes)) > 0)
        {
        }
        if (quit)
            quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipe[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
    quitSignalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback(pipe[0]);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

} // namespace plexo
