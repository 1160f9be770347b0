// The mixer session's reactions inside a fader move. Budget: a stream-mix level change of a channel whose six
// other mixes are linked (each then moves and reaches the mixer) under 50 us.

#include "JuceBenchmarkMain.h"
#include "SessionBenchRig.h"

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

} // namespace

BENCHMARK(BM_StreamMixLevelWithSixLinkedMixes)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
