#pragma once
// One request and its reply with a maker device: the primitive under every settings exchange.
//
// An exchange writes one HID output report and waits for the input report whose byte 0 repeats the
// command. Every exchange, from any thread, runs under the target's HidDevices::exchangeLock, taken before
// anything the transport locks inside, so no other exchange with the device (or another device on its HID
// link) can write or read between a request and its reply; exchanges with other devices go on meanwhile.
// Before the write the target's input ring is drained: a reply that came too late for an earlier exchange is
// never taken as the answer of the next one.
//
// One device's silence costs the others nothing: a wait that runs out marks the device silent
// (HidDevices::MarkSilentNow) on whatever thread it ran, and no later exchange waits for a silent device -
// the request still goes out, and the mark ends with the first report the device sends - save the job that
// owns the device (plexo::ExchangeOwnerScope). So one device holds its own lock for at most one time-out
// per silence. Only a request the device must answer tells of silence: a question it may leave unanswered
// (plexo::OptionalAnswerScope) does not mark it silent, or a live device that ignores it would have its next
// reads sent unwaited for, their answers arriving a moment too late. Such a question left unanswered is
// remembered for the device's stay and its firmware version instead (HidDevices::MarkIgnoresOptionalQuestions):
// nobody waits for its optional answers again until it leaves; its late answers can still be watched for
// (HidDevices::WatchReply).
//
//     HidTargetRef open(hid, target);                       // keeps the device open for the exchange
//     std::uint8_t reply[36];
//     std::uint8_t request[36] = {5, 1, 0};                 // get command 5
//     bool ok = plexo::ExchangeReport(hid, target, 9, request, 36, reply, 36, 2000)
//               && reply[1] == plexo::kAcknowledge;
//
// Wireless updater letters on report 1 (16 bytes [letter, argument, zeros]):
//
//     std::uint8_t reply[16];
//     SendWirelessCommand('B', target, 2000, hid, reply);           // true on an "A" answer
//     SendWirelessCommandWithArg('Y', 1, target, 2000, hid, reply); // "R", "Y", "Z": no answer awaited
//
// Time is read from a plexo::Clock (the system's monotonic clock unless a caller passes another), so tests
// can step it. The caller keeps the target open (HidTargetRef) for the whole exchange.

#include "core/Clock.h"
#include "devices/hid/HidDevices.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>

/** A scoped open of one HID target: opens on construction, closes (only what it opened) on destruction. */
using HidTargetRef = HidDeviceHandle;

/**
    Waits for the input report that answers `command`: reads the target's ring, one report per pass, until a
    report whose byte 0 is `command` arrives (true, the report in `buffer`, `length` bytes copied), the time
    since entry reaches `timeoutMs` and no report waiting then is the reply (false), or the transport no
    longer knows the target (false, at once).
    Reports of other commands are consumed and dropped. Each pass that does not end the wait sleeps 1 ms.
    A time-out of 0 returns false without reading. A target that HidDevices marks silent is not waited for,
    on any thread but its owner's (plexo::ExchangeOwnerScope): false at once. A wait that runs out marks the
    target silent, save one for an answer the device may leave out (plexo::OptionalAnswerScope): that one
    remembers the device, with its firmware, for its stay, as leaving such answers out, and later waits for an
    optional answer from it return false at once until it leaves. On a thread
    whose exchanges were called off (plexo::ExchangeCancelScope) false at once, or within a millisecond of
    the call. A clock that steps backwards restarts the count from the new time, so the wait still lasts
    `timeoutMs` of clock time. Takes no lock and writes nothing; the caller holds HidDevices::exchangeLock.
    `sentAtMs`, when given, is the clock's time read before the request went out: the time-out counts from
    there, not from whenever this thread gets to run after the send.
*/
bool WaitForReply(std::uint8_t command, std::uint8_t* buffer, std::uint8_t length, int target,
                  HidDevices* hidDevices, std::uint32_t timeoutMs,
                  const plexo::Clock& clock = plexo::Clock::System(), std::optional<double> sentAtMs = std::nullopt);

/** Sends the 16-byte updater command [letter, 0, zeros] on output report 1. For "R", "Y" and "Z" true as
    soon as the write succeeds (the reply buffer is left alone); for the others true when the answer with
    the same letter arrives within the time-out and its byte 1 is "A". `reply` holds at least 16 bytes. */
bool SendWirelessCommand(std::uint8_t letter, int target, std::uint32_t timeoutMs, HidDevices& hidDevices,
                         std::uint8_t* reply, const plexo::Clock& clock = plexo::Clock::System());

/** As SendWirelessCommand, with `argument` in byte 1 of the command. */
bool SendWirelessCommandWithArg(std::uint8_t letter, std::uint8_t argument, int target, std::uint32_t timeoutMs,
                                HidDevices& hidDevices, std::uint8_t* reply,
                                const plexo::Clock& clock = plexo::Clock::System());

namespace plexo {

/** The acknowledgement byte of the settings protocols ("A"). */
constexpr std::uint8_t kAcknowledge = 0x41;

/**
    Lets another thread call off the exchanges of this one: while the scope lives, every exchange on this
    thread ends once `cancelled` is set, its wait within a millisecond and with false, and no further request
    is sent. Work that asks a device many things in a row (an arrival's first reads) stops at its next
    exchange instead of waiting out each time-out. Scopes nest; the inner one rules.

        std::atomic<bool> stop { false };
        // worker:  plexo::ExchangeCancelScope scope(stop); ReadEverything();
        // owner:   stop = true; worker.join(); // ends within one exchange's step
*/
class ExchangeCancelScope
{
public:
    explicit ExchangeCancelScope(const std::atomic<bool>& cancelled) noexcept;
    ~ExchangeCancelScope();

    ExchangeCancelScope(const ExchangeCancelScope&) = delete;
    ExchangeCancelScope& operator=(const ExchangeCancelScope&) = delete;

    /** Whether this thread's exchanges were called off. */
    static bool Cancelled() noexcept;
    /** Whether this thread's exchanges can be called off (a scope lives). */
    static bool Active() noexcept;

private:
    const std::atomic<bool>* previous;
};

/**
    Marks the calling thread as the owner of one target for the scope's life (a device job's thread: an update,
    a backup, a factory reset): its waits for that target run their full time-out even while the target is
    marked silent, and it reaches the devices jobs hold (HidDevices::JobThreadScope), which no other thread
    does. Scopes nest; the inner one rules.
*/
class ExchangeOwnerScope
{
public:
    explicit ExchangeOwnerScope(int target) noexcept;
    ~ExchangeOwnerScope();

    ExchangeOwnerScope(const ExchangeOwnerScope&) = delete;
    ExchangeOwnerScope& operator=(const ExchangeOwnerScope&) = delete;

    /** Whether the calling thread owns the target. */
    static bool Owns(int target) noexcept;

private:
    int previous;
    HidDevices::JobThreadScope jobThread;
};

/**
    Marks the calling thread's waits, for the scope's life, as waits for answers the device may leave out
    (the firmware-need questions): one that runs out is an answer of its own and says nothing of the device,
    so it does not mark the device silent; it is remembered for the device's stay and its firmware version,
    and the device's optional answers are not waited for again until it leaves. A device already marked silent is still not waited
    for. Scopes nest.
*/
class OptionalAnswerScope
{
public:
    OptionalAnswerScope() noexcept;
    ~OptionalAnswerScope();

    OptionalAnswerScope(const OptionalAnswerScope&) = delete;
    OptionalAnswerScope& operator=(const OptionalAnswerScope&) = delete;

    /** Whether the calling thread's waits are for optional answers. */
    static bool Active() noexcept;

private:
    bool previous;
};

/** How often a wait for a device's exchange lock looks whether its work was called off. */
constexpr std::chrono::milliseconds kCallOffSlice { 2 };

/**
    Takes the target's HidDevices::exchangeLock into `exchange`. On a thread whose exchanges can be called off
    (plexo::ExchangeCancelScope) the wait for a lock another exchange holds ends, false and without the lock,
    within kCallOffSlice of the call-off, and a call-off made before the lock came gives it back (false);
    elsewhere it waits as long as the lock is held (a firmware job keeps waiting for its device).
*/
bool LockExchange(HidDevices& hidDevices, int target, std::unique_lock<HidDevices::ExchangeMutex>& exchange);

/** Most input reports drained before a request: more than a ring holds. */
constexpr int kMaxDrainedReports = 1100;

/**
    One whole exchange under the target's HidDevices::exchangeLock: drains the target's ring, writes `request`
    (`requestLength` bytes) on `reportId` and, when `reply` is not null, zeroes it and waits up to `timeoutMs`
    for the report whose byte 0 is request[0] (`replyLength` bytes). False when the write fails (no wait) or
    the wait fails, and at once, with nothing sent, when this thread's exchanges were called off, also while
    it still waited for the lock (LockExchange). The acknowledgement byte is the caller's to test.
    `beforeSend`, when given, runs once the lock is held, before anything is drained or sent: what it decides
    there sees every exchange before it whole (a time-out's marks included); false leaves the exchange unsent.
*/
bool ExchangeReport(HidDevices& hidDevices, int target, std::uint8_t reportId, const std::uint8_t* request,
                    std::uint16_t requestLength, std::uint8_t* reply, std::uint8_t replyLength,
                    std::uint32_t timeoutMs, const Clock& clock = Clock::System(),
                    const std::function<bool()>& beforeSend = {});

/** Reads and drops every input report waiting for the target (bounded). Caller holds the target's exchangeLock. */
void DrainInputReports(HidDevices& hidDevices, int target);

} // namespace plexo
