// The wizard's channel assignment page and its "Finish".
//
// BM_RefreshAssignments: one refresh of a page with 8 filled rows over 12 device channels of USB microphones
// (six two-input microphones): renumbering the rows and rebuilding both lists must fit a 60 Hz frame
// (16.7 ms). The hover checks that the layouts post and that are still pending after 100 refreshes are
// printed (they must not pile up).
//
// BM_Finish: "Finish" with 4 device rows and 2 virtual rows, the session file on tmpfs: within 3 frames
// (50 ms), also with every audio-layer query taking 50 ms (argument 50), as on a slow system: the channel
// counts come from what the query thread has read, and nothing in "Finish" waits on the audio layer.
//
// BM_DragDescriptionField: a card's text field of n bytes (bytes that are no UTF-8, separators and escapes)
// escaped, cut at its separators and unescaped: the work grows linearly with n (Google Benchmark's fitted
// complexity is O(N)); a 1 MB field takes well under a frame.
//
// budget: BM_RefreshAssignments time < 16.7 ms
// budget: BM_Finish time < 50 ms

#include "JuceBenchmarkMain.h"
#include "SessionBenchRig.h"

#include "../tests/support/HeldAudioHal.h"
#include "../tests/support/MakerAudioDevice.h"
#include "../tests/updates/ScriptedFirmwareUpdater.h"
#include "pads/TaloPlexoKadraPads.h"
#include "session/DeviceNames.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "core/Utf8Text.h"
#include "ui/session_edit/DragDescription.h"
#include "ui/session_edit/SessionEditWindow.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include <cstdlib>

namespace {

/** The firmware pieces every wizard view is built with. */
struct Firmware
{
    Firmware(HidDevices& hid, TaloPlexoSession& session, std::list<FirmwareOffer>& offers)
    {
        network.cacheFolder = cache;
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, plexo::Clock::System());
        updater = std::make_unique<plexo::test::ScriptedFirmwareUpdater>(*data);
        watcher = std::make_unique<FirmwareWatcher>(hid, session, *updater, offers, plexo::Clock::System());
    }
    ~Firmware() { cache.deleteRecursively(); }

    juce::File cache = juce::File::createTempFile("wizard-bench");
    plexo::UpdateNetwork network;
    std::unique_ptr<FirmwareDataOTA> data;
    std::unique_ptr<plexo::test::ScriptedFirmwareUpdater> updater;
    std::unique_ptr<FirmwareWatcher> watcher;
};

std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> PlugMicrophones(plexo::bench::SessionRig& rig, int count)
{
    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> devices;
    for (int i = 0; i < count; ++i)
    {
        const auto serial = "E" + std::to_string(i);
        devices.push_back(std::make_shared<plexo::sim::SimulatedUsbMicrophone>(35, serial));
        rig.bus.Plug(devices.back());
        rig.hal.AddDevice(plexo::test::MakerAudioDevice(35, serial));
    }
    rig.hid.Scan();
    return devices;
}

void BM_RefreshAssignments(benchmark::State& state)
{
    plexo::bench::SessionRig rig({ 35 });
    const auto devices = PlugMicrophones(rig, 6);
    auto& session = rig.MakeSession();
    Firmware firmware(rig.hid, session, rig.offers);

    SessionEditChannelAssignment page(rig.hid, *firmware.updater, *firmware.watcher, session);
    page.setSize(1315, 552);
    const auto channels = ListAssignableChannels(rig.hid, true);
    for (std::size_t i = 0; i < 8 && i < channels.size(); ++i)
        page.rows.back()->uid.Set(channels[i]);

    int refreshes = 0, pendingAfter100 = -1;
    for (auto _ : state)
    {
        page.RefreshAssignments();
        if (++refreshes == 100)
            pendingAfter100 = page.PendingHoverChecks();
    }
    if (channels.size() != 12 || page.rows.size() != 8)
        state.SkipWithError("not 12 channels in 8 rows");
    state.counters["rows"] = double(page.rows.size());
    state.counters["pending_after_100"] = double(pendingAfter100);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
}
BENCHMARK(BM_RefreshAssignments)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_Finish(benchmark::State& state)
{
    // The session file goes to a Documents folder on tmpfs.
    const auto shm = juce::File("/dev/shm");
    const auto home = (shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory))
                          .getNonexistentChildFile("wizard-bench-home", "");
    home.createDirectory();
    const std::string previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        plexo::bench::SessionRig rig({ 35 });
        const auto devices = PlugMicrophones(rig, 2);
        plexo::test::HeldAudioHal delayed(rig.hal);
        auto& session = rig.MakeSession(nullptr, &delayed);
        Firmware firmware(rig.hid, session, rig.offers);
        for (const auto& u : ListAssignableChannels(rig.hid, true))
            session.AddChannel(u);
        session.AddChannel({ { 4, BaseSessionInfo::None }, 1 });
        session.AddChannel({ { 5, BaseSessionInfo::None }, 1 });

        TaloPlexoKadraPads pads;
        Property<bool> shown { false }, firmwareShown { false };
        SessionEdit::StepProperty current { SessionEdit::Step::ChannelAssignment },
            first { SessionEdit::Step::ChannelAssignment }, last { SessionEdit::Step::ChannelAssignment };
        SessionEdit edit(rig.hid, *firmware.updater, *firmware.watcher, session, pads, shown, current, first, last,
                         firmwareShown);

        delayed.delay = int(state.range(0));
        std::size_t rows = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            shown.Set(true);
            rows = 0;
            for (auto& row : edit.channelAssignment->rows)
                rows += row->HasChannel() ? 1u : 0u;
            state.ResumeTiming();
            edit.Finish();
        }
        if (rows != 6)
            state.SkipWithError("not 6 rows");
        state.counters["hal_delay_ms"] = double(state.range(0));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    ::setenv("HOME", previousHome.c_str(), 1);
    home.deleteRecursively();
}
BENCHMARK(BM_Finish)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DragDescriptionField(benchmark::State& state)
{
    std::string bytes;
    while (bytes.size() < static_cast<std::size_t>(state.range(0)))
        bytes += "Caf\xE9#%\xC0\x80";
    const auto text = plexo::StringFromBytes(bytes);
    for (auto _ : state)
    {
        const auto escaped = plexo::EscapeDescriptionField(text);
        benchmark::DoNotOptimize(plexo::UnescapeDescriptionField(escaped));
        benchmark::DoNotOptimize(plexo::SplitDescription(text));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DragDescriptionField)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE();
