#pragma once
// The wireless settings that are more than one byte on the wire: the receiver's output gain (a mode plus
// the gain of that mode, command 5), the transmitter's recording mode (up to three switches) and the
// button mode (one or two switches, tied to the recording mode on some models).

#include "devices/models/WirelessSettingComponents.h"
#include "devices/models/WirelessTxDevice.h"

/** The receiver's output gain. A change of mode is sent as the set of the new mode's gain:
    [5, 0, mode, gain]. */
class WirelessGainMode : public plexo::WirelessComponentBase
{
public:
    WirelessGainMode(WirelessDevice& device, bool& updating);

    /** Get command 5 (mode, gain); the values are always posted to the message thread. */
    bool Poll(bool refresh);

    Property<WirelessDevice::OutputGainMode> outputGainMode {WirelessDevice::OutputGainMode(0)};
    Property<WirelessDevice::CoarseGain> coarseGain {WirelessDevice::CoarseGain(0)};
    Property<WirelessDevice::OutputFineGain> fineGain {WirelessDevice::OutputFineGain(10)};
    Property<WirelessDevice::OutputPresetGain> presetGain {WirelessDevice::OutputPresetGain(0)};
    Property<std::int32_t> gainMode3 {0};
    Property<std::int32_t> gainMode4 {0};
    /** A change to mode 0 or 1 converts the other mode's gain. */
    bool convertOnModeChange = true;

private:
    void OnModeChanged(WirelessDevice::OutputGainMode mode);
    void SendGain(std::int32_t mode, std::int32_t gain);
    sigslot::scoped_connection coarseSetter, fineSetter, mode3Setter, mode4Setter;
};

/** The recording mode as switches B, A (only with `twoStep`) and C. */
class WirelessRecMode : public plexo::WirelessComponentBase
{
public:
    WirelessRecMode(WirelessDevice& device, bool& updating, std::uint8_t commandA, std::uint8_t commandB,
                    std::uint8_t commandC, std::uint8_t address, bool swap);

    void SetMode(WirelessTxDevice::RecordingModeType mode);
    /** Reads the switches on the calling thread and stores the mode. */
    void Poll();

    Property<WirelessTxDevice::RecordingModeType> recordingMode {WirelessTxDevice::RecordingModeType(0)};
    bool hasThirdCommand = false;
    const std::uint8_t commandA, commandB, commandC, address;
    const bool swap;
    bool twoStep = false;
};

/** The button mode: a first switch and, with `hasSecondCommand`, a second; style 1 ties it to a linked
    recording mode. */
class WirelessButtonMode : public plexo::WirelessComponentBase
{
public:
    WirelessButtonMode(WirelessDevice& device, bool& updating, std::int32_t style, WirelessRecMode* recMode,
                       std::uint8_t firstCommand, std::uint8_t secondCommand, std::uint8_t address, bool swap);

    void SetMode(WirelessDevice::ButtonModeType mode);
    void OnRecModeChanged();
    /** Reads the switches on the calling thread and stores the mode. */
    void Poll();

    Property<WirelessDevice::ButtonModeType> buttonMode {WirelessDevice::ButtonModeType(0)};
    bool hasSecondCommand = true;
    bool recModeLink = false;
    bool fromRecMode = false;
    const std::int32_t style;
    WirelessRecMode* const recMode;
    const std::uint8_t firstCommand, secondCommand, address;
    const bool swap;

private:
    sigslot::scoped_connection recModeConnection;
};
