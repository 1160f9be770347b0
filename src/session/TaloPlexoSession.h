#pragma once
// The mixer session: the device session extended by the console's channels (four device channels, "SYSTEM",
// "VIRTUAL" and the sounds channel, seven mixes each), the session-wide mix selections and switches, and the
// wiring that keeps the mixer, the connected devices and the channels in step.
//
// A device channel binds to its device once the device's audio inputs are ready: a 50 ms timer retries for up
// to 15 s after the last device change. Another maker's input device is controlled through a
// SystemInputDevice. Microphones with a headphone output get direct monitoring from the mix their output
// follows.
//
// Everything runs on the message thread except the slots on the voice-effect chain's flag and on the pads'
// fade flag, which only post a refresh (through a weak reference, so nothing runs after teardown).

#include "devices/audio/SystemInputDevice.h"
#include "core/Clock.h"
#include "core/DBCurve.h"
#include "core/Property.h"
#include "core/SerialWriter.h"
#include "core/Signals.h"
#include "devices/session/Session.h"
#include "devices/session/UpdateCheck.h"
#include "session/ChannelCountCache.h"
#include "session/SessionChannels.h"
#include "session/SessionData.h"
#include "session/SessionMixer.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioIODevices;
class HidDevices;
class TaloPlexoKadraPads;

/** What the UI shows: 0 the mixer view, 1 the recordings view. */
using UIMode = int;
constexpr UIMode kMixerView = 0;
constexpr UIMode kRecordingsView = 1;

class TaloPlexoSession : public Session, public juce::Timer
{
public:
    using Channel = plexo::SessionChannel;
    using AudioDeviceChannel = plexo::SessionAudioDeviceChannel;
    using VirtualChannel = plexo::SessionVirtualChannel;
    using SoundsChannel = plexo::SessionSoundsChannel;

    /** The microphone processing defaults and protocol generation (from the device-model layer). */
    struct ProcessingDefaults
    {
        std::function<void(CompressorParams&, std::uint16_t product)> compressor;
        std::function<void(NoiseGateParams&, std::uint16_t product)> noiseGate;
        std::function<void(SheenexParams&, std::uint16_t product)> sheenex;
        std::function<void(BassoloParams&, std::uint16_t product)> bassolo;
        std::function<std::int32_t(BaseSessionInfo::UID)> brisaFxVersion;
    };

    /** Fills every unset member with the device-model layer's own: the product defaults of the
        on-board processing, and the generation that the device reports. */
    static void FillProcessingDefaults(ProcessingDefaults& defaults, HidDevices& hid);

    /** Parts tests replace; every member has a working default. */
    struct Services
    {
        Session::Services session;
        ProcessingDefaults defaults;
    };

    static constexpr int kBindingIntervalMs = 50;
    static constexpr std::int64_t kBindingWindowMs = 15000;
    static constexpr int kNumDeviceSlots = 4;
    static constexpr int kFallbackSlot = 4;

    TaloPlexoSession(HidDevices& hidDevices, AudioIODevices& audioDevices, plexo::SessionUpdater& firmwareUpdater,
                     Property<bool>& systemAsleep, plexo::SessionMixer& mixer, TaloPlexoKadraPads* pads,
                     Property<UIMode>& uiMode, Property<bool>& padsFadeActive, Services services = {});

    /** As above, following the application settings' monitor-mix property. */
    template <typename MonitorMix>
    TaloPlexoSession(HidDevices& hidDevices, AudioIODevices& audioDevices, plexo::SessionUpdater& firmwareUpdater,
                     Property<bool>& systemAsleep, plexo::SessionMixer& mixer, TaloPlexoKadraPads* pads,
                     Property<UIMode>& uiMode, Property<bool>& padsFadeActive, Property<MonitorMix>& monitorMix,
                     Services services = {})
        : TaloPlexoSession(hidDevices, audioDevices, firmwareUpdater, systemAsleep, mixer, pads, uiMode,
                           padsFadeActive, std::move(services))
    {
        monitorMixConnection = monitorMix.Changed.connect(
            [this](const MonitorMix& value) { OnMonitorMixChanged(static_cast<int>(value)); });
        monitorMixSetting = [&monitorMix] { return static_cast<int>(monitorMix.Get()); };
    }

    ~TaloPlexoSession() override;

    using Session::timerCallback;
    void timerCallback() override;
    /** Whether the binding timer runs. */
    bool IsBindingTimerRunning() const { return juce::Timer::isTimerRunning(); }

    // Signals and session-wide state.
    sigslot::signal_st<> SessionChanged;
    sigslot::signal_st<> LayoutChanged;
    /** The audio device set changed (the engine may rebuild its aggregate device). */
    sigslot::signal_st<> AudioDevicesChanged;
    Property<std::uint32_t> numTotalRecordings { 0 };
    Property<MixTypePlexo> selectedMix { kStreamMix };
    Property<MixTypePlexo> headphoneMix { kMix1 };
    Property<MixTypePlexo> monitorMix { kMix6 };
    Property<bool> headphoneMute { false };
    Property<bool> monitorMute { false };
    Property<bool> soloActive { false };

    HidDevices& hidDevices;
    /** The devices' update needs for views that must not wait on a device (the add-channel list). */
    std::unique_ptr<plexo::UpdateNeedAnswers> updateNeedAnswers;
    /** The same, over the process-wide offer list with the exchanges on the system clock: what the wizard's
        cards show. In the application the session follows that list and clock, so this is `updateNeedAnswers`;
        a session given a list of its own gets a second set of answers here, made on first use. */
    plexo::UpdateNeedAnswers& ProcessUpdateNeedAnswers();
    /** The maker devices' channel counts, read off the message thread when a device arrives or its audio
        device is found; a channel whose device's counts change takes them. */
    std::unique_ptr<plexo::ChannelCountCache> channelCounts;
    AudioIODevices& audioDevices;
    plexo::SessionMixer& mixer;
    TaloPlexoKadraPads* pads;
    Property<UIMode>& uiMode;
    Property<bool>& padsFadeActive;
    Property<bool>& systemAsleep;

    std::array<AudioDeviceChannel, kNumDeviceSlots + 1> audioDeviceChannels; // the last is the fallback
    std::vector<ChannelUID> channelsToBind;
    std::vector<ChannelUID> channelsToUnbind;
    std::array<VirtualChannel, 3> virtualChannels; // the last is the fallback
    std::array<std::unique_ptr<SystemInputDevice>, kNumDeviceSlots> systemInputDevices;
    SoundsChannel soundsChannel;
    std::unique_ptr<DBCurve> levelCurve;
    std::map<ChannelUID, CachedDevice> cachedDevices;
    bool bindingInProgress = false;
    bool syncingDeviceSetting = false;
    bool applyingSessionData = false;
    std::int64_t bindingStartMs = 0;

    // Record access.
    const Session::Device& FindDevice(BaseSessionInfo::UID uid);
    WirelessSessionInfo& GetModelInfo(BaseSessionInfo::UID uid);
    ViskoStiloSessionInfo& GetViskoStiloInfo(BaseSessionInfo::UID uid);
    ViskoLite2SessionInfo& GetViskoLite2Info(BaseSessionInfo::UID uid);
    OrlaTenorSessionInfo& GetOrlaTenorInfo(BaseSessionInfo::UID uid);
    Property<bool>& GetInputMuteProperty(BaseSessionInfo::UID uid);
    void PushCompressorParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const CompressorParams& params);
    void PushNoiseGateParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const NoiseGateParams& params);
    void PushSheenexParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const SheenexParams& params);
    void PushBassoloParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const BassoloParams& params);
    void PushPad(BaseSessionInfo::UID uid, bool value);
    void PushHfBoost(BaseSessionInfo::UID uid, bool value);

    // Snapshot and apply.
    /** Fills the record from the live session (the record's own version is kept). */
    void GetSessionData(SessionData& data);
    /** Applies a record; full (the start-up load) also replaces the remembered device switches. */
    void SetSessionData(const SessionData& data, bool full);
    /** Completes the record of a device about to take a slot; disableMix6 when microphones are excluded. */
    void FillAudioDeviceChannelData(SessionData::AudioDeviceChannelData& record, bool disableMix6);
    /** The application's monitor-mix setting (0 microphones excluded, 1 included); -1 when none is followed. */
    int CurrentMonitorMix() const { return monitorMixSetting ? monitorMixSetting() : -1; }

    // Channel layout.
    void AddChannel(ChannelUID uid);
    void RemoveChannel(ChannelUID uid);
    void AssignHeadphoneIndices();
    /** A maker device's input and output channel counts: 2 and 0 for the wireless receivers, without asking
        the audio layer; else those of its audio device, found by the UID made from product code and serial
        number (0 and 0, and false, when there is none). Waits on the audio layer: the query thread reads
        the counts for `channelCounts` by this rule. Any thread. */
    bool ReadDeviceChannelCounts(std::uint16_t productCode, const juce::String& serial, int& inputs, int& outputs);
    /** The device's counts by the rule above as far as they are known, never waiting: a receiver's at once,
        others' once read (`channelCounts`). New channels, binding and the wizard's "Finish" count by it. */
    std::optional<plexo::ChannelCounts> KnownDeviceChannelCounts(std::uint16_t productCode,
                                                                 const juce::String& serial);

    // Binding.
    /** Whether the device record of a channel's device has its audio input found (both inputs for an
        Embrelo); false when there is no record. */
    bool IsDeviceReady(const ChannelUID& uid);
    void OnAudioDeviceUIDChanged(ChannelUID uid, int slot);
    void OnDeviceListChanged();
    /** The device's counts have been read: every channel of the device takes them (and the file is saved). */
    void OnChannelCountsChanged(std::uint16_t productCode, const juce::String& serial);

    // Mixer and headphone sync.
    void UpdateMixSourceLevel(MixerChannelTypePlexo t, int m, float dB);
    void UpdateMixSourceMute(MixerChannelTypePlexo t, int m);
    void UpdateInputGain(MixerChannelTypePlexo t, int slot, float dB);
    void RefreshHeadphoneOutputs();
    void RefreshHeadphoneOutput(int h);
    void RefreshMainHeadphoneOutput();
    void UpdateDeviceMonitor(MixerChannelTypePlexo t, int m, bool on);
    bool IsAudibleInMix(MixerChannelTypePlexo t, int m);
    AudioDeviceChannel& GetHeadphoneChannel(int h);

    // Reactions.
    void SyncVirtualChannel(int i);
    void OnUIModeChanged(UIMode mode);
    void OnSystemSleepChanged(bool asleep);
    void OnHeadphoneMixChanged(MixTypePlexo mix);
    /** Left to the session's persistence and channel-management layers. */
    /** Resets mix selections that name a missing headphone output, then writes the session file now, after the
        saves still being written. */
    void SaveSession();
    /** Waits until the saves a change of the session handed to the writer have been written. */
    void FinishSaves();
    /** Mix 6 of every assigned device channel is disabled while the monitor leaves the microphones out (0). */
    void OnMonitorMixChanged(int monitorSetting);
    /** Re-evaluates each device channel's update requirement; a channel whose requirement changed binds again. */
    void RefreshUpdateRequired();
    /** A device channel's device came (true) or went; a transmitter that changed product is renamed. */
    void OnDeviceConnectedChanged(bool connected, int slot);
    /** Hands a device channel's changed processing record (compressor, noise gate, Sheenex or Bassolo) to
        its microphone; not while a snapshot is applied. */
    template <typename Params>
    void OnChannelProcessingChanged(int slot, const Params& value);
    /** A microphone that sets its headphone level itself (product 53) gives its level to the followed mix. */
    void OnHeadphoneIndexChanged(int slot);
    /** Before mix 0 of channel type t takes newDB: moves its linked mixes by the same fader travel. */
    void ApplyLinkedLevel(MixerChannelTypePlexo t, float newDB);
    /** Before mix 0 of channel type t takes a mute: linked mixes take it too. */
    void ApplyLinkedMute(MixerChannelTypePlexo t, bool mute);
    /** Linking mix m copies mix 0's level and mute; unlinking sets its mute to its disabled switch. */
    void OnLinkChanged(MixerChannelTypePlexo t, int m, bool linked);
    /** The device-setting hand-overs of device channel `slot`. */
    void OnPadChanged(int slot, bool value);
    void OnHpfChanged(int slot, const HighPassFiltrable& value);
    void OnHfBoostChanged(int slot, bool value);
    void OnTrimwiseChanged(int slot, WirelessDevice::TrimwiseMode value);
    /** The headphone level, in dB, of a direct-monitor level byte (0 to 100) of a device of the given type. */
    static float HeadphoneLevelFromDevice(int type, std::uint8_t level);

    /** Update checks made by binding and by device-list changes (none waits on a device). */
    int UpdateChecksMade() const noexcept { return updateChecks; }
    /** How often the pending lists were rebuilt. */
    int DeviceListRebuilds() const noexcept { return deviceListRebuilds; }

private:
    /** The channel of a mixer type: device channel 0 to 3, virtual 4 or 5, sounds 8, else the fallback. */
    Channel& ChannelOfType(MixerChannelTypePlexo t);
    AudioDeviceChannel* DeviceChannelOfType(MixerChannelTypePlexo t);
    bool OutputFollowsMix(int h, int m) const;
    /** The other inputs of p's Embrelo on the same headphone output: their monitor switch and strip flag. */
    void MonitorOtherEmbreloInputs(AudioDeviceChannel& p, int m, const std::function<bool(AudioDeviceChannel&)>& heard);
    int SlotOf(const ChannelUID& uid) const;
    bool IsUpdateRequired(BaseSessionInfo::UID uid);
    void ApplyGainRange(AudioDeviceChannel& channel, int slot, bool valid);
    void BindMakerDevice(AudioDeviceChannel& channel, const ChannelUID& uid, int slot);
    void BindSystemDevice(AudioDeviceChannel& channel, int slot);
    void UnbindSystemDevice(AudioDeviceChannel& channel, int slot);
    void SyncChannelToMixer(Channel& channel, int slot);
    void PushStreamSolo(MixerChannelTypePlexo t, bool solo);
    void PostHeadphoneRefresh(int slot);
    void AttachMixReactions(Channel& channel, MixerChannelTypePlexo t, bool sounds);
    void SetSoundsLevel(int m, float dB);
    std::int64_t NowMs() const;
    void GiveUpBinding();
    /** Walks a copy of a pending list: drops entries of no channel, calls bind for the others still listed. */
    void WalkPending(std::vector<ChannelUID>& list, bool onlyReady);
    void AddDeviceChannel(const ChannelUID& uid, std::uint32_t colour, int position, int otherMakersDevices);
    /** The session as a save writes it, mix selections of a missing headphone output reset first. */
    SessionData DataToSave();
    /** The save a change of the session asks for: its data is taken here and written beside the window's
        thread, which never waits on the disk for it. */
    void SaveSessionSoon();

    template <typename T>
    void Keep(T&& connection)
    {
        connections.emplace_back(std::forward<T>(connection));
    }

    Services services;
    const plexo::Clock& clock;
    plexo::AudioHal& hal;
    int updateChecks = 0;
    std::unique_ptr<plexo::UpdateNeedAnswers> processUpdateNeedAnswers; // see ProcessUpdateNeedAnswers
    int deviceListRebuilds = 0;
    std::vector<sigslot::scoped_connection> connections;
    sigslot::scoped_connection monitorMixConnection;
    std::function<int()> monitorMixSetting;
    std::unique_ptr<plexo::SerialWriter> saves;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TaloPlexoSession)
};
