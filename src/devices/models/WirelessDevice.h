#pragma once
// The base of every object that stands for a wireless receiver or transmitter.
//
// Settings travel on HID output report 9 as 27- or 36-byte requests (27 for a device below its model's
// minimum firmware), answered by an input report that repeats the command and carries "A" in byte 1:
//
//     set: [command, selector, value bytes..., 0...]   250 ms
//     get: [command, 1, parameter, 0...]               2,000 ms, value from reply byte 2
//
// The device session sets `target` (-1 while the device is away) and switches `polling` on. Binding to a
// known wireless product opens the target, reads the device once (PollInfo) and then, once `polling` is on,
// polls it every 500 ms on the object's own high-resolution timer thread. The session may build the object
// and set its first target on the arrivals thread; it switches `polling` on only once the message thread
// owns the object, and readings the attach posts wait until then (Deliver). Polled values reach the properties on the message
// thread (posted, and dropped when the object is gone) with `updating` set, so the setters connected to
// the properties see it and send nothing back. A change the user makes to a property is sent at once, on
// the thread that set it.

#include "devices/audio/CommsTargeteable.h"
#include "core/Clock.h"
#include "core/Property.h"
#include "devices/models/DeviceExchange.h"
#include "devices/models/DevicePollTimer.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

namespace plexo {

/** Sets a flag for a scope and puts its previous value back afterwards. */
class ScopedFlag
{
public:
    explicit ScopedFlag(bool& flag, bool value = true) : flag(flag), previous(flag) { flag = value; }
    ~ScopedFlag() { flag = previous; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag;
    const bool previous;
};

/** The packed firmware version the minimum-firmware test takes: major | minor << 8 | patch << 16. */
constexpr std::uint32_t PackFirmwareVersion(FirmwareVersion v) noexcept
{
    return std::uint32_t(v.major) | std::uint32_t(v.minor) << 8 | std::uint32_t(v.patch) << 16;
}

/** major * 65536 + minor * 256 + patch of a packed version. */
constexpr std::uint32_t UnpackedVersionNumber(std::uint32_t packed) noexcept
{
    return (packed & 0xFF) * 65536u + ((packed >> 8) & 0xFF) * 256u + ((packed >> 16) & 0xFF);
}

/** Little-endian 32-bit value of four bytes. */
inline std::uint32_t ReadLE32(const std::uint8_t* b) noexcept
{
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

inline void WriteLE32(std::uint8_t* b, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        b[i] = std::uint8_t(v >> (8 * i));
}

} // namespace plexo

class WirelessDevice : public CommsTargeteable, public plexo::DevicePollTimer, public juce::Component
{
public:
    // The device's own bytes; the names of their values are the views' affair.
    enum PairingState : std::int32_t {};       // 0 not paired, 1 pairing, 2 paired
    enum TrimwiseMode : std::int32_t {};       // automatic gain; 2..32 carry the level value - 2
    enum LEDsBrightnessType : std::uint8_t {}; // 0xDF until the first poll
    enum ButtonModeType : std::int32_t {};
    enum OutputGainMode : std::int32_t {};     // 0 coarse, 1 fine, 2 none, 3 and 4 integer gains
    enum CoarseGain : std::int32_t {};
    enum OutputFineGain : std::int32_t {};
    enum OutputPresetGain : std::int32_t {};

    static constexpr std::uint8_t kLongReport = 36;
    static constexpr std::uint8_t kShortReport = 27;
    static constexpr std::uint32_t kSetTimeoutMs = 250;
    static constexpr std::uint32_t kGetTimeoutMs = 2000;
    static constexpr int kPollPeriodMs = 500;

    explicit WirelessDevice(HidDevices& hidDevices);
    ~WirelessDevice() override;

    /** Reads the battery (command 0) and the settings word (command 1). `refresh` true applies the values
        on the calling thread, false posts them to the message thread. False when either get failed. */
    virtual bool Poll(bool refresh);
    /** Reads the device once per binding: the status, the name and the updater option. */
    virtual void PollInfo();
    virtual void SetShortReports(bool shortReports);
    /** Whether a firmware (packed as PackFirmwareVersion) is below the model's minimum. */
    virtual bool IsBelowMinimumFirmware(std::uint32_t packedVersion);
    virtual void SetName(const juce::String& text);
    virtual void SetSettingsWord(std::uint32_t value);
    virtual void SetUpdaterOption(bool on);
    void OnPollTimer() override;

    /** A report-9 set: [command, selector, data...]; true on an "A" answer within 250 ms. At most
        reportLength - 2 data bytes travel. */
    bool Set(std::uint8_t command, const void* data, std::uint8_t length, std::uint8_t selector);
    /** A Set whose answer nobody examines. On the message thread, while a plexo::DeferredSets serves the
        transport, it is queued there (the same request and wait, in order with the other sets); otherwise
        it is made at once. */
    void Send(std::uint8_t command, const void* data, std::uint8_t length, std::uint8_t selector);
    /** A report-9 get: [command, 1, parameter]; on an "A" answer within 2,000 ms copies `length` bytes from
        reply byte 2 on (at most reportLength - 2) and returns true; otherwise leaves `destination` alone. */
    bool Get(std::uint8_t command, void* destination, std::uint8_t length, std::uint8_t parameter);
    /** Sends a text of at most 21 UTF-8 bytes in a 22-byte zero-padded field; a longer one is not sent. */
    bool SetString(const juce::String& text, std::uint8_t command);
    /** Reads a 22-byte text field; a field with a byte of 0x80 or above reads as empty. Replaces `text`
        only on success. */
    bool GetString(juce::String& text, std::uint8_t command);

    /** One byte set with selector 0: [command, 0, value]. */
    bool SetByte(std::uint8_t command, std::uint8_t value) { return Set(command, &value, 1, 0); }
    /** One byte set addressed by (command, address, swap): [command, address, v], or [address, command, v]. */
    bool SetAddressed(std::uint8_t command, std::uint8_t address, bool swap, std::uint8_t value);
    /** One byte get with a parameter: [command, 1, parameter]. */
    bool GetByte(std::uint8_t command, std::uint8_t& value, std::uint8_t parameter = 0)
    {
        return Get(command, &value, 1, parameter);
    }

    /** Applies polled values: at once when `refresh`, else posted to the message thread. Either way only
        while this object still exists. A posting made while another thread attaches the object, before the
        message thread owns it, waits for the hand-over (HandOver), so the message thread touches nothing
        of the object while the attach goes on. */
    template <typename Apply>
    void Deliver(bool refresh, Apply&& apply)
    {
        if (refresh)
        {
            apply();
            return;
        }
        std::function<void()> post = [alive = safePointer, fn = std::forward<Apply>(apply)]() mutable {
            if (alive != nullptr)
                fn();
        };
        if (!handedOver.load(std::memory_order_acquire) && !juce::MessageManager::existsAndIsCurrentThread())
        {
            heldDeliveries.push_back(std::move(post));
            return;
        }
        juce::MessageManager::callAsync(std::move(post));
    }

    /** Message thread, once it owns the object (switching `polling` on does it): the deliveries held back
        during an attach on another thread are posted now, in their order. */
    virtual void HandOver();

    /** The clock that times the exchanges (the system's unless a test gives another). Set before binding. */
    virtual void SetClock(const plexo::Clock& newClock) noexcept { clock = &newClock; }
    const plexo::Clock& GetClock() const noexcept { return *clock; }

    /** The target the exchanges address; any thread. */
    int ExchangeTarget() const noexcept { return exchangeTarget.load(std::memory_order_acquire); }
    HidDevices& Hid() const noexcept { return *hidDevices; }
    int Role() const noexcept { return role; }

    Property<bool> polling {false};
    Property<juce::String> name;
    Property<std::uint8_t> batteryLevel {0};
    Property<std::uint32_t> settingsWord {0};
    Property<bool> updaterOption {false};

    juce::Component::SafePointer<juce::Component> safePointer;
    /** Length of every report-9 request and reply. Starts long, so nothing reads past a reply buffer. */
    std::atomic<std::uint8_t> reportLength {kLongReport};
    bool updating = false;
    bool infoPolled = false;
    std::unique_ptr<HidTargetRef> targetRef;
    /** 0 receiver, 1 transmitter, 2 neither (no device, or a product outside both lists). */
    int role = 2;

protected:
    void OnTargetChanged(int newTarget);
    void OnPollingChanged(bool on);
    /** Starts the 500 ms poll when `polling` is on, else stops it. */
    void StartOrStopPolling();

private:
    /** Fills `request` with the report-9 set [command, selector, data...]; returns the report's length. */
    std::uint8_t SetRequest(std::uint8_t command, const void* data, std::uint8_t length, std::uint8_t selector,
                            std::array<std::uint8_t, kLongReport>& request) const;

    const plexo::Clock* clock = &plexo::Clock::System();
    std::atomic<int> exchangeTarget {-1};
    // False from a target change on a thread other than the message thread (an attach on the arrivals
    // thread) until HandOver; deliveries posted meanwhile are held.
    std::atomic<bool> handedOver {true};
    std::vector<std::function<void()>> heldDeliveries; // the attaching thread's, until the hand-over
    sigslot::scoped_connection targetConnection, pollingConnection, nameConnection, settingsWordConnection,
        updaterOptionConnection;
};

/** Asks a wireless device for its battery (a 36-byte get of command 0 on report 9, 2,000 ms). On an "A"
    answer sets `low` to (level < 5) and returns true; otherwise false with `low` untouched. */
bool QueryBatteryLow(bool& low, HidDevices& hidDevices, int target,
                     const plexo::Clock& clock = plexo::Clock::System());

/** Switches a transmitter's mass storage on or off: report 1 of 8 bytes ["Q", on ? 0 : 1, zeros], not
    answered. Returns whether the write succeeded. */
bool SendMassStorageRequest(int target, HidDevices* hidDevices, bool on);
/** The report-1 request SendMassStorageRequest writes. */
std::array<std::uint8_t, 8> MassStorageRequest(bool on);
