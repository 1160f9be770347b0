// The pad button: its face by state, mouse play without a device, the missing-file box and file drops.

#include "PadButtonRig.h"
#include "ui/pads/PadPictures.h"
#include "ui/pads/SoundFileCheck.h"
#include "support/FifoSwap.h"

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;

/** The colour under the face near the bottom-left edge, away from the name. */
juce::Colour BottomEdge(KadraPadButton& b)
{
    return Paint(b).getPixelAt(3, b.getHeight() - 3);
}

juce::Colour Over(juce::uint32 under, int alpha)
{
    return juce::Colour(under).overlaidWith(juce::Colour((juce::uint32(alpha) << 24) | 0x1e1e1eu));
}

class PadButtonRender : public PadButtonRig
{
};

TEST_F(PadButtonRender, FaceLayersByState)
{
    struct Case
    {
        Mode mode;
        bool selected, hovered, active;
        juce::Colour expected;
        const char* screenshot;
    };
    const juce::uint32 bg = 0xff171717u;
    const Case cases[] = {
        { Mode::Empty, false, false, false, Over(bg, 128), "pad_button_empty" },
        { Mode::Empty, false, true, false, Over(bg, 191), "pad_button_empty_hovered" },
        { Mode::Empty, false, false, true, Over(bg, 191), nullptr },
        { Mode::Sound, false, false, false, Over(0xff1e1e1eu, 204), "pad_button_idle" },
        { Mode::Sound, false, true, false, Over(0xff1e1e1eu, 230), "pad_button_hovered" },
        { Mode::Sound, false, false, true, juce::Colour(0xff1e1e1eu), "pad_button_active" },
        { Mode::Sound, true, false, false, Over(0xff525252u, 204), "pad_button_selected" },
        { Mode::Sound, true, true, false, Over(0xff525252u, 230), "pad_button_selected_hovered" },
        { Mode::Sound, true, false, true, juce::Colour(0xff1e1e1eu), nullptr },
    };
    for (const auto& c : cases)
    {
        auto& pad = env.bank.GetPad(3);
        pad.active.Set(false);
        pad.mode.Set(c.mode);
        pad.colour.Set(juce::Colour(0xff33aaffu));
        auto& b = MakeButton(3, true);
        b.selected.Set(c.selected);
        pad.active.Set(c.active);
        pad.progress.Set(0.3f);
        if (c.hovered)
            Hover(b);
        else
            Leave(b);
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " selected " << c.selected << " hovered "
                                        << c.hovered << " active " << c.active);
        EXPECT_TRUE(Near(BottomEdge(b), c.expected.getARGB()));
        // The overlay shows on hover over an idle empty or Sound pad.
        EXPECT_EQ(b.overlay->isVisible(), c.hovered && !c.active);
        if (c.screenshot != nullptr)
            SaveScreenshot(b, c.screenshot);
    }
}

TEST_F(PadButtonRender, IconColourAndDimming)
{
    auto& pad = env.bank.GetPad(0);
    pad.mode.Set(Mode::Sound);
    pad.colour.Set(juce::Colour(0xff3366ccu));
    auto& b = MakeButton(0);
    // The middle bar of the level-meter icon runs through the icon box's centre column.
    EXPECT_TRUE(Near(Paint(b).getPixelAt(47, 40), 0xff3366ccu));
    dimmed.Set(true);
    EXPECT_TRUE(Near(Paint(b).getPixelAt(47, 40), 0xffccccccu));
    SaveScreenshot(b, "pad_button_dimmed");
    pad.mode.Set(Mode::Effects);
    dimmed.Set(false);
    SaveScreenshot(b, "pad_button_effects");
}

TEST_F(PadButtonRender, ProgressRepaintsBuildNoPicture)
{
    auto& pad = env.bank.GetPad(1);
    pad.mode.Set(Mode::Sound);
    auto& b = MakeButton(1);
    pad.active.Set(true);
    env.assigner.padIndex.Set(1);
    const int before = pad_pictures::BuildCount();
    for (int i = 1; i <= 100; ++i)
    {
        env.assigner.progress.Set(i / 100.0);
        pad.progress.Set(float(i) / 100.0f);
        Paint(b);
    }
    EXPECT_EQ(pad_pictures::BuildCount(), before);

    env.assigner.progress.Set(0.5);
    SaveScreenshot(b, "pad_button_importing");
}

// Every pad that is importing shows the copy's progress in its ring and pie, empty or idle as it may be; the
// sign goes with the end of the copy.
TEST_F(PadButtonRender, ImportPieOnEmptyPad)
{
    // Long enough to be seen under way: each slice copies one chunk.
    const auto take = WriteBytes(env.folder["Long Take.wav"], 40 * SoundPadAssigner::copyChunkSize).getFullPathName();
    const auto light = [](juce::Colour c) { return c.getBrightness() > 0.3f; };
    struct Case
    {
        const char* name;
        int index;
        bool hasSound; // the drop asks first, and the pad is not playing
        const char* screenshot;
    };
    const Case cases[] = { { "empty pad", 4, false, "pad_button_import_empty" },
                           { "idle Sound pad, sound replaced", 5, true, "pad_button_import_replacing" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& pad = env.bank.GetPad(c.index);
        if (c.hasSound)
        {
            pad.mode.Set(Mode::Sound);
            pad.colour.Set(juce::Colour(0xff102040u)); // a dark icon, so that the pie shows over it
            pad.soundPath.Set(env.PadFile(c.index + 1, "Sound", "Old.wav"));
        }
        auto& b = MakeButton(c.index, true);
        Leave(b);
        const auto idle = Paint(b);

        b.filesDropped({ take }, 10, 10);
        if (c.hasSound)
            Answer(TopAlert(), "Replace");
        ASSERT_TRUE(env.assigner.IsBusy());
        EXPECT_FALSE(pad.active.Get());
        // Preparing, then ten of the forty chunks: a quarter.
        for (int i = 0; i < 11; ++i)
            env.assigner.useTimeSlice();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return env.assigner.progress.Get() >= 0.25; }));
        EXPECT_LT(env.assigner.progress.Get(), 0.3);

        const auto importing = Paint(b);
        SaveScreenshot(b, c.screenshot);
        // The 53 x 53 ring, 3 thick, centred over the name band: (w - 53) / 2 and top + (ah - 53) / 2 with
        // top 5 and ah 71 for a 94 x 94 pad.
        if (!c.hasSound)
        {
            const auto drawn = BoundsWhere(importing, light);
            EXPECT_NEAR(drawn.getX(), 19, 1);
            EXPECT_NEAR(drawn.getY(), 12, 1);
            EXPECT_NEAR(drawn.getRight(), 75, 1);
            EXPECT_NEAR(drawn.getBottom(), 68, 1);
        }
        EXPECT_TRUE(Near(importing.getPixelAt(47, 14), 0xff808080u, 24)) << "ring 0x80dfdfdf at its top";
        EXPECT_FALSE(light(idle.getPixelAt(47, 14)));
        // The pie fills clockwise from twelve o'clock: the upper right quarter, not the lower left.
        EXPECT_GT(importing.getPixelAt(57, 31).getBrightness(), idle.getPixelAt(57, 31).getBrightness() + 0.2f);
        EXPECT_TRUE(Near(importing.getPixelAt(37, 51), idle.getPixelAt(37, 51).getARGB()));

        env.RunJob();
        EXPECT_EQ(juce::File(pad.soundPath.Get()).getFileName(), "Long Take.wav");
        EXPECT_FALSE(light(Paint(b).getPixelAt(47, 14))) << "no ring once the copy is done";
    }
}

class PadButtonMouse : public PadButtonRig
{
};

TEST_F(PadButtonMouse, PressTable)
{
    const auto file = Wav("present.wav");
    const BaseSessionInfo::UID uids[] = { { -1, 0 }, { 5, 17 } };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    for (const auto& uid : uids)
        for (bool blocked : { false, true })
            for (bool locked : { false, true })
                for (Mode mode : { Mode::Empty, Mode::Sound, Mode::Effects })
                    for (bool leftButton : { true, false })
                        for (bool present : { true, false })
                        {
                            SCOPED_TRACE(testing::Message() << "device " << uid.commsUID << " blocked " << blocked
                                                            << " locked " << locked << " mode " << int(mode)
                                                            << " left " << leftButton << " present " << present);
                            auto& pad = env.bank.GetPad(2);
                            pad.mode.Set(mode);
                            pad.soundPath.Set(present ? file.getFullPathName()
                                                      : env.folder["missing.wav"].getFullPathName());
                            env.bank.deviceUID.Set(uid);
                            env.bank.keyboardBlocked.Set(blocked);
                            env.bank.bankLocked.Set(locked);
                            auto& b = MakeButton(2, true);
                            pad.pressed.Set(false);
                            Press(b, leftButton ? left : right);
                            const bool noDevice = uid.commsUID == -1;
                            const bool plays = noDevice && !blocked && !locked && mode != Mode::Empty && leftButton
                                               && (present || mode != Mode::Sound);
                            EXPECT_EQ(pad.pressed.Get(), plays);
                            const bool asked = noDevice && !blocked && !locked && mode == Mode::Sound && leftButton
                                               && !present;
                            EXPECT_EQ(TopAlert() != nullptr, asked);
                            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                            RunMessageLoopFor(1);

                            // A release ends any press the mouse could have begun, refused or not.
                            pad.pressed.Set(true);
                            Release(b);
                            EXPECT_EQ(pad.pressed.Get(), !(noDevice && !blocked && !locked));
                            pad.pressed.Set(false);
                        }
}

// A file that cannot be found (a drive not mounted, a permission lost) costs the pad nothing: the box says so,
// closing it keeps the path, and the pad shows the missing file until the file is back or the path changes.
TEST_F(PadButtonMouse, MissingFileKeepsThePad)
{
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const auto gone = env.folder["gone.wav"];
    const auto missing = gone.getFullPathName();

    auto& sound = env.bank.GetPad(4);
    sound.mode.Set(Mode::Sound);
    sound.soundPath.Set(missing);
    auto& b = MakeButton(4, true);
    EXPECT_FALSE(b.ShowsMissingFile());
    Press(b, left);
    Release(b);
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Sound File Error");
    EXPECT_TRUE(alert->getDescription().contains("Can't find sound file " + missing)) << alert->getDescription();
    SaveScreenshot(*alert, "pad_button_file_error");
    Answer(alert, "Close");
    EXPECT_EQ(sound.soundPath.Get(), missing);
    EXPECT_FALSE(sound.pressed.Get());
    EXPECT_TRUE(b.ShowsMissingFile());
    SaveScreenshot(b, "pad_button_missing_file");

    // The file is back: the next press plays and the mark goes.
    ASSERT_EQ(Wav("gone.wav"), gone);
    Press(b, left);
    EXPECT_TRUE(sound.pressed.Get());
    EXPECT_EQ(TopAlert(), nullptr);
    EXPECT_FALSE(b.ShowsMissingFile());
    Release(b);

    // Gone again, then replaced by another sound: the mark goes with the old path.
    ASSERT_TRUE(gone.deleteFile());
    Press(b, left);
    Release(b);
    Answer(TopAlert(), "Close");
    ASSERT_TRUE(b.ShowsMissingFile());
    sound.soundPath.Set(Wav("other.wav").getFullPathName());
    EXPECT_FALSE(b.ShowsMissingFile());

    // A custom censor sound that has gone keeps its path and stays on until the user clears it.
    auto& censor = env.bank.GetPad(5);
    censor.mode.Set(Mode::Mixer);
    censor.mixerAction.Set(KadraPad::MixerActionType::CENSOR);
    censor.censorCustom.Set(true);
    censor.censorPath.Set(missing);
    auto& c = MakeButton(5, true);
    Press(c, left);
    Release(c);
    EXPECT_FALSE(censor.pressed.Get());
    EXPECT_TRUE(c.ShowsMissingFile());
    // The button may go while the box is open: closing it touches neither the button nor the pad.
    button.reset();
    Answer(TopAlert(), "Close");
    EXPECT_EQ(censor.censorPath.Get(), missing);
    EXPECT_TRUE(censor.censorCustom.Get());
    auto& again = MakeButton(5, true);
    Press(again, left);
    Release(again);
    Answer(TopAlert(), "Close");
    EXPECT_TRUE(again.ShowsMissingFile());
    censor.censorCustom.Set(false);
    EXPECT_FALSE(again.ShowsMissingFile());
}

TEST_F(PadButtonMouse, UnsupportedPadsFadeUnlessLocked)
{
    auto& pad = env.bank.GetPad(6);
    pad.mode.Set(Mode::Effects);
    auto& b = MakeButton(6);
    EXPECT_FLOAT_EQ(b.getAlpha(), 1.0f);
    pad.supported.Set(false);
    EXPECT_NEAR(b.getAlpha(), 0.5f, 0.01f);
    env.bank.bankLocked.Set(true);
    EXPECT_FLOAT_EQ(b.getAlpha(), 1.0f);
    env.bank.bankLocked.Set(false);
    EXPECT_NEAR(b.getAlpha(), 0.5f, 0.01f);
}

class PadButtonDrop : public PadButtonRig
{
};

TEST_F(PadButtonDrop, WhatItAccepts)
{
    const auto wav = Wav("take.wav").getFullPathName();
    const auto text = env.folder["notes.txt"];
    text.replaceWithText("hello");
    auto& pad = env.bank.GetPad(9);
    auto& b = MakeButton(9);
    EXPECT_TRUE(b.isInterestedInFileDrag({ wav }));
    EXPECT_FALSE(b.isInterestedInFileDrag({ wav, wav }));
    EXPECT_FALSE(b.isInterestedInFileDrag({ text.getFullPathName() }));
    b.editing.Set(true);
    EXPECT_FALSE(b.isInterestedInFileDrag({ wav }));
    b.editing.Set(false);
    env.bank.bankLocked.Set(true);
    EXPECT_FALSE(b.isInterestedInFileDrag({ wav }));
    env.bank.bankLocked.Set(false);
    pad.mode.Set(Mode::Sound);
    EXPECT_TRUE(b.isInterestedInFileDrag({ wav }));
    for (Mode other : { Mode::Effects, Mode::Mixer, Mode::Midi })
    {
        pad.mode.Set(other);
        EXPECT_FALSE(b.isInterestedInFileDrag({ wav }));
    }
}

TEST_F(PadButtonDrop, FilesAreJudgedByTheirHeader)
{
    env.formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    auto& b = MakeButton(0);
    const auto garbage = [&](const juce::String& name) {
        const auto f = env.folder[name];
        f.replaceWithText(juce::String::repeatedString("not audio ", 500));
        return f;
    };
    const auto tagOnly = [&](const juce::String& name) {
        const auto f = env.folder[name];
        const char header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0x40, 0, 0 };
        f.replaceWithData(header, sizeof(header));
        return f;
    };
    const std::pair<juce::File, bool> cases[] = {
        { Wav("plain.wav"), true },
        { Mp3("plain.mp3"), true },
        { Mp3("tagged.mp3", 1024 * 1024), true }, // the tag is skipped by its size, not read
        { garbage("fake.mp3"), false },
        { garbage("fake.wav"), false },
        { tagOnly("tag only.mp3"), false }, // a tag that claims more than the file holds
        { env.folder["absent.wav"], false },
    };
    for (const auto& [file, wanted] : cases)
        EXPECT_EQ(b.isInterestedInFileDrag({ file.getFullPathName() }), wanted) << file.getFileName();

    // A file rewritten under the same name is looked at again.
    auto changing = Wav("changing.wav");
    EXPECT_TRUE(b.isInterestedInFileDrag({ changing.getFullPathName() }));
    changing.replaceWithText("now text");
    changing.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    EXPECT_FALSE(b.isInterestedInFileDrag({ changing.getFullPathName() }));
}

TEST_F(PadButtonDrop, EmptyPadImportsAndAssignedPadAsksFirst)
{
    const auto first = Wav("First Take.wav").getFullPathName();
    const auto second = Wav("Second.wav").getFullPathName();
    env.bank.bankIndex.Set(1);
    const int index = 1 * 8 + 2;
    auto& pad = env.bank.GetPad(index);
    auto& b = MakeButton(index, true);

    b.fileDragEnter({ first }, 10, 10);
    EXPECT_EQ(b.dragName, "First Take");
    SaveScreenshot(b, "pad_button_drag");
    b.filesDropped({ first }, 10, 10);
    EXPECT_EQ(env.assigner.padIndex.Get(), index);
    EXPECT_TRUE(env.assigner.IsBusy());
    EXPECT_TRUE(b.dragName.isEmpty());
    env.RunJob();
    ASSERT_TRUE(pad.soundPath.Get().endsWith("First Take.wav")) << pad.soundPath.Get();
    const auto kept = pad.soundPath.Get();

    // Cancel keeps the sound and the pad's own name shows again.
    b.fileDragEnter({ second }, 10, 10);
    b.filesDropped({ second }, 10, 10);
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Replace First Take.wav");
    SaveScreenshot(*alert, "pad_button_replace");
    Answer(alert, "Cancel");
    EXPECT_EQ(pad.soundPath.Get(), kept);
    EXPECT_TRUE(b.dragName.isEmpty());
    EXPECT_FALSE(env.assigner.IsBusy());

    // Replace imports; the answer still reaches the importer after the button has gone.
    b.filesDropped({ second }, 10, 10);
    button.reset();
    env.assigner.padIndex.Set(-1);
    Answer(TopAlert(), "Replace");
    EXPECT_EQ(env.assigner.padIndex.Get(), index);
    env.RunJob();
    EXPECT_TRUE(pad.soundPath.Get().endsWith("Second.wav")) << pad.soundPath.Get();
}

// The drag check opens a file once and reads only a regular file: a FIFO at the path, from the start or
// swapped in the moment the path is first looked at, never holds the window.
TEST_F(PadButtonDrop, OpenedOnceCheckedAFifoNeverHoldsTheCheck)
{
    env.formats.registerFormat(new talo::LAMEEncoderAudioFormat(), false);
    for (const juce::String name : { "from start.mp3", "from start.wav", "swapped.mp3", "swapped.wav" })
    {
        SCOPED_TRACE(name);
        const auto file = name.endsWith(".mp3") ? Mp3(name) : Wav(name);
        const bool fromStart = name.startsWith("from start");
        std::unique_ptr<plexo::test::FifoSwapOnLook> swap;
        if (fromStart)
        {
            ASSERT_TRUE(plexo::test::MakeFifo(file));
        }
        else
        {
            swap = std::make_unique<plexo::test::FifoSwapOnLook>(file);
        }
        bool readable = !fromStart;
        EXPECT_TRUE(plexo::test::FinishesDespiteFifos({ file }, [&] { readable = pad_drops::LooksReadable(env.formats, file); }));
        if (fromStart || !swap->Swapped())
        {
            EXPECT_EQ(readable, !fromStart);
        }
    }
}

} // namespace
} // namespace plexo::test
