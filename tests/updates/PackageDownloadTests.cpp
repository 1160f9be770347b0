// Package downloads over https from a local TLS server: the checksum, reuse of a matching archive, and every
// way a download can fail ending in state 6 with DownloadFinished.

#include "support/HangBound.h"
#include "UpdatesTestSupport.h"

#include "platform/net/CurlHttpClient.h"

#include "UpdateServer.h"

namespace plexo {
namespace {

class PackageDownload : public test::UpdatesTest
{
protected:
    /** A limit no transfer that goes on ever meets (it only ends a test that would otherwise hang). */
    static constexpr int kNeverMs = 60000;

    void SetUp() override
    {
        root.getChildFile("pkg").createDirectory();
        root.getChildFile("pkg/archive.tar.gz").replaceWithText(package);
        root.getChildFile("pkg/archive.md5").replaceWithText(juce::MD5(package.toUTF8()).toHexString().toUpperCase() + "\r\n");
        server = std::make_unique<test::UpdateServer>(root);
        ASSERT_NE(server->Port(), 0);
    }
    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
    }

    /** A fetcher whose manifest offers product 35 a newer release at the given package path. Its time limits
        never end a transfer that goes on, however slowly a loaded machine runs the server: only a transfer
        that has stopped (the server's stall case) meets its stall limit, and it has stopped for good. */
    std::unique_ptr<FirmwareDataOTA> Make(const juce::String& packagePath, bool trustTestCa = true)
    {
        UpdateNetwork network;
        network.client = &client;
        network.host = server->Host();
        network.caFile = trustTestCa ? test::UpdateServer::CaFile().getFullPathName() : juce::String();
        network.cacheFolder = cache;
        network.stepManually = true;
        network.connectTimeoutMs = kNeverMs;
        network.stallTimeoutMs = packagePath.contains("/stall/") ? 300 : kNeverMs;
        network.maxPackageBytes = 100000;
        const auto manifest = test::Manifest("devices.json", server->Host())
                                  .replace("\"1.0.0\"", "\"1.3.0\"")
                                  .replace(server->Host() + "/pkg/archive.tar.gz", packagePath.replace("{host}", server->Host()));
        auto data = std::make_unique<FirmwareDataOTA>(manifest, "", "", true, network, clock);
        finished = data->DownloadFinished.connect([this] { ++finishedCount; });
        EXPECT_EQ(data->GetAvailableVersion(35), 0x000301u);
        return data;
    }

    int Run(FirmwareDataOTA& data)
    {
        int last = 0;
        data.PrepareForDevice(test::Device(35), false);
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + plexo::test::HangBoundMs(); // bounded by time, not steps
        while (data.GetState() != FirmwareDataOTA::Idle && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        {
            last = data.GetState();
            data.useTimeSlice();
            juce::Thread::sleep(2);  // lets the transfer thread progress between steps
        }
        test::RunMessageLoopFor(20);
        return last;
    }

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-pkg-" + juce::Uuid().toString());
    const juce::String package = "firmware package bytes";
    std::unique_ptr<test::UpdateServer> server;
    CurlHttpClient client;
    int finishedCount = 0;
    sigslot::scoped_connection finished;
};

TEST_F(PackageDownload, VerifiesHandsOverOnceAndReusesAMatchingArchive)
{
    auto data = Make("{host}/pkg/archive.tar.gz");
    EXPECT_EQ(Run(*data), FirmwareDataOTA::PackageReady);
    EXPECT_EQ(finishedCount, 1);
    auto image = data->GetImage(test::Device(35));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::ReadAll(*image), package);
    EXPECT_EQ(data->GetImage(test::Device(35)), nullptr);

    EXPECT_EQ(Run(*data), FirmwareDataOTA::PackageReady);  // the archive left in the cache matches
    EXPECT_EQ(server->Requests(), juce::StringArray({ "/pkg/archive.md5", "/pkg/archive.tar.gz", "/pkg/archive.md5" }));

    data->GetPackageArchiveFile().replaceWithText("stale bytes");  // one that does not match is fetched again
    EXPECT_EQ(Run(*data), FirmwareDataOTA::PackageReady);
    EXPECT_EQ(server->Requests().size(), 5);
    EXPECT_EQ(test::ReadAll(*data->GetImage(test::Device(35))), package);
}

TEST_F(PackageDownload, APackageWithoutLengthCompletes)
{
    auto data = Make("{host}/nolength/pkg/archive.tar.gz");
    EXPECT_EQ(Run(*data), FirmwareDataOTA::PackageReady);
    EXPECT_NE(data->GetImage(test::Device(35)), nullptr);
}

TEST_F(PackageDownload, FailuresEndInStateSix)
{
    struct Case
    {
        const char* packagePath;
        bool trust;
    } cases[] = {
        { "{host}/stall/pkg/archive.tar.gz", true },
        { "{host}/oversize/200000", true },
        { "http://{host}/pkg/archive.tar.gz", true },
        { "{host}/elsewhere/pkg/archive.tar.gz", true },
        { "{host}/pkg/archive.tar.gz", false },
    };
    for (const auto& c : cases)
    {
        finishedCount = 0;
        cache.deleteRecursively();
        auto data = Make(c.packagePath, c.trust);
        EXPECT_EQ(Run(*data), FirmwareDataOTA::Failed) << c.packagePath;
        EXPECT_EQ(finishedCount, 1) << c.packagePath;
        EXPECT_EQ(data->GetImage(test::Device(35)), nullptr) << c.packagePath;
    }
    EXPECT_FALSE(server->Requests().contains("/pkg/archive.tar.gz"));
}

TEST_F(PackageDownload, PackageChecksFail)
{
    // A package that was fetched but does not match the published digest, and one the server does not have:
    // each run fails, hands nothing over and leaves nothing of its download behind.
    struct Case
    {
        const char* name;
        const char* packagePath;
        const char* md5Text; // the published digest file
    } cases[] = {
        { "wrong digest", "{host}/pkg/archive.tar.gz", "0123456789abcdef0123456789abcdef" },
        { "no package (404)", "{host}/pkg/missing.tar.gz", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        finishedCount = 0;
        cache.deleteRecursively();
        if (c.md5Text != nullptr)
            root.getChildFile("pkg/archive.md5").replaceWithText(c.md5Text);
        auto data = Make(c.packagePath);
        const auto before = server->Requests().size();
        EXPECT_EQ(Run(*data), FirmwareDataOTA::Failed);
        EXPECT_EQ(finishedCount, 1);
        EXPECT_EQ(data->GetImage(test::Device(35)), nullptr);
        EXPECT_EQ(server->Requests().size(), before + 2) << "the digest and the package were both asked for";
        EXPECT_FALSE(data->GetPackageArchiveFile().exists());
        EXPECT_FALSE(data->GetPackageMd5File().exists());
        root.getChildFile("pkg/archive.md5").replaceWithText(juce::MD5(package.toUTF8()).toHexString());
    }
}

TEST(CheckPackageMd5, TrimsAndIgnoresCase)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-md5-" + juce::Uuid().toString());
    dir.createDirectory();
    const auto archive = dir.getChildFile("a"), md5 = dir.getChildFile("m");
    archive.replaceWithText("abc");
    struct Case
    {
        const char* text;
        bool match;
    } cases[] = {
        { "900150983cd24fb0d6963f7d28e17f72", true }, { "900150983CD24FB0D6963F7D28E17F72\n", true },
        { "  900150983cd24fb0d6963f7d28e17f72 \r\n", true }, { "900150983cd24fb0d6963f7d28e17f7", false },
        { "", false }, { "900150983cd24fb0d6963f7d28e17f72  archive.tar.gz", false },
    };
    for (const auto& c : cases)
    {
        md5.replaceWithText(c.text);
        EXPECT_EQ(CheckPackageMd5(md5, archive), c.match) << c.text;
    }
    EXPECT_FALSE(CheckPackageMd5(dir.getChildFile("none"), archive));
    md5.replaceWithText("00000000000000000000000000000000");
    EXPECT_FALSE(CheckPackageMd5(md5, dir.getChildFile("none")));  // an unreadable archive never matches
    dir.deleteRecursively();
}

} // namespace
} // namespace plexo
