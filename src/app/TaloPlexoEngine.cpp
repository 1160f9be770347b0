#include "app/TaloPlexoEngine.h"

#include "audio/formats/ProgramFormats.h"
#include "audio/streams/ReadAheadQuit.h"
#include "devices/models/FindDeviceVolume.h"
#include "pads/FactorySoundData.h"
#include "platform/audio/LinuxAggregateDeviceType.h"
#include "platform/audio/LinuxAudioHal.h"
#include "platform/files/RegularFile.h"
#include "platform/hid/LinuxHidBackend.h"
#include "platform/locks/NamedLock.h"
#include "session/ApplicationFolders.h"
#include "session/DeviceNames.h"
#include "session/SessionFile.h"
#include "session/SessionPair.h"
#include "session/SafeFileIO.h"
#include "session/SessionStartup.h"
#include "updates/packages/UpdateNetwork.h"

#include <iostream>

namespace {

bool IsEmptyChannelUID(const ChannelUID& uid) { return uid == plexo::EmptyChannelUID(); }

/** Configures the namespace of transmitter volumes from the settings' text: empty clears it; a text that is
    not 32 hex digits is ignored (and said on stderr). */
void ConfigureVolumeNamespace(const juce::String& text)
{
    const auto ns = plexo::volumes::ParseVolumeNamespace(text);
    if (!ns && text.trim().isNotEmpty())
        std::cerr << "TALO Plexo: the setting \"" << plexo::volumes::kNamespaceSettingKey
                  << "\" is not 32 hex digits; no transmitter volume will be found.\n";
    plexo::volumes::SetVolumeNamespace(ns);
}

std::unique_ptr<juce::AudioIODeviceType> DefaultDeviceType(plexo::AudioHal& hal)
{
    if (auto* linux = dynamic_cast<plexo::LinuxAudioHal*>(&hal))
        return std::make_unique<plexo::LinuxAggregateDeviceType>(*linux);
    return nullptr;
}

} // namespace

TaloPlexoEngine::TaloPlexoEngine(ApplicationSettings& settings, Property<bool>& suspended, PlexoAppUpdater& updater,
                                 FirmwareDataOTA& data, Services services)
    : systemHal(services.audioHal != nullptr
                    ? nullptr
                    : std::make_unique<plexo::LinuxAudioHal>(plexo::LinuxAudioHal::Options::FromEnvironment())),
      applicationSettings(settings),
      documentsFolder(plexo::GetApplicationFolder()),
      appUpdater(updater),
      firmwareData(data),
      hal(services.audioHal != nullptr ? *services.audioHal : *systemHal),
      clock(services.clock != nullptr ? *services.clock : plexo::Clock::System())
{
    audioSettings = std::make_unique<AudioSettings>();
    audioSettings->warmUps = std::make_unique<plexo::WarmUps>();
    formatManager = std::make_unique<juce::AudioFormatManager>();
    // WAV, then MP3 as the default format, before anything that reads or writes sound is built.
    plexo::RegisterProgramFormats(*formatManager);
    backgroundThread = std::make_unique<juce::TimeSliceThread>("TALO Plexo background");
    playerThread = std::make_unique<juce::TimeSliceThread>("Recordings player");
    filePlayer = std::make_unique<FilePlayer>(*playerThread, *formatManager, 0);
    recorder = std::make_unique<MultiTrackRecorder>(*backgroundThread, *formatManager, documentsFolder.getFullPathName());
    if (services.pollTick == nullptr)
        ownPollTick = std::make_unique<plexo::PollTick>();
    auto& pollTick = services.pollTick != nullptr ? *services.pollTick : *ownPollTick;
    pollTick.Start();
    hidDevices = std::make_unique<HidDevices>(
        services.hidBackend != nullptr ? *services.hidBackend : plexo::SystemHidBackend(), pollTick);
    deferredSets = std::make_unique<plexo::DeferredSets>(*hidDevices);
    audioIODevices = std::make_unique<AudioIODevices>(hal, pollTick);
    firmwareUpdater = std::make_unique<GenericFirmwareUpdater>(firmwareData, *hidDevices, clock);
    kadraPads = std::make_unique<TaloPlexoKadraPads>(clock);
    // Deleting a pad, or its custom censor sound, removes files only inside the pads' own folders there.
    kadraPads->SetSoundsFolder(GetSoundsFolder());
    // Pad i takes palette colour i mod 12 and the palette follows the pads' device; the pads file, loaded
    // later, replaces the colours with the saved ones.
    kadraPads->StartUp();
    soundPads = std::make_unique<SoundPads>(*kadraPads, *formatManager, *audioSettings);
    mixerPads = std::make_unique<MixerPads>(*kadraPads, *formatManager, *audioSettings);
    effectsPads = std::make_unique<EffectsPads<8>>(*kadraPads);
    mixer = std::make_unique<Mixer>(*audioSettings, aggregateConfig, *filePlayer, *soundPads, *mixerPads, *effectsPads,
                                    *recorder);
    sessionUpdater = std::make_unique<
        plexo::SessionUpdaterFor<GenericFirmwareUpdater, FirmwareDataOTA>>(*firmwareUpdater,
                                                                                            firmwareData);
    sessionMixer = std::make_unique<plexo::MixerSessionAdapter>(*mixer);
    TaloPlexoSession::Services sessionServices;
    sessionServices.session.clock = &clock;
    sessionServices.session.lateAnswerClock = &clock;
    sessionServices.session.arrivalsOffMessageThread = true; // a device that is slow to answer never holds the window
    ConfigureVolumeNamespace(applicationSettings.wirelessVolumeNamespace.Get());
    sessionServices.session.findDeviceVolume = FindDeviceVolume;
    session = std::make_unique<TaloPlexoSession>(*hidDevices, *audioIODevices, *sessionUpdater, suspended,
                                                 *sessionMixer, kadraPads.get(), uiMode, mixerPads->fading,
                                                 applicationSettings.monitorMix, std::move(sessionServices));
    // The watcher asks the devices, and waits for their late answers, on the session's clock.
    firmwareWatcher = std::make_unique<FirmwareWatcher>(*hidDevices, *session, *firmwareUpdater,
                                                        plexo::FirmwareOfferList(), clock, clock);
    // The engine owns the mixer session; the assigner is given none.
    soundPadAssigner = std::make_unique<SoundPadAssigner>(*kadraPads, nullptr, *formatManager, GetSoundsFolder());
    soundPadAssigner->Start();
    factorySoundsAssigner = std::make_unique<FactorySoundsAssigner>(*soundPadAssigner, *kadraPads);
    auto followCounter = [this](std::uint32_t count) {
        recordingCounter.Set(static_cast<int32_t>(std::min<std::uint32_t>(count, INT32_MAX)));
    };
    followCounter(session->numTotalRecordings.Get());
    connections.emplace_back(session->numTotalRecordings.Changed.connect(followCounter));
    // The recordings folder also holds what the program keeps there for other purposes: known by where the
    // program put it, never by the files inside, so a stereo mix dropped into one never makes it a recording.
    juce::Array<juce::File> otherUse { GetSoundsFolder(), applicationSettings.GetFile().getParentDirectory(),
                                       plexo::UpdateCacheFolderPath() };
    otherUse.addArray(plexo::NamedLock::DefaultFolders());
    podcastsContent = std::make_unique<PodcastsContent>(
        *formatManager, recordingCounter, *backgroundThread, documentsFolder,
        [otherUse, sessionFile = GetSessionFilePath()](const juce::File& folder) {
            for (const auto& own : otherUse)
                if (plexo::files::IsSameEntry(folder, own))
                    return true;
            return plexo::IsKeptCopy(sessionFile, folder);
        },
        [](const juce::File& meta) { return plexo::KeepAside(meta) != juce::File(); },
        plexo::ReportKeptAside);
    exporter = std::make_unique<AudioExporter>(*backgroundThread, *formatManager);
    backUp = std::make_unique<Wexo2BackUp>(*hidDevices, *backgroundThread);
    factoryResetter = std::make_unique<Wexo2FactoryResetter>(*hidDevices, *backgroundThread);
    audioCallback = std::make_unique<TaloPlexoAudioCallback>(*audioSettings, *mixer, *session, aggregateConfig, hal);
    auto type = services.makeDeviceType ? services.makeDeviceType(hal) : DefaultDeviceType(hal);
    if (type != nullptr)
        deviceManager.addAudioDeviceType(std::move(type));

    // The system's defaults, before the aggregate device may change them.
    savedDefaultInputDevice = hal.GetDefaultDevice(plexo::AudioScope::input);
    savedDefaultOutputDevice = hal.GetDefaultDevice(plexo::AudioScope::output);

    connections.emplace_back(recorder->state.Changed.connect(
        [this](const MultiTrackRecorder::RecordState& s) { OnRecordStateChanged(s); }));
    connections.emplace_back(audioSettings->sampleRate.Changed.connect([this](const double& r) { OnSampleRateChanged(r); }));
    connections.emplace_back(audioSettings->blockSize.Changed.connect([this](const unsigned long& n) { OnBlockSizeChanged(n); }));
    settingsConnections.emplace_back(applicationSettings.latency.Changed.connect(
        [this](const ApplicationSettings::LatencyType& l) { OnLatencyChanged(l); }));
    settingsConnections.emplace_back(applicationSettings.outputDevice.Changed.connect(
        [this](const juce::String& d) { OnOutputDeviceChanged(d); }));
    settingsConnections.emplace_back(applicationSettings.recording.Changed.connect(
        [this](const ApplicationSettings::RecordingType& t) { OnRecordingTypeChanged(t); }));
    OnSampleRateChanged(audioSettings->sampleRate.Get());
    OnBlockSizeChanged(audioSettings->blockSize.Get());

    LoadSessionFile(*session, *kadraPads, *factorySoundsAssigner,
                    services.factorySounds != nullptr ? services.factorySounds
                                                      : &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
    // Channels added or removed, or a channel's device or inputs changed: the aggregate device follows.
    connections.emplace_back(session->LayoutChanged.connect([this] { UpdateAggregateDevice(); }));
    connections.emplace_back(session->AudioDevicesChanged.connect([this] { UpdateAggregateDevice(); }));
    UpdateAggregateDevice();

    recorder->extension.Set(".wav");
    if (!documentsFolder.isDirectory())
        documentsFolder.createDirectory();
    settingsConnections.emplace_back(applicationSettings.compression.Changed.connect(
        [this](const ApplicationSettings::CompressionType& c) { OnCompressionChanged(c); }));
    OnCompressionChanged(applicationSettings.compression.Get());

    enabled.Set(true);
    soundPads->enabled.Set(true);
    effectsPads->enabled.Set(true);

    for (int slot = 0; slot < TaloPlexoSession::kNumDeviceSlots; ++slot)
        connections.emplace_back(session->audioDeviceChannels[size_t(slot)].name.Changed.connect(
            [this](const juce::String&) { NameRecordingTracks(); }));

    // The keyboard's view of the pad bank and the session.
    connections.emplace_back(kadraPads->range.Changed.connect(
        [this](const KadraPads::RangeInfo& r) { RangeChanged(static_cast<int>(r.padsPerBank)); }));
    connections.emplace_back(kadraPads->bankIndex.Changed.connect([this](const std::int32_t&) { KeysInvalidated(); }));
    connections.emplace_back(kadraPads->keyboardBlocked.Changed.connect([this](const bool&) { KeysInvalidated(); }));
    connections.emplace_back(session->soundsChannel.uid.Changed.connect([this](const ChannelUID&) { KeysInvalidated(); }));

    FileInputAudioStream::StartReadAheadThread(*playerThread);
    backgroundThread->startThread(juce::Thread::Priority::normal);
}

TaloPlexoEngine::~TaloPlexoEngine()
{
    settingsConnections.clear();

    // No block runs from here on.
    deviceManager.removeAudioCallback(audioCallback.get());
    deviceManager.closeAudioDevice();

    // A default that could not be read is left as the system has it.
    if (savedDefaultInputDevice != plexo::kNoAudioObject)
        hal.SetDefaultDevice(plexo::AudioScope::input, savedDefaultInputDevice);
    if (savedDefaultOutputDevice != plexo::kNoAudioObject)
        hal.SetDefaultDevice(plexo::AudioScope::output, savedDefaultOutputDevice);

    if (aggregateConfig.deviceId != plexo::kNoAudioObject)
        hal.DestroyAggregateDevice(aggregateConfig.deviceId);
    aggregateConfig.deviceId = plexo::kNoAudioObject;

    // Saved here only when nobody saved at quit (SaveFiles); nothing can be shown any more, so what is lost
    // is at least said.
    if (!filesSaved)
        for (const auto& file : SaveFiles())
            std::cerr << "TALO Plexo: could not save \"" << file << "\" at quit." << std::endl;

    connections.clear();
    soundPadAssigner.reset();
    session.reset();

    // The recordings player's read-ahead ends now, woken at once, and the player goes with the other parts; a
    // read stuck in a slow file leaves it behind rather than holding the quit, as the sound pads do theirs.
    ReadAheadQuit playerQuit;
    playerQuit.Add(filePlayer, playerThread);
    if (playerQuit.Run() > 0)
        std::cerr << "TALO Plexo: the recording being played was still being read at quit and was left behind."
                  << std::endl;
    // The other parts go in reverse order of declaration; each stops its own threads and timers, and the
    // background thread stops after every part that runs on it.
}

void TaloPlexoEngine::OnRecordStateChanged(MultiTrackRecorder::RecordState state)
{
    if (state != MultiTrackRecorder::Stopped)
        return;
    podcastsContent->contents.refresh();
    session->numTotalRecordings.Set(session->numTotalRecordings.Get() + 1);

    // What changed during the recording applies now.
    if (trackNamesPending)
        NameRecordingTracks();
    if (compressionPending)
        OnCompressionChanged(applicationSettings.compression.Get());
}

void TaloPlexoEngine::OnSampleRateChanged(double sampleRate)
{
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
        recorder->GetTrack(t).sampleRate.Set(sampleRate);
    filePlayer->sampleRate.Set(sampleRate);
}

void TaloPlexoEngine::OnBlockSizeChanged(unsigned long blockSize)
{
    for (int t = 0; t < MultiTrackRecorder::numTracks; ++t)
        recorder->GetTrack(t).bufferSize.Set(blockSize);
    filePlayer->bufferSize.Set(static_cast<decltype(filePlayer->bufferSize.Get())>(blockSize));
}

void TaloPlexoEngine::OnLatencyChanged(ApplicationSettings::LatencyType latency)
{
    juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    const int target = BufferSizeFor(latency);
    if (!device->getAvailableBufferSizes().contains(target))
        return;
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = target;
    deviceManager.setAudioDeviceSetup(setup, false);
}

void TaloPlexoEngine::OnOutputDeviceChanged(const juce::String&) { UpdateAggregateDevice(); }

void TaloPlexoEngine::OnRecordingTypeChanged(ApplicationSettings::RecordingType) { NameRecordingTracks(); }

void TaloPlexoEngine::OnCompressionChanged(ApplicationSettings::CompressionType)
{
    compressionPending = recorder->state.Get() != MultiTrackRecorder::Stopped;
    if (compressionPending)
        return;
    recorder->extension.Set(applicationSettings.compression.Get() == ApplicationSettings::mp3 ? ".mp3" : ".wav");
}

void TaloPlexoEngine::NameRecordingTracks()
{
    trackNamesPending = recorder->state.Get() != MultiTrackRecorder::Stopped;
    if (!trackNamesPending)
        ApplyTrackNames();
}

void TaloPlexoEngine::ApplyTrackNames()
{
    const bool multitrack = applicationSettings.recording.Get() == ApplicationSettings::multitrack;
    auto set = [this](int track, bool on, const juce::String& name, uint64_t channels) {
        auto& t = recorder->GetTrack(track);
        t.enabled.Set(on);
        t.name.Set(name);
        t.numChannels.Set(channels);
    };

    const auto& channels = session->audioDeviceChannels;
    for (int slot = 0; slot < TaloPlexoSession::kNumDeviceSlots; ++slot)
    {
        const auto& channel = channels[size_t(slot)];
        const bool nonTalo = channel.isNonTaloDevice.Get();
        const int position = channel.position.Get();
        int before = 0;
        for (int o = 0; o < TaloPlexoSession::kNumDeviceSlots; ++o)
        {
            const auto& other = channels[size_t(o)];
            if (o != slot && other.position.Get() != -1 && other.position.Get() < position
                && other.isNonTaloDevice.Get() == nonTalo)
                ++before;
        }
        const juce::String name = ChannelNameShown(channel.name.Get()) + " " + TRANS(nonTalo ? "AUDIO_DEVICE" : "MIC_RECORDING_NAME")
                                  + juce::String(before + 1);
        // A track records the channel's input pair: one channel, or two for a stereo bitmap.
        const int bits = plexo::CountSetBits(channel.uid.Get().inputChannelBitmap);
        set(slot, multitrack && !IsEmptyChannelUID(channel.uid.Get()), name,
            static_cast<uint64_t>(std::clamp(bits, 1, MultiTrackRecorder::maxTrackChannels)));
    }

    auto findVirtual = [this](int commsUID) {
        for (size_t i = 0; i < 2; ++i) // the two wired virtual channels
            if (session->virtualChannels[i].uid.Get().sessionUID.commsUID == commsUID)
                return true;
        return false;
    };
    const bool system = findVirtual(4);
    const bool virtualChannel = findVirtual(5);
    set(4, multitrack && system, system ? TRANS("SYSTEM") : juce::String(), 2);
    set(5, multitrack && virtualChannel, virtualChannel ? TRANS("VIRTUAL") : juce::String(), 2);
    set(6, multitrack && !IsEmptyChannelUID(session->soundsChannel.uid.Get()), TRANS("SOUNDS"), 2);
    set(7, true, TRANS("STEREO_MIX_RECORDING_NAME"), 2);
}

void TaloPlexoEngine::UpdateAggregateDevice()
{
    if (plexo::PadsBelongToNoDevice(*kadraPads))
        for (int i = 0; i < KadraPads::numPads; ++i)
            kadraPads->GetPad(i).active.Set(false);

    const AudioObjectID old = aggregateConfig.deviceId;
    deviceManager.closeAudioDevice();
    deviceManager.removeAudioCallback(audioCallback.get());

    plexo::ChooseAggregateSubDevices(hal, plexo::AggregateRequestOf(*session, applicationSettings.outputDevice.Get()),
                                     aggregateConfig);
    if (aggregateConfig.subDeviceUIDs.empty())
    {
        if (old != plexo::kNoAudioObject)
            hal.DestroyAggregateDevice(old);
        NameRecordingTracks();
        return;
    }

    const plexo::AggregateDescription description = plexo::DescribeAggregate(aggregateConfig);
    if (old != plexo::kNoAudioObject)
        hal.DestroyAggregateDevice(old);
    aggregateConfig.deviceId = hal.CreateAggregateDevice(description);
    if (aggregateConfig.deviceId != plexo::kNoAudioObject)
    {
        plexo::WaitForAudioDevice(hal, aggregateConfig.deviceId, clock);
        deviceManager.addAudioCallback(audioCallback.get());
        for (auto* type : deviceManager.getAvailableDeviceTypes())
            type->scanForDevices();
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = aggregateConfig.name;
        setup.sampleRate = 48000.0;
        setup.bufferSize = BufferSizeFor(applicationSettings.latency.Get());
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        deviceManager.initialise(aggregateConfig.inputChannelsNeeded, aggregateConfig.outputChannelsNeeded, nullptr,
                                 false, {}, &setup);

        // The console takes the system's sound in and out through the base virtual device.
        if (!baseDeviceMadeDefault)
        {
            baseDeviceMadeDefault = true;
            const AudioObjectID base = hal.TranslateUIDToDevice(plexo::kVirtualDriverBaseUID);
            if (base != plexo::kNoAudioObject)
            {
                hal.SetDefaultDevice(plexo::AudioScope::input, base);
                hal.SetDefaultDevice(plexo::AudioScope::output, base);
            }
        }
    }
    NameRecordingTracks();
}

void TaloPlexoEngine::FinishBeforeQuit()
{
    // Stopping counts the recording (OnRecordStateChanged), so the save holds the raised counter.
    recorder->Stop();
    exporter->CancelNow();
    factorySoundsAssigner->FinishNow();
}

juce::StringArray TaloPlexoEngine::SaveFiles(const plexo::PairSaveSteps& steps)
{
    filesSaved = true;
    // A save a change asked for and still being written ends first: this pair is the last to reach the disk.
    session->FinishSaves();
    SessionData data;
    std::unique_ptr<plexo::KadraPadsData> pads;
    try
    {
        session->GetSessionData(data);
        // A device's pads live on the device: the pads file keeps the last pads of no device.
        if (plexo::PadsBelongToNoDevice(*kadraPads))
            pads = std::make_unique<plexo::KadraPadsData>(plexo::SnapshotPads(*kadraPads));
    }
    catch (...)
    {
        return { GetSessionFilePath().getFullPathName() };
    }
    return plexo::SaveSessionAndPads(data, pads.get(), GetSessionFilePath(), GetPadsFilePath(), steps);
}

bool TaloPlexoEngine::AreAssignableChannelsEmpty() const
{
    for (int slot = 0; slot < TaloPlexoSession::kNumDeviceSlots; ++slot)
        if (!IsEmptyChannelUID(session->audioDeviceChannels[size_t(slot)].uid.Get()))
            return false;
    for (size_t i = 0; i < 2; ++i)
        if (!IsEmptyChannelUID(session->virtualChannels[i].uid.Get()))
            return false;
    return true;
}

int TaloPlexoEngine::GetPadsPerBank() const { return kadraPads->range.Get().padsPerBank; }
int TaloPlexoEngine::GetBankIndex() const { return kadraPads->bankIndex.Get(); }
bool TaloPlexoEngine::IsKeyboardBlocked() const { return kadraPads->keyboardBlocked.Get(); }

void TaloPlexoEngine::SetPadPressed(int padIndex, bool pressed)
{
    if (kadraPads->IsPadIndex(padIndex))
        kadraPads->GetPad(padIndex).pressed.Set(pressed);
}

bool TaloPlexoEngine::HasSoundsChannel() const { return !IsEmptyChannelUID(session->soundsChannel.uid.Get()); }
bool TaloPlexoEngine::IsPlayerLoaded() const { return filePlayer->GetLength() > 0; }
bool TaloPlexoEngine::IsPlayerPlaying() const { return filePlayer->isPlaying.Get(); }
void TaloPlexoEngine::StartPlayer() { filePlayer->Play(); }
void TaloPlexoEngine::StopPlayer() { filePlayer->Stop(); }
