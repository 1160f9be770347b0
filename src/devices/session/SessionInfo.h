#pragma once
// The per-device record of the device session: the device's identity and one property for every setting or
// status the rest of the program shows or changes. While a device is attached its record's properties are
// joined both ways to the device object's; views, channels and the firmware window use the record only.

#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "devices/hid/FirmwareVersion.h"
#include "devices/session/ModelValueTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Progress of a recording transmitter's switch to USB mass storage. */
enum MassStorageState : std::uint8_t
{
    MassStorageNormal = 0,
    MassStorageSwitching = 1, // switching to, or in, mass-storage mode
    MassStorageFailed = 2,    // the switch ended without success
};

/** A microphone input's on-board processing block. */
struct AllAudioFxParams
{
    Property<plexo::records::CompressorParams> compressor;
    Property<plexo::records::NoiseGateParams> noiseGate;
    Property<plexo::records::SheenexParams> sheenex;
    Property<plexo::records::BassoloParams> bassolo;
    /** A request that the device restore its processing defaults. */
    sigslot::signal_st<> restoreDefaults;
    /** Forwards restoreDefaults to the device object's block while the record is bound. */
    sigslot::scoped_connection restoreLink;
};

/** Mirror of an input-gain controller (CommsInputDevice). */
struct InputGainInfo
{
    Property<float> gainDB { 0.0f };
    Property<float> minGainDB { 0.0f };
    Property<float> maxGainDB { 0.0f };
    Property<float> gainStepDB { 1.0f };
    Property<bool> hasGainControl { false };
};

/** A microphone's direct-monitor switch and level (0 to 100). */
struct InputControlInfo
{
    Property<bool> levelEnabled { false };
    Property<std::uint8_t> level { 0 };
};

namespace plexo::records {

/** The processing macro of the TolvaUsb and Farovin microphones: three knobs (0 to 100) and two switches. */
struct DepthSparklePunchInfo
{
    Property<std::uint8_t> depth { 0 };
    Property<std::uint8_t> sparkle { 0 };
    Property<std::uint8_t> punch { 0 };
    Property<bool> advancedProcessing { false };
    Property<bool> bypassProcessing { false };
};

} // namespace plexo::records

/** The wireless mirror: receivers (types 1, 3, 6, 9, 11), transmitters (2, 4, 7, 8, 10, 12; 13 and 14 through a
    receiver). */
struct WirelessSessionInfo
{
    Property<std::uint8_t> batteryLevel { 0 };
    Property<std::uint32_t> clock { 0 };
    Property<std::uint8_t> backLight { 0 };
    Property<plexo::records::OutputGainMode> outputGainMode { plexo::records::OutputGainMode(0) };
    Property<plexo::records::CoarseGain> coarseGain { plexo::records::CoarseGain(0) };
    Property<plexo::records::OutputFineGain> outputFineGain { plexo::records::OutputFineGain(0) };
    Property<plexo::records::OutputPresetGain> outputPresetGain { plexo::records::OutputPresetGain(0) };
    Property<std::uint8_t> receiverSwitch { 0 };
    Property<std::uint8_t> safetyChannel { 0 };
    Property<std::uint8_t> recordSwitch { 0 };
    Property<plexo::records::LEDsBrightnessType> ledsBrightness { plexo::records::LEDsBrightnessType(223) };
    Property<std::uint8_t> lavGain { 0 };
    Property<bool> identify { false };
    Property<MassStorageState> massStorageState { MassStorageNormal };
    Property<juce::String> massStoragePath;
    bool massStorageRequested = false;
    Property<plexo::records::TrimwiseMode> trimwiseMode { plexo::records::TrimwiseMode(2) };
    Property<std::uint8_t> trimwiseLevel { 20 };
    Property<std::uint8_t> mirvexReceiverByte { 0 };
    Property<std::uint16_t> transmitterProduct { 0 };
    Property<plexo::records::PairingState> pairingState { plexo::records::PairingState(0) };
    Property<plexo::records::PairingState> pairingState2 { plexo::records::PairingState(0) };
    Property<bool> mirvexReceiverFlag { true };
    Property<bool> updaterFlag { false };
    Property<plexo::records::ButtonModeType> buttonMode { plexo::records::ButtonModeType(0) };
    Property<plexo::records::RecordingModeType> recMode { plexo::records::RecordingModeType(0) };
    Property<plexo::records::RoutingType> routing { plexo::records::RoutingType(0) };
    Property<std::int32_t> gainA { 0 };
    Property<std::int32_t> gainB { 0 };
    Property<bool> provaFlag39 { false };
    Property<plexo::records::FrameRate> frameRate { plexo::records::FrameRate(0) };
    Property<bool> provaFlag40 { false };
    Property<std::uint32_t> provaValue40 { 0 };
    Property<std::uint8_t> provaByte39 { 0 };
    Property<bool> provaFlag36 { false };
    Property<bool> inChargeCase { false };
    Property<juce::String> chargeCaseSerial;
    Property<bool> dropoutEnabled { true };
    Property<bool> timeoutEnabled { false };
    Property<bool> lockMute { false };
    /** A request forwarded to the ProvaRx object while the record is bound. */
    sigslot::signal_st<> requestSignal;
    sigslot::scoped_connection requestLink;
    /** What the session and its binders attach to this record's own fields while a device is chained to it
        (rules between fields, the mass-storage follower); unchaining drops exactly these. */
    std::vector<sigslot::scoped_connection> binderLinks;
};

struct EmbreloSessionInfo
{
    Property<plexo::records::ChannelModeType> channelMode { plexo::records::ChannelModeType {} };
};
struct ViskoLite2SessionInfo
{
    Property<bool> pad { false }, hfBoost { false }, identify { false };
};
struct OrlaTenorSessionInfo
{
    Property<bool> hfBoost { false }, identify { false };
};
struct OrlaAltoSessionInfo
{
    Property<bool> inputMute { false }, identify { false };
};
struct OrlaBassoSessionInfo
{
    Property<bool> inputMute { false }, identify { false };
};
struct CardovaSessionInfo
{
    Property<bool> hfBoost { false }, identify { false };
    sigslot::signal_st<> requestSignal;
    sigslot::scoped_connection requestLink;
};
struct ViskoStiloSessionInfo
{
    Property<bool> pad { false }, hfBoost { false }, identify { false };
};
struct CardinoSessionInfo
{
    Property<bool> identify { false }, inputMute { false };
};
struct TolvaUsbSessionInfo
{
    Property<bool> statusFlag { false }, inputMute { false };
};
struct FarovinSessionInfo
{
    Property<bool> statusFlag { false };
};

/** All mirrored state of one device. A default-constructed one holds the defaults of a fresh record. */
struct SessionInfo : BaseSessionInfo
{
    SessionInfo() = default;
    SessionInfo(const SessionInfo&) = delete;
    SessionInfo& operator=(const SessionInfo&) = delete;

    // Identity and what every type uses.
    Property<juce::String> name;
    Property<bool> connected { false };
    UID uid {};
    juce::String serialNumber;
    FirmwareVersion firmwareVersion {};
    Property<plexo::records::HighPassFiltrable> hpf;
    Property<plexo::records::HighPassFiltrable> hpf2;
    AllAudioFxParams audioFx;
    AllAudioFxParams audioFx2;
    InputGainInfo inputGain;
    InputGainInfo inputGain2;
    InputControlInfo inputControl;
    InputControlInfo inputControl2;
    plexo::records::DepthSparklePunchInfo depthSparklePunch;

    WirelessSessionInfo wireless;
    EmbreloSessionInfo embrelo;
    ViskoLite2SessionInfo viskoLite2;
    OrlaTenorSessionInfo orlaTenor;
    OrlaAltoSessionInfo orlaAlto;
    OrlaBassoSessionInfo orlaBasso;
    CardovaSessionInfo cardova;
    ViskoStiloSessionInfo viskoStilo;
    CardinoSessionInfo cardino;
    TolvaUsbSessionInfo tolvaUsb;
    FarovinSessionInfo farovin;

    /** Whether the record holds no device ({-1, 0}). */
    bool IsFree() const noexcept { return uid == UID {}; }
};

namespace plexo {

/** Puts every value of a record back to a fresh record's, without emitting any property signal, and cuts its
    forwarding links. Slots that callers connected stay connected. */
void RestoreDefaultsSilently(SessionInfo& info);

/** Device types of the wireless families whose records carry the mass-storage members: 1 to 4, 6 to 10, 13, 14. */
bool HasWirelessResets(int type) noexcept;

/** Transmitters connected by USB that record to their own storage: 2, 4, 7, 8, 10. */
bool IsRecordingTransmitterType(int type) noexcept;

/** Receivers that keep transmitter objects a record can join: 1, 3, 6, 9. */
bool IsTransmitterHostType(int type) noexcept;

} // namespace plexo
