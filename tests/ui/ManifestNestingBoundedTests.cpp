// Text from outside and from the user's files that hides its nesting from a bracket or tag count (quotes
// of another kind, escapes, comments, CDATA, processing instructions, a document type, quotes and '>'
// inside attributes) is refused or read without running a parser off the stack: served as the manifests
// to the application's own start-up over https, and left as its settings, session, pads and recording files.

#include "ShellFixture.h"
#include "UpdateServer.h"

#include "app/ApplicationSettings.h"
#include "recording/PodcastsContent.h"
#include "session/ApplicationFolders.h"
#include "session/PadsFile.h"
#include "session/SessionFile.h"
#include "updates/packages/VersionString.h"

#include <juce_core/juce_core.h>

#include <string>

namespace {

using plexo::test::UpdateServer;

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct HiddenNesting
{
    const char* name;
    std::string text;
    friend void PrintTo(const HiddenNesting& c, std::ostream* os) { *os << c.name; }
};

/** Manifests under the 1 MiB cap whose brackets a scan that knows only double-quoted strings misses. */
std::vector<HiddenNesting> Manifests()
{
    return {
        { "SingleQuotedString", "{\"a\": '\"', \"b\": " + std::string(900000, '[') },
        { "EscapedQuotes", "{\"a\": \"\\\\\", \"b\": \"\\\"\", \"c\": " + std::string(900000, '[') },
        { "ObjectsInArrays", "{\"a\": " + Repeat("[{\"k\":", 120000) },
        { "PlainDepth", std::string(1000000, '[') },
    };
}

/** XML whose elements nest 100,000 deep behind something a tag count reads otherwise than a parser does. */
std::vector<HiddenNesting> XmlFiles()
{
    const int n = 100000;
    const auto deep = Repeat("<a>", n);
    const auto ends = Repeat("</a>", n);
    return {
        { "EndTagsInComment", "<?xml version=\"1.0\"?><!--" + ends + "--><cereal>" + deep },
        { "EndTagsInCdata", "<cereal><![CDATA[" + ends + "]]>" + deep },
        { "EndTagsInInstruction", "<cereal><?pi " + ends + "?>" + deep },
        { "EndTagsInDoctype", "<!DOCTYPE cereal [" + ends + "]><cereal>" + deep },
        { "EmptyTagMarkInAttribute", "<cereal>" + Repeat("<a x=\"/>\">", n) },
        { "GreaterThanInAttribute", "<PROPERTIES>" + Repeat("<a x='>' y=\">\">", n) },
        { "QuotesOfTheOtherKind", "<cereal>" + Repeat("<a x='\"' y=\"'\">", n) },
    };
}

class ManifestNestingBounded : public plexo::test::ShellFixture,
                               public ::testing::WithParamInterface<HiddenNesting>
{
protected:
    void WriteSettings(const std::string& text)
    {
        ASSERT_TRUE(SettingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(SettingsFile().replaceWithData(text.data(), text.size()));
    }

    void WriteSettingsNaming(UpdateServer& server)
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        xml << "  <VALUE name=\"Tooltips\" val=\"0\"/>\n"
            << "  <VALUE name=\"UpdateServerHost\" val=\"" << server.Host() << "\"/>\n"
            << "  <VALUE name=\"UpdateCaBundle\" val=\"" << UpdateServer::CaFile().getFullPathName() << "\"/>\n"
            << "</PROPERTIES>\n";
        WriteSettings(xml.toStdString());
    }

    /** The session, pads and one recording's Meta.xml, where start-up and the library look for them. */
    static void WriteUserFiles(const std::string& text)
    {
        const auto folder = plexo::GetApplicationFolder();
        for (const auto& f : { GetSessionFilePath(), GetPadsFilePath(), folder.getChildFile("Take/Meta.xml") })
        {
            ASSERT_TRUE(f.getParentDirectory().createDirectory());
            ASSERT_TRUE(f.replaceWithData(text.data(), text.size()));
        }
    }
};

class ManifestNestingBoundedServed : public ManifestNestingBounded
{
};

TEST_P(ManifestNestingBoundedServed, StartUpReadsTheManifestsWithoutACrash)
{
    juce::TemporaryFile serverRoot;
    ASSERT_TRUE(serverRoot.getFile().createDirectory());
    const auto& text = GetParam().text;
    ASSERT_LT(text.size(), plexo::kMaxManifestBytes);
    for (const char* name : { "talo-devices-manifest.json", "manifest.json", "vestaron-mini-manifest.json" })
        ASSERT_TRUE(serverRoot.getFile().getChildFile(name).replaceWithData(text.data(), text.size()));
    UpdateServer server(serverRoot.getFile());
    ASSERT_NE(server.Port(), 0);
    WriteSettingsNaming(server);

    app->initialise({});

    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_EQ(server.Requests().size(), 3) << "the three manifests were fetched";
    EXPECT_FALSE(app->GetSettings()->tooltips.Get()) << "the settings were read";
    EXPECT_FALSE(plexo::ParseManifest(juce::String::fromUTF8(text.data(), int(text.size()))).IsObject());
    // The manifest is refused, so nothing is offered from it: the mixer's release is unknown.
    EXPECT_EQ(app->GetFirmwareData()->GetAvailableVersion(48), 0u);
}

INSTANTIATE_TEST_SUITE_P(Manifests, ManifestNestingBoundedServed, ::testing::ValuesIn(Manifests()),
                         [](const auto& info) { return std::string(info.param.name); });

class ManifestNestingBoundedFiles : public ManifestNestingBounded
{
};

TEST_P(ManifestNestingBoundedFiles, StartUpRefusesTheUsersFilesWithoutACrash)
{
    const auto& text = GetParam().text;
    WriteSettings(text);
    WriteUserFiles(text);

    app->initialise({});

    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_TRUE(app->GetSettings()->tooltips.Get()) << "the settings are the defaults";
    // Each unreadable file was kept aside, so the next save does not replace it.
    for (const auto& f : { SettingsFile(), GetSessionFilePath(), GetPadsFilePath() })
        EXPECT_EQ(f.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles, f.getFileName() + ".kept-*"), 1)
            << f.getFullPathName();

    // Each reader on its own, as the library reads a recording's Meta.xml.
    SessionData session;
    EXPECT_FALSE(plexo::ReadSessionXml(text, session));
    plexo::KadraPadsData pads;
    EXPECT_FALSE(plexo::ReadPadsXml(text, pads));
    const auto meta = plexo::GetApplicationFolder().getChildFile("Take/Meta.xml");
    ASSERT_TRUE(meta.replaceWithData(text.data(), text.size()));
    PodcastsContent::Item item;
    EXPECT_FALSE(item.Load(meta));
}

INSTANTIATE_TEST_SUITE_P(Files, ManifestNestingBoundedFiles, ::testing::ValuesIn(XmlFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
