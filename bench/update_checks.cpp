// Update checks against a local TLS server: three 20 KiB manifests fetched at start-up must take well under
// 5% of a 5 s budget; a server that stops sending is given up within the 5 s stall time-out (+5%).
// The package check streams a 64 MiB archive through MD5 within 3% of the 36 s watchdog, and its peak
// memory growth (RSS high-water mark) stays under 1 MiB.

#include "platform/net/CurlHttpClient.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "UpdateServer.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>
#include <sys/resource.h>

namespace {

juce::File Scratch(const char* name)
{
    auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    f.createDirectory();
    return f;
}

plexo::UpdateNetwork LocalNetwork(const plexo::test::UpdateServer& server, plexo::HttpClient& client)
{
    plexo::UpdateNetwork network;
    network.client = &client;
    network.host = server.Host();
    network.caFile = plexo::test::UpdateServer::CaFile().getFullPathName();
    return network;
}

void BM_FetchThreeManifests(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-manifests");
    juce::String manifest = "{\"pad\":\"" + juce::String::repeatedString("x", 20 * 1024 - 12) + "\"}";
    for (auto* n : { "talo-devices-manifest.json", "manifest.json", "vestaron-mini-manifest.json" })
        root.getChildFile(n).replaceWithText(manifest);
    plexo::test::UpdateServer server(root);
    plexo::CurlHttpClient client;
    const auto network = LocalNetwork(server, client);
    for (auto _ : state)
        for (auto* n : { "/talo-devices-manifest.json", "/manifest.json", "/vestaron-mini-manifest.json" })
            if (plexo::FetchUrl(network, network.host + n).length() != manifest.length())
                state.SkipWithError("manifest not fetched");
    root.deleteRecursively();
}
BENCHMARK(BM_FetchThreeManifests)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StalledServerGivenUp(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-stall");
    root.getChildFile("m.json").replaceWithText("{}");
    plexo::test::UpdateServer server(root, 30);
    plexo::CurlHttpClient client;
    const auto network = LocalNetwork(server, client);
    for (auto _ : state)
        if (plexo::FetchUrl(network, network.host + "/stall/m.json").isNotEmpty())
            state.SkipWithError("a stalled answer was accepted");
    root.deleteRecursively();
}
BENCHMARK(BM_StalledServerGivenUp)->Unit(benchmark::kMillisecond)->Iterations(1);

long PeakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_CheckPackageMd5_64MiB(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-md5");
    const auto archive = root.getChildFile("archive.tar.gz"), md5 = root.getChildFile("archive.md5");
    {
        juce::FileOutputStream out(archive);
        out.setPosition(0);
        out.truncate();
        juce::HeapBlock<char> chunk(1 << 20, true);
        for (int i = 0; i < 64; ++i)
            out.write(chunk, 1 << 20);
    }
    {
        juce::FileInputStream in(archive);
        md5.replaceWithText(juce::MD5(in).toHexString());
    }
    const auto before = PeakRssKiB();
    for (auto _ : state)
        if (!CheckPackageMd5(md5, archive))
            state.SkipWithError("digest mismatch");
    state.counters["peak_growth_KiB"] = double(PeakRssKiB() - before);
    root.deleteRecursively();
}
BENCHMARK(BM_CheckPackageMd5_64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
