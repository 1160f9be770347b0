// TaloLookAndFeel: window title bars and frames, alert windows, bubbles and call-out boxes.

#include "core/ShownText.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/EmbeddedPictures.h"
#include "ui/toolkit/PopupTraces.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <cstddef>
#include <cstdint>

namespace {

// Draws title bars, alert windows, bubbles and call-out boxes, and creates and places the title
// bar buttons. Component IDs decide what a title bar shows and how a call-out is filled. An alert
// passes through several methods in turn: createAlertWindow builds it with its shortcuts and focus
// order, getWidthsForTextButtons colours and sizes its buttons, and drawAlertBox paints the box,
// icon and text. The wordmark is the one piece of state shared between look-and-feels, and it may
// be used on the message thread only.
constexpr uint32_t titleBarColour = 0xFF29292A;
constexpr int wordmarkWidth = 117;
constexpr int wordmarkHeight = 14;
constexpr int titleButtonGap = 3;

// The product wordmark, white, made once on the message thread and shared by every look-and-feel;
// JUCE deletes it when the GUI shuts down.
class Wordmark : public juce::DeletedAtShutdown
{
public:
    // The instance is created on first use without a lock, hence the thread assertion. The result
    // is null if the picture could not be parsed, so callers have to check it.
    static const juce::Drawable* Get()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new Wordmark();
        return instance->drawable.get();
    }

    // Clearing the pointer keeps a later Get from returning a deleted object; it would build a new
    // one instead.
    ~Wordmark() override { instance = nullptr; }

private:
    Wordmark()
    {
        drawable = juce::Drawable::createFromImageData(plexo::wordmarkSvg, plexo::wordmarkSvgSize);
        // Only parts that are exactly black turn white; any other colour in the picture stays as
        // it is.
        if (drawable != nullptr)
            drawable->replaceColour(juce::Colours::black, juce::Colours::white);
    }

    static inline Wordmark* instance = nullptr;
    std::unique_ptr<juce::Drawable> drawable;
};

struct AlertButtonStyle
{
    // These are translation keys, not the shown texts. An unused slot holds null and is skipped by
    // StyleAlertButton.
    const char* keys[2];
    uint32_t button;
};

// "LANGUAGE_RESTART_NOW" is the language window's confirming button.
constexpr AlertButtonStyle alertButtonStyles[] = {
    {{"DELETE", "CLEAR"}, 0xFFC82A1D},
    {{"SOUNDPAD_REPLACE", "Continue"}, 0xFF3D8AE4},
    {{"LANGUAGE_RESTART_NOW", nullptr}, 0xFF3D8AE4},
};

// The call-out outline fitted into its own bounds reduced on each side; the outline itself when that
// leaves nothing.
juce::Path ShrunkOutline(const juce::Path& outline, float by)
{
    const auto bounds = outline.getBounds().reduced(by);
    if (outline.isEmpty() || bounds.isEmpty())
        return outline;
    juce::Path shrunk(outline);
    // Proportions are kept, so the tighter dimension sets the scale and the result is centred. An
    // outline of 200 by 100 reduced by 4.5 has to fit 191 by 91 and becomes 182 by 91, leaving 9
    // pixels at the left and right but 4.5 above and below.
    shrunk.applyTransform(outline.getTransformToScaleToFit(bounds, true));
    return shrunk;
}

} // namespace

juce::Rectangle<int> TaloLookAndFeel::WordmarkArea(int w, int h)
{
    // A bar of 600 by 30 puts the wordmark at (241, 8). In a bar narrower than the wordmark x
    // turns negative, so it stays centred and is cut at both ends.
    return {(w - wordmarkWidth) / 2, (h - wordmarkHeight) / 2, wordmarkWidth, wordmarkHeight};
}

void TaloLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h, int,
                                                 int, const juce::Image*, bool)
{
    if (w * h == 0)
        return;

    juce::Path bar;
    // Only the two top corners are rounded; the bottom ones stay square where the bar meets the
    // window's content.
    bar.addRoundedRectangle(0.0f, 0.0f, static_cast<float>(w) + 0.5f, static_cast<float>(h) + 0.5f, 10.0f, 10.0f,
                            true, true, false, false);
    g.setColour(juce::Colour(titleBarColour));
    g.fillPath(bar);

    // The settings window and the file and folder choosers say what they are in their title bars.
    if (window.getComponentID() == "SettingsWindow" || window.getComponentID() == "ChooserWindow")
    {
        g.setFont(GetFont(0, 1.0f).withHeight(16.0f));
        g.setColour(juce::Colours::white);
        // The text box is shifted up by 2 pixels, so the name sits slightly above the middle of
        // the bar.
        g.drawText(plexo::ShownText(window.getName()), juce::Rectangle<float>(0.0f, -2.0f, static_cast<float>(w), static_cast<float>(h)),
                   juce::Justification::centred, true);
    }
    else if (window.getComponentID() == "MainWindow")
    {
        if (const auto* wordmark = Wordmark::Get())
            wordmark->drawWithin(g, WordmarkArea(w, h).toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
}

juce::Button* TaloLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // The caller takes ownership of the new button. Other types, such as maximise, get null, so
    // windows with this look have no such button.
    if (buttonType == juce::DocumentWindow::closeButton)
        return new CloseButton();
    if (buttonType == juce::DocumentWindow::minimiseButton)
        return new MinimiseButton();
    return nullptr;
}

void TaloLookAndFeel::positionDocumentWindowButtons(juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                    int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                    juce::Button*, juce::Button* closeButton, bool)
{
    // The same margin is used above the buttons and to their right. With a bar at (0, 0) of 600 by
    // 30 the margin is 8, the close button lands at x 578 and the minimise button 17 pixels
    // further left, at 561. Without a close button, minimise takes the rightmost place.
    const int available = juce::jmin(titleBarH - titleBarY, titleBarH);
    const int margin = (available - titleButtonSize) / 2;
    const int y = titleBarY + margin;
    int x = titleBarX + titleBarW - margin - titleButtonSize;
    if (closeButton != nullptr)
    {
        closeButton->setBounds(x, y, titleButtonSize, titleButtonSize);
        x -= titleButtonSize + titleButtonGap;
    }
    if (minimiseButton != nullptr)
        minimiseButton->setBounds(x, y, titleButtonSize, titleButtonSize);
}

void TaloLookAndFeel::drawResizableFrame(juce::Graphics& g, int, int, const juce::BorderSize<int>&)
{
    // An alpha of 3 out of 255 leaves the frame all but invisible, yet not fully transparent.
    g.fillAll(juce::Colour(0x03000000u));
}

juce::AlertWindow* TaloLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    // The caller owns the returned window. Title and message are converted here, while the button
    // texts go in as given: StyleAlertButton compares them with translations, and drawButtonText
    // converts them when painting.
    auto* alert = new juce::AlertWindow(plexo::ShownText(title), plexo::ShownText(message), iconType, associatedComponent);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    const juce::KeyPress enter(juce::KeyPress::returnKey);
    // Escape always answers 0. A single button also takes Return; with two, the first returns 0
    // and the second 1; with three, the results are 1, 2 and 0 in order. Callers that interpret
    // the result depend on these numbers.
    if (numButtons == 1)
    {
        alert->addButton(button1, 0, escape, enter);
    }
    else if (numButtons == 2)
    {
        alert->addButton(button1, 0, escape);
        alert->addButton(button2, 1, enter);
        // The alert's keyboard focus goes to its first button in focus order, and a focused button takes
        // Return for itself: the confirming button comes first so that Return answers it, as its shortcut
        // says. Tab still reaches the cancelling one.
        juce::Array<juce::Button*> buttons; // in the order they were added
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(child))
                buttons.add(b);
        if (buttons.size() == 2)
        {
            // Explicit orders start at 1, because 0 means that no order was set.
            buttons[1]->setExplicitFocusOrder(1);
            buttons[0]->setExplicitFocusOrder(2);
        }
    }
    else if (numButtons == 3)
    {
        // The first two of three buttons answer to their lower-case first letters: "Save" and
        // "Discard" get s and d. With "Save" and "Skip" both would be s, so the second is left
        // without a shortcut and s answers the first.
        const juce::KeyPress shortcut1(static_cast<int>(juce::CharacterFunctions::toLowerCase(button1[0])));
        juce::KeyPress shortcut2(static_cast<int>(juce::CharacterFunctions::toLowerCase(button2[0])));
        if (shortcut2 == shortcut1)
            shortcut2 = juce::KeyPress();
        alert->addButton(button1, 1, shortcut1);
        alert->addButton(button2, 2, shortcut2);
        alert->addButton(button3, 0, escape);
    }
    plexo::RepaintBeneathWhenGone(*alert);
    return alert;
}

void TaloLookAndFeel::StyleAlertButton(juce::TextButton& button)
{
    const auto text = button.getButtonText();
    // Each key is translated at the time of the call, so a button matches only if its text was
    // translated in the same language. A key without a translation is compared as it stands. A
    // button that matches nothing keeps its colours.
    for (const auto& style : alertButtonStyles)
        for (const char* key : style.keys)
            if (key != nullptr && text == juce::translate(key))
            {
                const juce::Colour fill(style.button);
                // Both the on and off ids are set, because drawButtonText switches between the
                // text ids while the button is held down.
                button.setColour(juce::TextButton::buttonColourId, fill);
                button.setColour(juce::TextButton::buttonOnColourId, fill);
                button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
                button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
                return;
            }
}

juce::Array<int> TaloLookAndFeel::getWidthsForTextButtons(juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    juce::Array<int> widths;
    for (auto* button : buttons)
    {
        // JUCE hands over the alert's buttons here as it lays them out, so the colours are in
        // place before the first paint. Styling the same button again does no harm.
        StyleAlertButton(*button);
        // The result must hold one width per button in the same order, as JUCE matches them by
        // index.
        widths.add(alertButtonWidth);
    }
    return widths;
}

int TaloLookAndFeel::getAlertWindowButtonHeight()
{
    return alertButtonHeight;
}

juce::Font TaloLookAndFeel::getAlertWindowTitleFont()
{
    return GetFont(1, 18.0f);
}

juce::Font TaloLookAndFeel::getAlertWindowMessageFont()
{
    return GetFont(0, 18.0f);
}

juce::Font TaloLookAndFeel::getAlertWindowFont()
{
    return GetFont(0, 18.0f);
}

void TaloLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                   juce::TextLayout& textLayout)
{
    const int w = alert.getWidth();
    const int h = alert.getHeight();
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRect(0, 0, w, h);

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The icon sits whole in the column left of the text, level with the text's first line.
        constexpr float iconColumn = 80.0f, iconTop = 24.0f, largestIcon = 50.0f;
        // The icon shrinks in low alerts so that 24 pixels stay free above and below. A height of
        // 150 gives the full 50, a height of 90 gives 42, and 48 or less gives an empty icon.
        const float size = juce::jlimit(0.0f, largestIcon, static_cast<float>(h) - 2.0f * iconTop);
        const juce::Rectangle<float> r((iconColumn - size) * 0.5f, iconTop, size, size);
        juce::Path icon;
        char character;
        uint32_t colour;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle(r.getX() + r.getWidth() * 0.5f, r.getY(), r.getRight(), r.getBottom(), r.getX(),
                             r.getBottom());
            // The corners are rounded before the mark is added to the path; done later, this would
            // round the exclamation mark as well.
            icon = icon.createPathWithRoundedCorners(5.0f);
            character = '!';
            colour = 0x66FF2A00;
        }
        else
        {
            icon.addEllipse(r);
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            colour = 0x6600B0B9;
        }
        // The triangle's mark sits in its wider, lower part.
        const auto mark = character == '!' ? r.withTrimmedTop(r.getHeight() * 0.3f).reduced(0.0f, r.getHeight() * 0.05f) : r;
        juce::GlyphArrangement glyphs;
        // For a 50 pixel icon the circle's mark is 45 high. The triangle's box loses 15 at the top
        // and 2.5 at each end, leaving 30, so its mark is 27 high. The lower limit keeps the font
        // height positive when the icon has shrunk to nothing.
        glyphs.addFittedText(juce::Font(juce::jlimit(0.1f, 10000.0f, mark.getHeight() * 0.9f), juce::Font::bold),
                             juce::String::charToString(static_cast<juce::juce_wchar>(character)), mark.getX(),
                             mark.getY(), mark.getWidth(), mark.getHeight(), juce::Justification::centred, 1);
        glyphs.createPath(icon);
        // With even-odd filling the mark, which lies inside the shape, becomes a hole that shows
        // the alert's background. Non-zero winding could merge the two into one solid shape.
        icon.setUsingNonZeroWinding(false);
        g.setColour(juce::Colour(colour));
        g.fillPath(icon);
        // This must equal the icon column's width above, so that the text starts where the column
        // ends.
        iconSpace = 80;
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, juce::Rectangle<float>(static_cast<float>(iconSpace), 30.0f, static_cast<float>(w),
                                              static_cast<float>(h - getAlertWindowButtonHeight() - 20)));
}

void TaloLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                 const juce::Rectangle<float>& body)
{
    g.setColour(juce::Colour(0xFF535353u));
    // Only the body is filled; the tip position is ignored, so bubbles have no pointer.
    g.fillRect(body);
}

void TaloLookAndFeel::drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& outline,
                                               juce::Image& cachedImage)
{
    plexo::RepaintBeneathWhenGone(box);
    // The blurred shadow is costly, so it is drawn once into the image that JUCE keeps with the
    // box and clears when the outline changes. A box without area is skipped, since no image can
    // be made for it.
    if (cachedImage.isNull() && box.getWidth() > 0 && box.getHeight() > 0)
    {
        cachedImage = juce::Image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics shadow(cachedImage);
        juce::DropShadow(juce::Colour(0x40000000u), 40, {0, 0}).drawForPath(shadow, outline);
    }
    if (cachedImage.isValid())
        g.drawImageAt(cachedImage, 0, 0);

    const juce::Colour body(0xFF282828u);
    const auto id = box.getComponentID();
    if (id == "ColourPickerPopover")
    {
        g.setColour(body);
        g.fillPath(outline);
    }
    else if (id == "NoOutlinePopover" || id == "SoundPadsPopover")
    {
        // The body is drawn smaller than the outline, so the shadow shows directly around it
        // without a rim.
        g.setColour(id == "SoundPadsPopover" ? juce::Colour(0xFF171717u) : body);
        g.fillPath(ShrunkOutline(outline, 4.5f));
    }
    else
    {
        // Three fills leave a thin rim: the opaque body, a half-transparent light grey over it,
        // then the body again, slightly smaller. The first fill keeps the shadow from showing
        // through the rim, which ends up at a grey level of about 129, between 40 and 217.
        g.setColour(body);
        g.fillPath(outline);
        g.setColour(juce::Colour(0x80D9D9D9u));
        g.fillPath(outline);
        g.setColour(body);
        g.fillPath(ShrunkOutline(outline, 0.5f));
    }
}

juce::AttributedString TaloLookAndFeel::createFileChooserHeaderText(const juce::String& title,
                                                                    const juce::String& instructions)
{
    // The chooser's box is filled with the alert background, so its header takes the alert's text colour.
    auto text = juce::LookAndFeel_V4::createFileChooserHeaderText(title, instructions);
    // Without a range the colour applies to the whole text, replacing what the base class chose
    // while leaving its fonts alone.
    text.setColour(findColour(juce::AlertWindow::textColourId));
    return text;
}
