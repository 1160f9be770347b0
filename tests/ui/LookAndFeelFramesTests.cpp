// The application look-and-feel: title bars and their buttons, alert windows, bubbles and call-out boxes.

#include "LookAndFeelTestSupport.h"

#include "MessageLoop.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/ScalableWindow.h"

namespace {

using plexo::test::Argb;
using plexo::test::BoundsWhere;
using plexo::test::Draw;
using plexo::test::Near;
using LookAndFeelFrames = plexo::test::LookAndFeelFixture;

// Paints single parts of the look-and-feel into transparent images and reads pixels back, so that
// colours, positions and clear areas are checked as numbers. The fixture's laf is either called
// directly, with sizes chosen by the test, or reached through real windows and alerts that take
// their buttons from it. The alert tests look up buttons by shortcut with ButtonFor or list them
// with Buttons, then check the result each one answers with. Light picks out visible pixels with
// red above 0x80, which separates white lettering from the dark title bar fill.
bool Light(juce::Colour c)
{
    return c.getAlpha() > 0 && c.getRed() > 0x80;
}

TEST_F(LookAndFeelFrames, TitleBarsShowTheWordmarkOrTheWindowName)
{
    juce::DocumentWindow window("Settings", juce::Colours::black, 0, false);
    // An image must be at least one pixel wide, but the look-and-feel still gets the real w, so
    // bar(0, 30) does ask for a title bar of no width. The window is captured by reference: a
    // component ID set later changes what the next call paints.
    const auto bar = [&](int w, int h) {
        return Draw(juce::jmax(w, 1), h, [&](juce::Graphics& g) {
            laf.drawDocumentWindowTitleBar(window, g, w, h, 0, w, nullptr, false);
        });
    };

    EXPECT_EQ(plexo::test::MaxAlpha(bar(0, 30)), 0);
    const auto bare = bar(400, 30);
    // Rows 15 and 29 are the middle and the last of 30, so the fill must be one flat colour with
    // no gradient or line at its lower edge.
    EXPECT_EQ(Argb(bare, 200, 15), 0xFF29292Au);
    EXPECT_EQ(Argb(bare, 200, 29), 0xFF29292Au);
    EXPECT_EQ(bare.getPixelAt(0, 0).getAlpha(), 0); // rounded top corners
    EXPECT_EQ(Argb(bare, 0, 29), 0xFF29292Au);      // square bottom corners
    // The window is named "Settings" but has no component ID yet, and then neither name nor
    // wordmark is drawn.
    EXPECT_TRUE(BoundsWhere(bare, Light).isEmpty());

    window.setComponentID("MainWindow");
    // These numbers are those of a 117 x 14 area centred in the bar: (400 - 117) / 2 = 141.5, cut
    // to 141, and (30 - 14) / 2 = 8. In a bar 100 wide the same sum gives -8.5, cut towards zero
    // to -8, so the area keeps its size and hangs over both ends.
    EXPECT_EQ(TaloLookAndFeel::WordmarkArea(400, 30), juce::Rectangle<int>(141, 8, 117, 14));
    EXPECT_EQ(TaloLookAndFeel::WordmarkArea(100, 30).getX(), -8);
    const auto main = bar(400, 30);
    const auto wordmark = BoundsWhere(main, Light);
    EXPECT_FALSE(wordmark.isEmpty());
    EXPECT_TRUE(juce::Rectangle<int>(141, 8, 117, 14).contains(wordmark)) << wordmark.toString();
    // Being inside the area is not enough, as a fragment would be too; more than 110 of its 117
    // columns must be spanned.
    EXPECT_GT(wordmark.getWidth(), 110);
    plexo::test::SaveScreenshot(main, "lookandfeel-titlebar-main");
    const auto narrow = BoundsWhere(bar(100, 30), Light);
    EXPECT_EQ(narrow.getX(), 0); // the wordmark starts left of the bar and is cut off

    // Same window and same name as before: the ID alone turns the wordmark into the window's name,
    // centred within 3 pixels of 400 / 2.
    window.setComponentID("SettingsWindow");
    const auto settings = bar(400, 30);
    const auto name = BoundsWhere(settings, Light);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NEAR(name.getCentreX(), 200, 3);
    EXPECT_LE(name.getCentreY(), 15);
    plexo::test::SaveScreenshot(settings, "lookandfeel-titlebar-settings");
}

TEST_F(LookAndFeelFrames, TitleBarButtonsAreDrawnAndPlacedAtTheRight)
{
    // The look-and-feel hands over new buttons as raw pointers that the caller owns, hence the
    // unique_ptr. For the maximise type it returns nullptr, and callers have to cope with that.
    std::unique_ptr<juce::Button> close(laf.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> minimise(laf.createDocumentWindowButton(juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise(laf.createDocumentWindowButton(juce::DocumentWindow::maximiseButton));
    ASSERT_NE(dynamic_cast<CloseButton*>(close.get()), nullptr);
    ASSERT_NE(dynamic_cast<MinimiseButton*>(minimise.get()), nullptr);
    EXPECT_EQ(maximise, nullptr);
    EXPECT_FALSE(close->isOpaque());
    EXPECT_FALSE(minimise->isOpaque());

    juce::DocumentWindow window("w", juce::Colours::black, 0, false);
    // The last argument asks for the buttons on the right. The maximise button is passed as
    // nullptr, just as the factory returned it.
    laf.positionDocumentWindowButtons(window, 0, 0, 400, 30, minimise.get(), nullptr, close.get(), false);
    // The close button ends at 378 + 14 = 392, 8 pixels short of the bar's end. The minimise
    // button ends at 361 + 14 = 375, which leaves a gap of 3 before it. Both are centred in the
    // height: (30 - 14) / 2 = 8.
    EXPECT_EQ(close->getBounds(), juce::Rectangle<int>(378, 8, 14, 14));
    EXPECT_EQ(minimise->getBounds(), juce::Rectangle<int>(361, 8, 14, 14));

    // White 2-pixel strokes, the same whether hovered or pressed.
    const auto cross = plexo::test::Paint(*close);
    // Paint uses the 14 x 14 bounds given above, so the buttons must be positioned before this.
    // The points are the crossing and one on each diagonal; (3, 3) and (10, 3) mirror each other,
    // as 3 + 10 = 13 is the last column. The point (7, 1) lies between the two upper arms and must
    // stay clear.
    EXPECT_EQ(Argb(cross, 7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(cross, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(Argb(cross, 10, 3), 0xFFFFFFFFu);
    EXPECT_EQ(cross.getPixelAt(7, 1).getAlpha(), 0);
    const auto line = plexo::test::Paint(*minimise);
    // The stroke runs along row 11, near the bottom. Row 8 lies above it and column 13 beyond its
    // right end.
    EXPECT_EQ(Argb(line, 5, 11), 0xFFFFFFFFu);
    EXPECT_EQ(line.getPixelAt(5, 8).getAlpha(), 0);
    EXPECT_EQ(line.getPixelAt(13, 11).getAlpha(), 0);
    // paintButton is protected in juce::Button, so the call goes through CloseButton. Both flags
    // are true here, while the snapshot in cross was taken with the button neither hovered nor
    // pressed.
    const auto pressed = Draw(14, 14, [&](juce::Graphics& g) { static_cast<CloseButton&>(*close).paintButton(g, true, true); });
    EXPECT_TRUE(plexo::test::SamePixels(pressed, cross));
}

TEST_F(LookAndFeelFrames, WindowsBuildTheirTitleBarFromTheLookAndFeel)
{
    // A document window asks its look-and-feel for title bar buttons while it is being set up, so
    // the default has to be in place before the window is constructed. The inner block destroys
    // the window before the default is taken away again.
    juce::LookAndFeel::setDefaultLookAndFeel(&laf);
    {
        ScalableWindow window("TALO Plexo", juce::Colours::transparentBlack,
                              juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        // With a native title bar the system draws the buttons and the window holds none of its
        // own, so the checks below would find nullptr.
        window.setUsingNativeTitleBar(false);
        window.setComponentID("MainWindow");
        juce::Component content;
        content.setSize(400, 120);
        window.SetScaledContent(&content);
        ASSERT_NE(window.getCloseButton(), nullptr);
        EXPECT_NE(dynamic_cast<CloseButton*>(window.getCloseButton()), nullptr);
        EXPECT_NE(dynamic_cast<MinimiseButton*>(window.getMinimiseButton()), nullptr);
        EXPECT_EQ(window.getMaximiseButton(), nullptr);
        EXPECT_EQ(window.getCloseButton()->getWidth(), 14);
        plexo::test::SaveScreenshot(window, "lookandfeel-window-main");
        window.setComponentID("SettingsWindow");
        window.setName("Settings");
        plexo::test::SaveScreenshot(window, "lookandfeel-window-settings");
        // content is declared after window and is therefore destroyed first, so the window lets go
        // of it while both still exist.
        window.SetScaledContent(nullptr);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

// Returns the first text button among the alert's children that is registered for the key, or
// nullptr when there is none. It reads the registration without pressing anything, so the alert
// need not be shown.
juce::TextButton* ButtonFor(juce::AlertWindow& alert, const juce::KeyPress& key)
{
    for (int i = 0; i < alert.getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<juce::TextButton*>(alert.getChildComponent(i)))
            if (b->isRegisteredForShortcut(key))
                return b;
    return nullptr;
}

// Collects the alert's text buttons in child order. The alert still owns them, so the pointers are
// good only while it lives.
std::vector<juce::TextButton*> Buttons(juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;
    for (int i = 0; i < alert.getNumChildComponents(); ++i)
        if (auto* b = dynamic_cast<juce::TextButton*>(alert.getChildComponent(i)))
            buttons.push_back(b);
    return buttons;
}

// A button's command ID is the result the alert answers with. Which key and which ID a text gets
// depends on its position and on the number of buttons asked for, so each number is tried
// separately.
TEST_F(LookAndFeelFrames, AlertButtonsAnswerWithTheNegativeFirst)
{
    const juce::KeyPress escape(juce::KeyPress::escapeKey), enter(juce::KeyPress::returnKey);
    std::unique_ptr<juce::AlertWindow> one(laf.createAlertWindow("T", "M", "OK", {}, {},
                                                                  juce::MessageBoxIconType::NoIcon, 1, nullptr));
    ASSERT_EQ(one->getNumButtons(), 1);
    // A single button takes both keys, and either way the answer is 0.
    EXPECT_EQ(ButtonFor(*one, escape)->getCommandID(), 0);
    EXPECT_EQ(ButtonFor(*one, enter)->getCommandID(), 0);

    // With two buttons the first text gets escape and 0, the second return and 1. A caller
    // therefore has to pass the negative text first; swapped texts would make return answer with
    // the refusal.
    std::unique_ptr<juce::AlertWindow> two(laf.createAlertWindow("T", "M", "Cancel", "Delete", {},
                                                                  juce::MessageBoxIconType::NoIcon, 2, nullptr));
    ASSERT_EQ(two->getNumButtons(), 2);
    EXPECT_EQ(ButtonFor(*two, escape)->getButtonText(), "Cancel");
    EXPECT_EQ(ButtonFor(*two, escape)->getCommandID(), 0);
    EXPECT_EQ(ButtonFor(*two, enter)->getButtonText(), "Delete");
    EXPECT_EQ(ButtonFor(*two, enter)->getCommandID(), 1);

    // Three buttons: letter shortcuts, the second dropped when it repeats the first (in any case).
    std::unique_ptr<juce::AlertWindow> three(laf.createAlertWindow("T", "M", "Save", "skip", "Cancel",
                                                                    juce::MessageBoxIconType::NoIcon, 3, nullptr));
    // In the order of the texts the results are now 1, 2 and 0: the negative one moves from the
    // first place to the last, unlike with two buttons.
    ASSERT_EQ(three->getNumButtons(), 3);
    EXPECT_EQ(ButtonFor(*three, juce::KeyPress('s'))->getButtonText(), "Save");
    EXPECT_EQ(ButtonFor(*three, juce::KeyPress('s'))->getCommandID(), 1);
    EXPECT_EQ(ButtonFor(*three, escape)->getButtonText(), "Cancel");
    EXPECT_EQ(ButtonFor(*three, escape)->getCommandID(), 0);
    const auto buttons = Buttons(*three);
    // Searched by its text, because the key that fits its first letter belongs to "Save" and
    // ButtonFor would return that button.
    const auto skip = std::find_if(buttons.begin(), buttons.end(), [](auto* b) { return b->getButtonText() == "skip"; });
    ASSERT_NE(skip, buttons.end());
    EXPECT_EQ((*skip)->getCommandID(), 2);
    EXPECT_FALSE((*skip)->isRegisteredForShortcut(juce::KeyPress('s')));
    // "Yes" and "No" start with different letters, so here the second button keeps its shortcut.
    std::unique_ptr<juce::AlertWindow> distinct(laf.createAlertWindow("T", "M", "Yes", "No", "Cancel",
                                                                       juce::MessageBoxIconType::NoIcon, 3, nullptr));
    EXPECT_EQ(ButtonFor(*distinct, juce::KeyPress('n'))->getCommandID(), 2);

    // A count of 4 matches none of the arrangements, and the alert gets no buttons although three
    // texts were passed.
    std::unique_ptr<juce::AlertWindow> none(laf.createAlertWindow("T", "M", "A", "B", "C",
                                                                   juce::MessageBoxIconType::NoIcon, 4, nullptr));
    EXPECT_EQ(none->getNumButtons(), 0);
}

TEST_F(LookAndFeelFrames, AnAlertShownAsynchronouslyAnswersThroughItsKeys)
{
    for (const auto& [key, expected] : {std::pair{juce::KeyPress(juce::KeyPress::returnKey), 1},
                                        std::pair{juce::KeyPress(juce::KeyPress::escapeKey), 0}})
    {
        // The possible answers are 0 and 1, so -1 means "not answered yet" and any value from 0 up
        // ends the wait below.
        int result = -1;
        auto* alert = laf.createAlertWindow("Delete recording", "Are you sure?", juce::translate("CANCEL"),
                                            juce::translate("DELETE"), {}, juce::MessageBoxIconType::NoIcon, 2,
                                            nullptr);
        // The last argument makes the alert delete itself when dismissed, which is why it is held
        // by a plain pointer and not touched after the answer. The callback writes to a local
        // variable, so the loop has to run until it has been called.
        alert->enterModalState(true, juce::ModalCallbackFunction::create([&result](int r) { result = r; }), true);
        // keyPressed is protected in AlertWindow and is reached through its base class. Handing
        // the key over directly needs no keyboard focus. The button's click is only posted, so the
        // result arrives once the message loop runs.
        EXPECT_TRUE(static_cast<juce::Component*>(alert)->keyPressed(key));
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, expected);
    }
}

TEST_F(LookAndFeelFrames, AlertButtonsAreColouredByTheirTextsAndAllTheSameSize)
{
    // One text for the affirmative button, with the colours expected when it is up, when it is
    // down or on, and for its lettering.
    struct Case
    {
        juce::String text;
        juce::uint32 fill, onFill, textColour;
    };
    const Case cases[] = {
        {juce::translate("DELETE"), 0xFFC82A1D, 0xFFC82A1D, 0xFFFFFFFF},
        {juce::translate("CLEAR"), 0xFFC82A1D, 0xFFC82A1D, 0xFFFFFFFF},
        {juce::translate("SOUNDPAD_REPLACE"), 0xFF3D8AE4, 0xFF3D8AE4, 0xFFFFFFFF},
        {"Continue", 0xFF3D8AE4, 0xFF3D8AE4, 0xFFFFFFFF},
        {juce::translate("LANGUAGE_RESTART_NOW"), 0xFF3D8AE4, 0xFF3D8AE4, 0xFFFFFFFF},
        {"Cancel", 0xFF171717, 0xFF262626, 0xFFD9D9D9},
        {"DELETE", 0xFF171717, 0xFF262626, 0xFFD9D9D9}, // the key itself is not the table's text
    };
    // Pins what the table returns. If "DELETE" came back untranslated, the first and the last case
    // would hold the same text and expect different colours.
    EXPECT_EQ(juce::translate("DELETE"), "Delete");
    EXPECT_EQ(juce::translate("LANGUAGE_RESTART_NOW"), "Now");
    for (const auto& c : cases)
    {
        // The text under test goes in second place, so it becomes the button that answers to
        // return; "Back" is there to fill the first.
        std::unique_ptr<juce::AlertWindow> alert(laf.createAlertWindow(
            "Title", "Message", "Back", c.text, {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
        alert->setLookAndFeel(&laf);
        auto* b = ButtonFor(*alert, juce::KeyPress(juce::KeyPress::returnKey));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->findColour(juce::TextButton::buttonColourId).getARGB(), c.fill) << c.text;
        EXPECT_EQ(b->findColour(juce::TextButton::buttonOnColourId).getARGB(), c.onFill) << c.text;
        for (int id : {juce::TextButton::textColourOffId, juce::TextButton::textColourOnId})
            EXPECT_EQ(b->findColour(id).getARGB(), c.textColour) << c.text;
        // Packs width and height into one number, 112026 for 112 x 26, so a single comparison
        // covers both. "Back" is checked as well, so the size must not depend on the text.
        for (auto* button : Buttons(*alert))
            EXPECT_EQ(button->getBounds().getWidth() * 1000 + button->getHeight(), 112 * 1000 + 26) << c.text;
        alert->setLookAndFeel(nullptr);
    }
    EXPECT_EQ(laf.getAlertWindowTitleFont().getHeight(), 18.0f);
    // The title uses font family 1 and the message family 0, both looked up for the current
    // interface language.
    EXPECT_EQ(laf.getAlertWindowTitleFont().getTypefaceName(), GetFontFamilyName(1, UILanguageCode));
    EXPECT_EQ(laf.getAlertWindowMessageFont().getTypefaceName(), GetFontFamilyName(0, UILanguageCode));
}

TEST_F(LookAndFeelFrames, AlertTextStartsAfterTheIconSpace)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.append("Message", juce::Font(18.0f), juce::Colour(0xFFD9D9D9u));
    // The second value is the column where the text has to begin: 0 without an icon, 80 with one.
    // At a layout width of 200 the shifted text ends by 280, inside the box of 300.
    for (const auto& [icon, left] : {std::pair{juce::MessageBoxIconType::NoIcon, 0},
                                     std::pair{juce::MessageBoxIconType::WarningIcon, 80},
                                     std::pair{juce::MessageBoxIconType::QuestionIcon, 80}})
    {
        juce::AlertWindow alert("Title", {}, icon);
        alert.setLookAndFeel(&laf);
        alert.setSize(300, 150);
        juce::TextLayout layout;
        layout.createLayout(s, 200.0f);
        const auto image = Draw(300, 150, [&](juce::Graphics& g) { laf.drawAlertBox(g, alert, {0, 0, 300, 150}, layout); });
        EXPECT_EQ(Argb(image, 299, 149), 0xFF282828u);
        // The text has green 0xD9 and the background 0x28. The icon's pixels must stay at or below
        // 0x80 in green, or they would count as text and pull the left edge below 80.
        const auto text = BoundsWhere(image, [](juce::Colour c) { return c.getGreen() > 0x80; });
        EXPECT_GE(text.getX(), left);
        // The 3 pixels allow for the blank space a glyph has at its left side.
        EXPECT_LE(text.getX(), left + 3);
        EXPECT_GE(text.getY(), 30);
        alert.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelFrames, AlertIconsLieWholeInTheBoxLeftOfTheText)
{
    const juce::MessageBoxIconType icons[] = { juce::MessageBoxIconType::WarningIcon,
                                               juce::MessageBoxIconType::QuestionIcon,
                                               juce::MessageBoxIconType::InfoIcon };
    for (const auto icon : icons)
        for (const auto& size : { std::pair{ 300, 150 }, std::pair{ 450, 110 } })
        {
            const int w = size.first, h = size.second; // plain names: lambdas below capture them
            SCOPED_TRACE(testing::Message() << "icon " << int(icon) << ", " << w << " x " << h);
            juce::AlertWindow alert("Title", {}, icon);
            alert.setLookAndFeel(&laf);
            alert.setSize(w, h);
            juce::TextLayout nothing; // only the icon is drawn over the background
            const auto image = Draw(w, h, [&](juce::Graphics& g) { laf.drawAlertBox(g, alert, { 0, 0, w, h }, nothing); });
            // Anything that is not the background colour counts, so a pixel the box left unpainted
            // would count too and spoil the bounds.
            const auto drawn = BoundsWhere(image, [](juce::Colour c) { return c != juce::Colour(0xFF282828u); });
            // If no icon were drawn the bounds would be empty, at (0, 0), and fail here as well.
            EXPECT_GT(drawn.getY(), 0) << "cut at the top edge";
            EXPECT_GT(drawn.getX(), 0) << "cut at the left edge";
            // getRight is one past the last column, so 80 still leaves column 80, where the text
            // starts, free.
            EXPECT_LE(drawn.getRight(), 80) << "reaches into the text";
            EXPECT_LT(drawn.getBottom(), h);
            EXPECT_GE(drawn.getHeight(), 40) << "too small to be seen";
            alert.setLookAndFeel(nullptr);
        }
}

TEST_F(LookAndFeelFrames, AlertScreenshot)
{
    std::unique_ptr<juce::AlertWindow> alert(laf.createAlertWindow(
        juce::translate("DELETE"), "Are you sure you want to delete this recording?", juce::translate("CANCEL"),
        juce::translate("DELETE"), {}, juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    alert->setLookAndFeel(&laf);
    EXPECT_TRUE(plexo::test::SaveScreenshot(*alert, "lookandfeel-alert").existsAsFile());
    alert->setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelFrames, CallOutsFillByTheirId)
{
    juce::Component parent;
    parent.setSize(400, 300);
    auto content = std::make_unique<juce::Component>();
    content->setSize(100, 40);
    juce::CallOutBox box(*content, {150, 10, 20, 20}, &parent);
    box.setSize(200, 100);
    juce::Path outline;
    outline.addRoundedRectangle(10.0f, 10.0f, 180.0f, 80.0f, 6.0f);

    struct Case
    {
        const char* id;
        juce::uint32 centre;
        bool opaqueAtEdge; // the pixel just inside the outline's left edge
    };
    for (const auto& c : {Case{"SoundPadsPopover", 0xFF171717, false}, Case{"NoOutlinePopover", 0xFF282828, false},
                          Case{"ColourPickerPopover", 0xFF282828, true}, Case{"", 0xFF282828, true}})
    {
        box.setComponentID(c.id);
        // Each ID starts with an empty cache. The look-and-feel keeps drawing in it, and what was
        // drawn for the previous ID must not show up in this one.
        juce::Image cache;
        const auto image = Draw(200, 100, [&](juce::Graphics& g) { laf.drawCallOutBoxBackground(box, g, outline, cache); });
        EXPECT_TRUE(cache.isValid());
        EXPECT_EQ(Argb(image, 100, 50), c.centre) << c.id;
        // Compares two truths: for the first two IDs this pixel, two columns in from the outline
        // at x 10, must not be fully opaque, for the other two it must be.
        EXPECT_EQ(image.getPixelAt(12, 50).getAlpha() == 0xFF, c.opaqueAtEdge) << c.id;
        // Column 5 and row 4 lie outside the outline, which starts at 10 both ways.
        EXPECT_GT(image.getPixelAt(5, 50).getAlpha(), 0) << c.id;  // the shadow all around
        EXPECT_GT(image.getPixelAt(100, 4).getAlpha(), 0) << c.id;
        if (juce::String(c.id).isEmpty())
        {
            // On the outline itself red must be clearly above the fill's 0x28; the colour picker's
            // box has the plain fill at the same pixel.
            EXPECT_GT(image.getPixelAt(10, 50).getRed(), 0x40); // the light rim
        }
        else if (juce::String(c.id) == "ColourPickerPopover")
        {
            EXPECT_EQ(Argb(image, 10, 50), 0xFF282828u);
        }
        plexo::test::SaveScreenshot(image, juce::String("lookandfeel-callout-") + (*c.id ? c.id : "plain"));
    }
}

TEST_F(LookAndFeelFrames, BubblesAndFramesAreFlat)
{
    // BubbleComponent is abstract, so the two overrides supply the least it needs. The body
    // rectangle is passed to drawBubble directly, and the content size plays no part in it.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize(int& w, int& h) override { w = h = 10; }
        void paintContent(juce::Graphics&, int, int) override {}
    } bubble;
    const auto image = Draw(60, 40, [&](juce::Graphics& g) {
        laf.drawBubble(g, bubble, {0.0f, 0.0f}, {10.0f, 10.0f, 40.0f, 20.0f});
    });
    EXPECT_EQ(Argb(image, 11, 11), 0xFF535353u);
    // This point lies between the tip at (0, 0) and the body that starts at (10, 10): no arrow is
    // drawn.
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
    const auto frame = Draw(20, 20, [&](juce::Graphics& g) { laf.drawResizableFrame(g, 20, 20, juce::BorderSize<int>(4)); });
    // The middle is well inside the 4-pixel border and still gets alpha 3 of 255, so the frame
    // covers its whole area, too faint to see but not fully clear.
    EXPECT_EQ(frame.getPixelAt(10, 10).getAlpha(), 3);
}

} // namespace
