// Version texts, the application's up-to-date check and what the updater does with an offered release.

#include "updates/packages/PlexoAppUpdater.h"
#include "updates/packages/VersionString.h"

#include "platform/net/FakeHttpClient.h"

#include <gtest/gtest.h>

namespace plexo {
namespace {

// The address is given without a scheme, and `version` is pasted in unescaped, so it must not hold
// a quote or backslash.
juce::String AppManifest(const juce::String& version)
{
    return R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":")" + version
           + R"(","download-URL":"updates.test/app/TALO_Plexo_MACOS.zip"}}}})";
}

TEST(VersionParse, PacksThreeParts)
{
    // Zero stands for a refused text. The first part sits in the lowest byte: 1.3.39 gives 39 <<
    // 16 | 3 << 8 | 1, which is 0x270301.
    struct Case
    {
        const char* text;
        std::uint32_t packed;
    } cases[] = {
        { "2.5", 0 },       { "1.2.3.4", 0x030201 }, { "1.300.0", 0 }, { "1.3.39", 0x270301 },
        { "", 0 },          { "a.b.c", 0 },          { "1.2.3x", 0 }, { "-1.0.0", 0 },
        { "4294967552.0.1", 0 },  // a part out of range refuses the version, never keeps a low byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersionString(c.text), c.packed) << c.text;
    // As plain numbers 1.1.4 is 0x040101 and 1.2.1 is 0x010201, so `<` on packed values would rank
    // the older one higher; ordering has to go through CompareVersions.
    EXPECT_LT(CompareVersions(ParseVersionString("1.1.4"), ParseVersionString("1.2.1")), 0);
    EXPECT_GT(ParseVersionString("1.1.4"), ParseVersionString("1.2.1"));  // packed order is not version order
}

TEST(VersionParse, DownloadedTextMustBeUtf8)
{
    // A manifest with stray bytes once sent JUCE's tokenizer into a copy of negative length.
    const std::string stray = "{ \"v\": \"1.2.3\" \xae\xae }", cut = "1.2.\xe8\x01", good = "1.2.3 \xc3\xa9";
    // 0xAE is a continuation byte with no lead byte before it. In `cut`, 0xE8 opens a three-byte
    // sequence that 0x01 breaks. Either one empties the whole text, not just the bad bytes.
    EXPECT_TRUE(TextFromDownload(stray.data(), stray.size()).isEmpty());
    EXPECT_TRUE(TextFromDownload(cut.data(), cut.size()).isEmpty());
    EXPECT_EQ(TextFromDownload(good.data(), good.size()), juce::String::fromUTF8(good.data(), int(good.size())));
    EXPECT_EQ(ParseVersionString(TextFromDownload(stray.data(), stray.size())), 0u);
}

TEST(VersionParse, UpToDateAndUpdateAvailable)
{
    FakeHttpClient client;
    UpdateNetwork network;
    network.client = &client;
    network.host = "updates.test";
    // 0.9.99 packs to 0x630900, above 1.3.39's 0x270301, so it catches a comparison of raw packed
    // values.
    struct Case
    {
        juce::String manifest;
        bool upToDate;
    } cases[] = {
        { AppManifest("1.3.39"), true }, { AppManifest("1.3.38"), true }, { AppManifest("0.9.99"), true },
        { AppManifest("1.3.40"), false }, { AppManifest("1.4.0"), false }, { "", false }, { "{}", false },
        { "not json", false },
    };
    for (const auto& c : cases)
    {
        PlexoAppUpdater updater(c.manifest, network, Clock::System());
        EXPECT_EQ(updater.IsUpToDate(), c.upToDate) << c.manifest;
        // An unreadable manifest is neither up to date nor an update: its version is 0, so no
        // thread runs and no address is given.
        const bool newer = !c.upToDate && updater.GetManifestVersion() != 0;
        EXPECT_EQ(updater.updateAvailable, newer) << c.manifest;
        EXPECT_EQ(updater.IsThreadRunning(), newer) << c.manifest;
        EXPECT_EQ(updater.GetDownloadAddress(), newer ? "https://updates.test/app/TALO_Plexo_MACOS.zip" : "") << c.manifest;
    }
    // Even with a newer release, constructing the updater fetches nothing; StartUpdate is never
    // called here.
    EXPECT_TRUE(client.Requests().isEmpty());
}

TEST(VersionParse, DownloadAddressStaysOnTheHost)
{
    UpdateNetwork network;
    network.host = "updates.test";
    // In a URL the text before `@` is user information, so this address starts with the expected
    // host yet leads to evil.example. The offer stands, but its address is left empty.
    const auto manifest = R"({"talo-plexo-manifest":{"macos":{"main-version":{"update-version":"2.0.0",
        "download-URL":"updates.test@evil.example/x.zip"}}}})";
    PlexoAppUpdater updater(manifest, network, Clock::System());
    EXPECT_TRUE(updater.updateAvailable);
    EXPECT_EQ(updater.GetDownloadAddress(), "");
}

} // namespace
} // namespace plexo
