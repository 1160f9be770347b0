// A device object is used by one thread at a time: the arrivals thread builds and attaches it, and its polls
// start only once the message thread owns it. Every model that polls arrives here from a device whose
// first answers come late, so an attach takes longer than the model's poll period; a poll started during
// the attach would reach the device between the attach's reads (and, under ThreadSanitizer, race with it).
// The same holds when a kept record's object is attached again, after a job or a sleep.

#include "MessageLoop.h"
#include "SessionTestSupport.h"
#include "devices/models/Embrelo.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/models/OrlaSeries.h"
#include "devices/models/ShortQueryMicrophones.h"
#include "devices/models/WirelessModels.h"
#include "devices/session/DeviceModelKit.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "sim/SimulatedWirelessDevice.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <type_traits>

using namespace plexo;
using namespace plexo::test;

namespace {

/** A simulated device that notes the thread of every request, answers the first requests of the thread
    that speaks to it first (the arrivals thread) late, and, as a microphone, flips its input mute after
    each read of it. */
template <typename Sim>
class SlowAttachDevice final : public Sim
{
public:
    using Sim::Sim;

    static constexpr int kLateRequests = 4;
    static constexpr int kLateMs = 200; // within the shortest reply wait of any model (250 ms)

    /** The threads of the requests, in the order they came. */
    std::vector<std::thread::id> Senders() const
    {
        std::lock_guard<std::mutex> guard(sendersLock);
        return senders;
    }

    /** Whether every request of the first thread came before any request of another thread. */
    bool FirstThreadWentFirst() const
    {
        const auto all = Senders();
        bool othersBegan = false;
        for (const auto& id : all)
        {
            if (id != all.front())
                othersBegan = true;
            else if (othersBegan)
                return false;
        }
        return true;
    }

    /** Requests from threads other than the first one and `except`. */
    int RequestsFromOtherThreads(std::thread::id except) const
    {
        const auto all = Senders();
        return int(std::count_if(all.begin(), all.end(), [&](auto id) { return id != all.front() && id != except; }));
    }

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        bool late = false;
        {
            std::lock_guard<std::mutex> guard(sendersLock);
            senders.push_back(std::this_thread::get_id());
            late = senders.back() == senders.front() && ++firstThreadRequests <= kLateRequests;
        }
        if (late)
            std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs)); // the device itself is slow
        const bool handled = Sim::HandleOutputReport(reportId, payload, length);
        if constexpr (std::is_same_v<Sim, sim::SimulatedUsbMicrophone>)
        {
            const bool muteRead = (reportId == 8 || reportId == 10) && length >= 2 && payload[0] == 8 && payload[1] == 1;
            if (muteRead)
                this->SetSetting(8, this->Setting(8) == 0 ? 1 : 0);
        }
        return handled;
    }

private:
    mutable std::mutex sendersLock;
    std::vector<std::thread::id> senders;
    int firstThreadRequests = 0;
};

using SlowMicrophone = SlowAttachDevice<sim::SimulatedUsbMicrophone>;

enum class Kind { Microphone, Transmitter, Receiver };

struct PollingModel
{
    const char* name;
    std::uint16_t product;
    Kind kind;
    /** The object's input mute, for the models that poll one. */
    Property<bool>* (*inputMute)(CommsTargeteable&);
};

void PrintTo(const PollingModel& model, std::ostream* out) { *out << model.name; }

/** A slow device of the kind, with what the test asks of it. */
struct SlowDevice
{
    std::shared_ptr<sim::SimulatedAcknowledgingDevice> device;
    std::function<bool()> firstThreadWentFirst;
    std::function<int(std::thread::id)> requestsFromOtherThreads;
    std::function<std::vector<std::thread::id>()> senders;
};

template <typename Sim>
SlowDevice MakeSlow(std::uint16_t product)
{
    auto device = std::make_shared<SlowAttachDevice<Sim>>(product, "SLOW");
    return { device, [device] { return device->FirstThreadWentFirst(); },
             [device](std::thread::id except) { return device->RequestsFromOtherThreads(except); },
             [device] { return device->Senders(); } };
}

template <typename Model>
Property<bool>* MuteOf(CommsTargeteable& object)
{
    auto* model = dynamic_cast<Model*>(&object);
    return model != nullptr ? &model->inputMute : nullptr;
}

/** The model's slow device; a wireless one answers the arrival's update question: not broken, updater idle. */
SlowDevice MakeSlowFor(const PollingModel& model)
{
    auto slow = model.kind == Kind::Microphone ? MakeSlow<sim::SimulatedUsbMicrophone>(model.product)
                : model.kind == Kind::Receiver ? MakeSlow<sim::SimulatedWirelessReceiver>(model.product)
                                               : MakeSlow<sim::SimulatedWirelessTransmitter>(model.product);
    if (model.kind != Kind::Microphone)
    {
        slow.device->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        slow.device->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    }
    return slow;
}

const PollingModel kPollingModels[] = {
    { "TolvaUsb", 74, Kind::Microphone, &MuteOf<::TolvaUsb> },
    { "Cardino", 21, Kind::Microphone, &MuteOf<::Cardino> },
    { "Farovin", 76, Kind::Microphone, nullptr },
    { "Embrelo", 35, Kind::Microphone, nullptr },
    { "Cardova", 53, Kind::Microphone, nullptr },
    { "ViskoLite2", 28, Kind::Microphone, nullptr },
    { "ViskoStilo", 26, Kind::Microphone, nullptr },
    { "OrlaBasso", 51, Kind::Microphone, &MuteOf<::OrlaBasso> },
    { "OrlaTenor", 58, Kind::Microphone, nullptr },
    { "OrlaAlto", 62, Kind::Microphone, &MuteOf<::OrlaAlto> },
    { "Wexo2Receiver", 42, Kind::Receiver, nullptr },
    { "Wexo2Transmitter", 41, Kind::Transmitter, nullptr },
};

class PollDuringSlowAttach : public SessionTest, public ::testing::WithParamInterface<PollingModel>
{
protected:
    PollDuringSlowAttach() { arrivalsOffMessageThread = true; }
    ~PollDuringSlowAttach() override { session.reset(); }

    std::unique_ptr<DeviceObjectAccess> shipped = MakeShippedDeviceModels();
};

TEST_P(PollDuringSlowAttach, PollsStartOnlyOnceTheMessageThreadOwnsTheObject)
{
    const auto& model = GetParam();
    access = shipped.get();
    auto& s = Make();

    const auto slow = MakeSlowFor(model);
    const auto& device = slow.device;
    const auto messageThread = std::this_thread::get_id();
    const auto polls = [&] { return slow.requestsFromOtherThreads(messageThread); };
    rig.Plug(device);
    const int target = rig.TargetOf(*device);

    // The record and its object come once the attach on the arrivals thread is over.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return s.FindRecordIndex(target) >= 0; }));
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];
    ASSERT_TRUE(record.connected.Get());
    ASSERT_NE(record.device, nullptr);

    // Now owned by the message thread, the object polls on its timer thread...
    ASSERT_TRUE(RunMessageLoopUntil([&] { return polls() > 0; })) << "the object polls once handed over";
    // ...and nothing of it reached the device while the arrivals thread was still at work.
    EXPECT_TRUE(slow.firstThreadWentFirst()) << "a poll went out during the attach";

    if (model.inputMute == nullptr)
        return;
    // The device's mute flips on each read: a poll's reading reaches the object on the message thread, and
    // afterwards the user's own change still goes out (the poll left no flag behind that swallows it).
    auto* mute = model.inputMute(*record.device);
    ASSERT_NE(mute, nullptr);
    auto* microphone = static_cast<SlowMicrophone*>(device.get());
    const bool attached = mute->Get();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return mute->Get() != attached; })) << "a polled mute arrived";
    const bool wanted = !mute->Get();
    mute->Set(wanted);
    const std::uint8_t reportId = model.product == 35 ? 10 : 8;
    const auto sent = [&] {
        for (const auto& r : microphone->Requests(reportId))
            if (r.size() >= 3 && r[0] == 8 && r[1] == 0 && r[2] == (wanted ? 1 : 0))
                return true;
        return false;
    };
    EXPECT_TRUE(RunMessageLoopUntil(sent)) << "the user's mute reached the device";
}

// After a job on the device, and after a sleep, the record's own object is attached again as at an arrival:
// nothing reaches the device from the message thread, and the object polls again once it is back.
TEST_P(PollDuringSlowAttach, AKeptObjectIsAttachedAgainOffTheMessageThread)
{
    const auto& model = GetParam();
    access = shipped.get();
    auto& s = Make();
    const auto slow = MakeSlowFor(model);
    const auto& device = slow.device;
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    const auto messageThread = std::this_thread::get_id();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return slow.requestsFromOtherThreads(messageThread) > 0; })) << "in use";
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];
    auto* const object = record.device.get();
    ASSERT_NE(object, nullptr);

    for (const bool sleep : { false, true })
    {
        SCOPED_TRACE(sleep ? "after a sleep" : "after a job");
        if (sleep)
            suspendSource.Set(true);
        else
        {
            updaterBag.Target.Set(target);
            updaterBag.StateChanged(FakeFirmwareUpdater::Updating);
        }
        // The detach stops the polls, waiting for one under way.
        ASSERT_TRUE(RunMessageLoopUntil([&] { return record.inputDevice->target.Get() == -1; })) << "detached";
        const std::size_t from = slow.senders().size();
        if (sleep)
            suspendSource.Set(false);
        else
        {
            updaterBag.Target.Set(-1);
            updaterBag.Finished(FakeFirmwareUpdater::Done);
        }
        // Back with its record, then polled: two requests after the hand-back.
        std::size_t handedBack = 0;
        ASSERT_TRUE(RunMessageLoopUntil([&] {
            if (handedBack == 0 && record.inputDevice->target.Get() == target && record.device.get() == object
                && !s.IsArrivalPending(target))
                handedBack = slow.senders().size();
            return handedBack > 0 && slow.senders().size() >= handedBack + 2;
        })) << "attached again and polled";
        const auto senders = slow.senders();
        EXPECT_GT(handedBack, from) << "the attach read the device";
        EXPECT_EQ(std::count(senders.begin() + std::ptrdiff_t(from), senders.end(), messageThread), 0)
            << "the message thread reached the device";
        EXPECT_EQ(record.device.get(), object) << "the record keeps its object";
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PollDuringSlowAttach, ::testing::ValuesIn(kPollingModels),
                         [](const ::testing::TestParamInfo<PollingModel>& info) { return std::string(info.param.name); });

} // namespace
