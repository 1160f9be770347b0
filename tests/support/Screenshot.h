#pragma once
// Saves what a test drew, for a person to look at: <build>/screenshots/<name>.png. Never compared.

#include "ScreenCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo::test {

/** The folder screenshots go to (created on first use). */
juce::File ScreenshotsFolder();

/** Writes the image as <build>/screenshots/<name>.png (a name may hold folders: "firmware/idle"); returns the
    file written (or a non-existent one). */
juce::File SaveScreenshot(const juce::Image& image, const juce::String& name);

/** Saves what the screen showed the same way. */
juce::File SaveScreenshot(const ScreenPixels& pixels, const juce::String& name);

/** Paints the component (and its children) at its current size and saves it the same way. */
juce::File SaveScreenshot(juce::Component& component, const juce::String& name);

} // namespace plexo::test
