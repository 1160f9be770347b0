// Update checks against a local TLS server: three 20 KiB manifests fetched at start-up must take well under
// 5% of a 5 s budget; a server that stops sending is given up within the 5 s stall time-out (+5%).
// The whole start-up check (three manifests under one 5 s deadline, the updater and fetcher built, both lists
// filled): under 5% of the deadline against a server answering 20 KiB manifests, under 1% when the port refuses
// connections, and at most the deadline + 5% against a server that takes the requests in and never answers.
// The package check streams a 64 MiB archive through MD5 within 3% of the 36 s watchdog, and its peak
// memory growth (RSS high-water mark) stays under 1 MiB. A download dropped while the server trickles its
// body (a byte a millisecond) ends, its partial file removed, within 200 ms.
//
// budget: BM_FetchThreeManifests time < 250 ms
// budget: BM_StalledServerGivenUp time <= 5.25 s
// budget: BM_StartupChecksAnswered pct_of_deadline < 5 %
// budget: BM_StartupChecksRefused pct_of_deadline < 1 %
// budget: BM_StartupChecksSilentServer pct_of_deadline <= 105 %
// budget: BM_CheckPackageMd5_64MiB time <= 1.08 s
// budget: BM_CheckPackageMd5_64MiB peak_growth_KiB < 1024 KiB
// budget: BM_TrickledDownloadDropped time <= 200 ms
//
// A manifest of many distinct names is parsed once per fetch, in time that grows with its length (twice the
// names, at most 2.5 times the time); the offers of the 23 start-up products are then read from the parse.
// budget: BM_ParseManyNamesManifest/131072 time < 1 s
// budget: BM_ParseManyNamesManifest/131072 time < 2.5 x BM_ParseManyNamesManifest/65536
// budget: BM_OffersFromManyNamesManifest time < 50 ms

#include "app/StartupUpdateChecks.h"
#include "platform/net/CurlHttpClient.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "ManualClock.h"
#include "ManyNamesManifest.h"
#include "UpdateServer.h"

#include "BenchmarkMain.h"
#include <juce_cryptography/juce_cryptography.h>
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>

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
            if (plexo::FetchBytes(network, network.host + n).value_or(std::string()).size() != size_t(manifest.getNumBytesAsUTF8()))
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
        if (plexo::FetchBytes(network, network.host + "/stall/m.json").has_value())
            state.SkipWithError("a stalled answer was accepted");
    root.deleteRecursively();
}
BENCHMARK(BM_StalledServerGivenUp)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrickledDownloadDropped(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-trickle");
    juce::MemoryBlock body;
    body.setSize(100000, true);
    root.getChildFile("big.bin").replaceWithData(body.getData(), body.getSize());
    plexo::test::UpdateServer server(root, 60);
    plexo::CurlHttpClient client;
    const auto network = LocalNetwork(server, client);
    const auto target = root.getChildFile("dropped.bin");
    for (auto _ : state)
    {
        auto download = client.Download(network.Request("https://" + network.host + "/trickle/big.bin", 1 << 20), target);
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (download != nullptr && target.getSize() < 64 && std::chrono::steady_clock::now() < giveUpAt)
            juce::Thread::sleep(1);
        if (download == nullptr || target.getSize() < 64)
        {
            state.SkipWithError("no bytes arrived");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        download.reset();
        while (target.exists())
            juce::Thread::sleep(1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    root.deleteRecursively();
}
BENCHMARK(BM_TrickledDownloadDropped)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

/** Start-up's update checks, timed from the first request to the filled lists (the objects' teardown is not
    part of start-up and is left out). */
void RunStartupChecks(benchmark::State& state, const plexo::UpdateNetwork& network, const juce::String& expectedVersion)
{
    double totalMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto manifests = plexo::FetchStartupManifests(network, plexo::Clock::System());
        auto updates = plexo::MakeStartupUpdates(manifests, network, false, plexo::Clock::System());
        plexo::FillFirmwareOffers(*updates.firmwareData);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        totalMs += took.count() * 1000.0;
        const auto version = plexo::ReadManifestText(manifests.devices,
                                                     { "talo-plexo-manifest", "macos", "main-version", "update-version" });
        if (version != expectedVersion || plexo::FirmwareOfferList().size() != 23)
            state.SkipWithError("unexpected manifests or offers");
    }
    state.counters["pct_of_deadline"] = totalMs / double(state.iterations()) / plexo::kStartupFetchDeadlineMs * 100.0;
}

juce::String PaddedDevicesManifest()
{
    const juce::String head = "{\"talo-plexo-manifest\":{\"macos\":{\"main-version\":{\"update-version\":\"1.3.39\","
                              "\"download-URL\":\"x/app.zip\"}}},\"pad\":\"";
    return head + juce::String::repeatedString("x", 20 * 1024 - head.length() - 2) + "\"}";
}

void BM_StartupChecksAnswered(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-startup");
    const auto devices = PaddedDevicesManifest();
    const juce::String other = "{\"pad\":\"" + juce::String::repeatedString("x", 20 * 1024 - 12) + "\"}";
    root.getChildFile("talo-devices-manifest.json").replaceWithText(devices);
    root.getChildFile("manifest.json").replaceWithText(other);
    root.getChildFile("vestaron-mini-manifest.json").replaceWithText(other);
    plexo::test::UpdateServer server(root);
    plexo::CurlHttpClient client;
    RunStartupChecks(state, LocalNetwork(server, client), "1.3.39");
    root.deleteRecursively();
}
BENCHMARK(BM_StartupChecksAnswered)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_StartupChecksRefused(benchmark::State& state)
{
    juce::StreamingSocket socket;
    socket.createListener(0, "127.0.0.1");
    const int port = socket.getBoundPort();
    socket.close();
    plexo::CurlHttpClient client;
    plexo::UpdateNetwork network;
    network.client = &client;
    network.host = "127.0.0.1:" + juce::String(port);
    network.caFile = plexo::test::UpdateServer::CaFile().getFullPathName();
    RunStartupChecks(state, network, {});
}
BENCHMARK(BM_StartupChecksRefused)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_StartupChecksSilentServer(benchmark::State& state)
{
    const auto root = Scratch("plexo-bench-silent");
    plexo::test::UpdateServer server(root, 30, true);
    plexo::CurlHttpClient client;
    RunStartupChecks(state, LocalNetwork(server, client), {});
    root.deleteRecursively();
}
BENCHMARK(BM_StartupChecksSilentServer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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

static void BM_ParseManyNamesManifest(benchmark::State& state)
{
    const auto text = juce::String(plexo::test::ManyNamesManifest(std::size_t(state.range(0))));
    for (auto _ : state)
    {
        const plexo::Manifest manifest(text);
        if (!manifest.IsObject())
            state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(manifest);
    }
    state.counters["KiB"] = double(text.getNumBytesAsUTF8()) / 1024.0;
}
BENCHMARK(BM_ParseManyNamesManifest)->Arg(32768)->Arg(65536)->Arg(131072)->Unit(benchmark::kMillisecond);

static void BM_OffersFromManyNamesManifest(benchmark::State& state)
{
    plexo::ManualClock clock;
    plexo::UpdateNetwork network;
    network.host = "updates.test";
    const plexo::Manifest manifest(juce::String(plexo::test::ManyNamesManifest(130000)));
    FirmwareDataOTA fetcher(manifest, manifest, manifest, true, network, clock);
    for (auto _ : state)
        plexo::FillFirmwareOffers(fetcher);
}
BENCHMARK(BM_OffersFromManyNamesManifest)->Unit(benchmark::kMillisecond);

PLEXO_BENCHMARK_MAIN();
