#pragma once
// The engine: builds, owns and wires every part of the console that is not a window, in a fixed order,
// starts their threads, builds the aggregate audio device and runs the audio callback through it; tears
// all down in reverse, restoring the system's default devices and saving the session and pads.
//
// Threads: built, reacting to settings and destroyed on the message thread. The audio thread reaches the
// mixer, session, audio settings and device layout only through the audio callback, which the destructor
// removes first.

#include "app/AggregateDevice.h"
#include "app/ApplicationSettings.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "app/KeyListenerModel.h"
#include "app/TaloPlexoAudioCallback.h"
#include "audio/dsp/AudioSettings.h"
#include "devices/audio/AudioIODevices.h"
#include "audio/streams/FilePlayer.h"
#include "mixer/Mixer.h"
#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"
#include "devices/hid/HidDevices.h"
#include "devices/models/DeferredSets.h"
#include "devices/session/SessionServices.h"
#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "pads/EffectsPads.h"
#include "pads/FactorySoundsAssigner.h"
#include "pads/MixerPads.h"
#include "pads/SoundPadAssigner.h"
#include "pads/SoundPads.h"
#include "pads/TaloPlexoKadraPads.h"
#include "recording/AudioExporter.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "session/FactorySounds.h"
#include "session/MixerSessionAdapter.h"
#include "session/SessionPair.h"
#include "session/TaloPlexoSession.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/PlexoAppUpdater.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

namespace plexo {
class HidBackend;
}

class TaloPlexoEngine : public plexo::KeyListenerModel
{
public:
    using UIMode = int;
    using PlexoAppUpdater = ::PlexoAppUpdater;
    using FirmwareDataOTA = ::FirmwareDataOTA;

    /** What the engine reaches outside the process; tests replace each. */
    struct Services
    {
        /** The audio hardware layer (null: the system's, which the engine builds and owns). */
        plexo::AudioHal* audioHal = nullptr;
        /** The device type that opens the aggregate device (null: the Linux aggregate type over the Linux
            layer). */
        std::function<std::unique_ptr<juce::AudioIODeviceType>(plexo::AudioHal&)> makeDeviceType;
        /** The HID back-end (null: the system's). */
        plexo::HidBackend* hidBackend = nullptr;
        /** Where the factory sounds of a first start come from (null: the embedded ones). */
        plexo::FactorySoundLookup factorySounds = nullptr;
        /** The clock of the pad bank, of the wait for a new aggregate device and of the device session's and
            the firmware watcher's questions to the devices (null: the system's). */
        plexo::Clock* clock = nullptr;
        /** The tick of the HID scan and the audio device lists, started by the engine (null: one of the
            engine's own). It must outlive the engine. */
        plexo::PollTick* pollTick = nullptr;
    };

    TaloPlexoEngine(ApplicationSettings& settings, Property<bool>& suspended, PlexoAppUpdater& appUpdater,
                    FirmwareDataOTA& firmwareData, Services services);
    ~TaloPlexoEngine() override;
    TaloPlexoEngine(const TaloPlexoEngine&) = delete;
    TaloPlexoEngine& operator=(const TaloPlexoEngine&) = delete;

    // Reactions to the settings, the audio device and the recorder.
    void OnRecordStateChanged(MultiTrackRecorder::RecordState state);
    void OnSampleRateChanged(double sampleRate);
    void OnBlockSizeChanged(unsigned long blockSize);
    void OnLatencyChanged(ApplicationSettings::LatencyType latency);
    void OnOutputDeviceChanged(const juce::String& outputDevice);
    void OnRecordingTypeChanged(ApplicationSettings::RecordingType type);
    void OnCompressionChanged(ApplicationSettings::CompressionType compression);
    /** Enables and names the recorder's eight tracks from the session and the recording type. While a
        recording runs the change waits until it stops. */
    void NameRecordingTracks();
    /** Rebuilds the aggregate device from the session's bound devices, the virtual devices and the monitor
        output, and opens it. */
    void UpdateAggregateDevice();

    /** The buffer size a latency setting asks for. */
    static int BufferSizeFor(ApplicationSettings::LatencyType latency) noexcept { return latency == 0 ? 64 : 128; }

    // The keyboard's view of the pads and the recordings player.
    int GetPadsPerBank() const override;
    int GetBankIndex() const override;
    bool IsKeyboardBlocked() const override;
    void SetPadPressed(int padIndex, bool pressed) override;
    bool HasSoundsChannel() const override;
    int GetViewMode() const override { return uiMode.Get(); }
    bool IsPlayerLoaded() const override;
    bool IsPlayerPlaying() const override;
    void StartPlayer() override;
    void StopPlayer() override;

    /** Ends what a quit must not leave half-done, before the quit's save: a running recording is stopped
        (its files completed and counted), a running export is cancelled (its outputs and the folder it made
        removed), and the factory sounds still being copied are put in place. Message thread; the audio may
        still run. */
    void FinishBeforeQuit();

    /** Writes the session file and, when no device provides the pads, the pads file, as a pair
        (plexo::SaveSessionAndPads). Returns the files that could not be written (none when all went well).
        The destructor saves the same way only when this was never called, so the application saves at quit,
        once, where the user can still be told. */
    juce::StringArray SaveFiles(const plexo::PairSaveSteps& steps = nullptr);

    /** Whether the session's device and virtual channels are all unbound (first use). */
    bool AreAssignableChannelsEmpty() const;
    bool IsAppUpdateAvailable() const { return appUpdater.IsUpdateOffered(); }

private:
    /** The system's audio layer when the services name none. Declared first, so every part that uses the
        layer goes before it. */
    std::unique_ptr<plexo::AudioHal> systemHal;
    /** The engine's own poll tick when the services name none; it outlives every poll on it. */
    std::unique_ptr<plexo::PollTick> ownPollTick;

public:
    Property<UIMode> uiMode { 0 };
    Property<bool> enabled { false };
    /** The session's recordings counter as the recordings library reads it (a signed count). */
    Property<int32_t> recordingCounter { 0 };
    sigslot::signal_st<> deleteKeyPressed;
    ApplicationSettings& applicationSettings;
    const juce::File documentsFolder;
    std::unique_ptr<AudioSettings> audioSettings;
    std::unique_ptr<juce::AudioFormatManager> formatManager;
    std::unique_ptr<juce::TimeSliceThread> backgroundThread;
    /** Reads ahead for the recordings player alone: no export, scan or backup step ever holds it. */
    std::unique_ptr<juce::TimeSliceThread> playerThread;
    std::unique_ptr<FilePlayer> filePlayer;
    std::unique_ptr<MultiTrackRecorder> recorder;
    std::unique_ptr<HidDevices> hidDevices;
    /** The message thread's settings sets, made on a thread of their own so the window never waits on a
        device; gone before the transport. */
    std::unique_ptr<plexo::DeferredSets> deferredSets;
    std::unique_ptr<AudioIODevices> audioIODevices;
    std::unique_ptr<GenericFirmwareUpdater> firmwareUpdater;
    std::unique_ptr<TaloPlexoKadraPads> kadraPads;
    std::unique_ptr<SoundPads> soundPads;
    std::unique_ptr<MixerPads> mixerPads;
    std::unique_ptr<EffectsPads<8>> effectsPads;
    std::unique_ptr<Mixer> mixer;
    /** The firmware updater and the mixer as the session reaches them. */
    std::unique_ptr<plexo::SessionUpdater> sessionUpdater;
    std::unique_ptr<plexo::MixerSessionAdapter> sessionMixer;
    std::unique_ptr<TaloPlexoSession> session;
    std::unique_ptr<FirmwareWatcher> firmwareWatcher;
    std::unique_ptr<SoundPadAssigner> soundPadAssigner;
    std::unique_ptr<FactorySoundsAssigner> factorySoundsAssigner;
    std::unique_ptr<PodcastsContent> podcastsContent;
    std::unique_ptr<AudioExporter> exporter;
    std::unique_ptr<Wexo2BackUp> backUp;
    std::unique_ptr<Wexo2FactoryResetter> factoryResetter;
    PlexoAppUpdater& appUpdater;
    FirmwareDataOTA& firmwareData;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<TaloPlexoAudioCallback> audioCallback;
    AggregateDevice::AudioDeviceConfig aggregateConfig;
    AudioObjectID savedDefaultInputDevice = plexo::kNoAudioObject;
    AudioObjectID savedDefaultOutputDevice = plexo::kNoAudioObject;
    bool incompatibleDriverDetected = false;

private:
    void ApplyTrackNames();

    plexo::AudioHal& hal;
    plexo::Clock& clock;
    /** Track names and the extension wait while a recording runs. */
    bool trackNamesPending = false;
    bool compressionPending = false;
    /** Whether the base virtual device was made the system's default in this run. */
    bool baseDeviceMadeDefault = false;
    /** Whether the session and pads were saved for the quit (the destructor then saves nothing). */
    bool filesSaved = false;
    std::vector<sigslot::scoped_connection> connections;
    std::vector<sigslot::scoped_connection> settingsConnections;
};
