// The session saves itself synchronously on the message thread at every session change. Budget: SaveSession of a
// session with four device channels (snapshot, write to a temporary file, rename) under 5 ms, under a third of a
// 16.7 ms frame. Measured on tmpfs (/dev/shm when present), so the figure is the program's work, not the disk's.

#include "audio/io/AudioIODevices.h"
#include "devices/hid/HidDevices.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/hid/FakeHidBackend.h"
#include "session/FakeSessionMixer.h"
#include "session/SessionFile.h"
#include "session/TaloPlexoSession.h"

#include "JuceBenchmarkMain.h"

#include <cstdlib>

namespace {

struct NoUpdater
{
    Property<int> Target { -1 };
    sigslot::signal_st<int> StateChanged, Finished;
    std::uint32_t GetAvailableVersion(std::uint16_t) const { return 0; }
};

/** Points HOME (and so Documents) at a fresh folder on tmpfs for the life of the object. */
struct TmpfsHome
{
    TmpfsHome()
    {
        const juce::File shm("/dev/shm");
        const juce::File base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        folder = base.getNonexistentChildFile("plexo-bench-home", {}, false);
        folder.createDirectory();
        folder.getChildFile(".config").createDirectory();
        folder.getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
        if (const char* h = std::getenv("HOME"))
            previous = h;
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TmpfsHome()
    {
        ::setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    juce::File folder;
    juce::String previous;
};

SessionData FourDeviceSession()
{
    SessionData data;
    data.audioDevices.resize(4);
    for (size_t i = 0; i < data.audioDevices.size(); ++i)
    {
        auto& device = data.audioDevices[i];
        device.uid.sessionUID = { static_cast<int32_t>(1000 + i), 18 };
        device.name = "Microphone & Co " + std::to_string(i);
        device.inputLevelDB = 0.1f * static_cast<float>(i);
        device.position = static_cast<int32_t>(i);
        device.product = 53;
        device.sn = "SN-000" + std::to_string(i);
        device.fwVersion = "1.2.3";
        device.compressor.enabled = 1;
        device.headphoneIndex = static_cast<int32_t>(i);
        for (auto& mix : device.mixes)
            mix.outputLevelDB = -6.5f;
    }
    data.virtualDevices.resize(2);
    data.virtualDevices[0].name = "SYSTEM";
    data.virtualDevices[1].name = "VIRTUAL";
    data.sounds.uid.sessionUID.commsUID = 8;
    data.sounds.name = "SOUNDS";
    for (uint32_t i = 0; i < 4; ++i)
        data.cachedDevices[ChannelUID { { static_cast<int32_t>(i), 16 }, 1 }] = CachedDevice {};
    return data;
}

void BM_SaveSession4Devices(benchmark::State& state)
{
    TmpfsHome home;
    plexo::FakeHidBackend bus;
    plexo::FakeAudioHal hal;
    HidDevices hid { bus };
    hid.stopTimer();
    NoUpdater updater;
    plexo::SessionUpdaterFor<NoUpdater, NoUpdater> link { updater, updater };
    Property<bool> asleep { false };
    std::list<FirmwareOffer> offers;
    AudioIODevices audioDevices { hal, 0 };
    plexo::FakeSessionMixer mixer;
    Property<UIMode> uiMode { kMixerView };
    Property<bool> padsFade { false };
    TaloPlexoSession::Services services;
    services.session.firmwareOffers = &offers;
    services.session.audioHal = &hal;
    {
        TaloPlexoSession session(hid, audioDevices, link, asleep, mixer, nullptr, uiMode, padsFade, services);
        session.SetSessionData(FourDeviceSession(), true);
        session.SaveSession(); // creates the application's folder
        const juce::File file = GetSessionFilePath();
        if (!file.existsAsFile())
            state.SkipWithError("session file not written");
        for (auto _ : state)
            session.SaveSession();
        state.counters["bytes"] = static_cast<double>(file.getSize());
    }
}

} // namespace

BENCHMARK(BM_SaveSession4Devices)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
