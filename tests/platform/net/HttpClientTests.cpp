// The https client against a local TLS server: certificates checked, redirects kept on the update host,
// every transfer bounded in size and time.

#include "platform/net/CurlHttpClient.h"
#include "platform/net/FakeHttpClient.h"

#include "HangBound.h"
#include "UpdateServer.h"

#include <gtest/gtest.h>

namespace plexo {
namespace {

TEST(HttpClient, AddressRules)
{
    const juce::String host = "updates.example:8443";
    struct Case
    {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://updates.example:8443/a/b.json", true },
        { "https://UPDATES.example:8443/x", true },
        { "https://updates.example:8443", true },
        { "http://updates.example:8443/a", false },
        { "https://updates.example/a", false },
        { "https://other.example:8443/a", false },
        { "https://updates.example:8443@evil.example/a", false },
        { "https://user@updates.example:8443/a", false },
        { "https://updates.example:8443/a b", false },
        { "https://updates.example:8443/a\tb", false },
        { "https://updates.example:8443/a\nb", false },
        { "https://updates.example:8443\\@evil/", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedUpdateAddress(c.url, host), c.allowed) << c.url;
    EXPECT_FALSE(IsAllowedUpdateAddress("https://x/a", ""));
    EXPECT_EQ(MakeUpdateAddress("updates.example:8443/p/archive.tar.gz", host), "https://updates.example:8443/p/archive.tar.gz");
    EXPECT_EQ(MakeUpdateAddress("elsewhere.example/p", host), "");
    EXPECT_EQ(MakeUpdateAddress("", host), "");
}

class LocalServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.createDirectory();
        root.getChildFile("hello.txt").replaceWithText("hello over tls");
        juce::MemoryBlock big;
        big.setSize(300000, true);
        root.getChildFile("big.bin").replaceWithData(big.getData(), big.getSize());
        server = std::make_unique<test::UpdateServer>(root);
        ASSERT_NE(server->Port(), 0);
    }
    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
    }

    /** Only a request to a server that stops sending (/stall/) has a short stall time-out, which ends it; every
        other request reaches its verdict whatever the machine's load (on a loaded machine the handshake alone
        took longer than 400 ms). */
    HttpRequest Request(const juce::String& path, std::int64_t maxBytes = 1 << 20)
    {
        HttpRequest r;
        r.url = server->Url(path);
        r.host = server->Host();
        r.caFile = test::UpdateServer::CaFile().getFullPathName();
        r.limits.maxBytes = maxBytes;
        r.limits.connectTimeoutMs = kNeverMs;
        r.limits.stallTimeoutMs = path.startsWith("/stall/") ? 400 : kNeverMs;
        return r;
    }

    static constexpr int kNeverMs = 60000;

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-http-" + juce::Uuid().toString());
    std::unique_ptr<test::UpdateServer> server;
    CurlHttpClient client;
};

TEST_F(LocalServer, FetchesVerifiedAndFollowsRedirectsOnTheHost)
{
    auto r = client.Fetch(Request("/hello.txt"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.toString(), "hello over tls");

    r = client.Fetch(Request("/redirect/hello.txt"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.toString(), "hello over tls");

    r = client.Fetch(Request("/missing.txt"));
    EXPECT_EQ(r.status, 404);
}

TEST_F(LocalServer, RefusesWhatLeavesTheRules)
{
    // A redirect to another host name is not followed.
    EXPECT_FALSE(client.Fetch(Request("/elsewhere/hello.txt")).ok);
    // Six redirects in a row are one too many; five are followed.
    EXPECT_FALSE(client.Fetch(Request("/redirect/redirect/redirect/redirect/redirect/redirect/hello.txt")).ok);
    EXPECT_TRUE(client.Fetch(Request("/redirect/redirect/redirect/redirect/redirect/hello.txt")).ok);
    // A certificate from an authority the client does not trust.
    auto untrusted = Request("/hello.txt");
    untrusted.caFile = {};
    EXPECT_FALSE(client.Fetch(untrusted).ok);
    // Plain http and addresses off the host are never requested.
    auto plain = Request("/hello.txt");
    plain.url = "http://" + server->Host() + "/hello.txt";
    EXPECT_FALSE(client.Fetch(plain).ok);
    EXPECT_EQ(client.Download(plain, root.getChildFile("x")), nullptr);
    // Bodies over the cap, and a server that stops sending.
    EXPECT_FALSE(client.Fetch(Request("/oversize/5000", 4096)).ok);
    EXPECT_TRUE(client.Fetch(Request("/oversize/4096", 4096)).ok);
    EXPECT_FALSE(client.Fetch(Request("/stall/hello.txt")).ok);
}

TEST_F(LocalServer, DownloadsReportLengthAndCompletion)
{
    struct Case
    {
        const char* path;
        bool error;
        std::int64_t total;  // announced length of a successful download
    } cases[] = {
        { "/big.bin", false, 300000 },
        { "/nolength/big.bin", false, -1 },
        { "/stall/big.bin", true, 0 },
        { "/oversize/2000000", true, 0 },
    };
    for (const auto& c : cases)
    {
        const auto target = root.getChildFile("download.bin");
        auto d = client.Download(Request(c.path), target);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(test::PollUntil([&] { return d->isFinished(); })) << c.path;
        EXPECT_EQ(d->hadError(), c.error) << c.path;
        if (!c.error)
        {
            EXPECT_EQ(d->getTotalLength(), c.total) << c.path;
            EXPECT_EQ(d->statusCode(), 200);
            EXPECT_EQ(d->getLengthDownloaded(), 300000);
            EXPECT_EQ(target.getSize(), 300000);
        }
    }
}

TEST(FakeHttpClient, AnswersScriptedAddressesAndLogsThem)
{
    FakeHttpClient fake;
    fake.SetAnswer("https://h/a", "body");
    HttpRequest r { "https://h/a", "h", {}, {} };
    EXPECT_EQ(fake.Fetch(r).body.toString(), "body");
    r.url = "https://h/b";
    EXPECT_EQ(fake.Fetch(r).status, 404);
    r.url = "https://other/a";
    EXPECT_FALSE(fake.Fetch(r).ok);
    EXPECT_EQ(fake.Requests(), juce::StringArray({ "https://h/a", "https://h/b" }));
}

} // namespace
} // namespace plexo
