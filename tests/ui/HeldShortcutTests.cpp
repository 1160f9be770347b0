// A key held down is one press. In the program's own window, with the X server repeating held keys (a
// desktop's default), Control+1 held for three seconds starts its pad once and lets it go at the release, for
// a Hold pad and a one-shot pad; Delete held in the recordings view asks once. The keys come from the X server
// itself (XTEST, a second client), so the repeats are the server's own.

#include "WindowInput.h"

#include "pads/KadraPad.h"
#include "platform/display/XEventFlow.h"
#include "ui/session_edit/SessionEditWindow.h"

#include <algorithm>

#include <thread>

namespace plexo::test {
namespace {

constexpr unsigned long controlKey = 0xffe3; // XK_Control_L
constexpr unsigned long digitOne = 0x0031;   // XK_1
constexpr unsigned long deleteKey = 0xffff;  // XK_Delete

class HeldShortcutIsOnePress : public WindowInputFixture
{
protected:
    /** The keys as the display has them, as the program reads them (the shell's fixture says none is down). */
    void AdjustServices(TALOPlexoApplication::Services& s) override { s.keyState = TaloPlexoKeyListener::KeyState::Real(); }

    void SetUp() override
    {
        WindowInputFixture::SetUp();
        ASSERT_TRUE(XUser::Available()) << "the display has no XTEST extension";
    }

    /** Holds the keys for three seconds at the X server while the program runs; how many presses of the last
        key a second client heard (the first and the server's repeats). */
    static int HoldAtTheServer(juce::Component& window, const std::vector<unsigned long>& keys)
    {
        const auto id = reinterpret_cast<unsigned long>(window.getPeer()->getNativeHandle());
        std::atomic<int> heard { -2 };
        std::thread user([&] { heard = XUser::HoldKeys(keys, std::chrono::milliseconds(3000), id); });
        RunMessageLoopUntil([&] { return heard.load() != -2; });
        user.join();
        RunMessageLoopFor(200); // what the release set off has run
        return heard.load();
    }
};

TEST_F(HeldShortcutIsOnePress, ControlDigitHeldStartsItsPadOnceAndStopsAtTheRelease)
{
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    window->GetContent().GetSessionEditWindow().shown.Set(false);
    engine.session->AddChannel(ChannelUID { { 8, 0 }, 1 }); // the sounds channel: the pads play into it
    ASSERT_TRUE(RunMessageLoopUntil([&] { return engine.HasSoundsChannel(); }));
    engine.uiMode.Set(0);
    engine.kadraPads->keyboardBlocked.Set(false); // the pads are played, not edited
    RunMessageLoopFor(50);
    ASSERT_FALSE(engine.IsKeyboardBlocked());
    ASSERT_EQ(engine.GetBankIndex(), 0);
    auto& pad = engine.kadraPads->GetPad(0);
    ASSERT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound) << "the first start puts a factory sound on the first pad";
    ASSERT_TRUE(pad.soundPath.Get().isNotEmpty());

    struct Case
    {
        const char* name;
        KadraPad::PressModeType mode;
        std::vector<bool> active; // what the pad's play does over the hold and the release
    };
    const Case cases[] = {
        { "Hold", KadraPad::PressModeType::Hold, { true, false } },         // plays while held
        { "one-shot", KadraPad::PressModeType::OneShot, { true } },        // starts at the release, once
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pad.pressMode.Set(c.mode);
        pad.active.Set(false);
        RunMessageLoopFor(50);
        ASSERT_TRUE(Focus(*window));
        std::vector<bool> pressed, active;
        sigslot::scoped_connection p = pad.pressed.Changed.connect([&](const bool& v) { pressed.push_back(v); });
        sigslot::scoped_connection a = pad.active.Changed.connect([&](const bool& v) { active.push_back(v); });

        ASSERT_TRUE(plexo::ReportHeldKeysWithoutReleases()) << "the display reports held keys without releases";
        ASSERT_EQ(engine.GetViewMode(), 0);
        ASSERT_TRUE(engine.HasSoundsChannel());
        const int heard = HoldAtTheServer(*window, { controlKey, digitOne });
        ASSERT_GE(heard, 5) << "the server repeated the held key (its auto-repeat is on)";
        std::printf("[ held keys ] %s pad: Control+1 held 3 s, %d presses at the server; pressed %zu times, "
                    "active changed %zu times\n",
                    c.name, heard, std::count(pressed.begin(), pressed.end(), true), active.size());
        EXPECT_EQ(pressed, (std::vector<bool> { true, false })) << "one press, one release";
        EXPECT_EQ(active, c.active);
        EXPECT_FALSE(pad.pressed.Get());
        if (c.mode == KadraPad::PressModeType::Hold)
        {
            EXPECT_FALSE(pad.active.Get()) << "a Hold pad stops at the release";
        }
        pad.active.Set(false);
    }
}

TEST_F(HeldShortcutIsOnePress, DeleteHeldInTheRecordingsViewAsksOnce)
{
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    window->GetContent().GetSessionEditWindow().shown.Set(false);
    engine.uiMode.Set(1);
    RunMessageLoopFor(50);
    ASSERT_TRUE(Focus(*window));
    int asked = 0;
    sigslot::scoped_connection c = engine.deleteKeyPressed.connect([&] { ++asked; });

    const int heard = HoldAtTheServer(*window, { deleteKey });
    ASSERT_GE(heard, 5) << "the server repeated the held key (its auto-repeat is on)";
    std::printf("[ held keys ] Delete held 3 s, %d presses at the server; asked %d times\n", heard, asked);
    EXPECT_EQ(asked, 1);

    // Pressed again after the release: a new press, asked again.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    RunMessageLoopFor(50);
    ASSERT_TRUE(Focus(*window));
    ASSERT_TRUE(XUser::PressKey(deleteKey, std::chrono::milliseconds(40)));
    EXPECT_TRUE(RunMessageLoopUntil([&] { return asked == 2; }));
}

} // namespace
} // namespace plexo::test
