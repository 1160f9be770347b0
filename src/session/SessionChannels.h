#pragma once
// The live model of the console's strips. A channel holds no audio: every value is a property that the mixer
// view, the session's reactions and the device binding attach to, and the mixer session turns them into mixer
// settings. `currentMix` mirrors the mix the session has selected for display, both ways.
//
// Message thread only; no property here carries a lock.

#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/models/BrisaProcessingParams.h"
#include "devices/models/WirelessDevice.h"
#include "session/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace plexo {

/** The uid of a channel with no device or source. */
inline ChannelUID EmptyChannelUID() { return ChannelUID {}; }

/** Whether a channel uid names no device or source. */
inline bool IsEmpty(const ChannelUID& uid) { return uid == EmptyChannelUID(); }

/** Whether a channel uid names another maker's audio device: {n, 0, 1} with n from 0 to 3. */
inline bool IsOtherMakersDevice(const ChannelUID& uid)
{
    return uid.sessionUID.commsUID >= 0 && uid.sessionUID.commsUID <= 3 && uid.sessionUID.type == 0
           && uid.inputChannelBitmap == 1;
}

/** One mix of one channel. */
struct ChannelMix
{
    Property<float> outputLevelDB { 0.0f };
    Property<bool> mute { false };
    Property<bool> disabled { false };
    Property<bool> link { true };
};

class SessionChannel
{
public:
    SessionChannel() = default;
    virtual ~SessionChannel();
    SessionChannel(const SessionChannel&) = delete;
    SessionChannel& operator=(const SessionChannel&) = delete;

    /** Back to the unassigned state; mixes, currentMix and the plain members stay. */
    virtual void Reset();

    /** Follows the session's mix selection: currentMix mirrors the selected mix from now on. */
    void AttachMixSelection(Property<MixTypePlexo>& selection);
    void OnMixSelectionChanging(const MixTypePlexo& newMix);
    void OnMixSelectionChanged(const MixTypePlexo& newMix);

    Property<ChannelUID> uid { EmptyChannelUID() };
    Property<juce::String> name;
    Property<bool> stereo { false };
    Property<float> inputLevelDB { 0.0f };
    Property<bool> solo { false };
    Property<juce::Colour> colour { juce::Colour(0x00000000u) };
    Property<int> position { -1 };
    std::array<ChannelMix, kNumMixes> mixes;
    ChannelMix currentMix;
    MixerChannelTypePlexo mixerChannelType = kStreamOutput;
    float gainMinDB = 0.0f;
    float gainMaxDB = 0.0f;
    unsigned int currentMixIndex = 0;
    sigslot::scoped_connection selectionChanging, selectionChanged;

private:
    void BindCurrentMix();
    void UnbindCurrentMix();
};

class SessionAudioDeviceChannel : public SessionChannel
{
public:
    SessionAudioDeviceChannel() = default;
    ~SessionAudioDeviceChannel() override;

    void Reset() override;

    /** Cuts every device link of the channel. */
    void CutDeviceConnections();

    static constexpr int kNumDeviceConnections = 14;

    Property<bool> connected { false };
    Property<bool> waitingForDevice { false };
    Property<unsigned short> product { 0 };
    Property<juce::String> fwVersion;
    Property<juce::String> sn;
    Property<CompressorParams> compressor;
    Property<NoiseGateParams> noiseGate;
    Property<SheenexParams> sheenex;
    Property<BassoloParams> bassolo;
    sigslot::signal_st<> restoreDefaults;
    Property<bool> pad { false };
    Property<HighPassFiltrable> hpf;
    Property<bool> hfBoost { false };
    Property<WirelessDevice::TrimwiseMode> trimwise { static_cast<WirelessDevice::TrimwiseMode>(2) };
    Property<bool> supportsBrisaFx { false };
    Property<bool> isNonTaloDevice { false };
    Property<juce::String> nonTaloDeviceUID;
    Property<juce::String> nonTaloDeviceName;
    Property<int> numDeviceChannels { 0 };
    Property<int> numDeviceOutputChannels { 0 };
    Property<unsigned int> nonTaloChannelsMask { 0 };
    Property<int> headphoneIndex { -1 };
    Property<bool> updateRequired { false };
    Property<bool> levelHighlight { false };
    std::array<sigslot::scoped_connection, kNumDeviceConnections> deviceConnections;
};

class SessionVirtualChannel : public SessionChannel
{
public:
    ~SessionVirtualChannel() override;
};

class SessionSoundsChannel : public SessionChannel
{
public:
    ~SessionSoundsChannel() override;
};

} // namespace plexo
