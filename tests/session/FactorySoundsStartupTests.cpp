// The start-up load with the real sound assigner and the embedded factory sounds behind its seam.

#include "FakePads.h"

#include "MessageLoop.h"
#include "pads/FactorySoundData.h"
#include "pads/FactorySoundsAssigner.h"
#include "pads/PadTestSupport.h"
#include "pads/SoundPadAssigner.h"
#include "session/SessionStartup.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

TEST(FactorySounds, StartUpLoadWithoutFilesFillsPadsOneToEightFromTheEmbeddedSounds)
{
    // Declared first so that it is destroyed last: both assigners below are built on its bank.
    PadBankEnvironment env;
    juce::AudioFormatManager formats;
    plexo::RegisterProgramFormats(formats); // the importer checks each copy plays, as the engine's does
    SoundPadAssigner assigner(env.bank, nullptr, formats, env.sounds);
    FactorySoundsAssigner factory(assigner, env.bank);
    ChangeLog log;
    FakeSession session(log);

    plexo::LoadSessionFiles(session, env.bank, factory, env.folder["none.session"], env.folder["none.pads"],
                            &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
    // Drives the load by hand. The inner loop runs the assigner's steps on this thread until it is
    // idle; the message loop then runs until the factory assigner has finished or has started
    // another sound. The limit of 20 rounds turns a load that keeps restarting into a failed check
    // below.
    for (int guard = 0; guard < 20 && factory.running.Get(); ++guard)
    {
        while (assigner.step.load() != SoundPadAssigner::Idle)
            assigner.useTimeSlice();
        RunMessageLoopUntil([&] { return !factory.running.Get() || assigner.step.load() != SoundPadAssigner::Idle; });
    }

    EXPECT_FALSE(factory.running.Get());
    for (const plexo::FactorySound& sound : plexo::factorySounds)
    {
        auto& pad = env.bank.GetPad(sound.padIndex);
        EXPECT_EQ(static_cast<int>(pad.pressMode.Get()), sound.pressMode) << sound.fileName;
        const juce::File file(pad.soundPath.Get());
        EXPECT_EQ(file.getFileName(), sound.fileName);
        const auto* embedded = plexo::FindFactorySound(sound.fileName);
        // Has to stop the test on null, because the next line reads through the pointer.
        ASSERT_NE(embedded, nullptr);
        // Equal sizes show that the pad's file holds as many bytes as the embedded sound, not an
        // empty or cut copy.
        EXPECT_EQ(file.getSize(), static_cast<juce::int64>(embedded->size));
    }
}

} // namespace
