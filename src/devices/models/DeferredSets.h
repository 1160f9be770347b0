#pragma once
// Settings sets off the message thread. A settings set is an exchange whose reply nobody examines
// (SendSetting): the window has no reason to wait for a device's answer to it. While a DeferredSets object
// lives for a transport, the sets made on the message thread through that transport are queued and made off
// it, each as it would have been made at once (same report, bytes and time-out). What reaches the devices is
// the same; only the waiting moves.
//
//     auto sets = std::make_unique<plexo::DeferredSets>(hid);   // after the transport, gone before it
//     mic.firstSwitch.Set(true);     // message thread: returns at once, the device gets [2, level], [1, 1]
//
// Each target (each HID link) has a queue and a thread of its own, made with its first set: one device's
// sets are made one at a time and in the order they were made, and a device that is slow or silent delays
// its own sets only. A synchronous exchange that the message thread makes with a target first waits for the
// sets queued for that target before it (ExchangeReport calls FlushBeforeExchange), so a read never
// overtakes an earlier set of its device, and never waits for another device's. A thread that has made no
// set for kIdleEndMs ends, and its target's next set makes a new one. Going away, the object
// still makes the sets queued so far (a destructor's last sets reach the device). Without such an object
// every set is made on the calling thread, as before (the tests' default).

#include "core/IdleEndingWorker.h"
#include "devices/hid/HidDevices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plexo {

class DeferredSets final
{
public:
    explicit DeferredSets(HidDevices& hidDevices);
    ~DeferredSets();

    DeferredSets(const DeferredSets&) = delete;
    DeferredSets& operator=(const DeferredSets&) = delete;

    /** How long a target's thread waits for its next set before it ends. */
    static constexpr int kIdleEndMs = 5000;

    /** The object serving the transport, null when none lives. Any thread. */
    static DeferredSets* For(const HidDevices& hidDevices);

    /** Queues one set: `request` (copied) on `reportId`, then a wait of up to `timeoutMs` for the reply
        whose byte 0 is request[0], `replyLength` bytes, dropped. `made`, when given, hears on the set's
        thread whether the exchange was made (the report written, and any reply asked for read). Any thread. */
    void Post(int target, std::uint8_t reportId, const std::uint8_t* request, std::uint16_t requestLength,
              std::uint8_t replyLength, std::uint32_t timeoutMs, std::function<void(bool made)> made = {});

    /** Returns once every set queued before the call was made. */
    void Flush();
    /** Returns once every set queued for the target before the call was made. */
    void Flush(int target);

    /** Whether no set waits or runs. Any thread. */
    bool Idle();

    /** On the message thread: waits for the sets queued for the target, if any object serves the transport. */
    static void FlushBeforeExchange(const HidDevices& hidDevices, int target);

private:
    /** One target's sets, made one at a time on a worker of the target's own. */
    struct Lane
    {
        explicit Lane(int t);
        int target;
        IdleEndingWorker worker;
    };

    /** Makes one set on the lane's thread. */
    bool Make(int target, std::uint8_t reportId, const std::vector<std::uint8_t>& request, std::uint8_t replyLength,
              std::uint32_t timeoutMs);
    Lane* FindLane(int target); // under lock

    HidDevices& hid;
    std::mutex lock;
    std::vector<std::shared_ptr<Lane>> lanes; // under lock; a lane whose thread ended idle goes at the next set
    bool ending = false;                      // under lock
};

} // namespace plexo
