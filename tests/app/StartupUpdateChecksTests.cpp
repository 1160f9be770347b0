// Start-up's manifest reads share one deadline; the offer table is the fixed 23 rows.

#include "app/StartupUpdateChecks.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** Answers every request with "{}" after "spending" the given time on the test's clock, and keeps each
    request's bounds. */
class SlowClient final : public plexo::HttpClient
{
public:
    SlowClient(plexo::ManualClock& c, std::vector<double> costs) : clock(c), costsMs(std::move(costs)) {}

    plexo::HttpResponse Fetch(const plexo::HttpRequest& request) override
    {
        requests.push_back(request);
        const double cost = requests.size() <= costsMs.size() ? costsMs[requests.size() - 1] : 0.0;
        const int bound = request.limits.totalTimeoutMs;
        clock.Advance(bound > 0 ? std::min(cost, double(bound)) : cost);
        plexo::HttpResponse r;
        if (bound > 0 && cost >= bound)
            return r; // given up at the bound
        r.ok = true;
        r.status = 200;
        r.body.append("{}", 2);
        return r;
    }
    std::unique_ptr<plexo::HttpDownload> Download(const plexo::HttpRequest&, const juce::File&) override { return nullptr; }
    std::unique_ptr<plexo::HttpFetch> StartFetch(const plexo::HttpRequest&) override { return nullptr; }

    plexo::ManualClock& clock;
    std::vector<double> costsMs;
    std::vector<plexo::HttpRequest> requests;
};

struct DeadlineCase
{
    const char* name;
    std::vector<double> costsMs;
    std::vector<int> totalBoundsMs;  // what each request was given as a whole
    std::vector<bool> read;          // devices, application, mini
};

class StartupFetchDeadline : public ::testing::TestWithParam<DeadlineCase>
{
};

TEST_P(StartupFetchDeadline, TheThreeReadsShareOneFiveSecondDeadline)
{
    const auto& c = GetParam();
    plexo::ManualClock clock(1000.0);
    SlowClient client(clock, c.costsMs);
    plexo::UpdateNetwork network;
    network.client = &client;
    network.host = "updates.example:8443";
    const auto m = plexo::FetchStartupManifests(network, clock);

    std::vector<int> bounds;
    for (const auto& r : client.requests)
    {
        bounds.push_back(r.limits.totalTimeoutMs);
        EXPECT_LE(r.limits.connectTimeoutMs, network.connectTimeoutMs) << "the network's own limits hold";
        EXPECT_LE(r.limits.stallTimeoutMs, r.limits.totalTimeoutMs);
        EXPECT_EQ(r.limits.maxBytes, network.maxManifestBytes);
    }
    EXPECT_EQ(bounds, c.totalBoundsMs);
    EXPECT_EQ((std::vector<bool> { m.devices.WasFetched(), m.application.WasFetched(), m.mini.WasFetched() }), c.read);
    EXPECT_LE(clock.NowMs() - 1000.0, plexo::kStartupFetchDeadlineMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFetchDeadline,
    ::testing::Values(
        // A quick server: each read has what is left.
        DeadlineCase { "QuickServer", { 10, 20, 30 }, { 5000, 4990, 4970 }, { true, true, true } },
        // A slow first answer leaves little for the others.
        DeadlineCase { "SlowFirstAnswer", { 4500, 400, 300 }, { 5000, 500, 100 }, { true, true, false } },
        // A server that answers nothing: the first read takes the whole deadline, the others are not made.
        DeadlineCase { "SilentServer", { 60000, 60000, 60000 }, { 5000 }, { false, false, false } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupFetch, NoHostOrNoClientRequestsNothing)
{
    plexo::ManualClock clock;
    SlowClient client(clock, {});
    plexo::UpdateNetwork network;
    network.client = &client;
    const auto m = plexo::FetchStartupManifests(network, clock);
    EXPECT_TRUE(client.requests.empty());
    EXPECT_TRUE(!m.devices.WasFetched() && !m.application.WasFetched() && !m.mini.WasFetched());

    network.client = nullptr;
    network.host = "updates.example";
    EXPECT_FALSE(plexo::FetchStartupManifests(network, clock).devices.WasFetched());
}

TEST(StartupFetch, TheManifestsAreReadInOrderOverHttpsOnTheHost)
{
    plexo::ManualClock clock;
    SlowClient client(clock, {});
    plexo::UpdateNetwork network;
    network.client = &client;
    network.host = "updates.example";
    plexo::FetchStartupManifests(network, clock);
    ASSERT_EQ(client.requests.size(), 3u);
    EXPECT_EQ(client.requests[0].url, "https://updates.example/talo-devices-manifest.json");
    EXPECT_EQ(client.requests[1].url, "https://updates.example/manifest.json");
    EXPECT_EQ(client.requests[2].url, "https://updates.example/vestaron-mini-manifest.json");
    for (const auto& r : client.requests)
        EXPECT_EQ(r.host, "updates.example");
}

} // namespace
