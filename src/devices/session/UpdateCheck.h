#pragma once
// Whether a device must get new firmware before the program may use it.

#include "core/Clock.h"
#include "core/Signals.h"
#include "devices/hid/HidDeviceInfo.h"
#include "devices/session/FirmwareOffer.h"

#include "devices/audio/AudioQueries.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

class HidDevices;

/**
    True when the target waits in update mode, when its firmware is older than its product's offer, for the
    first-generation wireless products 30 and 31, and when a wireless device says so over the updater
    commands (products 41, 42, 45, 46, 68, 70, 86, 88, 95, 97, 99). False for an absent target.

    The wireless exchanges run on the calling thread, each with a 2 s limit: a device that leaves the
    questions unanswered costs the first check one time-out, and later checks of it with the same firmware
    nothing (its answer is remembered). Reads the process-wide offer list.
*/
bool IsFirmwareUpdateRequired(int target, HidDevices& hid);

namespace plexo {

constexpr int kUpdateCheckExchangeTimeoutMs = 2000;

/** As above, with the offer list and the clock of the exchanges given. */
bool IsFirmwareUpdateRequired(int target, HidDevices& hid, const std::list<FirmwareOffer>& offers,
                              const Clock& clock);

/** Products whose update need is asked of the device itself. */
bool AsksDeviceForUpdateNeed(std::uint16_t productId) noexcept;

/** Asks a wireless device over the updater commands whether it must be updated (the exchanges of
    IsFirmwareUpdateRequired, each with its 2 s limit). A device that left one of them unanswered, with the
    firmware it shows now, is asked nothing: false at once. Any thread. */
bool AskDeviceForUpdateNeed(int target, HidDevices& hid, const Clock& clock);

/** The update need as far as it is known without asking the device: empty when the device must be asked. */
std::optional<bool> UpdateNeedWithoutAsking(const HidDeviceInfo& info, const std::list<FirmwareOffer>& offers);

/**
    The update need of targets, for views that must not wait on a device: what needs no asking is answered at
    once; a device that must be asked is asked on this object's own thread, once for each state of the device
    (product, firmware version), and its answer arrives later (`Answered`, on the message thread). A device
    that stays silent costs that thread its time-outs and leaves its answer out meanwhile. Answers are
    forgotten when their target leaves.
*/
class UpdateNeedAnswers
{
public:
    UpdateNeedAnswers(HidDevices& hid, const std::list<FirmwareOffer>& offers, const Clock& clock);
    /** Stops the ask in progress at its next exchange; asks not yet started are dropped. */
    ~UpdateNeedAnswers();

    /** Message thread. The target's need; empty while its device is being asked (the asking starts here). */
    std::optional<bool> Find(int target);

    /** Message thread: the target's answer has arrived. */
    sigslot::signal_st<int> Answered;

    /** Waits until every ask so far is answered and delivers the answers. Message thread; for tests. */
    void Flush();

private:
    struct Key
    {
        int target;
        std::uint16_t productId;
        FirmwareVersion firmwareVersion;
        bool operator<(const Key& o) const
        {
            return std::tie(target, productId, firmwareVersion) < std::tie(o.target, o.productId, o.firmwareVersion);
        }
    };

    HidDevices& hid;
    const std::list<FirmwareOffer>& offers;
    const Clock& clock;
    std::map<Key, std::optional<bool>> answers; // message thread; empty while asked
    sigslot::scoped_connection removedConnection;
    std::atomic<bool> closing { false }; // calls off the exchanges of the ask in progress
    AudioQueries asks { "Update asks" }; // last: gone first, with the work that refers to this object
};

} // namespace plexo
