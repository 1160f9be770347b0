#pragma once
// A user at the X server: real pointer moves, button presses and key presses made by the server itself
// (the XTEST extension), and the close request a window manager sends, for driving another process's windows
// as a person would. Each call goes out on a connection of its own to the display in DISPLAY.

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <optional>
#include <vector>

namespace plexo::test {

class XUser
{
public:
    struct Window
    {
        unsigned long id = 0;
        juce::String name;
        juce::Rectangle<int> bounds; // on the screen
    };

    /** The mapped top-level windows, bottom to top; none when there is no display or no XTEST. */
    static std::vector<Window> TopWindows();

    /** Whether the display and its XTEST extension can be used. */
    static bool Available();

    /** Moves the pointer to the screen point. */
    static bool MoveTo(juce::Point<int> screen);

    /** A left click at the screen point as a hand makes one: the pointer goes there and rests, the button goes
        down, is held for `held`, and comes up. */
    static bool Click(juce::Point<int> screen, std::chrono::milliseconds held = std::chrono::milliseconds(120));

    /** Presses and releases the key of the X keysym (for example 0xff0d, Return), held for `held`. */
    static bool PressKey(unsigned long keysym, std::chrono::milliseconds held = std::chrono::milliseconds(80));

    /** Sends the window the close request that a window manager sends when its close button is used
        (WM_PROTOCOLS / WM_DELETE_WINDOW). */
    static bool RequestClose(unsigned long window);

    /** The window-manager protocols the window announces (its WM_PROTOCOLS, by name). */
    static juce::StringArray Protocols(unsigned long window);
};

/** The centre of the white cross drawn at the right end of the window's title bar (its close button), found
    in the screen's pixels; nothing when no such cross shows. */
std::optional<juce::Point<int>> FindCloseButton(const juce::Rectangle<int>& window, int titleBarHeight);

} // namespace plexo::test
