#pragma once
// Whether a device must get new firmware before the program may use it.

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/hid/HidDeviceInfo.h"
#include "devices/session/FirmwareOffer.h"

#include "devices/audio/PerTargetQueries.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

class HidDevices;

/**
    True when the target waits in update mode, when its firmware is older than its product's offer, for the
    first-generation wireless products 30 and 31, and when a wireless device says so over the updater
    commands (products 41, 42, 45, 46, 68, 70, 86, 88, 95, 97, 99). False for an absent target.

    The wireless exchanges run on the calling thread, each with a 2 s limit: a device that leaves the
    questions unanswered costs the first check one time-out, and later checks of it, while it stays, nothing:
    they take what it has answered since, late, and count the rest as no update. Reads the process-wide offer
    list.
*/
bool IsFirmwareUpdateRequired(int target, HidDevices& hid);

namespace plexo {

constexpr int kUpdateCheckExchangeTimeoutMs = 2000;
/** How long an ask off the window's thread keeps watching for the answers that came too late for their
    2 s wait (system time: the watch runs beside the exchanges that read the ask's clock). */
constexpr double kLateAnswerLimitMs = 10000.0;

/** As above, with the offer list and the clock of the exchanges given. */
bool IsFirmwareUpdateRequired(int target, HidDevices& hid, const std::list<FirmwareOffer>& offers,
                              const Clock& clock);

/** Products whose update need is asked of the device itself. */
bool AsksDeviceForUpdateNeed(std::uint16_t productId) noexcept;

/** What asking a device whether it must be updated gave. */
struct UpdateNeedReply
{
    /** What the answers so far say. */
    bool required = false;
    /** A question whose answer decides the need was left unanswered in time (the answers of the device's
        stay so far included): its late answer may still change `required` (AwaitLateUpdateNeed). */
    bool missed = false;
};

/** Asks a wireless device over the updater commands whether it must be updated (the exchanges of
    IsFirmwareUpdateRequired, each with its 2 s limit), watching for the answers that decide it
    (HidDevices::WatchReply), so one that comes late is still seen. A device that left one of them unanswered
    earlier in its stay is asked nothing: what it has answered since counts, at once. Any thread. */
UpdateNeedReply AskDeviceForUpdateNeedReply(int target, HidDevices& hid, const Clock& clock);
/** The same, its `required` only. */
bool AskDeviceForUpdateNeed(int target, HidDevices& hid, const Clock& clock);

/** What the late answers of a device that missed its deciding questions say: true or false once they
    decide it, empty while one is still out. Never waits. Any thread. */
std::optional<bool> LateUpdateNeed(int target, HidDevices& hid);

/** Waits, on the calling thread (never the window's), for the late answers of a device that missed its
    deciding questions: true or false once they decide it; empty when `limitMs` of the clock passed first,
    when the device left or was opened again, when a firmware job took it, or when this thread's exchanges were called off
    (ExchangeCancelScope). The caller keeps the device open (HidDeviceHandle) from the asking on: its watches
    last as long as that open does. */
std::optional<bool> AwaitLateUpdateNeed(int target, HidDevices& hid, const Clock& clock,
                                        double limitMs = kLateAnswerLimitMs);

/** The update need as far as it is known without asking the device: empty when the device must be asked. */
std::optional<bool> UpdateNeedWithoutAsking(const HidDeviceInfo& info, const std::list<FirmwareOffer>& offers);

/**
    The update need of targets, for views that must not wait on a device: what needs no asking is answered at
    once; a device that must be asked is asked off the window's thread, on a thread of its own (one silent
    device holds no other's answer back), once for each state of the device (product, firmware version, the
    firmware jobs it went through), never while a firmware job holds it (HidDevices::HoldForJob), and
    its answer arrives later (`Answered`, on the message thread). A device that leaves a deciding question
    unanswered gets its answer from what it did answer, and its late answer, should one come within
    kLateAnswerLimitMs, replaces it (`Answered` again), unless a firmware job took the device meanwhile.
    Answers are forgotten when a firmware job lets their device go (`Answered` then too) or their target leaves: it is
    asked again when it comes back.
*/
class UpdateNeedAnswers
{
public:
    /** The asks' exchanges run on `clock`; the watch for a late answer reads `lateAnswerClock` (its own, as
        it reads it all along beside the exchanges). */
    UpdateNeedAnswers(HidDevices& hid, const std::list<FirmwareOffer>& offers, const Clock& clock,
                      double lateAnswerLimitMs = kLateAnswerLimitMs, const Clock& lateAnswerClock = Clock::System());
    /** Stops the asks in progress at their next exchange; asks not yet started are dropped. */
    ~UpdateNeedAnswers();

    /** Message thread. The target's need; empty while its device is being asked (the asking starts here). */
    std::optional<bool> Find(int target);

    /** Message thread: the target's answer has arrived, or a late one changed it. */
    sigslot::signal_st<int> Answered;

    /** Waits until every ask so far has its first answer and delivers the answers (a late answer still
        awaited arrives on its own). Message thread; for tests. */
    void Flush();

private:
    struct Key
    {
        int target;
        std::uint16_t productId;
        FirmwareVersion firmwareVersion;
        std::uint32_t answersEpoch; // HidDevices::AnswersEpoch: a firmware job since makes a new state
        bool operator<(const Key& o) const
        {
            return std::tie(target, productId, firmwareVersion, answersEpoch)
                   < std::tie(o.target, o.productId, o.firmwareVersion, o.answersEpoch);
        }
    };
    struct Ask;

    /** Message thread: the ask's first answer is in; a missed one is watched for on. */
    void Deliver(const std::shared_ptr<Ask>& ask);

    HidDevices& hid;
    const std::list<FirmwareOffer>& offers;
    const Clock& clock;
    const double lateAnswerLimitMs;
    const Clock& lateAnswerClock;
    std::map<Key, std::optional<bool>> answers; // message thread; empty while asked
    sigslot::scoped_connection removedConnection, releasedConnection;
    std::atomic<bool> closing { false }; // calls off the exchanges and late waits in progress
    // Last: gone first, with the work that refers to this object.
    PerTargetQueries asks { "Update asks" };
    PerTargetQueries lateAsks { "Late answers" }; // each device waits on a thread of its own
};

} // namespace plexo
