// What a stored or fetched text may hold is bounded, not only its bytes: a file at its size bound made of the
// cheapest elements, attributes or values is refused (or read) by every reader at a cost that stays small.

#include "AllocationCounter.h"
#include "ManyNamesManifest.h"
#include "ShellFixture.h"
#include "UpdateServer.h"

#include "app/ApplicationSettings.h"
#include "recording/PodcastsContent.h"
#include "session/PadsFile.h"
#include "session/SessionFile.h"
#include "app/StartupUpdateChecks.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/VersionString.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Filled(std::string head, const std::string& unit, std::size_t size)
{
    head.reserve(size);
    while (head.size() + unit.size() <= size)
        head += unit;
    return head;
}

struct Bounded
{
    const char* what;
    std::function<std::string()> text;
    std::function<bool(const std::string&)> read;
    bool readable;
};

bool ReadSettings(const std::string& text)
{
    juce::TemporaryFile folder;
    const auto file = folder.getFile().getChildFile("TALO Plexo.settings");
    EXPECT_TRUE(folder.getFile().createDirectory());
    EXPECT_TRUE(file.replaceWithData(text.data(), text.size()));
    ApplicationSettings settings(folder.getFile());
    const bool read = !settings.tooltips.Get(); // the files below that are read turn tooltips off
    folder.getFile().deleteRecursively();
    return read;
}

bool ReadMeta(const std::string& text)
{
    juce::TemporaryFile meta;
    EXPECT_TRUE(meta.getFile().replaceWithData(text.data(), text.size()));
    PodcastsContent::Item item;
    return item.Load(meta.getFile());
}

TEST(StoredFileWorkBounded, EveryReaderRefusesWhatNoRealFileHoldsAtASmallCost)
{
    const std::size_t stored = plexo::maxStoredFileBytes, small = std::size_t{ 1 } << 20;
    const auto session = [](const std::string& t) { SessionData d; return plexo::ReadSessionXml(t, d); };
    const auto pads = [](const std::string& t) { plexo::KadraPadsData p; return plexo::ReadPadsXml(t, p); };
    const auto manifest = [](const std::string& t) {
        const plexo::Manifest m(juce::String::fromUTF8(t.data(), static_cast<int>(t.size())));
        return m.Text({ "master-version", "os-version" }) == plexo::test::kManyNamesOfferedVersion;
    };
    const Bounded cases[] = {
        { "session of empty elements", [&] { return Filled("<cereal>", "<a/>", stored); }, session, false },
        { "session of text runs", [&] { return Filled("<cereal><value0>", "<a/>x", stored); }, session, false },
        { "pads of attributes", [&] { return Filled("<cereal>", "<a b='' c='' d=''/>", stored); }, pads, false },
        { "settings of values", [&] { return Filled("<PROPERTIES><VALUE name=\"Tooltips\" val=\"0\"/>", "<VALUE name=\"x\" val=\"\"/>", small); }, ReadSettings, false },
        { "Meta.xml of empty elements", [&] { return Filled("<cereal><value0>", "<a/>", small); }, ReadMeta, false },
        { "manifest of numbers", [&] { return Filled(R"({"master-version": {"os-version": "99.0.0"}, "a": [0)", ",0", small - 2) + "]}"; }, manifest, false },
        { "manifest of many names", [] { return plexo::test::ManyNamesManifest(130000); }, manifest, true },
    };
    for (const auto& c : cases)
    {
        const auto text = c.text();
        plexo::test::AllocationCounter counter;
        EXPECT_EQ(c.read(text), c.readable) << c.what;
        // The old readers took 2.2 GiB for the session of empty elements, 8 s for the many names.
        if (PLEXO_COUNTING_ALLOCATIONS())
        {
            EXPECT_LT(counter.Bytes(), std::size_t{ 256 } << 20) << c.what;
        }
    }
}

// A configured server's manifest of 130,000 names costs the start-up no more than a normal one: it is parsed
// once, in time that grows with its length, and what it offers is read from it.
class ManyNamesManifest : public plexo::test::ShellFixture
{
};

TEST_F(ManyNamesManifest, StartUpShowsTheWindowWithinTheFetchDeadlineAndReadsTheOffer)
{
    using plexo::test::UpdateServer;
    const auto text = plexo::test::ManyNamesManifest(130000);
    ASSERT_LT(text.size(), plexo::kMaxManifestBytes);
    juce::TemporaryFile serverRoot;
    ASSERT_TRUE(serverRoot.getFile().createDirectory());
    for (const char* name : { "talo-devices-manifest.json", "manifest.json", "vestaron-mini-manifest.json" })
        ASSERT_TRUE(serverRoot.getFile().getChildFile(name).replaceWithData(text.data(), text.size()));
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    xml << "  <VALUE name=\"UpdateServerHost\" val=\"" << server.Host() << "\"/>\n"
        << "  <VALUE name=\"UpdateCaBundle\" val=\"" << UpdateServer::CaFile().getFullPathName() << "\"/>\n"
        << "</PROPERTIES>\n";
    ASSERT_TRUE(SettingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(SettingsFile().replaceWithText(xml));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    app->initialise({});
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_EQ(server.Requests().size(), 3) << "the three manifests were fetched";
    // The fetch has its own deadline; the parse and every reading of the offers fit in the same time again
    // (they took minutes). Generous for a loaded machine: a normal start-up here takes about a second.
    EXPECT_LT(elapsed, 2.0 * plexo::kStartupFetchDeadlineMs);
    EXPECT_EQ(app->GetFirmwareData()->GetAvailableVersion(48), plexo::ParseVersionString(plexo::test::kManyNamesOfferedVersion));
}

} // namespace
