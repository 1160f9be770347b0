#pragma once
// What every TALO USB microphone object shares: the 27-byte settings exchange, the on-board processing
// controller joined to the object's four processing records, the target plumbing, and the hand-over of
// poll readings from the timer thread to the message thread.
//
// Settings protocol (report 8, 10 for product 35; other devices get no exchange at all), 2,000 ms:
//
//     set [command, 0, value, 0...]   ->  [command, "A", ...]    the answer is awaited, not acted on
//     get [command, 1, 0...]          ->  [command, "A", value]
//
// Threads: the object is used by one thread at a time. The device session may build it and set its first
// `target` on the arrivals thread (the attach reads the device there); it then hands the object to the
// message thread, which sets `polling`, the later targets and the properties, and the setters send there.
// Only while `polling` is on does the object's high-resolution timer run: an attach before then notes its
// poll period and starts nothing, so no poll reading reaches the message thread while another thread
// still attaches the object. The timer's callback never sets a property: readings are posted to the
// message thread and dropped when the object has gone. `updating` and `pollBusy` are flags of the thread
// that owns the object and keep readings from being echoed back; `setPending` marks a user change in
// flight, so the first reading after it (possibly taken before the device applied it) is dropped once.

#include "devices/audio/CommsTargeteable.h"
#include "core/Clock.h"
#include "core/Property.h"
#include "devices/models/BrisaFx.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/DevicePollTimer.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace plexo {

constexpr std::size_t kSettingsLength = 27;
constexpr std::uint32_t kSettingsTimeoutMs = 2000;

/** Report id of the 27-byte settings protocol for the target's device; 0 when it has none. */
std::uint8_t SettingsReportId(HidDevices& hidDevices, int target);

/** One 27-byte settings exchange on the target's settings report (local buffers, under the exchange lock).
    False without sending when the device has no settings report; the caller tests reply byte 1. */
bool SettingsExchange(HidDevices& hidDevices, int target, const std::array<std::uint8_t, kSettingsLength>& request,
                      std::array<std::uint8_t, kSettingsLength>& reply, std::uint32_t timeoutMs = kSettingsTimeoutMs);

/** A settings set [command, 0, value]; the answer is awaited (on the window's DeferredSets thread), not examined. */
void SendSetting(HidDevices& hidDevices, int target, std::uint8_t command, std::uint8_t value,
                 std::uint32_t timeoutMs = kSettingsTimeoutMs);
/** A settings get [command, 1]: true on an "A" answer, with `value` its byte 2. */
bool ReadSetting(HidDevices& hidDevices, int target, std::uint8_t command, std::uint8_t& value);

/** Whether a device is the maker's and has one of the products. */
bool IsMakerProduct(const std::optional<HidDeviceInfo>& info, std::initializer_list<std::uint16_t> products);

/** Sets a flag for a scope and restores its previous value afterwards. */
class FlagScope
{
public:
    explicit FlagScope(bool& flag) : flag(flag), previous(flag) { flag = true; }
    ~FlagScope() { flag = previous; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag;
    const bool previous;
};

class UsbMicrophone : public CommsTargeteable, public juce::Component, public DevicePollTimer
{
public:
    UsbMicrophone(HidDevices& hidDevices, BrisaFx::FxEnable fxEnable, int periodicValue);
    ~UsbMicrophone() override;

    Property<CompressorParams> compressor;
    Property<NoiseGateParams> noiseGate;
    Property<SheenexParams> sheenex;
    Property<BassoloParams> bassolo;

    /** One set exchange; the answer is awaited but not acted on. */
    void SendCommand(std::uint8_t command, std::uint8_t value, std::uint32_t timeoutMs = kSettingsTimeoutMs);
    /** One get exchange: true on an "A" answer, with `value` its byte 2. */
    bool ReadCommand(std::uint8_t command, std::uint8_t& value);

    /** The clock of the periodic command's spacing (the system's unless a test gives another). */
    void SetClock(const Clock& newClock) noexcept { clock = &newClock; }
    const Clock& GetClock() const noexcept { return *clock; }
    /** The target the exchanges address; any thread. */
    int ExchangeTarget() const noexcept { return exchangeTarget.load(std::memory_order_acquire); }

    /** Whether the object may poll: set once the message thread owns it (the device session does so
        after the hand-over). While attached and polling, the model's timer runs. */
    Property<bool> polling {false};

    juce::Component::SafePointer<juce::Component> weakSelf;
    bool updating = false;
    bool pollBusy = false;
    std::atomic<bool> setPending {false};
    const int periodicValue;

protected:
    /** Follows `target`: opens it when it is one of the model's products and calls Attach, else Detach. */
    void OnTargetChanged(int newTarget);
    virtual bool IsOwnProduct(std::uint16_t product) const = 0;
    /** The model's attach steps, after the target was opened. Processing attach is the model's to place
        (AttachProcessing); a detach hands the controller the target at once. */
    virtual void Attach(int newTarget) = 0;
    virtual void Detach() = 0;
    virtual void AttachProcessing(int newTarget) { brisaFx->target.Set(newTarget); }

    /** Runs `apply` now (`now` true, message thread) or posts it to the message thread, where it runs only
        while this object exists. */
    template <typename Apply>
    void Deliver(bool now, Apply&& apply)
    {
        if (now)
        {
            apply();
            return;
        }
        juce::MessageManager::callAsync([alive = weakSelf, fn = std::forward<Apply>(apply)]() mutable {
            if (alive != nullptr)
                fn();
        });
    }

    /** Applies a polled bool reading unless a user change is in flight (then it is dropped once). */
    void ApplyPolledSwitch(Property<bool>& property, std::uint8_t byte);

    /** A switch whose level goes first when it turns on: [levelCommand, level] then [switchCommand, on]. */
    void SendSwitchWithLevel(std::uint8_t switchCommand, bool on, std::uint8_t levelCommand, std::uint8_t level,
                             bool sendLevel = true);

    /** The attach's request for its polls every `periodMs`: the timer starts now when `polling` is on,
        else once it is switched on. */
    void StartPolls(int periodMs);
    /** Ends the polls (waiting for a running callback) and forgets the attach's request. */
    void StopPolls();

    /** Stops the timer (waiting for a running callback) and closes the target. Derived destructors call
        it first, while their callback can still run safely. */
    void Shutdown();

    std::unique_ptr<BrisaFx> brisaFx;
    std::unique_ptr<HidTargetRef> targetRef;
    std::atomic<double> lastPeriodicTime {0.0};

private:
    const Clock* clock = &Clock::System();
    std::atomic<int> exchangeTarget {-1};
    int pollPeriodMs = 0; // the attached model's poll period; 0 while it asks for none
    sigslot::scoped_connection targetConnection;
    sigslot::scoped_connection pollingConnection;
};

} // namespace plexo
