// The package left in the cache by one run, over https from the local TLS server: it is used again only for
// the product and package address it was checked for, and only when it is a plain file of our own. A manifest
// whose entry for one product names another product's checksum file (one address copied on the server) then
// fails safely, as it does without a cache: the other product's bytes are never handed over.

#include "support/HangBound.h"
#include "UpdatesTestSupport.h"

#include "platform/net/CurlHttpClient.h"

#include "UpdateServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace plexo {
namespace {

constexpr std::uint16_t kFirst = 35;   // embrelo-manifest
constexpr std::uint16_t kSecond = 53;  // cardova-manifest

/** A manifest entry offering 9.0.0 of a product's firmware with the given package and checksum addresses. */
juce::String Entry(const juce::String& object, const juce::String& package, const juce::String& md5)
{
    return "\"" + object + "\": { \"main-version\": { \"update-version\": \"9.0.0\", \"firmware-URL\": \"" + package
           + "\", \"firmware-md5\": \"" + md5 + "\" } }";
}

class CachedPackageBoundToProduct : public test::UpdatesTest
{
protected:
    void SetUp() override
    {
        for (const auto& [folder, bytes] : { std::pair { "pkgA", packageA }, std::pair { "pkgB", packageB } })
        {
            ASSERT_TRUE(root.getChildFile(folder).createDirectory());
            ASSERT_TRUE(root.getChildFile(folder).getChildFile("archive.tar.gz").replaceWithText(bytes));
            ASSERT_TRUE(root.getChildFile(folder).getChildFile("archive.md5").replaceWithText(juce::MD5(bytes.toUTF8()).toHexString()));
        }
        server = std::make_unique<test::UpdateServer>(root);
        ASSERT_NE(server->Port(), 0);
    }
    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
        outside.deleteRecursively();
    }

    juce::String At(const juce::String& path) const { return server->Host() + path; }

    /** A fetcher over the test server whose manifest holds the given entry; the cache folder is the test's,
        shared by every fetcher a test makes, as by the runs of one user. */
    std::unique_ptr<FirmwareDataOTA> Make(const juce::String& entry)
    {
        return std::make_unique<FirmwareDataOTA>("{" + entry + "}", "", "", true,
                                                 test::TestServerNetwork(client, server->Host(), cache), clock);
    }

    /** A run for the product, stepped until the fetcher is idle again; its last state before that. A step
        that waits on what it opened fails the test (a writer coming and going frees one that opened a pipe). */
    int Run(FirmwareDataOTA& data, std::uint16_t product)
    {
        data.PrepareForDevice(test::Device(product), false);
        int last = data.GetState();
        const auto archive = data.GetPackageArchiveFile().getFullPathName();
        const auto step = [&] {
            last = data.GetState();
            data.useTimeSlice();
        };
        EXPECT_TRUE(test::StepUntil(step,
                                    [&] {
                                        const int fd = ::open(archive.toRawUTF8(), O_WRONLY | O_NONBLOCK);
                                        if (fd >= 0)
                                            ::close(fd);
                                    },
                                    [&] { return data.GetState() == FirmwareDataOTA::Idle; }))
            << "a step waited on the cached archive";
        test::RunMessageLoopFor(20);
        return last;
    }

    /** How often the server was asked for a path. */
    int Requests(const juce::String& path) const
    {
        int n = 0;
        for (const auto& r : server->Requests())
            n += r == path ? 1 : 0;
        return n;
    }

    static juce::String Base64(const juce::String& text)
    {
        return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding();
    }

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-bound-" + juce::Uuid().toString());
    juce::File outside = root.getSiblingFile(root.getFileName() + "-outside");
    const juce::String packageA = "package of the first product";
    const juce::String packageB = "package of the second product";
    std::unique_ptr<test::UpdateServer> server;
    CurlHttpClient client;
};

TEST_F(CachedPackageBoundToProduct, ACachedArchiveServesOnlyWhatItWasCheckedFor)
{
    // Each case: the first product's package is fetched, checked and handed over, which leaves it cached; then
    // something changes and a second run asks again.
    struct Case
    {
        const char* name;
        std::uint16_t product;            // the second run's product
        const char* package;              // its package address
        const char* md5;                  // its checksum address
        std::function<void(const juce::File& archive)> change;
        int outcome;
        const char* image;                // what it hands over; null: nothing
        int packageFetches;               // how often the second run fetched its package
    } cases[] = {
        { "another product whose entry names the first one's checksum file", kSecond, "/pkgB/archive.tar.gz",
          "/pkgA/archive.md5", {}, FirmwareDataOTA::Failed, nullptr, 1 },
        { "the same product at another package address with the same checksum file", kFirst, "/pkgB/archive.tar.gz",
          "/pkgA/archive.md5", {}, FirmwareDataOTA::Failed, nullptr, 1 },
        { "the same product and address", kFirst, "/pkgA/archive.tar.gz", "/pkgA/archive.md5", {},
          FirmwareDataOTA::PackageReady, "package of the first product", 0 },
        { "a link to a matching copy in the archive's place", kFirst, "/pkgA/archive.tar.gz", "/pkgA/archive.md5",
          [this](const juce::File& archive) {
              ASSERT_TRUE(outside.createDirectory());
              const auto copy = outside.getChildFile("archive.tar.gz");
              ASSERT_TRUE(archive.moveFileTo(copy));
              ASSERT_TRUE(copy.createSymbolicLink(archive, true));
          },
          FirmwareDataOTA::PackageReady, "package of the first product", 1 },
        { "a pipe in the archive's place", kFirst, "/pkgA/archive.tar.gz", "/pkgA/archive.md5",
          [](const juce::File& archive) {
              ASSERT_TRUE(archive.deleteFile());
              ASSERT_EQ(::mkfifo(archive.getFullPathName().toRawUTF8(), 0600), 0);
          },
          FirmwareDataOTA::PackageReady, "package of the first product", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cache.deleteRecursively();
        outside.deleteRecursively();
        const auto firstEntry = Entry("embrelo-manifest", At("/pkgA/archive.tar.gz"), At("/pkgA/archive.md5"));
        auto first = Make(firstEntry);
        ASSERT_EQ(Run(*first, kFirst), FirmwareDataOTA::PackageReady);
        ASSERT_EQ(test::ReadBytes(first->GetImage(test::Device(kFirst))), Base64(packageA));
        first.reset();
        const auto archive = cache.getChildFile("archive.tar.gz");
        ASSERT_TRUE(archive.existsAsFile());
        if (c.change)
            c.change(archive);

        const auto entry = Entry(c.product == kFirst ? "embrelo-manifest" : "cardova-manifest", At(c.package), At(c.md5));
        auto second = Make(entry);
        const int before = Requests(c.package);
        EXPECT_EQ(Run(*second, c.product), c.outcome);
        EXPECT_EQ(Requests(c.package) - before, c.packageFetches);
        EXPECT_EQ(test::ReadBytes(second->GetImage(test::Device(c.product))),
                  c.image == nullptr ? juce::String("<null>") : Base64(c.image));
        EXPECT_FALSE(archive.isSymbolicLink());
        if (outside.exists())  // what the link pointed to is left as it was
        {
            EXPECT_EQ(outside.getChildFile("archive.tar.gz").loadFileAsString(), packageA);
        }
    }
}

} // namespace
} // namespace plexo
