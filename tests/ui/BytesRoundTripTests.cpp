// Names and paths hold whatever bytes the system or a device gave them. What the program writes into its pads,
// session, settings and Meta.xml files it reads back the same, through its own quit and start; and a home
// folder whose path JUCE cannot hand back to the system unchanged is refused once, by name, without a crash.

#include "OddNames.h"
#include "ShellFixture.h"

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "recording/PodcastsContent.h"
#include "session/ApplicationFolders.h"
#include "session/SessionFile.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using plexo::test::OddName;

/** Names as the system and devices give them: bytes that are UTF-8 and bytes that are not, the shared odd
    names among them. */
const std::vector<OddName>& OddNames()
{
    static const std::vector<OddName> names = {
        { "Latin-1 byte", "h\xE9me" },
        { "encoded surrogate", "a\xED\xA0\x80z" },
        { "overlong slash", "o\xC0\xAFx" },
        { "valid UTF-8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5" },
        { "control characters", "c\x01\x1F\x7F\tx\r\ny\r" },
        { "markup and outer spaces", " <a b=\"c\">&amp;'</a> " },
    };
    static const std::vector<OddName> all = [] {
        auto both = names;
        both.insert(both.end(), plexo::test::OddNames().begin(), plexo::test::OddNames().end());
        return both;
    }();
    return all;
}

juce::String Bytes(const std::string& s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); }
std::string Raw(const juce::String& s) { return s.toRawUTF8(); }

std::string AllOddNames()
{
    std::string all;
    for (const auto& n : OddNames())
        all += n.bytes + "|";
    return all;
}

/** Files the start-up kept aside as unusable, in the folders of the program's own files. */
juce::StringArray KeptAside(const std::vector<juce::File>& folders)
{
    juce::StringArray kept;
    for (const auto& folder : folders)
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*.kept-*"))
            kept.add(f.getFullPathName());
    return kept;
}

class BytesRoundTrip : public plexo::test::ShellFixture
{
};

TEST_F(BytesRoundTrip, PadsChannelsAndSettingsComeBackThroughQuitAndStart)
{
    const auto& names = OddNames();
    const auto all = AllOddNames();
    const auto soundPath = [&](size_t i) {
        return Raw(root.getFile().getFullPathName()) + "/Sounds " + names[i].bytes + "/" + names[i].bytes + ".wav";
    };

    app->initialise({});
    ASSERT_NE(app->GetEngine(), nullptr);
    {
        auto& engine = *app->GetEngine();
        for (size_t i = 0; i < names.size(); ++i)
        {
            auto& pad = engine.kadraPads->GetPad(static_cast<int>(i) + 8); // past the factory sounds
            pad.mode.Set(KadraPad::ModeType::Sound);
            pad.soundPath.Set(Bytes(soundPath(i)));
            // A sound pad is named after its file: cut from the path by its bytes, not by JUCE's steps.
            if (names[i].bytes.find_first_of("/.") == std::string::npos)
            {
                EXPECT_EQ(Raw(pad.name.Get()), names[i].bytes) << names[i].what;
            }
            pad.name.Set(Bytes(names[i].bytes));
            pad.censorPath.Set(Bytes(soundPath(i)));
        }
        for (size_t k = 0; k < 2; ++k)
            engine.session->virtualChannels[k].name.Set(Bytes(all + std::to_string(k)));
        for (size_t k = 0; k < 4; ++k)
        {
            engine.session->audioDeviceChannels[k].name.Set(Bytes(all + "device " + std::to_string(k)));
            engine.session->audioDeviceChannels[k].nonTaloDeviceName.Set(Bytes(names[k].bytes));
        }
        app->GetSettings()->outputDevice.Set(Bytes(all));
    }
    app->shutdown();

    app->initialise({});
    ASSERT_NE(app->GetEngine(), nullptr);
    auto& engine = *app->GetEngine();
    EXPECT_EQ(KeptAside({ plexo::GetApplicationFolder(), SettingsFile().getParentDirectory() }), juce::StringArray());
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto& pad = engine.kadraPads->GetPad(static_cast<int>(i) + 8); // past the factory sounds
        EXPECT_EQ(Raw(pad.name.Get()), names[i].bytes) << names[i].what;
        EXPECT_EQ(Raw(pad.soundPath.Get()), soundPath(i)) << names[i].what;
        EXPECT_EQ(Raw(pad.censorPath.Get()), soundPath(i)) << names[i].what;
    }
    for (size_t k = 0; k < 2; ++k)
        EXPECT_EQ(Raw(engine.session->virtualChannels[k].name.Get()), all + std::to_string(k));
    // The device channels as the quit stored them.
    SessionData stored;
    ASSERT_TRUE(plexo::ReadSessionFile(GetSessionFilePath(), stored));
    ASSERT_GE(stored.audioDevices.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(stored.audioDevices[k].name, all + "device " + std::to_string(k));
        EXPECT_EQ(stored.audioDevices[k].nonTaloDeviceName, names[k].bytes) << names[k].what;
    }
    EXPECT_EQ(Raw(app->GetSettings()->outputDevice.Get()), all);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().message);
}

TEST_F(BytesRoundTrip, MetaXmlGivesBackTheNameAndPathItWasSavedWith)
{
    for (const auto& n : OddNames())
    {
        const auto folder = root.getFile().getChildFile("Recording");
        ASSERT_TRUE(folder.createDirectory());
        PodcastsContent::Item item;
        item.uid = 7;
        item.name = Bytes(n.bytes);
        item.path = Bytes(Raw(folder.getFullPathName()) + "/" + n.bytes + ".wav");
        item.colour = -65536;
        item.duration = 0.1f;
        item.creation = 1234567890123;
        const auto meta = folder.getChildFile("Meta.xml");
        ASSERT_TRUE(item.Save(meta.getFullPathName())) << n.what;
        PodcastsContent::Item read;
        ASSERT_TRUE(read.Load(meta)) << n.what;
        EXPECT_EQ(Raw(read.name), n.bytes) << n.what;
        EXPECT_EQ(Raw(read.path), Raw(item.path)) << n.what;
        EXPECT_EQ(read.uid, 7);
        EXPECT_EQ(read.colour, -65536);
        EXPECT_EQ(read.duration, 0.1f);
        EXPECT_EQ(read.creation, 1234567890123);
    }
}

// JUCE steps over a path as UTF-8; one with other bytes came back as other bytes and its parents were walked
// without end. Such a home is named once and the program stops before it reads or writes anything.
TEST_F(BytesRoundTrip, AHomeWhosePathIsNoUtf8IsRefusedOnceByName)
{
    for (const auto& home : { std::string("h\xE9me"), std::string("o\xC0\xAFx"), std::string("s\xED\xA0\x80") })
    {
        SCOPED_TRACE(home);
        const auto folder = Raw(root.getFile().getFullPathName()) + "/" + home;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ::setenv("HOME", folder.c_str(), 1);
        boxes.clear();
        quits = 0;

        app->initialise({});

        EXPECT_EQ(app->GetMainWindow(), nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].message.contains("cannot use the folder")) << boxes[0].message;
        EXPECT_TRUE(boxes[0].message.contains("not UTF-8")) << boxes[0].message;
        boxes[0].closed();
        EXPECT_EQ(quits, 1);
        app->shutdown();
    }
}

} // namespace
