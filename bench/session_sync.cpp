// The mixer session's per-call work. Budgets: binding an Embrelo's second input (bitmap 2) under 200 us; the
// mixer sync of one channel (seven mixes, input gain, solo) under 50 us, 0.3% of a 16.7 ms frame. A bound microphone
// adds its HID exchanges (headphone level, processing) to the sync, which the message thread hands to the settings
// thread (DeferredSets) as the application does; the virtual-channel case shows the sync alone.
//
// budget: BM_BindEmbreloSecondInput time < 200 us
// budget: BM_MixerSyncOneChannel/deferred_sets:1 time < 50 us

#include "devices/audio/AudioQueries.h"
#include "devices/audio/MakerDeviceAudio.h"

#include "JuceBenchmarkMain.h"
#include "SessionBenchRig.h"
#include "sim/SimulatedUsbMicrophone.h"

namespace {

/** A session with one simulated Embrelo plugged (it answers settings and processing writes as the device
    does, so the figures include the HID exchanges a bound microphone costs) and its audio device ready. */
struct Rig : plexo::bench::SessionRig
{
    Rig() : SessionRig({ 35 })
    {
        plexo::FakeAudioHal::Device d;
        d.uid = GetCoreAudioDeviceUID(35, "BENCH");
        d.name = "Embrelo";
        d.inputStreams = { 2 };
        d.outputStreams = { 2 };
        d.inputVolume = { { 1u, 0.0f }, { 2u, 0.0f } };
        d.inputVolumeRange = { { 1u, { -10.0, 20.0 } }, { 2u, { -10.0, 20.0 } } };
        hal.AddDevice(d);
        bus.Plug(mic);
        hid.Scan();
        MakeSession();
        target = hid.GetTargets().front();
        auto& record = *const_cast<Session::Device*>(&session->FindDevice({ target, 15 }));
        // The inputs' channel counts are read on the query thread: let it answer before and after the
        // inputs look for their audio device, as the message loop would.
        plexo::AudioQueries::Shared().Flush();
        record.inputDevice->timerCallback();
        record.inputDevice2->timerCallback();
        plexo::AudioQueries::Shared().Flush();
        session->applyingSessionData = true;
        session->audioDeviceChannels[0].uid.Set(ChannelUID { { target, BaseSessionInfo::Embrelo }, 2 });
        session->audioDeviceChannels[0].headphoneIndex.Set(0);
        session->applyingSessionData = false;
    }

    std::shared_ptr<plexo::sim::SimulatedUsbMicrophone> mic = std::make_shared<plexo::sim::SimulatedUsbMicrophone>(35, "BENCH");
    int target = -1;
};

void BM_BindEmbreloSecondInput(benchmark::State& state)
{
    Rig rig;
    auto& channel = rig.session->audioDeviceChannels[0];
    for (auto _ : state)
        rig.session->OnAudioDeviceUIDChanged(channel.uid.Get(), 0);
    if (!channel.connected.Get())
        state.SkipWithError("not bound");
}

void BM_MixerSyncOneChannel(benchmark::State& state)
{
    Rig rig;
    auto& s = *rig.session;
    auto& channel = s.audioDeviceChannels[0];
    s.OnAudioDeviceUIDChanged(channel.uid.Get(), 0);
    if (state.range(0) == 0)
        rig.sets.reset();
    else
        rig.sets->Flush();
    const auto requestsBefore = rig.mic->OutputReports().size();
    float level = 0.0f;
    for (auto _ : state)
    {
        level = level < -30.0f ? 0.0f : level - 1.0f; // a changed level each time, as a fader move sends
        for (int m = 0; m < 7; ++m)
        {
            s.UpdateMixSourceLevel(kDeviceChannel1, m, level);
            s.UpdateMixSourceMute(kDeviceChannel1, m);
        }
        s.UpdateInputGain(kDeviceChannel1, 0, level);
        s.mixer.StreamSolo(kDeviceChannel1)->Set(channel.solo.Get());
        // The device's settings sets went to their own thread; they are made before the next sync (untimed),
        // as a fader's next move finds them made.
        if (rig.sets != nullptr)
        {
            state.PauseTiming();
            rig.sets->Flush();
            state.ResumeTiming();
        }
    }
    state.counters["device_requests"] = double(rig.mic->OutputReports().size() - requestsBefore) / double(state.iterations());
}

/** The same sync for a channel without a device (a virtual channel): the session's and mixer's work alone. */
void BM_MixerSyncVirtualChannel(benchmark::State& state)
{
    plexo::bench::SessionRig rig;
    auto& s = rig.MakeSession();
    auto& channel = s.virtualChannels[0];
    float level = 0.0f;
    for (auto _ : state)
    {
        level = level < -30.0f ? 0.0f : level - 1.0f;
        channel.mixes[0].outputLevelDB.Set(level);
        s.SyncVirtualChannel(0);
    }
}

} // namespace

BENCHMARK(BM_BindEmbreloSecondInput)->Unit(benchmark::kMicrosecond);
// Argument deferred_sets: 1 as the application runs (the sets on their own thread), 0 with every set made and
// its answer awaited on the message thread.
BENCHMARK(BM_MixerSyncOneChannel)->ArgName("deferred_sets")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerSyncVirtualChannel)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
