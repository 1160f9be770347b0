#include "FakePads.h"
#include "MixerSessionFixture.h"

#include "pads/FactorySoundData.h"
#include "pads/TaloPlexoKadraPads.h"

#include "session/SessionFile.h"
#include "session/SessionStartup.h"
#include "support/Fixtures.h"

namespace plexo::test {

namespace {

juce::MemoryBlock Bytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

} // namespace

class SessionReactionsSave : public MixerSessionTest
{
protected:
    struct Selection
    {
        const char* name;
        Property<MixTypePlexo>& session;
        Property<MixTypePlexo>& mixerRoute;
    };

    std::vector<Selection> Selections()
    {
        return { { "selectedMix", session->selectedMix, mixer.FirstRouteMix() },
                 { "headphoneMix", session->headphoneMix, mixer.SecondRouteMix() },
                 { "monitorMix", session->monitorMix, mixer.ThirdRouteMix() } };
    }

    /** Saves with one selection at v (the others at values SaveSession never touches) and returns its value. */
    MixTypePlexo SaveWith(Selection& selection, int v)
    {
        for (auto& other : Selections())
            other.session.Set(kStreamMix);
        selection.session.Set(static_cast<MixTypePlexo>(v));
        session->SaveSession();
        EXPECT_EQ(selection.mixerRoute.Get(), selection.session.Get()) << selection.name;
        return selection.session.Get();
    }
};

TEST_F(SessionReactionsSave, SelectionsOfMissingHeadphoneOutputsFallBackToMixOne)
{
    struct Case
    {
        int assignedOutputs; // device channels, each a different device with a headphone output
        int value;
        int saved;
    };
    const Case cases[] = {
        { 0, 0, 0 }, { 0, 1, 1 }, { 0, 2, 1 }, { 0, 3, 1 }, { 0, 4, 1 }, { 0, 5, 5 }, { 0, 6, 6 },
        { 3, 2, 2 }, { 3, 3, 3 }, { 3, 4, 1 }, { 3, 5, 5 }, { 1, 2, 1 }, { 2, 2, 2 }, { 2, 3, 1 },
    };
    for (const auto& k : cases)
    {
        Make();
        for (int slot = 0; slot < k.assignedOutputs; ++slot)
            Assign(slot, CUID(10 + slot, 18));
        for (auto& selection : Selections())
        {
            SCOPED_TRACE(testing::Message() << selection.name << " at " << k.value << " with " << k.assignedOutputs);
            EXPECT_EQ(SaveWith(selection, k.value), k.saved);
        }
        session.reset();
    }
}

TEST_F(SessionReactionsSave, OtherMakersInputsHaveNoHeadphoneOutput)
{
    auto& s = Make();
    Assign(0, CUID(10, 18));
    auto& other = Assign(1, CUID(2, 0, 1));
    other.isNonTaloDevice.Set(true);
    s.headphoneMix.Set(kMix2); // output 1
    s.SaveSession();
    EXPECT_EQ(s.headphoneMix.Get(), kMix1);
    EXPECT_EQ(mixer.SecondRouteMix().Get(), kMix1);
}

TEST_F(SessionReactionsSave, EverySessionChangeWritesTheSnapshot)
{
    auto& s = Make();
    const juce::File file = GetSessionFilePath();
    ASSERT_FALSE(file.getParentDirectory().exists()); // the save creates the application's folder
    auto& c = Assign(1, CUID(7, 13));
    c.name.Set("Guest");
    s.numTotalRecordings.Set(12);

    s.SessionChanged();
    s.FinishSaves(); // written beside the window's thread
    SessionData expected;
    s.GetSessionData(expected);
    EXPECT_EQ(ReadText(file), WriteSessionXml(expected));

    SessionData read;
    ASSERT_TRUE(ReadSessionFile(file, read));
    EXPECT_EQ(read.audioDevices[1].name, "Guest");
    EXPECT_EQ(read.numTotalRecordings, 12u);

    // A layout change saves through SessionChanged.
    c.name.Set("Host");
    s.LayoutChanged();
    s.FinishSaves();
    ASSERT_TRUE(ReadSessionFile(file, read));
    EXPECT_EQ(read.audioDevices[1].name, "Host");
}

class SessionRoundTrip : public MixerSessionTest
{
};

TEST_F(SessionRoundTrip, FourDevicesFileLoadedAtStartupSavesItselfAgain)
{
    const juce::File fixture = Fixture("session/four_devices.rus");
    const juce::File file = GetSessionFilePath();
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(fixture.copyFileTo(file));

    // Start-up with no device present and the microphones included in the monitor mix.
    monitorMixSetting.Set(1);
    const auto loadAndSave = [&] {
        Make();
        TaloPlexoKadraPads bank;
        FakeAssigner assigner;
        LoadSessionFile(*session, bank, assigner, &plexo::LookUpFactorySound<plexo::EmbeddedSound>);
        session->SaveSession();
        session.reset();
        return Bytes(file);
    };
    const auto saved = loadAndSave();

    // Mix 6 of the occupied slots already agrees with the monitor setting and each mask with its uid's bitmap,
    // so nothing the session's rules change is left to change.
    EXPECT_EQ(saved.toString().toStdString(), ReadText(fixture));

    // Loading the saved file and saving again gives the same bytes.
    EXPECT_EQ(loadAndSave(), saved);
}

} // namespace plexo::test
