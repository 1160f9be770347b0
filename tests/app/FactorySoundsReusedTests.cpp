// Starts without a usable session give pads 1 to 8 the factory sounds; the files an earlier start copied are
// played again, never copied beside themselves, while a user's own file of the same name is left alone.

#include "EngineTestSupport.h"

#include "MessageLoop.h"
#include "pads/FactorySoundData.h"
#include "session/SessionFile.h"

using namespace plexo::test;

namespace {

/** The sound files under the Sounds folder, by path relative to it. */
juce::StringArray SoundFiles(const juce::File& sounds)
{
    juce::StringArray files;
    for (const auto& entry : juce::RangedDirectoryIterator(sounds, true, "*.mp3", juce::File::findFiles))
        files.add(entry.getFile().getRelativePathFrom(sounds));
    files.sort(false);
    return files;
}

} // namespace

TEST(FactorySoundsReused, TenStartsWithoutASessionLeaveTheEightFactoryFiles)
{
    struct Case
    {
        const char* name;
        bool userFileNamedLikeTheFirstSound;
    };
    for (const Case c : { Case { "no user file", false }, Case { "a user's Airhorn.mp3", true } })
    {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        const auto sounds = rig.home.AppFolder().getChildFile("Sounds");
        const auto userFile = sounds.getChildFile("1/Sound/Airhorn.mp3");
        if (c.userFileNamedLikeTheFirstSound)
        {
            ASSERT_TRUE(userFile.getParentDirectory().createDirectory());
            ASSERT_TRUE(userFile.replaceWithText("the user's own recording"));
        }

        for (int start = 0; start < 10; ++start)
        {
            GetSessionFilePath().deleteFile(); // missing: the factory sounds are handed out again
            auto& engine = rig.Build();
            ASSERT_TRUE(RunMessageLoopUntil([&] { return !engine.factorySoundsAssigner->running.Get(); }));
            for (const plexo::FactorySound& sound : plexo::factorySounds)
            {
                const juce::File file(engine.kadraPads->GetPad(sound.padIndex).soundPath.Get());
                const auto* embedded = plexo::FindFactorySound(sound.fileName);
                ASSERT_NE(embedded, nullptr);
                juce::MemoryBlock bytes;
                ASSERT_TRUE(file.loadFileAsData(bytes)) << sound.fileName << " start " << start;
                EXPECT_TRUE(bytes.matches(embedded->data, embedded->size)) << sound.fileName << " start " << start;
            }
            rig.engine.reset();
        }

        auto expected = juce::StringArray { "1/Sound/Airhorn.mp3", "2/Sound/Record Scratch.mp3",
                                            "3/Sound/Fireball.mp3", "4/Sound/Meow.mp3",
                                            "5/Sound/Surprise!.mp3", "6/Sound/Ambulance.mp3",
                                            "7/Sound/Rimshot.mp3", "8/Sound/Sad Trombone.mp3" };
        if (c.userFileNamedLikeTheFirstSound)
            expected.add("1/Sound/Airhorn (2).mp3");
        expected.sort(false);
        EXPECT_EQ(SoundFiles(sounds), expected);
        if (c.userFileNamedLikeTheFirstSound)
        {
            EXPECT_EQ(userFile.loadFileAsString(), "the user's own recording");
        }
    }
}
