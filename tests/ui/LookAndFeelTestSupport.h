#pragma once
// Drawing helpers for the look-and-feel tests: paint into transparent images, read pixels back, find the alert on top.

#include "MessageLoop.h"
#include "Screenshot.h"
#include "app/Translations.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace plexo::test {

/** A transparent ARGB image of the size with whatever the function draws into it. */
inline juce::Image Draw(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}

/** The component painted with its children at its size. */
inline juce::Image Paint(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

inline juce::uint32 Argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

/** The bounds of the pixels that satisfy the test (empty when none). */
inline juce::Rectangle<int> BoundsWhere(const juce::Image& image, const std::function<bool(juce::Colour)>& test)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test(image.getPixelAt(x, y)))
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    return bounds;
}

inline int MaxAlpha(const juce::Image& image)
{
    int alpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax(alpha, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
    return alpha;
}

inline bool SamePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

/** The component drawn with a stored text set three ways: as its bytes, as the text the window shows for them
    ("?" for each byte that is no UTF-8), and with those bytes left out (the texts hold no "?" of their own).
    The first two must look alike and the last must not, which is how a view that drops such a byte (and the
    letter after it) draws. The first is saved as a screenshot. */
inline ::testing::AssertionResult DrawnLikeShownText(juce::Component& c, const std::function<void(const juce::String&)>& set,
                                                     const juce::String& stored, const juce::String& shown,
                                                     const juce::String& screenshot)
{
    set(stored);
    const auto asStored = Paint(c);
    SaveScreenshot(asStored, screenshot);
    set(shown);
    const auto asShown = Paint(c);
    set(shown.removeCharacters("?"));
    const auto withoutMarks = Paint(c);
    set(stored);
    if (!SamePixels(asStored, asShown))
        return ::testing::AssertionFailure() << "drawn unlike \"" << shown << "\"";
    if (SamePixels(asStored, withoutMarks))
        return ::testing::AssertionFailure() << "the bytes that are no UTF-8 are not drawn";
    return ::testing::AssertionSuccess();
}

/** Channels within a tolerance of the expected colour. */
inline ::testing::AssertionResult Near(juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour e(expected);
    const auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.getAlpha(), e.getAlpha()) && close(actual.getRed(), e.getRed())
        && close(actual.getGreen(), e.getGreen()) && close(actual.getBlue(), e.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not near "
                                         << e.toDisplayString(true);
}

/** A TaloLookAndFeel over a language property, installed as the default look-and-feel as start-up does,
    with the translation table loaded. */
class LookAndFeelFixture : public ::testing::Test
{
protected:
    LookAndFeelFixture()
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&laf);
    }
    ~LookAndFeelFixture() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    Property<juce::String> language{juce::String()};
    TaloLookAndFeel laf{language};
};

/** The modal alert on top, if any. */
inline juce::AlertWindow* TopAlert()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(i)))
            return alert;
    return nullptr;
}

/** The message an alert shows. JUCE keeps it only in the alert's description, "<title>. <message>". */
inline juce::String AlertMessage(const juce::AlertWindow& alert)
{
    const auto prefix = alert.getName() + ". ";
    const auto description = alert.getDescription();
    return description.startsWith(prefix) ? description.substring(prefix.length()) : description;
}

/** Presses the key in the alert's window as the user's keyboard does: the key goes to the component that has
    the keyboard focus (the alert takes it when it opens) and up through its parents. False when the alert
    never got the focus. */
inline bool PressKeyInAlert(juce::AlertWindow& alert, const juce::KeyPress& key)
{
    const auto focused = [&] {
        auto* f = juce::Component::getCurrentlyFocusedComponent();
        return f != nullptr && (f == &alert || alert.isParentOf(f));
    };
    if (!RunMessageLoopUntil([&] {
            if (!focused() && alert.isShowing())
                alert.grabKeyboardFocus();
            return focused();
        }))
        return false;
    auto* peer = alert.getPeer();
    if (peer == nullptr)
        return false;
    peer->handleKeyPress(key);
    return true;
}

} // namespace plexo::test
