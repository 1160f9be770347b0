#pragma once
// A transmitter reached through its receiver (index 0 or 1). It has the receiver's HID target and never
// talks to the transmitter directly: it reads everything from one status report per poll (command 11 + i)
// and sends its settings as relay sets [13 + i, identifier, value] or as receiver commands numbered by the
// index. The receiver owns two of these and polls them from its own poll.

#include "devices/hid/FirmwareVersion.h"
#include "devices/models/WirelessModeComponents.h"

#include <array>
#include <atomic>
#include <limits>

class WirelessTxThruDevice : public WirelessTxDevice,
                             public WirelessRecMode,
                             public WirelessButtonMode,
                             public WirelessQuizoLockMute,
                             public WirelessTrimwise,
                             public WirelessLEDsBrightness,
                             public WirelessLavGain,
                             public WirelessHpf,
                             public WirelessTimeoutEnabled
{
public:
    /** The status payload decoded; fields the payload is too short for read as 0. */
    struct Status
    {
        std::uint32_t id = 0;
        std::uint16_t version = 0;
        std::uint8_t switch23 = 0, switch4 = 0, command6 = 0, switch27 = 0, leds = 0, switch29 = 0, lavGain = 0,
                     battery = 0;
        std::uint16_t productId = 0;
        std::uint8_t trimwiseMode = 0, switch33 = 0, trimwiseLevel = 0, flags = 0;

        static Status Decode(const std::uint8_t* payload, std::size_t length);
    };

    static constexpr double kFailureHoldOffMs = 750.0;

    WirelessTxThruDevice(HidDevices& hidDevices, int index);
    ~WirelessTxThruDevice() override;

    /** The status poll: get command 11 + i. False when the get failed, when it came less than 750 ms after a
        failed one, or when the slot is empty. */
    bool Poll(bool refresh) override;
    void PollInfo() override {}
    void SetName(const juce::String& text) override;
    void SetSettingsWord(std::uint32_t value) override;
    bool SetCommand6(std::uint8_t value) override;

    /** Reads the transmitter's name (command 15 + i) unless the last status was incomplete. */
    bool PollName();
    /** Stores a decoded status (message thread); dropped when a relay set went out since it was read. */
    void ApplyStatus(const Status& status);
    void SendCommand30(bool on);

    Property<bool> present {false};
    Property<juce::String> serialNumber;
    Property<FirmwareVersion> firmwareVersion {FirmwareVersion::Unknown()};
    Property<bool> command30Switch {false};
    Property<std::uint16_t> productId {0};
    std::atomic<bool> incomplete {false};
    std::atomic<bool> pending {false};
    const int index;
    /** Clock time of the last failed status get; far in the past until one fails. */
    std::atomic<double> lastFailureMs {std::numeric_limits<double>::lowest()};
    std::atomic<bool> absentSent {false};

private:
    std::uint8_t Relay() const noexcept { return std::uint8_t(13 + index); }
    sigslot::scoped_connection presentConnection, command30Connection;
};
