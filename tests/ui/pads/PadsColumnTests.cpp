// The pad bank and the pads column: layout with and without a device, paging, the sync display, the pad
// being edited, edit mode with the sounds strip, strip rebuilds and the shade.

#include "MessageLoop.h"
#include "ui/MixerViewRig.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/KadraPadsPanel.h"
#include "ui/pads/PadPictures.h"

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;

// Checks the pads column by building a real panel over the engine's pad bank, changing bank or
// session values, and reading the resulting widgets. MakePanel has to run first, because Bank and
// the tests reach through the panel it creates. Most changes are expected to show at once, while
// rebuilding the sounds strip goes through the message loop. Clicks are passed directly to the
// bank's button handler, so they carry no mouse state of their own. Data flows both ways in edit
// mode, where the strip's showDetails and the bank's keyboardBlocked follow each other.
class PadsColumnRig : public MixerViewRig
{
protected:
    PadsColumnRig() { Session().soundsChannel.uid.Set(ChannelUID { { 8, 0 }, 1 }); }
    // The panel holds on to objects of the base rig, so it has to go while they are still alive.
    // This body runs before the base destructor.
    ~PadsColumnRig() override { panel.reset(); }

    TaloPlexoKadraPads& Pads() { return *rig.engine->kadraPads; }

    // Calling it again replaces the earlier panel, and references into the old one become invalid.
    // The size fixes the bounds the layout test expects: the bank ends at 151 + 191 = 342 and so
    // leaves 5 pixels at the right of the 347.
    KadraPadsPanel& MakePanel()
    {
        panel = std::make_unique<KadraPadsPanel>(TheMixer(), Recorder(), Session(), Pads(),
                                                 *rig.engine->soundPadAssigner, *rig.engine->formatManager);
        panel->setBounds(0, 0, 347, 425);
        return *panel;
    }
    KadraPadsBank& Bank() { return *panel->bank; }

    // Skips the mouse and the button's enabled state. A handler that asks which mouse button is
    // down sees juce::ModifierKeys::currentModifiers, so a test that cares must set it first.
    void Click(juce::Button& b) { Bank().buttonClicked(&b); }

    std::unique_ptr<KadraPadsPanel> panel;
};

class PadBankLayout : public PadsColumnRig
{
};

TEST_F(PadBankLayout, GridAndPagingStrip)
{
    auto& bank = MakePanel().bank;
    EXPECT_EQ(bank->getBounds(), juce::Rectangle<int>(151, 5, 191, 415));
    ASSERT_EQ(bank->buttons.size(), 8u);
    // Reads the bounds afresh on each call, so the same lambda serves both before and after the
    // device changes the layout.
    auto cell = [&](int i) { return bank->buttons[size_t(i)]->getBounds(); };
    using R = juce::Rectangle<int>;
    // Without a device: 1 2 / 3 4 / 5 6 / 7 8.
    const R rows[] = { R(0, 1, 94, 94), R(97, 1, 94, 94), R(0, 98, 94, 94), R(97, 98, 94, 94),
                       R(0, 195, 94, 94), R(97, 195, 94, 94), R(0, 292, 94, 94), R(97, 292, 94, 94) };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cell(i), rows[i]) << "pad " << i + 1;
    EXPECT_EQ(bank->previousButton.getBounds(), R(1, 388, 75, 19));
    EXPECT_EQ(bank->nextButton.getBounds(), R(115, 388, 75, 19));
    EXPECT_EQ(bank->bankLabel.getBounds(), R(76, 388, 39, 19));
    EXPECT_EQ(bank->bankLabel.getText(), "1");
    Pads().GetPad(0).mode.Set(Mode::Sound);
    Pads().GetPad(0).name.Set("Airhorn");
    Pads().GetPad(3).mode.Set(Mode::Effects);
    Pads().GetPad(5).mode.Set(Mode::Mixer);
    Pads().GetPad(6).mode.Set(Mode::Midi);
    Pads().GetPad(7).mode.Set(Mode::Sound);
    const std::pair<int, juce::uint32> colours[] = {
        { 0, 0xffe0402au }, { 3, 0xff2f80edu }, { 5, 0xff27ae60u }, { 6, 0xfff2c94cu }, { 7, 0xff9b51e0u },
    };
    for (const auto& [i, argb] : colours)
        Pads().GetPad(i).colour.Set(juce::Colour(argb));
    SaveScreenshot(*panel, "pads_column_idle");

    // With a device: two blocks of two by two, 1 2 5 6 left and 3 4 7 8 right.
    Pads().deviceUID.Set({ 5, 17 });
    // Cells are 94 wide with a gap of 3, which puts the columns at 0 and 97 and the rows at 1, 98,
    // 195 and 292. The device keeps these eight places and changes which pad sits in each: pad 2
    // moves from (97, 1) to (0, 98).
    const R blocks[] = { R(0, 1, 94, 94), R(0, 98, 94, 94), R(97, 1, 94, 94), R(97, 98, 94, 94),
                         R(0, 195, 94, 94), R(0, 292, 94, 94), R(97, 195, 94, 94), R(97, 292, 94, 94) };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cell(i), blocks[i]) << "pad " << i + 1;
}

class PadBankPaging : public PadsColumnRig
{
};

// Paging stops at a bank that has an assigned pad or that directly follows one that has, so there
// is a free bank to move into after a used one. Other empty banks are skipped, and the search
// wraps round the ends. With nothing assigned the index stays put.
TEST_F(PadBankPaging, SkipsEmptyBanksAndWraps)
{
    MakePanel();
    auto& bank = Bank();
    for (int i = 0; i < KadraPads::numPads; ++i)
        Pads().GetPad(i).mode.Set(Mode::Empty);
    // Starts from a chosen bank and returns where one step lands. Because Click bypasses the
    // enabled state, it can also step back from bank 0, where the previous button is disabled.
    auto page = [&](int from, int direction) {
        Pads().bankIndex.Set(from);
        Click(direction < 0 ? static_cast<juce::Button&>(bank.previousButton) : bank.nextButton);
        return Pads().bankIndex.Get();
    };
    EXPECT_EQ(page(0, +1), 0) << "all empty: unchanged";
    Pads().GetPad(2).mode.Set(Mode::Sound);
    // Bank 1 is empty but follows used bank 0, so it is offered. From bank 1 the next step passes
    // the remaining empty banks and wraps to 0.
    EXPECT_EQ(page(0, +1), 1);
    EXPECT_EQ(page(1, +1), 0);
    EXPECT_EQ(page(1, -1), 0);
    Pads().GetPad(2).mode.Set(Mode::Empty);
    Pads().GetPad(0).mode.Set(Mode::Effects);
    Pads().GetPad(5 * 8).mode.Set(Mode::Sound);
    EXPECT_EQ(page(6, +1), 0) << "banks 6 and 7 empty, bank 0 used";
    // Going back from 0 wraps to 7, which is empty and follows empty bank 6, so it is skipped.
    // Bank 6 is accepted because pad 40 lies in bank 5.
    EXPECT_EQ(page(0, -1), 6) << "bank 6 follows the used bank 5";

    Pads().bankIndex.Set(0);
    EXPECT_FALSE(bank.previousButton.isEnabled());
    EXPECT_TRUE(bank.nextButton.isEnabled());
    Pads().bankIndex.Set(7);
    EXPECT_TRUE(bank.previousButton.isEnabled());
    EXPECT_FALSE(bank.nextButton.isEnabled());
    EXPECT_EQ(bank.bankLabel.getText(), "8");
    Pads().bankIndex.Set(3);
    Pads().bankLocked.Set(true);
    EXPECT_FALSE(bank.previousButton.isEnabled());
    EXPECT_FALSE(bank.nextButton.isEnabled());
    EXPECT_NEAR(bank.bankLabel.getAlpha(), 0.5f, 0.01f);
    // Bank 3 starts at pad 3 * 8 = 24. The lock disables paging but leaves the current bank on
    // show.
    EXPECT_EQ(bank.buttons.front()->padIndex, 24);
}

TEST_F(PadBankPaging, PadChangesKeepTheButtons)
{
    MakePanel();
    std::vector<KadraPadButton*> before;
    for (auto& b : Bank().buttons)
        before.push_back(b.get());
    // Counted after the panel exists, so pictures built for the first display are left out. The
    // thousand changes below must then neither build another picture nor replace a button, since
    // progress changes often during playback.
    const int pictures = pad_pictures::BuildCount();
    for (int i = 0; i < 1000; ++i)
    {
        auto& pad = Pads().GetPad(i % 8);
        pad.pressed.Set(i % 2 == 0);
        pad.progress.Set(float(i % 100) / 100.0f);
    }
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Bank().buttons[i].get(), before[i]);
    EXPECT_EQ(pad_pictures::BuildCount(), pictures);
}

class PadsPanel : public PadsColumnRig
{
};

TEST_F(PadsPanel, SyncStatesHideThePads)
{
    MakePanel();
    auto& bank = Bank();
    const std::pair<KadraPads::StateType, const char*> states[] = {
        { KadraPads::StateType::Syncing, "Syncing with device" },
        { KadraPads::StateType::Mounting, "Mounting transfer volume" }
    };
    for (const auto& [state, text] : states)
    {
        Pads().state.Set(state);
        EXPECT_EQ(bank.syncLabel.getText(), text);
        EXPECT_TRUE(bank.syncLabel.isVisible());
        EXPECT_TRUE(bank.syncProgress.isVisible());
        EXPECT_FALSE(bank.bankLabel.isVisible());
        EXPECT_FALSE(bank.nextButton.isVisible());
        for (auto& b : bank.buttons)
            EXPECT_FALSE(b->isVisible());
    }
    // The bar is centred and then moved down by 20. With integer division that gives x = 91 / 2 =
    // 45 and y = 403 / 2 + 20 = 221.
    EXPECT_EQ(bank.syncProgress.getBounds(), juce::Rectangle<int>((191 - 100) / 2, (415 - 12) / 2 + 20, 100, 12));
    SaveScreenshot(*panel, "pads_column_syncing");
    Pads().state.Set(KadraPads::StateType::Idle);
    for (auto& b : bank.buttons)
        EXPECT_TRUE(b->isVisible());
}

TEST_F(PadsPanel, PadBeingEditedSelectsAndFades)
{
    MakePanel();
    Pads().bankIndex.Set(2);
    // Pad 19 is slot 3 of bank 2, which was made the visible bank first. The eight buttons enter
    // the editing state, but the seven that are not selected fade to half.
    Pads().padBeingEdited.Set(2 * 8 + 3);
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& b = *Bank().buttons[i];
        EXPECT_EQ(b.selected.Get(), i == 3);
        EXPECT_TRUE(b.editing.Get());
        EXPECT_NEAR(b.getAlpha(), i == 3 ? 1.0f : 0.5f, 0.01f);
    }
    Pads().padBeingEdited.Set(-1);
    for (const auto& b : Bank().buttons)
        EXPECT_FLOAT_EQ(b->getAlpha(), 1.0f);
}

TEST_F(PadsPanel, PadClicksOpenTheEditor)
{
    MakePanel();
    auto& bank = Bank();
    Pads().GetPad(1).mode.Set(Mode::Sound);
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);

    // An empty pad opens the editor, which makes it a Sound pad; a click on the edited pad while it is empty
    // closes the editor again.
    juce::ModifierKeys::currentModifiers = left;
    Click(*bank.buttons[0]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 0);
    EXPECT_EQ(Pads().GetPad(0).mode.Get(), Mode::Sound);
    // Empties the pad while the editor is still on it, which sets up the one case where a second
    // click closes the editor.
    Pads().GetPad(0).Clear(true);
    Click(*bank.buttons[0]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
    // An assigned pad: a left click plays it outside edit mode, opens it in edit mode; a right click opens it.
    Click(*bank.buttons[1]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
    juce::ModifierKeys::currentModifiers = right;
    Click(*bank.buttons[1]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 1);
    Pads().padBeingEdited.Set(-1);
    juce::ModifierKeys::currentModifiers = left;
    Pads().keyboardBlocked.Set(true);
    Click(*bank.buttons[1]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 1);
    // With a device any click on an assigned pad opens it.
    Pads().padBeingEdited.Set(-1);
    // Edit mode is turned off again so that the device alone explains the result: without one,
    // this same left click would play the pad.
    Pads().keyboardBlocked.Set(false);
    Pads().deviceUID.Set({ 5, 17 });
    Click(*bank.buttons[1]);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 1);
    // The modifiers are global to the process, so they are put back for the tests that follow.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

TEST_F(PadsPanel, EditModeFollowsTheStripBothWays)
{
    auto& p = MakePanel();
    auto background = [&] { return Bank().background.Get().getARGB(); };
    EXPECT_EQ(background(), 0xff171717u);
    p.soundsStrip->showDetails.Set(true);
    EXPECT_TRUE(Pads().keyboardBlocked.Get());
    EXPECT_EQ(background(), 0xff262626u);
    SaveScreenshot(p, "pads_column_edit_mode");
    Pads().keyboardBlocked.Set(false);
    EXPECT_FALSE(p.soundsStrip->showDetails.Get());
    EXPECT_EQ(background(), 0xff171717u);

    // After three rebuilds a toggle still flips each side exactly once.
    for (int i = 0; i < 3; ++i)
    {
        // The rebuild happens later in the message loop, so messages run after each request.
        // Otherwise the three requests might not give three separate strips, and a binding left
        // behind by an old strip could go unnoticed.
        Session().LayoutChanged();
        RunMessageLoopFor(5);
    }
    int stripFlips = 0, padFlips = 0;
    // Connected after the rebuilds, because the strip that showDetails belongs to is replaced by
    // them. The counters are declared first so that they outlive the connections that write to
    // them.
    sigslot::scoped_connection a = p.soundsStrip->showDetails.Changed.connect([&](const bool&) { ++stripFlips; });
    sigslot::scoped_connection b = Pads().keyboardBlocked.Changed.connect([&](const bool&) { ++padFlips; });
    p.soundsStrip->showDetails.Set(true);
    EXPECT_EQ(stripFlips, 1);
    EXPECT_EQ(padFlips, 1);
    EXPECT_TRUE(Pads().keyboardBlocked.Get());
    Pads().keyboardBlocked.Set(false);
    EXPECT_EQ(stripFlips, 2);
    EXPECT_FALSE(p.soundsStrip->showDetails.Get());
}

// Removing the channel emits LayoutChanged while a method of the strip is still running.
// Rebuilding at once would delete the strip under its own call, so the old one must survive until
// messages run. The new strip then has to be bound to edit mode again.
TEST_F(PadsPanel, TheStripsOwnRemoveRebuildsAfterwards)
{
    auto& p = MakePanel();
    juce::Component::SafePointer<SoundsStrip> old(p.soundsStrip.get());
    p.soundsStrip->RemoveChannel(); // emits LayoutChanged from inside the strip
    EXPECT_NE(old, nullptr) << "not rebuilt inside its own handler";
    ASSERT_TRUE(RunMessageLoopUntil([&] { return old == nullptr; }));
    ASSERT_NE(p.soundsStrip, nullptr);
    EXPECT_TRUE(Pads().keyboardBlocked.IsBoundTo(p.soundsStrip->showDetails));
}

TEST_F(PadsPanel, ShadeOnlyWhenTheSoundsChannelIsOffInAMix)
{
    auto& p = MakePanel();
    Pads().GetPad(0).mode.Set(Mode::Sound);
    Pads().GetPad(0).colour.Set(juce::Colour(0xffe0402au));
    auto& disabled = Session().soundsChannel.currentMix.disabled;
    struct Case
    {
        MixTypePlexo mix;
        bool off, shaded;
    };
    const Case cases[] = { { kStreamMix, false, false }, { kStreamMix, true, false },
                           { MixTypePlexo(1), false, false }, { MixTypePlexo(1), true, true } };
    for (const auto& c : cases)
    {
        // The mix is chosen before the flag is written, so a change of mix cannot replace the flag
        // between the write and the checks. The shade needs both conditions: the channel is off
        // and the selected mix is not the stream mix.
        Session().selectedMix.Set(c.mix);
        disabled.Set(c.off);
        EXPECT_EQ(p.shade->isVisible(), c.shaded) << int(c.mix) << " " << c.off;
        EXPECT_EQ(Bank().dimmed.Get(), c.shaded);
        if (c.shaded)
            SaveScreenshot(p, "pads_column_dimmed");
    }
}

} // namespace
} // namespace plexo::test
