#include "platform/clock/ClockSetWatch.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace plexo::platform {

namespace {

/** Arms the timer a day ahead by the calendar clock, to be cancelled when that clock is set. A cancelled or
    expired timer tells of no further set until it is armed again. */
bool Arm(int fd) noexcept
{
    timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    itimerspec due {};
    due.it_value.tv_sec = now.tv_sec + 24 * 60 * 60;
    return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) == 0;
}

void CloseIfOpen(int& fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ClockSetWatch::ClockSetWatch(std::function<void()> handler) : onSet(std::move(handler))
{
    timerFd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (timerFd < 0 || stopFd < 0 || !Arm(timerFd))
    {
        CloseIfOpen(timerFd);
        CloseIfOpen(stopFd);
        return;
    }
    watcher = std::thread([this] { Run(); });
}

ClockSetWatch::~ClockSetWatch()
{
    if (watcher.joinable())
    {
        const std::uint64_t one = 1;
        while (::write(stopFd, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
        watcher.join();
    }
    CloseIfOpen(timerFd);
    CloseIfOpen(stopFd);
}

void ClockSetWatch::Run()
{
    pthread_setname_np(pthread_self(), "Clock set watch");
    for (;;)
    {
        pollfd fds[2] = { { timerFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        std::uint64_t expiries = 0;
        const bool set = ::read(timerFd, &expiries, sizeof expiries) < 0 && errno == ECANCELED;
        // Armed again before telling, so a set during the handler is not missed.
        if (!Arm(timerFd))
            return;
        if (set && onSet)
            onSet();
    }
}

} // namespace plexo::platform
