// Version texts and manifest values fetched from a local https server, read by the program's own manifest
// readers: a part out of range refuses its whole version (never cut to a byte), and a value that cannot be used
// costs only its own member, never the rest of the manifest.

#include "UpdatesTestSupport.h"

#include "core/BoundedXml.h"
#include "platform/net/CurlHttpClient.h"
#include "updates/packages/PlexoAppUpdater.h"
#include "updates/packages/VersionString.h"

namespace plexo {
namespace {

constexpr std::uint32_t kEmbeddedEmbrelo = 0x010201; // 1.2.1, built in for product 35
constexpr std::uint32_t kEmbeddedCardino = 0x060302; // 2.3.6, built in for product 21
constexpr std::uint32_t kOfferedCardino = 0x000402;  // 2.4.0

class VersionTextsInRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<test::UpdateServer>(root);
        ASSERT_NE(server->Port(), 0);
        network = test::TestServerNetwork(client, server->Host(), cache);
    }

    void TearDown() override
    {
        server.reset();
        root.deleteRecursively();
        cache.deleteRecursively();
    }

    /** Serves the devices manifest and fetches it as start-up does. */
    Manifest ServeAndFetch(const juce::String& manifest)
    {
        EXPECT_TRUE(root.getChildFile("talo-devices-manifest.json").replaceWithText(manifest));
        return FetchManifest(network, server->Host() + "/talo-devices-manifest.json");
    }

    /** A devices manifest offering `version` as the application's release, product 35's firmware and the
        mixer products' release, with `extra` members beside them. */
    juce::String DevicesManifest(const juce::String& version, const juce::String& extra = {}) const
    {
        const auto host = server->Host();
        return R"({ "talo-plexo-manifest": { "macos": { "main-version": { "update-version": ")" + version
               + R"(", "download-URL": ")" + host + R"(/app/TALO_Plexo_MACOS.zip" } } },
                   "embrelo-manifest": { "main-version": { "update-version": ")" + version
               + R"(", "firmware-URL": ")" + host + R"(/pkg/archive.tar.gz", "firmware-md5": ")" + host
               + R"(/pkg/archive.md5" } },
                   "master-version": { "os-version": ")" + version + "\" }" + extra + " }";
    }

    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-ver-" + juce::Uuid().toString());
    juce::File cache = root.getSiblingFile(root.getFileName() + "-cache");
    std::unique_ptr<test::UpdateServer> server;
    CurlHttpClient client;
    UpdateNetwork network;
    ManualClock clock;
};

TEST_F(VersionTextsInRange, APartOutOfRangeRefusesTheWholeVersion)
{
    struct Case
    {
        const char* text;
        std::uint32_t packed; // 0: refused
    } cases[] = {
        { "-1.0.0", 0 },
        { "9.0.256", 0 },
        { "4294967305.0.0", 0 },
        { "9.0.9223372036854775808", 0 },
        { "256.0.0", 0 },
        { "1.0.-1", 0 },
        { "+1.0.0", 0 },
        { "1.2.3x", 0 },
        { "1..3", 0 },
        { " 1.2.3", 0 },
        { "1.2", 0 },
        { "9.0.0", 0x000009 },
        { "255.255.255", 0xFFFFFF },
        { "007.0.10", 0x0A0007 },
        { "1.2.3.4", 0x030201 }, // a fourth part is not looked at
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto fetched = ServeAndFetch(DevicesManifest(c.text));
        ASSERT_TRUE(fetched.WasFetched());

        // The application's own release: a refused version is no release at all.
        PlexoAppUpdater app(Manifest(fetched), network, clock);
        EXPECT_EQ(app.GetManifestVersion(), c.packed);
        EXPECT_EQ(app.updateAvailable, c.packed != 0 && CompareVersions(c.packed, ParseVersionString(kApplicationVersion)) > 0);

        // Firmware: a mixer product is offered what the manifest says or nothing; product 35 keeps its built-in
        // firmware unless a readable, newer version is offered.
        FirmwareDataOTA data(Manifest(fetched), "", "", true, network, clock);
        EXPECT_EQ(data.GetAvailableVersion(48), c.packed);
        const bool newer = c.packed != 0 && CompareVersions(c.packed, kEmbeddedEmbrelo) >= 0;
        EXPECT_EQ(data.GetAvailableVersion(35), newer ? c.packed : kEmbeddedEmbrelo);
    }
}

TEST_F(VersionTextsInRange, AnUnusableValueCostsOnlyItsOwnMember)
{
    struct Case
    {
        const char* what;
        juce::String extra;
        std::uint32_t cardino; // product 21's offer
    } cases[] = {
        { "a number no type holds", R"(, "size": 1e400, "n": [ -1E+99999, 123456789012345678901234567890 ],
              "cardino-manifest": { "main-version": { "update-version": "2.4.0", "bytes": 1e400 } })", kOfferedCardino },
        { "the version itself a huge number", R"(, "cardino-manifest": { "main-version": { "update-version": 1e400 } })", kEmbeddedCardino },
        { "a lone low surrogate", R"(, "cardino-manifest": { "main-version": { "update-version": "2.4.0\udc00" } })", kEmbeddedCardino },
        { "a lone high surrogate", R"(, "cardino-manifest": { "main-version": { "update-version": "\ud800 2.4.0" } })", kEmbeddedCardino },
        { "an escaped NUL", R"(, "cardino-manifest": { "main-version": { "update-version": "2.4.0\u0000x" } })", kEmbeddedCardino },
        { "a pair of surrogates", R"(, "x": "\ud83d\ude00", "cardino-manifest": { "main-version": { "update-version": "2.4.0" } })", kOfferedCardino },
        { "an empty member name", R"(, "": 1, "cardino-manifest": { "main-version": { "update-version": "2.4.0" } })", kOfferedCardino },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto fetched = ServeAndFetch(DevicesManifest("1.3.39", c.extra));
        ASSERT_TRUE(fetched.WasFetched());
        PlexoAppUpdater app(Manifest(fetched), network, clock);
        EXPECT_EQ(app.GetManifestVersion(), 0x270301u);
        EXPECT_TRUE(app.IsUpToDate());
        FirmwareDataOTA data(Manifest(fetched), "", "", app.IsUpToDate(), network, clock);
        EXPECT_EQ(data.GetAvailableVersion(48), 0x270301u) << "the other entries are still offered";
        EXPECT_EQ(data.GetAvailableVersion(35), 0x270301u);
        EXPECT_EQ(data.GetAvailableVersion(21), c.cardino);
    }
}

TEST_F(VersionTextsInRange, AnAddressThatIsNoTextIsNeverRequested)
{
    // The application's download address and product 35's package addresses each hold a lone low surrogate:
    // no address is made of them, and nothing is requested.
    const auto fetched = ServeAndFetch(DevicesManifest("9.0.0")
                                           .replace("/app/TALO", "/app/\\udc00TALO")
                                           .replace("/pkg/archive", "/pkg/\\udc00archive"));
    ASSERT_TRUE(fetched.WasFetched());
    PlexoAppUpdater app(Manifest(fetched), network, clock);
    EXPECT_EQ(app.GetManifestVersion(), 0x000009u);
    EXPECT_EQ(app.GetDownloadAddress(), "");

    FirmwareDataOTA data(Manifest(fetched), "", "", true, network, clock);
    EXPECT_EQ(data.GetAvailableVersion(35), 0x000009u);
    data.PrepareForDevice(test::Device(35), false);
    for (int step = 0; step < 20 && data.GetState() != FirmwareDataOTA::Idle; ++step)
        data.useTimeSlice();
    EXPECT_EQ(data.GetState(), FirmwareDataOTA::Idle);
    EXPECT_FALSE(data.HasPackage());
    EXPECT_EQ(server->Requests(), juce::StringArray("/talo-devices-manifest.json")) << "only the manifest was fetched";

    // The same manifest without the surrogate gives the address.
    PlexoAppUpdater plain(Manifest(ServeAndFetch(DevicesManifest("9.0.0"))), network, clock);
    EXPECT_EQ(plain.GetDownloadAddress(), server->Url("/app/TALO_Plexo_MACOS.zip"));
}

TEST(VersionTextsInRangeXml, ACharacterReferenceFollowsOneRuleWhateverItsLength)
{
    struct Case
    {
        const char* reference;
        const char* decoded; // nullptr: the document is refused
    } cases[] = {
        { "&#65;", "A" },
        { "&#x4142;", "\xe4\x85\x82" },
        { "&#0000000065;", "A" },            // leading zeros: ten digits, one character
        { "&#4194303;", "\xff\xbf\xbf\xbf" }, // the largest code JUCE's writer decodes from bytes
        { "&#4194304;", nullptr },
        { "&#1234567890;", nullptr },       // ten digits
        { "&#123456789012345;", nullptr },  // fifteen digits: refused alike, never kept as text
        { "&#x123456789ABCDEF0;", nullptr },
        { "&#4294967361;", nullptr },       // 2^32 + 65 would wrap to "A"
        { "&#;", nullptr },
        { "&#x;", nullptr },
        { "&#65", nullptr },
        { "&#6 5;", nullptr },
        { "&unknown;", "&unknown;" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        const std::string text = std::string("<r a='") + c.reference + "'>" + c.reference + "</r>";
        const auto tree = ParseXmlBounded(text, 8);
        if (c.decoded == nullptr)
        {
            EXPECT_EQ(tree, nullptr);
            continue;
        }
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->Attribute("a"), nullptr);
        EXPECT_EQ(*tree->Attribute("a"), c.decoded);
        EXPECT_EQ(tree->Value(), c.decoded);
    }
}

} // namespace
} // namespace plexo
