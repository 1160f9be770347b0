// Keys reach only the control the user sends them to. In the program's own window, a click on a channel
// strip (its background, or a small move of its fader) is followed by Return, Space, Delete or Backspace: the
// strip stays, with its level, and its remove button still shows under the pointer. The same holds for the
// channel rows of the session editor, whose clear button also shows only under the pointer, and for the
// add-channel list, which focuses none of its rows when it opens.

#include "WindowInput.h"

#include "Screenshot.h"
#include "ui/mixer/NewStripButton.h"
#include "ui/mixer/Strip.h"
#include "ui/session_edit/SessionEditWindow.h"

#include <vector>

namespace plexo::test {
namespace {

// Each test puts the pointer over a control, clicks there or opens the add-channel list, then
// presses each entry of kStrayKeys and compares the session with what it held before the key. The
// class adds nothing to WindowInputFixture.
class NoStrayKeyRemovesAStrip : public WindowInputFixture
{
};

TEST_F(NoStrayKeyRemovesAStrip, AClickOnAStripThenAKeyLeavesTheStripAndItsLevel)
{
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    window->GetContent().GetSessionEditWindow().shown.Set(false);
    auto& session = *engine.session;

    struct Kind
    {
        const char* name;
        int commsUID;
    };
    const Kind kinds[] = { { "System", 4 }, { "Virtual", 5 }, { "Sounds", 8 } };
    const auto uidOf = [](const Kind& k) { return ChannelUID { { k.commsUID, 0 }, 1 }; };
    // Searches by id on every call and returns null once the session no longer holds the channel,
    // which is how the loop below notices a removal. The pointer goes into the session itself, so
    // writes through it change the session.
    const auto channelOf = [&](const Kind& k) -> TaloPlexoSession::Channel* {
        if (session.soundsChannel.uid.Get() == uidOf(k))
            return &session.soundsChannel;
        for (auto& v : session.virtualChannels)
            if (v.uid.Get() == uidOf(k))
                return &v;
        return nullptr;
    };
    // Finds the strip through its channel's mixer type, so a removed channel gives null here as
    // well. A strip that exists but is not showing does not count.
    const auto stripOf = [&](const Kind& k) -> Strip* {
        auto* channel = channelOf(k);
        std::vector<Strip*> strips;
        FindAllIn<Strip>(*window, strips);
        for (auto* s : strips)
            if (channel != nullptr && s->GetChannelType() == channel->mixerChannelType && s->isShowing())
                return s;
        return nullptr;
    };
    constexpr float kLevel = -9.0f;
    // A failed ASSERT in here leaves only the lambda, not the test, so the loop asserts the strip
    // again. Once stripOf returns a strip, channelOf cannot be null, which makes the next
    // dereference valid.
    const auto add = [&](const Kind& k) {
        session.AddChannel(uidOf(k));
        ASSERT_TRUE(RunMessageLoopUntil([&] { return stripOf(k) != nullptr; })) << k.name;
        channelOf(k)->currentMix.outputLevelDB.Set(kLevel);
        RunMessageLoopFor(20); // the fader follows asynchronously
    };
    for (const auto& k : kinds)
        add(k);
    ASSERT_TRUE(Focus(*window));

    // The clicks land: one on mute turns it on, without handing mute the focus; the next turns it off.
    {
        auto* strip = stripOf(kinds[0]);
        ASSERT_NE(strip, nullptr);
        // Click takes window coordinates, while the button's bounds are relative to the strip,
        // hence the conversion.
        const auto mute = window->getLocalPoint(strip, strip->muteButton.getBounds().getCentre().toFloat());
        // Proves that simulated clicks reach a control. If they missed, the checks below that
        // nothing was removed would pass without testing anything.
        Click(*window, mute, mute);
        EXPECT_TRUE(channelOf(kinds[0])->currentMix.mute.Get());
        EXPECT_FALSE(strip->muteButton.hasKeyboardFocus(false));
        EXPECT_TRUE(window->hasKeyboardFocus(true));
        Click(*window, mute, mute); // and back
        ASSERT_FALSE(channelOf(kinds[0])->currentMix.mute.Get());
        // Puts the focus back on the window itself, so the first row starts from a known state.
        window->grabKeyboardFocus();
    }

    enum class Gesture { Background, FaderNudge };
    for (const auto& k : kinds)
        for (const auto gesture : { Gesture::Background, Gesture::FaderNudge })
            for (const auto& key : kStrayKeys)
            {
                SCOPED_TRACE(testing::Message() << k.name << (gesture == Gesture::Background ? ", background" : ", fader")
                                                << ", " << key.name);
                auto* strip = stripOf(k);
                ASSERT_NE(strip, nullptr);
                const auto onWindow = [&](juce::Point<float> p) { return window->getLocalPoint(strip, p); };
                // This point lies left of the meter and the fader, which begin at x 55 and 75 in
                // the strip layout test. The assertion below stops the row if a child covers it.
                const juce::Point<float> background { 10.0f, 150.0f };
                ASSERT_EQ(strip->getComponentAt(background.roundToInt()), strip) << "a point of the strip's own";

                // The remove button shows only under the pointer, so the move has to come first.
                // With the button hidden, the key press would prove little.
                Move(*window, onWindow(background));
                ASSERT_TRUE(strip->removeButton->isShowing()) << "shown under the pointer";
                // A poll writes the fader's stepped value back to the session; in the strip tests
                // -20 dB becomes -20.4 dB. Polling before start is read keeps that rounding from
                // looking like a change made by the click.
                strip->PollLevelAndMeter();
                const float start = channelOf(k)->currentMix.outputLevelDB.Get();
                if (gesture == Gesture::Background)
                {
                    Click(*window, onWindow(background), onWindow(background));
                }
                else
                {
                    const auto& fader = strip->levelSlider;
                    const float x = float(fader.getBounds().getCentreX());
                    // getPositionOfValue counts pixels inside the slider, so the slider's top is
                    // added to get a point on the strip. The press lands on the thumb, and the
                    // drag to y - 3 moves it slightly upwards.
                    const float y = float(fader.getY()) + float(fader.getPositionOfValue(fader.getValue()));
                    Click(*window, onWindow({ x, y }), onWindow({ x, y - 3.0f }));
                }
                strip->PollLevelAndMeter(); // the record panel's poll, at once
                // Read after the poll, so a fader move has already reached the session and is not
                // blamed on the key.
                const float before = channelOf(k)->currentMix.outputLevelDB.Get();
                if (gesture == Gesture::Background)
                    EXPECT_FLOAT_EQ(before, start);
                else
                    EXPECT_NE(before, start) << "the fader moved";

                Press(*window, key.press);

                auto* channel = channelOf(k);
                EXPECT_NE(channel, nullptr) << "the channel is still in the session";
                // Looked up again because the key may have removed the strip. The old pointer is
                // only compared, never followed.
                auto* after = stripOf(k);
                EXPECT_EQ(after, strip) << "the same strip shows";
                if (channel == nullptr || after == nullptr)
                {
                    // The checks above are EXPECTs, so one lost strip does not end the test, and
                    // the remaining rows still need this channel.
                    add(k); // put it back for the next row
                    continue;
                }
                // Without this poll, a key that moved the fader would not yet show in the
                // session's level.
                after->PollLevelAndMeter();
                EXPECT_FLOAT_EQ(channel->currentMix.outputLevelDB.Get(), before);
                EXPECT_TRUE(after->removeButton->isShowing()) << "still shown under the pointer";
                EXPECT_FALSE(after->removeButton->hasKeyboardFocus(false));
                // Nudges would otherwise add up from row to row.
                channel->currentMix.outputLevelDB.Set(kLevel);
                RunMessageLoopFor(20);
            }

    // The pointer over the sounds strip: its remove button shows, grey, at the top of the strip.
    if (auto* strip = stripOf(kinds[2]))
    {
        Move(*window, window->getLocalPoint(strip, juce::Point<float> { 10.0f, 150.0f }));
        SaveScreenshot(*window, "stray-keys/window-hovering-sounds-strip");
        SaveScreenshot(*strip, "stray-keys/sounds-strip-hovered");
    }
}

TEST_F(NoStrayKeyRemovesAStrip, NorAChannelRowOfTheSessionEditor)
{
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    auto& edit = window->GetContent().GetSessionEditWindow();
    edit.shown.Set(false);
    engine.session->AddChannel(ChannelUID { { 4, 0 }, 1 }); // the system channel, which the editor lists
    edit.shown.Set(true);
    edit.currentStep.Set(SessionEdit::Step::ChannelAssignment);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return edit.isShowing(); }));
    ASSERT_TRUE(Focus(edit));

    // Collects the rows afresh on each call, keeping those that show and hold a channel, so a row
    // cleared by a key drops out.
    const auto assigned = [&] {
        std::vector<AssignableChannel*> rows, found;
        FindAllIn<AssignableChannel>(edit, rows);
        for (auto* r : rows)
            if (r->isShowing() && r->HasChannel())
                found.push_back(r);
        return found;
    };
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !assigned().empty(); })) << "the system channel's row";

    for (const auto& key : kStrayKeys)
    {
        SCOPED_TRACE(key.name);
        auto rows = assigned();
        ASSERT_FALSE(rows.empty());
        auto* row = rows.front();
        // A copy, so it still holds the old id if the key clears or replaces the row.
        const auto uid = row->uid.Get();
        // Four pixels in from the bottom left corner: a row 40 high gives (4, 36).
        const juce::Point<float> background { 4.0f, float(row->getHeight()) - 4.0f };
        ASSERT_EQ(row->getComponentAt(background.roundToInt()), row) << "a point of the row's own";
        const auto onWindow = edit.getLocalPoint(row, background);
        Move(edit, onWindow);
        ASSERT_TRUE(row->clearButton.isShowing()) << "shown under the pointer";
        Click(edit, onWindow, onWindow);

        Press(edit, key.press);

        rows = assigned();
        ASSERT_FALSE(rows.empty()) << "the row keeps its channel";
        EXPECT_EQ(rows.front()->uid.Get(), uid);
        EXPECT_FALSE(rows.front()->clearButton.hasKeyboardFocus(false));
    }
    SaveScreenshot(edit, "stray-keys/session-editor-row-hovered");
}

TEST_F(NoStrayKeyRemovesAStrip, NorDoesTheAddChannelListPickARowWhenItOpens)
{
    auto& engine = Start();
    auto* window = app->GetMainWindow();
    ASSERT_NE(window, nullptr);
    window->GetContent().GetSessionEditWindow().shown.Set(false);
    ASSERT_TRUE(Focus(*window));
    std::vector<NewStripButton*> buttons;
    FindAllIn<NewStripButton>(*window, buttons);
    ASSERT_EQ(buttons.size(), 1u);
    // The call-out box is looked for among the desktop's own components, not inside the main
    // window. Null means that no list is open.
    const auto box = [] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* b = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
                return b;
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<juce::CallOutBox*>(nullptr);
    };
    auto& session = *engine.session;
    // Copies the three ids, so atStart stays as it was while later calls read the session anew.
    const auto channels = [&] {
        return std::vector<ChannelUID> { session.virtualChannels[0].uid.Get(), session.virtualChannels[1].uid.Get(),
                                         session.soundsChannel.uid.Get() };
    };
    const auto atStart = channels();
    ASSERT_TRUE(IsEmpty(atStart[0]) && IsEmpty(atStart[1])) << "the list offers System and Virtual";
    const auto nothingAdded = [&] { return channels() == atStart; };

    for (const auto& key : kStrayKeys)
    {
        SCOPED_TRACE(key.name);
        const auto plus = window->getLocalPoint(buttons[0], buttons[0]->getLocalBounds().getCentre().toFloat());
        Click(*window, plus, plus);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return box() != nullptr && box()->isShowing(); }));
        // Gives a focus change posted during opening time to arrive before the focus is checked.
        RunMessageLoopFor(30);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_FALSE(focused != nullptr && box()->isParentOf(focused)) << "no row holds the focus";

        // The key goes where the keyboard's focus is: the focused component's window, else the main window.
        Press(focused != nullptr && focused->getPeer() != nullptr ? *focused->getTopLevelComponent() : *window,
              key.press);
        EXPECT_TRUE(nothingAdded());

        // The key may already have closed the list, so the box is searched for again and may be
        // null. The pointer clears itself when the box is deleted, and waiting for that keeps the
        // next row from finding the old box.
        juce::Component::SafePointer<juce::CallOutBox> closing(box());
        if (closing != nullptr)
            closing->dismiss();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return closing == nullptr; }));
    }
}

} // namespace
} // namespace plexo::test
