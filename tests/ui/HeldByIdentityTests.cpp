// The application's start-up over folders that links make one, and its settings and recordings read back
// through a quit and a start: what the program locks and reads, it takes for what it is, not for its path.

#include "ApplicationEngineFixture.h"
#include "TestAudioFiles.h"

#include "recording/PodcastsContent.h"

#include <sys/stat.h>
#include <unistd.h>

namespace plexo::test {
namespace {

enum class LinkCase
{
    cacheInRuntimeFolder,    // ~/.cache a link to $XDG_RUNTIME_DIR: both lock folders are one
    settingsInFilesFolder,   // the settings folder a link to the Documents folder's: both guarded folders are one
};

class StartupThroughLinks : public ApplicationEngineFixture, public ::testing::WithParamInterface<LinkCase>
{
protected:
    void AdjustServices(TALOPlexoApplication::Services& s) override
    {
        const juce::File home = root.getFile();
        if (GetParam() == LinkCase::cacheInRuntimeFolder)
        {
            ASSERT_EQ(::symlink(home.getChildFile("run").getFullPathName().toRawUTF8(),
                                home.getChildFile(".cache").getFullPathName().toRawUTF8()),
                      0);
            s.lockFolders = plexo::NamedLock::DefaultFolders(); // as a start finds them
            ASSERT_EQ(s.lockFolders.size(), 2);
        }
        else
        {
            const juce::File files = home.getChildFile("Documents/TALO Plexo");
            ASSERT_TRUE(files.createDirectory());
            s.settingsFolder = home.getChildFile("config/TALO");
            ASSERT_EQ(::symlink(files.getFullPathName().toRawUTF8(), s.settingsFolder.getFullPathName().toRawUTF8()), 0);
        }
        lockFolders = s.lockFolders;
        settingsFolder = s.settingsFolder;
    }

    juce::Array<juce::File> lockFolders;
    juce::File settingsFolder;
};

TEST_P(StartupThroughLinks, FoldersReachedTwiceLockOnce)
{
    // Another start holds the lock: this one is refused.
    {
        auto other = TALOPlexoApplication::MakeInstanceLock(lockFolders, settingsFolder);
        ASSERT_TRUE(other->Enter(0)) << "a start refuses itself";
        app->initialise({});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].message, "TALO Plexo is running, please close it before running TALO Plexo.");
        boxes[0].closed();
        EXPECT_EQ(app->GetMainWindow(), nullptr);
        app->shutdown();
    }
    // Alone, it starts, once.
    boxes.clear();
    app->initialise({});
    for (const auto& box : boxes)
        ADD_FAILURE() << box.message;
    ASSERT_NE(app->GetMainWindow(), nullptr);
    EXPECT_TRUE(app->GetInstanceLock()->IsHeld());
    // A second start is refused, whichever of the paths it was given.
    EXPECT_FALSE(TALOPlexoApplication::MakeInstanceLock(lockFolders, settingsFolder)->Enter(0));
    for (const auto& folder : lockFolders)
        EXPECT_FALSE(plexo::NamedLock("TALO Plexo", folder).Enter(0)) << folder.getFullPathName();
    EXPECT_FALSE(TALOPlexoApplication::MakeInstanceLock({ root.getFile().getChildFile("elsewhere/TALO") },
                                                        root.getFile().getChildFile("Documents/TALO Plexo"))
                     ->Enter(0));
    // The competing applications' locks were let go.
    EXPECT_TRUE(plexo::NamedLock("TALO Corvo", lockFolders).Enter(0));
}

INSTANTIATE_TEST_SUITE_P(Links, StartupThroughLinks,
                         ::testing::Values(LinkCase::cacheInRuntimeFolder, LinkCase::settingsInFilesFolder),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return info.param == LinkCase::cacheInRuntimeFolder ? "CacheInRuntimeFolder"
                                                                                 : "SettingsInFilesFolder";
                         });

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

std::string ManyElements(int count)
{
    std::string text = "<r>";
    for (int i = 1; i < count; ++i)
        text += "<e/>";
    return text + "</r>";
}

using SettingsThroughAQuit = ApplicationEngineFixture;

// Each value is stored when it is set and read back whole at the next start: nothing the writer wrote makes
// the reader refuse the file. A value the file could not give back is refused when it is set, with its
// reason, and every other setting stays.
TEST_F(SettingsThroughAQuit, SettingsReadBackWhatTheyWrote)
{
    struct Row
    {
        const char* what;
        Property<juce::String> ApplicationSettings::*setting;
        std::string value;
    };
    const std::string oneMiB = juce::String::repeatedString("\"<&\t\n\xc3\xa9 ", 1 << 17).toStdString();
    const std::vector<std::vector<Row>> starts = {
        {
            { "XML nested 31 deep", &ApplicationSettings::outputDevice, Nested(31) },
            { "XML nested 32 deep", &ApplicationSettings::updateCaBundle, Nested(32) },
            { "16,380 elements", &ApplicationSettings::updatePublicKey, ManyElements(16380) },
        },
        {
            { "1 MiB of text to escape", &ApplicationSettings::outputDevice, oneMiB },
            { "XML nested 33 deep", &ApplicationSettings::updateCaBundle, Nested(33) },
        },
    };
    for (const auto& rows : starts)
    {
        Start();
        auto& settings = *app->GetSettings();
        settings.latency.Set(ApplicationSettings::ultraLow);
        settings.tooltips.Set(false);
        for (const auto& row : rows)
            (settings.*row.setting).Set(juce::String::fromUTF8(row.value.data(), (int) row.value.size()));
        EXPECT_EQ(settings.refused.Get(), "");
        app->systemRequestedQuit();
        for (const auto& box : boxes)
            ADD_FAILURE() << box.message;
        app->shutdown();

        Start();
        for (const auto& box : boxes)
            ADD_FAILURE() << box.message;
        auto& again = *app->GetSettings();
        for (const auto& row : rows)
        {
            const std::string read = (again.*row.setting).Get().toStdString();
            EXPECT_TRUE(read == row.value) << row.what << ": read back " << read.size() << " bytes of " << row.value.size();
        }
        EXPECT_EQ(again.latency.Get(), ApplicationSettings::ultraLow) << "a setting was lost";
        EXPECT_FALSE(again.tooltips.Get()) << "a setting was lost";
        EXPECT_EQ(again.GetFile().getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.kept-*").size(), 0)
            << "the settings file was kept aside";
        app->systemRequestedQuit();
        app->shutdown();
    }

    // Longer than the file can be: refused when set, said why, and the file keeps all it had.
    Start();
    auto& settings = *app->GetSettings();
    const juce::String tooLong = juce::String::repeatedString("\"", 3 << 20); // 18 MiB once escaped
    settings.updatePublicKey.Set(tooLong);
    EXPECT_TRUE(settings.refused.Get().contains("UpdatePublicKey")) << settings.refused.Get();
    app->systemRequestedQuit();
    app->shutdown();
    Start();
    auto& after = *app->GetSettings();
    EXPECT_TRUE(after.updatePublicKey.Get().toStdString() == ManyElements(16380)) << "the stored value stays";
    EXPECT_TRUE(after.outputDevice.Get().toStdString() == oneMiB) << "a setting was lost";
    EXPECT_EQ(after.latency.Get(), ApplicationSettings::ultraLow);
}

// A recording's "Meta.xml" the library cannot read (longer than it reads) is the user's: kept aside with the
// recording's name in it before the folder gets a new one, never written over.
TEST_F(SettingsThroughAQuit, SettingsReadBackWhatTheyWroteAndAnUnreadableMetaIsKeptAside)
{
    const juce::File recording = AppFolder().getChildFile("2026-01-01 10.00.00");
    ASSERT_TRUE(recording.createDirectory());
    ASSERT_TRUE(WriteTestWav(recording.getChildFile("StereoMix.wav"), 48000.0, 2, 480,
                             [](int, juce::int64) { return 0.0f; }));
    PodcastsContent::Item written;
    written.uid = 7;
    written.name = juce::String::repeatedString("n", (int) PodcastsContent::maxMetaBytes);
    written.path = recording.getChildFile("StereoMix.wav").getFullPathName();
    written.duration = 0.01f;
    written.creation = 1767261600000;
    const std::string original = written.ToXml(); // all it needs, only longer than the library reads
    ASSERT_GT(original.size(), (size_t) PodcastsContent::maxMetaBytes);
    ASSERT_TRUE(recording.getChildFile("Meta.xml").replaceWithData(original.data(), original.size()));

    auto& library = *Start().podcastsContent;
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !library.contents.isStillLoading() && !library.items.empty(); }));
    const auto kept = recording.findChildFiles(juce::File::findFiles, false, "Meta.xml.kept-*");
    ASSERT_EQ(kept.size(), 1) << "the unreadable Meta.xml was written over";
    juce::MemoryBlock bytes;
    ASSERT_TRUE(kept[0].loadFileAsData(bytes));
    EXPECT_TRUE(bytes.toString().toStdString() == original) << "the kept copy is not the user's file";
    PodcastsContent::Item item;
    EXPECT_TRUE(item.Load(recording.getChildFile("Meta.xml"))) << "the folder got a readable Meta.xml";
    // The user is told.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !boxes.empty(); }));
    EXPECT_TRUE(boxes.back().message.contains("Meta.xml")) << boxes.back().message;

    // A name the file could not give back is refused; the recording keeps its name.
    ASSERT_EQ(library.items.size(), 1u);
    const juce::String before = library.items[0].name;
    library.SetItemName(0, written.name);
    EXPECT_EQ(library.items[0].name, before);
    EXPECT_TRUE(item.Load(recording.getChildFile("Meta.xml")));
    EXPECT_EQ(item.name, before);
}

} // namespace
} // namespace plexo::test
