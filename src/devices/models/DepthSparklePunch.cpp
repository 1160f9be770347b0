/*
 * Mirrors three macro values and two switches to a microphone, and outside advanced mode turns
 * macro values into changes of its processing records. A macro change goes to the device at once
 * on the calling thread, then into a pending byte. A detached thread scales the pending values
 * into an Update and posts it to the message thread, where Apply writes the records. Nothing is
 * connected to the macros or switches until `enable` turns true, which first loads the device's
 * own values.
 */
#include "devices/models/DepthSparklePunch.h"

#include "devices/models/BrisaDefaults.h"
#include "devices/models/UsbMicrophone.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace {

constexpr std::uint8_t kMacroCommand = 12;
constexpr std::uint8_t kAdvancedCommand = 11;
constexpr std::uint8_t kBypassCommand = 13;

} // namespace

DepthSparklePunch::DepthSparklePunch(HidDevices& hid, Property<int>& targetProperty, Records records, bool gate)
    : hidDevices(&hid), target(targetProperty), processing(records),
      gateOff(gate), self(std::make_shared<DepthSparklePunch*>(this))
{
    enableConnection = enable.Changed.connect([this](const bool& on) { OnEnableChanged(on); });
    // The thread is detached and can outlive the object, so it gets its own reference to the
    // shared state and a weak one to `self`, never `this`.
    std::thread([shared = shared, owner = std::weak_ptr<DepthSparklePunch*>(self)] { Run(shared, owner); }).detach();
}

DepthSparklePunch::~DepthSparklePunch()
{
    // The thread ends once woken, on state it holds itself; an update it posts meanwhile finds no owner.
    {
        // The flag is set under the lock so that it cannot slip in between the thread's check of
        // it and its going to sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->exiting = true;
    }
    shared->woken.notify_one();
    self.reset();
}

std::atomic<std::uint8_t>& DepthSparklePunch::Shared::Pending(int index) noexcept
{
    // 0 is depth and 1 sparkle, the same numbers that go out as the macro index; any other index
    // lands on punch.
    return index == 0 ? pendingDepth : (index == 1 ? pendingSparkle : pendingPunch);
}

void DepthSparklePunch::OnEnableChanged(bool on)
{
    // Dropping the old connections first keeps the values loaded below from being sent straight
    // back to the device, and keeps a repeated enable from connecting a slot twice.
    depthConnection.disconnect();
    sparkleConnection.disconnect();
    punchConnection.disconnect();
    advancedConnection.disconnect();
    bypassConnection.disconnect();
    if (!on)
        return;

    std::uint8_t d = 0, s = 0, p = 0, advanced = 0, bypass = 0;
    // All or nothing: the first failed read skips the rest and leaves all five properties as they
    // were. The slots are connected either way.
    if (ReadMacro(0, d) && ReadMacro(1, s) && ReadMacro(2, p) && ReadCommand(kAdvancedCommand, advanced)
        && ReadCommand(kBypassCommand, bypass))
    {
        depth.Set(d);
        sparkle.Set(s);
        punch.Set(p);
        advancedProcessing.Set(advanced == 1);
        bypassProcessing.Set(bypass == 1);
    }
    depthConnection = depth.Changed.connect([this](const std::uint8_t& v) { OnMacroChanged(0, v); });
    sparkleConnection = sparkle.Changed.connect([this](const std::uint8_t& v) { OnMacroChanged(1, v); });
    punchConnection = punch.Changed.connect([this](const std::uint8_t& v) { OnMacroChanged(2, v); });
    advancedConnection = advancedProcessing.Changed.connect([this](const bool& v) { OnAdvancedProcessingChanged(v); });
    bypassConnection = bypassProcessing.Changed.connect([this](const bool& v) { OnBypassProcessingChanged(v); });
}

void DepthSparklePunch::OnMacroChanged(int index, std::uint8_t value)
{
    SendMacro(index, value);
    if (advancedProcessing.Get())
        return;
    // A newer value overwrites one not yet taken, so a fast drag yields only the latest. The store
    // must come before Wake, or the thread could look too early and sleep on.
    shared->Pending(index).store(value);
    shared->Wake();
}

void DepthSparklePunch::OnAdvancedProcessingChanged(bool on)
{
    SendCommand(kAdvancedCommand, on ? 1 : 0);
    if (on)
        return;
    const auto info = hidDevices->GetDeviceInfo(target.Get());
    if (!info)
        return;

    // Defaults go in first. The macro changes arrive later through a posted Apply, which alters
    // only its own fields on top of them.
    SetDefaultCompressorParams(processing.compressor, info->productId);
    SetDefaultNoiseGateParams(processing.noiseGate, info->productId);
    SetDefaultSheenexParams(processing.sheenex, info->productId);
    SetDefaultBassoloParams(processing.bassolo, info->productId);

    // For these products the macros take fixed values, and a changed one passes through
    // OnMacroChanged, which sends it and queues it.
    if (info->productId == 74)
    {
        depth.Set(75);
        sparkle.Set(80);
        punch.Set(70);
    }
    else if (info->productId == 76 || info->productId == 84)
    {
        depth.Set(70);
        sparkle.Set(74);
        punch.Set(70);
    }
    else
    {
        // The macros keep their values here, so no change signal would queue them; they are put in
        // the pending bytes directly to be laid over the defaults again.
        shared->pendingDepth.store(depth.Get());
        shared->pendingSparkle.store(sparkle.Get());
        shared->pendingPunch.store(punch.Get());
    }
    shared->Wake();
}

void DepthSparklePunch::Shared::Wake()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        wakeUp = true;
    }
    woken.notify_one();
}

void DepthSparklePunch::OnBypassProcessingChanged(bool on) { SendCommand(kBypassCommand, on ? 1 : 0); }

DepthSparklePunch::Update DepthSparklePunch::TakePending() noexcept { return shared->Take(); }

DepthSparklePunch::Update DepthSparklePunch::Shared::Take() noexcept
{
    Update update;
    // The exchange reads and empties the byte in one step, so a value stored just afterwards stays
    // for the next pass. Depth 75 gives a drive of 67.5, and punch 70 gives 0.7.
    if (const auto d = pendingDepth.exchange(kNone); d != kNone)
        update.drive = float(d) / 100.0f * 90.0f;
    if (const auto s = pendingSparkle.exchange(kNone); s != kNone)
        update.harmonics = float(s) / 100.0f * 90.0f;
    if (const auto p = pendingPunch.exchange(kNone); p != kNone)
        update.punch = float(p) / 100.0f;
    return update;
}

void DepthSparklePunch::Run(const std::shared_ptr<Shared>& shared, std::weak_ptr<DepthSparklePunch*> owner)
{
    juce::Thread::setCurrentThreadName("DepthSparklePunch");
    for (;;)
    {
        // Taking before waiting also picks up values stored before the thread first ran.
        const Update update = shared->Take();
        if (update.drive || update.harmonics || update.punch)
        {
            juce::MessageManager::callAsync([owner, update] {
                // The lock keeps alive only the cell holding the pointer, not the object, so this
                // relies on the object being destroyed on the message thread too.
                if (const auto alive = owner.lock())
                    (*alive)->Apply(update);
            });
        }
        std::unique_lock<std::mutex> hold(shared->lock);
        shared->woken.wait(hold, [&] { return shared->wakeUp || shared->exiting; });
        if (shared->exiting)
            return;
        // Cleared under the lock and before the next Take: a value stored after that Take raises
        // the flag again and gets a pass of its own.
        shared->wakeUp = false;
    }
}

void DepthSparklePunch::Apply(const Update& update)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (update.drive)
    {
        // Each record is read, changed in a few fields and set whole, so its other settings
        // survive.
        auto b = processing.bassolo.Get();
        b.enabled = 1;
        b.drive = *update.drive;
        processing.bassolo.Set(b);
    }
    if (update.harmonics)
    {
        auto s = processing.sheenex.Get();
        s.enabled = 1;
        s.harmonics = *update.harmonics;
        processing.sheenex.Set(s);
    }
    if (update.punch)
    {
        const float x = *update.punch;
        auto c = processing.compressor.Get();
        c.enabled = 1;
        // At x = 0.7 the threshold is -25.2 and the gain 2.1; the gate below gets threshold -38
        // and range -9.1.
        c.gen2.threshold = -14.0f - 16.0f * x;
        c.gen2.gain = 3.0f * x;
        auto g = processing.noiseGate.Get();
        // With `gateOff` the gate stays disabled, yet its threshold and range still follow the
        // macro.
        g.enabled = gateOff ? 0 : 1;
        g.threshold = -45.0f + 10.0f * x;
        g.range = -13.0f * x;
        processing.compressor.Set(c);
        processing.noiseGate.Set(g);
    }
}

void DepthSparklePunch::SendMacro(int index, std::uint8_t value)
{
    std::array<std::uint8_t, plexo::kSettingsLength> request {kMacroCommand, 0, std::uint8_t(index), value};
    std::array<std::uint8_t, plexo::kSettingsLength> reply {};
    // The result is dropped: the property keeps its new value even when the exchange fails.
    plexo::SettingsExchange(*hidDevices, target.Get(), request, reply);
}

bool DepthSparklePunch::ReadMacro(int index, std::uint8_t& value)
{
    std::array<std::uint8_t, plexo::kSettingsLength> request {kMacroCommand, 1, std::uint8_t(index)};
    std::array<std::uint8_t, plexo::kSettingsLength> reply {};
    // On a failed exchange or a reply without the acknowledgement, `value` is left untouched.
    if (!plexo::SettingsExchange(*hidDevices, target.Get(), request, reply) || reply[1] != plexo::kAcknowledge)
        return false;
    value = reply[3];
    return true;
}

void DepthSparklePunch::SendCommand(std::uint8_t command, std::uint8_t value)
{
    plexo::SendSetting(*hidDevices, target.Get(), command, value);
}

bool DepthSparklePunch::ReadCommand(std::uint8_t command, std::uint8_t& value)
{
    return plexo::ReadSetting(*hidDevices, target.Get(), command, value);
}
