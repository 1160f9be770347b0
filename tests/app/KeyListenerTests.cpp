// Keyboard pad shortcuts.

#include "app/TaloPlexoKeyListener.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Drives the key listener without a window or a real keyboard. The fixture holds the set of keys
// that are down and a modifier value, which the listener reads through two lambdas; a test changes
// them and then calls keyStateChanged or keyPressed itself, since changing the set alone notifies
// nobody. What the listener decides ends up in this model: pad presses as an ordered list of pad
// and state, player starts and stops as counts. The other fields are the answers the model gives,
// so a test sets them before the call that should see them.
class FakeModel final : public plexo::KeyListenerModel
{
public:
    int perBank = 8, bank = 0, viewMode = 0;
    bool blocked = false, sounds = true, loaded = true, playing = false;
    std::vector<std::pair<int, bool>> presses;
    int starts = 0, stops = 0;

    int GetPadsPerBank() const override { return perBank; }
    int GetBankIndex() const override { return bank; }
    bool IsKeyboardBlocked() const override { return blocked; }
    void SetPadPressed(int pad, bool pressed) override { presses.emplace_back(pad, pressed); }
    bool HasSoundsChannel() const override { return sounds; }
    int GetViewMode() const override { return viewMode; }
    bool IsPlayerLoaded() const override { return loaded; }
    bool IsPlayerPlaying() const override { return playing; }
    void StartPlayer() override
    {
        ++starts;
        playing = true;
    }
    void StopPlayer() override
    {
        ++stops;
        playing = false;
    }
};

class KeyListener : public ::testing::Test
{
protected:
    TaloPlexoKeyListener::KeyState Keys()
    {
        return {[this](int code) { return down.count(code) > 0; },
                [this] { return juce::ModifierKeys(modifiers); }};
    }
    void Press(int code, int mods)
    {
        down.insert(code);
        modifiers = mods;
    }
    // Leaves the modifiers as they were, so the key-up is seen with Ctrl still held.
    void Release(int code)
    {
        down.erase(code);
    }

    FakeModel model;
    sigslot::signal_st<> deleteRequest;
    std::set<int> down;
    int modifiers = 0;
    // Declared last because members are built in order: the listener takes the model, the signal
    // and the lambdas over down and modifiers, and is destroyed before them.
    TaloPlexoKeyListener listener{model, deleteRequest, Keys()};
};

constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

TEST_F(KeyListener, ControlDigitHoldsThePadOfTheShownBank)
{
    model.bank = 2;
    Press('3', ctrl);
    EXPECT_TRUE(listener.keyStateChanged(true, nullptr));
    // Bank 2 of 8 pads starts at pad 16 and key 3 is its third pad: 2 * 8 + 2 = 18.
    EXPECT_EQ(model.presses, (std::vector<std::pair<int, bool>>{{18, true}}));
    EXPECT_FALSE(listener.keyStateChanged(true, nullptr)) << "still held: no change";
    Release('3');
    EXPECT_TRUE(listener.keyStateChanged(false, nullptr));
    EXPECT_EQ(model.presses, (std::vector<std::pair<int, bool>>{{18, true}, {18, false}}));
}

TEST_F(KeyListener, OtherModifiersPressNothing)
{
    // Two of these contain Ctrl, so testing for Ctrl alone would not pass: the modifiers must
    // match exactly.
    for (int mods : {ctrl | shift, 0, shift, static_cast<int>(juce::ModifierKeys::altModifier) | ctrl})
    {
        Press('3', mods);
        EXPECT_FALSE(listener.keyStateChanged(true, nullptr)) << mods;
        Release('3');
    }
    EXPECT_TRUE(model.presses.empty());
}

TEST_F(KeyListener, ABankChangeWhileHeldReleasesAndTheLaterKeyUpDoesNothing)
{
    model.bank = 2;
    Press('3', ctrl);
    listener.keyStateChanged(true, nullptr);
    model.bank = 3;
    model.KeysInvalidated();
    // The release names the pad that was pressed, not 3 * 8 + 2 = 26 of the new bank; otherwise
    // pad 18 would stay down.
    EXPECT_EQ(model.presses.back(), std::make_pair(18, false));
    Release('3');
    const auto before = model.presses.size();
    EXPECT_FALSE(listener.keyStateChanged(false, nullptr));
    EXPECT_EQ(model.presses.size(), before);
}

TEST_F(KeyListener, ARangeChangeReleasesAndResizes)
{
    Press('8', ctrl);
    listener.keyStateChanged(true, nullptr);
    // The list is indexed by key and holds the pad that key pressed, or -1 for none: key 8 is
    // index 7 and, in bank 0, pad 7.
    EXPECT_EQ(listener.GetHeldKeys()[7], 7);
    model.perBank = 4;
    model.RangeChanged(4);
    EXPECT_EQ(model.presses.back(), std::make_pair(7, false));
    EXPECT_EQ(listener.GetHeldKeys(), (std::vector<int>{-1, -1, -1, -1}));
    model.presses.clear();
    EXPECT_FALSE(listener.keyStateChanged(true, nullptr)) << "key 8 is beyond the 4 pads of a bank";
}

TEST_F(KeyListener, KeyboardBlockNoSoundsChannelOrRecordingsViewPressNothing)
{
    // Ctrl+1 stays down for the whole test, so each refusal below comes from the one condition set
    // against it.
    Press('1', ctrl);
    model.blocked = true;
    EXPECT_FALSE(listener.keyStateChanged(true, nullptr));
    model.blocked = false;
    model.sounds = false;
    EXPECT_FALSE(listener.keyStateChanged(true, nullptr));
    model.sounds = true;
    model.viewMode = 1;
    EXPECT_FALSE(listener.keyStateChanged(true, nullptr));
    EXPECT_TRUE(listener.keyPressed(TaloPlexoKeyListener::GetPadKey(0), nullptr)) << "still reported as used";
    EXPECT_TRUE(model.presses.empty());
}

TEST_F(KeyListener, DeleteInTheRecordingsViewEmitsOnce)
{
    int requests = 0;
    sigslot::scoped_connection c = deleteRequest.connect([&] { ++requests; });
    const juce::KeyPress del(juce::KeyPress::deleteKey);
    EXPECT_FALSE(listener.keyPressed(del, nullptr)) << "unused in the mixer view";
    EXPECT_EQ(requests, 0);
    model.viewMode = 1;
    EXPECT_TRUE(listener.keyPressed(del, nullptr));
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(listener.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey, shift, 0), nullptr));
    // A blocked signal calls no slot, so the count stays at 1 while the key is still reported as
    // used.
    deleteRequest.block();
    EXPECT_TRUE(listener.keyPressed(del, nullptr));
    EXPECT_EQ(requests, 1);
}

TEST_F(KeyListener, SpaceTogglesPlaybackInTheRecordingsView)
{
    const juce::KeyPress space(juce::KeyPress::spaceKey);
    EXPECT_FALSE(listener.keyPressed(space, nullptr)) << "unused in the mixer view";
    model.viewMode = 1;
    EXPECT_TRUE(listener.keyPressed(space, nullptr));
    EXPECT_TRUE(model.playing);
    Press(' ', 0);
    listener.keyStateChanged(true, nullptr);
    EXPECT_TRUE(listener.keyPressed(space, nullptr)) << "held, the key repeats its press";
    EXPECT_TRUE(model.playing) << "a repeat is no new press";
    Release(' ');
    listener.keyStateChanged(false, nullptr);
    EXPECT_TRUE(listener.keyPressed(space, nullptr));
    EXPECT_FALSE(model.playing);
    EXPECT_EQ(model.starts, 1);
    EXPECT_EQ(model.stops, 1);

    // Lets the listener see the space bar up after the last press. The next press then counts as
    // new, and only the unloaded player can explain why nothing starts.
    listener.keyStateChanged(false, nullptr);
    model.loaded = false;
    EXPECT_TRUE(listener.keyPressed(space, nullptr)) << "used, though nothing is loaded";
    EXPECT_EQ(model.starts + model.stops, 2);
}

TEST_F(KeyListener, ReleaseHeldPadsReleasesEveryHeldPad)
{
    Press('1', ctrl);
    // Ctrl is already set, so only the key is added. One call must then find both keys and press
    // their pads in key order.
    down.insert('2');
    listener.keyStateChanged(true, nullptr);
    listener.ReleaseHeldPads();
    EXPECT_EQ(model.presses, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {0, false}, {1, false}}));
    EXPECT_EQ(listener.GetHeldKeys(), std::vector<int>(8, -1));
}

} // namespace
