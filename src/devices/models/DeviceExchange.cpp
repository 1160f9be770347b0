#include "devices/models/DeviceExchange.h"

#include "devices/models/DeferredSets.h"

#include <juce_events/juce_events.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

bool WaitForReply(std::uint8_t command, std::uint8_t* buffer, std::uint8_t length, int target,
                  HidDevices* hidDevices, std::uint32_t timeoutMs, const plexo::Clock& clock,
                  std::optional<double> sentAtMs)
{
    if (buffer == nullptr || hidDevices == nullptr || length == 0 || plexo::ExchangeCancelScope::Cancelled())
        return false;
    // A device a job holds answers its job alone: nobody else waits for it (and its silence is not theirs).
    if (hidDevices->IsKeptFromCaller(target))
        return false;
    // Nobody waits on a device known to answer nothing (its time-out was spent once already), save the job
    // that owns the device: an update waits for its device whatever others heard.
    if (!plexo::ExchangeOwnerScope::Owns(target) && hidDevices->IsSilent(target))
        return false;
    // Nor for an optional answer from a device, with its firmware, that left one out before.
    if (plexo::OptionalAnswerScope::Active() && hidDevices->IgnoresOptionalQuestions(target))
        return false;

    double start = sentAtMs.value_or(clock.NowMs());
    int lateReads = 0;
    plexo::HidInputArrivals::Pace pace(hidDevices->InputArrivals());
    for (;;)
    {
        const double now = clock.NowMs();
        if (now < start)
            start = now; // the clock stepped back: count again from here
        // Past the limit the reports already waiting are still looked at: a waiter that notices the limit late
        // (a loaded machine kept it from running) takes the reply that came in time, and a device that
        // answered is not silent.
        const bool late = now - start >= double(timeoutMs);
        if (late && (timeoutMs == 0 || ++lateReads > plexo::kMaxDrainedReports))
            return false;

        const auto seen = hidDevices->InputArrivals().Count();
        buffer[0] = 0;
        if (hidDevices->Read(target, buffer, length))
        {
            if (buffer[0] == command)
                return true;
            continue; // a stale report: look at the next one at once
        }
        if (hidDevices->IsKeptFromCaller(target))
            return false; // a job took the device meanwhile: what it says now is the job's
        if (late)
        {
            // Timed out: the device is silent for every thread until it sends anything again. An optional
            // answer left out says nothing of that: the device, with this firmware, is remembered as one that
            // leaves such answers out, and nobody waits for them again.
            if (plexo::OptionalAnswerScope::Active())
                hidDevices->MarkIgnoresOptionalQuestions(target);
            else
                hidDevices->MarkSilentNow(target);
            return false;
        }

        if (!hidDevices->GetDeviceInfo(target).has_value() || plexo::ExchangeCancelScope::Cancelled())
            return false;

        // Sleep until a report arrives; wake now and then regardless to see the device leave or time run out.
        pace.WaitPast(seen);
    }
}

namespace plexo {

namespace {
thread_local const std::atomic<bool>* exchangesCancelled = nullptr;
thread_local int ownedTarget = -1;
thread_local bool answersOptional = false;
} // namespace

OptionalAnswerScope::OptionalAnswerScope() noexcept : previous(std::exchange(answersOptional, true)) {}

OptionalAnswerScope::~OptionalAnswerScope() { answersOptional = previous; }

bool OptionalAnswerScope::Active() noexcept { return answersOptional; }

ExchangeOwnerScope::ExchangeOwnerScope(int target) noexcept : previous(std::exchange(ownedTarget, target)) {}

ExchangeOwnerScope::~ExchangeOwnerScope() { ownedTarget = previous; }

bool ExchangeOwnerScope::Owns(int target) noexcept { return target != -1 && ownedTarget == target; }

ExchangeCancelScope::ExchangeCancelScope(const std::atomic<bool>& cancelled) noexcept
    : previous(std::exchange(exchangesCancelled, &cancelled))
{
}

ExchangeCancelScope::~ExchangeCancelScope() { exchangesCancelled = previous; }

bool ExchangeCancelScope::Active() noexcept { return exchangesCancelled != nullptr; }

bool ExchangeCancelScope::Cancelled() noexcept
{
    return exchangesCancelled != nullptr && exchangesCancelled->load(std::memory_order_acquire);
}

void DrainInputReports(HidDevices& hidDevices, int target)
{
    std::array<std::uint8_t, 1> scratch {};
    for (int i = 0; i < kMaxDrainedReports && hidDevices.Read(target, scratch.data(), 1); ++i)
    {
    }
}

bool LockExchange(HidDevices& hidDevices, int target, std::unique_lock<HidDevices::ExchangeMutex>& exchange)
{
    exchange = std::unique_lock<HidDevices::ExchangeMutex>(hidDevices.exchangeLock.For(target), std::try_to_lock);
    if (!exchange.owns_lock())
    {
        // Another exchange with the device runs (a set waiting out its time-out, say). Work that can be called
        // off waits in slices, so a call-off made meanwhile ends the wait too, without the lock.
        auto& waiters = hidDevices.exchangeLock.WaitersOf(target);
        waiters.fetch_add(1, std::memory_order_acq_rel);
        const bool cancellable = ExchangeCancelScope::Active();
        bool calledOff = false;
        if (!cancellable)
            exchange.lock();
        else
            while (!exchange.try_lock_for(kCallOffSlice) && !(calledOff = ExchangeCancelScope::Cancelled()))
            {
            }
        waiters.fetch_sub(1, std::memory_order_acq_rel);
        if (calledOff)
            return false;
    }
    if (ExchangeCancelScope::Cancelled())
    {
        exchange.unlock();
        return false;
    }
    return true;
}

bool ExchangeReport(HidDevices& hidDevices, int target, std::uint8_t reportId, const std::uint8_t* request,
                    std::uint16_t requestLength, std::uint8_t* reply, std::uint8_t replyLength,
                    std::uint32_t timeoutMs, const Clock& clock, const std::function<bool()>& beforeSend)
{
    if (request == nullptr || requestLength == 0)
        return false;

    // A device a job holds is the job's alone: nothing is sent, nothing waited for.
    if (hidDevices.IsKeptFromCaller(target))
        return false;
    // Settings sets the message thread queued earlier for this device go first.
    DeferredSets::FlushBeforeExchange(hidDevices, target);
    std::unique_lock<HidDevices::ExchangeMutex> exchange;
    if (!LockExchange(hidDevices, target, exchange))
        return false;
    if (beforeSend && !beforeSend())
        return false;
    DrainInputReports(hidDevices, target);
    // The reply's time counts from the send: a thread held up between the send and its wait waits no longer.
    const auto sentAt = reply != nullptr ? std::optional<double>(clock.NowMs()) : std::nullopt;
    if (!hidDevices.Write(target, reportId, request, requestLength))
        return false;
    if (reply == nullptr)
        return true;
    std::memset(reply, 0, replyLength);
    return WaitForReply(request[0], reply, replyLength, target, &hidDevices, timeoutMs, clock, sentAt);
}

} // namespace plexo

namespace {

constexpr std::size_t kCommandLength = 16;

bool IsUnanswered(std::uint8_t letter) { return letter == 'R' || letter == 'Y' || letter == 'Z'; }

} // namespace

bool SendWirelessCommandWithArg(std::uint8_t letter, std::uint8_t argument, int target, std::uint32_t timeoutMs,
                                HidDevices& hidDevices, std::uint8_t* reply, const plexo::Clock& clock)
{
    std::array<std::uint8_t, kCommandLength> command {};
    command[0] = letter;
    command[1] = argument;
    if (IsUnanswered(letter))
        return plexo::ExchangeReport(hidDevices, target, 1, command.data(), kCommandLength, nullptr, 0, 0, clock);
    if (reply == nullptr)
        return false;
    return plexo::ExchangeReport(hidDevices, target, 1, command.data(), kCommandLength, reply, kCommandLength,
                                 timeoutMs, clock)
           && reply[1] == plexo::kAcknowledge;
}

bool SendWirelessCommand(std::uint8_t letter, int target, std::uint32_t timeoutMs, HidDevices& hidDevices,
                         std::uint8_t* reply, const plexo::Clock& clock)
{
    return SendWirelessCommandWithArg(letter, 0, target, timeoutMs, hidDevices, reply, clock);
}
