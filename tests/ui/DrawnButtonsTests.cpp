// The drawn buttons: hold-to-repeat timing (timers called directly), held-down shading, fills, plates,
// outlines, disabled drawing and the recoloured images.

#include "LookAndFeelTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/DrawnButtons.h"

#include <map>

namespace {

using plexo::test::Argb;
using plexo::test::Draw;

/** Whether two ARGB values differ by at most 2 in every channel (edge coverage, premultiplied rounding). */
bool Close(juce::uint32 a, juce::uint32 b)
{
    // Walks the four 8-bit channels, alpha included. The casts to int let a difference go negative
    // before abs, where unsigned values would wrap round.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

// A plain single press at (5, 5) without modifiers. The press and current positions are the same,
// so it does not count as a drag.
juce::MouseEvent Mouse(juce::Component& c)
{
    const juce::Point<float> p(5.0f, 5.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                            juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

/** Drives a button's two timers on a simulated clock, calling timerCallback when each is due. */
class RepeatClock
{
public:
    explicit RepeatClock(ColouredDrawableButton& b) : button(b) {}

    // Passing -1 to Resync says that no timer has fired, so timers started by the press get their
    // first due time from the current clock.
    void Press()
    {
        button.mouseDown(Mouse(button));
        Resync(-1);
    }
    // The button is expected to stop its timers on release, and Resync then drops their due times
    // so that a later AdvanceTo fires nothing.
    void Release()
    {
        button.mouseUp(Mouse(button));
        Resync(-1);
    }

    /** Fires every timer due up to the time (ms). */
    void AdvanceTo(int time)
    {
        for (;;)
        {
            int id = -1;
            // Picks the earliest due timer. The id < 0 test comes first, so due[id] is never
            // reached with -1, which would insert an entry into the map. On a tie the lower id
            // wins.
            for (const auto& [timer, at] : due)
                if (at <= time && (id < 0 || at < due[id]))
                    id = timer;
            if (id < 0)
                break;
            // The clock steps to the moment the timer was due, not to the target time, so repeats
            // are recorded at exact times such as 440 and 580.
            now = due[id];
            if (id == 1)
                repeats.push_back(now);
            button.timerCallback(id);
            // Runs after the callback, so an interval that the callback has changed already
            // applies to the next firing: at 1840 the step becomes 60 and the next repeat is due
            // at 1900.
            Resync(id);
        }
        now = time;
    }

    int now = 0;
    std::vector<int> repeats;

private:
    // Brings the due times in line with the button's timers. A stopped timer is forgotten, and one
    // that has just fired or just started is due a full interval from now. One that was already
    // waiting keeps its time, as it would otherwise be pushed back whenever the other timer fired.
    void Resync(int fired)
    {
        for (int id : { 0, 1 })
        {
            if (!button.isTimerRunning(id))
                due.erase(id);
            else if (id == fired || due.count(id) == 0)
                due[id] = now + button.getTimerInterval(id);
        }
    }

    ColouredDrawableButton& button;
    std::map<int, int> due;
};

// Holds a visible 40 by 40 button with repeat switched on and a count of its clicks. The count
// runs on through a test, so later waits must include earlier clicks.
class DrawnButtons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button.setSize(40, 40);
        button.setVisible(true);
        button.autoRepeat = true;
        button.onClick = [this] { ++clicks; };
    }

    // Clicks are delivered through the message loop, so this waits for the n-th and then demands
    // exactly n. A surplus click delivered by then makes it fail.
    bool WaitForClicks(int n)
    {
        return plexo::test::RunMessageLoopUntil([&] { return clicks >= n; }) && clicks == n;
    }

    ColouredDrawableButton button { "b", juce::Colour(0xFF303030u) };
    int clicks = 0;
};

TEST_F(DrawnButtons, HoldingRepeatsAfter300ThenEvery140ThenEvery60)
{
    // No messages are pumped between press and release, so the button's real timers get no chance
    // to fire and only the simulated clock drives it.
    RepeatClock clock(button);
    clock.Press();
    EXPECT_EQ(button.getTimerInterval(0), 300);
    EXPECT_EQ(button.repeatCount, 0);
    clock.AdvanceTo(300);
    EXPECT_FALSE(button.isTimerRunning(0));
    EXPECT_EQ(button.getTimerInterval(1), 140) << "timer 0 starts the 140 ms repeat";
    // The first repeat comes at 300 + 140 = 440 and the tenth at 300 + 10 * 140 = 1700, the last
    // moment before the change of pace.
    clock.AdvanceTo(1700);
    EXPECT_EQ(button.repeatCount, 10);
    EXPECT_EQ(button.getTimerInterval(1), 140);
    clock.AdvanceTo(1840);
    EXPECT_EQ(button.repeatCount, 11);
    EXPECT_EQ(button.getTimerInterval(1), 60) << "the 11th repeat switches to 60 ms";
    // After 1840 the 60 ms steps fall at 1900, 1960 and 2020, so stopping at 2000 leaves exactly
    // two of them.
    clock.AdvanceTo(2000);
    clock.Release();
    EXPECT_FALSE(button.isTimerRunning(0) || button.isTimerRunning(1));

    // The loop gives the 11 repeats from 440 to 1840, and the two fast ones make 13.
    std::vector<int> expected;
    for (int t = 440; t <= 1840; t += 140)
        expected.push_back(t);
    expected.insert(expected.end(), { 1900, 1960 });
    EXPECT_EQ(clock.repeats, expected);
    EXPECT_TRUE(WaitForClicks(14)) << "13 repeats and the release click, got " << clicks;

    // A new press starts over at 300 ms and 140 ms.
    RepeatClock again(button);
    // This clock starts at 0 again, and the press must also have reset the repeat count left over
    // from the first hold.
    again.Press();
    EXPECT_EQ(button.repeatCount, 0);
    EXPECT_EQ(button.getTimerInterval(0), 300);
    EXPECT_FALSE(button.isTimerRunning(1));
    again.AdvanceTo(300);
    EXPECT_EQ(button.getTimerInterval(1), 140);
    again.Release();
}

TEST_F(DrawnButtons, AShortClickClicksOnceOnRelease)
{
    RepeatClock clock(button);
    clock.Press();
    // One millisecond short of the first timer, so the hold must not repeat and the release gives
    // the only click.
    clock.AdvanceTo(299);
    EXPECT_TRUE(clock.repeats.empty());
    clock.Release();
    EXPECT_TRUE(WaitForClicks(1));

    // Without repeat no timer runs at all.
    button.autoRepeat = false;
    button.mouseDown(Mouse(button));
    EXPECT_FALSE(button.isTimerRunning(0));
    button.mouseUp(Mouse(button));
    EXPECT_TRUE(WaitForClicks(2));
}

TEST_F(DrawnButtons, FillsPlatesAndHeldShading)
{
    // The expected values match each channel divided by 1.4 with the fraction dropped: 0xC8 is
    // 200, and 200 / 1.4 = 142.86 gives 142, or 0x8E.
    EXPECT_EQ(HeldDownColour(juce::Colour(0xFFC82A1Du)).getARGB(), 0xFF8E1E14u);
    EXPECT_EQ(HeldDownColour(juce::Colour(0x80FFFFFFu)).getARGB(), 0x80B6B6B6u) << "alpha unchanged";

    button.offColour = juce::Colour(0xFFC82A1Du);
    button.onColour = juce::Colour(0xFF3D8AE4u);
    // The lambda paints the button as it is at each call, so the property changes below take
    // effect without a new lambda.
    const auto paint = [&](bool down) { return Draw(40, 40, [&](juce::Graphics& g) { button.paintButton(g, false, down); }); };
    EXPECT_EQ(Argb(paint(false), 20, 20), 0xFFC82A1Du);
    EXPECT_EQ(Argb(paint(true), 20, 20), 0xFF8E1E14u);
    EXPECT_EQ(Argb(paint(true), 0, 20), 0xFF303030u) << "the plate is not shaded";
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(Argb(paint(false), 20, 20), 0xFF3D8AE4u);
    plexo::test::SaveScreenshot(paint(false), "drawnbuttons-coloured-on");

    // A transparent off colour switches the fill off in both states.
    button.offColour = juce::Colours::transparentBlack;
    // The toggle is still on and onColour is still set, so seeing the plate here shows that
    // offColour alone decides whether there is a fill.
    EXPECT_EQ(Argb(paint(false), 20, 20), 0xFF303030u);
    button.setToggleState(false, juce::dontSendNotification);
    EXPECT_EQ(Argb(paint(true), 20, 20), 0xFF303030u);

    // Shape 1 is an ellipse; other shapes draw no fill. The background fills first.
    button.offColour = juce::Colour(0xFFC82A1Du);
    button.plateColour = juce::Colours::transparentBlack;
    button.backgroundColour = juce::Colour(0xFF171717u);
    button.shape = 1;
    // The corner lies outside the ellipse, and with a transparent plate it shows the background.
    EXPECT_EQ(Argb(paint(false), 1, 1), 0xFF171717u);
    EXPECT_EQ(Argb(paint(false), 20, 20), 0xFFC82A1Du);
    button.shape = 2;
    EXPECT_EQ(Argb(paint(false), 20, 20), 0xFF171717u);
}

TEST_F(DrawnButtons, HalfAlphaWhileAnyParentIsDisabled)
{
    juce::Component parent;
    parent.addAndMakeVisible(button);
    EXPECT_FLOAT_EQ(button.getAlpha(), 1.0f);
    parent.setEnabled(false);
    // Only the parent is disabled, so the button has to react to the inherited state and not just
    // to its own flag. Alpha is kept in 8 bits, hence the tolerance.
    EXPECT_NEAR(button.getAlpha(), 128.0f / 255.0f, 0.005f);
    parent.setEnabled(true);
    EXPECT_FLOAT_EQ(button.getAlpha(), 1.0f);
    button.setEnabled(false);
    EXPECT_NEAR(button.getAlpha(), 128.0f / 255.0f, 0.005f);
}

TEST_F(DrawnButtons, EdgeIndentFollowsTheSize)
{
    EXPECT_EQ(button.getEdgeIndent(), 5) << "0.125 of 40";
    button.edgeIndentFactor = 0.25f;
    button.setSize(30, 44);
    // A quarter of the height 44 is 11, whereas the width 30 would give 7.5.
    EXPECT_EQ(button.getEdgeIndent(), 11);
}

std::unique_ptr<juce::Drawable> BlackSquare()
{
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    d->setPath(p);
    d->setFill(juce::Colour(0xFF000000u));
    return d;
}

// A missing image gives 0, which cannot match any expected colour, since those are all opaque.
juce::uint32 CentreOf(const juce::Drawable* d)
{
    if (d == nullptr)
        return 0;
    return Argb(Draw(10, 10, [&](juce::Graphics& g) { d->draw(g, 1.0f); }), 5, 5);
}

TEST_F(DrawnButtons, SetButtonImagesRecoloursBlack)
{
    struct Case
    {
        juce::uint32 normal, on, down;
        juce::uint32 wantNormal, wantOn, wantDown;
    };
    // Full transparency means "do not recolour", whatever the other channels hold: in the last row
    // 0x00FFFFFF and 0x00FF0000 both leave the image black.
    const Case cases[] = {
        { 0xFFFFFFFF, 0xFFBDFF00, 0xFF808080, 0xFFFFFFFF, 0xFFBDFF00, 0xFF808080 },
        // A transparent down colour keeps the image as it was before the normal colour went in.
        { 0xFFFFFFFF, 0xFFBDFF00, 0x00000000, 0xFFFFFFFF, 0xFFBDFF00, 0xFF000000 },
        { 0x00FFFFFF, 0x00000000, 0x00FF0000, 0xFF000000, 0xFF000000, 0xFF000000 },
    };
    for (const auto& c : cases)
    {
        // Button and images are made anew for each case, because recolouring changes the images
        // and would leave no black for the next one.
        juce::DrawableButton b("i", juce::DrawableButton::ImageFitted);
        auto normal = BlackSquare();
        auto on = BlackSquare();
        SetButtonImages(b, normal, on, juce::Colour(c.normal), juce::Colour(c.on), juce::Colour(c.down));
        EXPECT_EQ(CentreOf(b.getNormalImage()), c.wantNormal);
        EXPECT_EQ(CentreOf(b.getOverImage()), c.wantNormal);
        EXPECT_EQ(CentreOf(b.getDownImage()), c.wantDown);
        b.setToggleState(true, juce::dontSendNotification);
        // With the toggle on, the button hands out the on image as its normal one, while the down
        // image is the same in both states.
        EXPECT_EQ(CentreOf(b.getNormalImage()), c.wantOn);
        EXPECT_EQ(CentreOf(b.getDownImage()), c.wantDown);
        EXPECT_EQ(CentreOf(normal.get()), c.wantNormal) << "recoloured in place";
    }
}

TEST_F(DrawnButtons, ChannelButtonOutlineRimAndShading)
{
    ChannelButton tile(20);
    tile.setSize(45, 45);
    // An opaque component promises JUCE that it paints its whole area, so no pixel of the tile may
    // be left to what lies behind it.
    EXPECT_TRUE(tile.isOpaque());
    tile.fillColour = juce::Colour(0xFFC82A1Du);
    tile.backgroundColour = juce::Colour(0xFF171717u);
    tile.icon = BlackSquare();
    const auto paint = [&](bool down) { return Draw(45, 45, [&](juce::Graphics& g) { tile.paintButton(g, false, down); }); };
    EXPECT_EQ(Argb(paint(false), 1, 22), 0xFFC82A1Du) << "no outline: the fill takes the whole area";
    EXPECT_EQ(Argb(paint(true), 1, 22), 0xFF8E1E14u);
    const auto plain = paint(false);
    // (45 - 20) / 2 = 12.5 is cut to 12, so the icon covers columns 12 to 31. The checks at 11 and
    // 32 are the first pixels outside it.
    EXPECT_EQ(Argb(plain, 12, 22), 0xFF000000u) << "the icon fills its 20-pixel square at (12, 12)";
    EXPECT_EQ(Argb(plain, 31, 22), 0xFF000000u);
    EXPECT_EQ(Argb(plain, 11, 22), 0xFFC82A1Du);
    EXPECT_EQ(Argb(plain, 32, 22), 0xFFC82A1Du);

    tile.outlineColour = juce::Colour(0xFFFFFFFFu);
    const auto image = paint(false);
    EXPECT_EQ(Argb(image, 0, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(image, 1, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(image, 2, 22), 0xFFC82A1Du) << "a 2-pixel rim";
    // The outermost column on the right is compared with a tolerance for edge coverage, while the
    // one next to it must be exact.
    EXPECT_TRUE(Close(Argb(image, 44, 22), 0xFFFFFFFFu));
    EXPECT_EQ(Argb(image, 43, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(image, 42, 22), 0xFFC82A1Du);
    plexo::test::SaveScreenshot(image, "drawnbuttons-channel");
}

TEST_F(DrawnButtons, SmallButtonsPaintTheirShapes)
{
    ClearButton clear;
    clear.setSize(20, 20);
    const auto cross = [&](bool down) { return Draw(20, 20, [&](juce::Graphics& g) { clear.paintButton(g, false, down); }); };
    EXPECT_EQ(Argb(cross(false), 10, 10), 0xCC424242u);
    // This point lies between the upper arms of the cross and must stay fully transparent, so no
    // background is painted.
    EXPECT_EQ(Argb(cross(false), 10, 2), 0u);
    clear.colour.Set(juce::Colour(0xFFC82A1Du));
    // Holding the button darkens the colour but keeps the 0xCC alpha. The image stores
    // premultiplied values, which round at that alpha, so the comparison allows a small
    // difference.
    EXPECT_TRUE(Close(Argb(cross(true), 10, 10), 0xCC8E1E14u)) << std::hex << Argb(cross(true), 10, 10);
    plexo::test::SaveScreenshot(cross(false), "drawnbuttons-clear");

    CircledButton circled;
    circled.setSize(40, 40);
    circled.icon = BlackSquare();
    // Turns the icon green so that the centre pixel cannot be confused with the black ring.
    circled.icon->replaceColour(juce::Colour(0xFF000000u), juce::Colour(0xFF00FF00u));
    const auto ring = [&] { return Draw(40, 40, [&](juce::Graphics& g) { circled.paintButton(g, false, false); }); };
    EXPECT_EQ(Argb(ring(), 20, 1), 0xFF000000u) << "black outer ring while off";
    EXPECT_EQ(Argb(ring(), 20, 20), 0xFF00FF00u);
    circled.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(Argb(ring(), 20, 1), 0xFFFFFFFFu);
    plexo::test::SaveScreenshot(ring(), "drawnbuttons-circled");

    InfoButton info;
    info.setSize(16, 16);
    info.icon = BlackSquare();
    // The 10-pixel square has to be scaled up to the 16-pixel button for a pixel this close to the
    // corner to be black.
    EXPECT_EQ(Argb(Draw(16, 16, [&](juce::Graphics& g) { info.paintButton(g, false, false); }), 1, 1), 0xFF000000u);

    CloseButton close;
    close.setSize(14, 14);
    EXPECT_FALSE(close.isOpaque());
    const auto x = Draw(14, 14, [&](juce::Graphics& g) { close.paintButton(g, false, false); });
    EXPECT_EQ(Argb(x, 7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(x, 7, 1), 0u);
    plexo::test::SaveScreenshot(x, "drawnbuttons-close");
    MinimiseButton minimise;
    minimise.setSize(14, 14);
    const auto line = Draw(14, 14, [&](juce::Graphics& g) { minimise.paintButton(g, false, false); });
    // The line sits low in the button, so row 11 is white while the middle row stays empty.
    EXPECT_EQ(Argb(line, 5, 11), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(line, 5, 7), 0u);
    plexo::test::SaveScreenshot(line, "drawnbuttons-minimise");
}

} // namespace
