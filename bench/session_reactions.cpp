// The mixer session's reactions inside a fader move and its save at every session change. Budgets: a stream-mix
// level change of a channel whose six other mixes are linked (each then moves and reaches the mixer) under 50 us;
// SaveSession of a session with four device channels (snapshot, write to a temporary file, rename) under 5 ms, a
// third of a 16.7 ms frame, measured on tmpfs (/dev/shm when present) so the figure is the program's work.
//
// budget: BM_StreamMixLevelWithSixLinkedMixes time < 50 us
// budget: BM_SaveSession4Devices time < 5 ms

#include "JuceBenchmarkMain.h"
#include "SessionBenchData.h"
#include "SessionBenchRig.h"

#include "session/SessionFile.h"

#include <cstdlib>

namespace {

void BM_StreamMixLevelWithSixLinkedMixes(benchmark::State& state)
{
    plexo::bench::SessionRig rig;
    auto& session = rig.MakeSession();
    auto& channel = session.audioDeviceChannels[0];
    session.applyingSessionData = true;
    channel.uid.Set(ChannelUID { { 4242, BaseSessionInfo::Embrelo }, 1 });
    channel.connected.Set(true);
    for (int m = 1; m < plexo::kNumMixes; ++m)
    {
        channel.mixes[size_t(m)].link.Set(true);
        channel.mixes[size_t(m)].outputLevelDB.Set(-6.0f - float(m));
    }
    session.applyingSessionData = false;

    auto& level = channel.mixes[0].outputLevelDB;
    float db = 0.0f;
    float step = -0.5f;
    for (auto _ : state)
    {
        // A fader sweeping down and back up, so linked mixes stay inside the curve.
        if (db <= -30.0f || db >= 6.0f)
            step = -step;
        db += step;
        level.Set(db);
    }
    benchmark::DoNotOptimize(channel.mixes[6].outputLevelDB.Get());
}

/** Points HOME (and so Documents) at a fresh folder on tmpfs for the life of the object. */
struct TmpfsHome
{
    TmpfsHome()
    {
        const juce::File shm("/dev/shm");
        const juce::File base = shm.isDirectory() ? shm : juce::File::getSpecialLocation(juce::File::tempDirectory);
        folder = base.getChildFile("plexo-bench-home-" + juce::Uuid().toString());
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

void BM_SaveSession4Devices(benchmark::State& state)
{
    TmpfsHome home;
    plexo::bench::SessionRig rig;
    {
        auto& session = rig.MakeSession();
        session.SetSessionData(plexo::bench::FourDeviceSession(), true);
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

BENCHMARK(BM_StreamMixLevelWithSixLinkedMixes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSession4Devices)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
