#pragma once
// A user at the X server: real pointer moves, button presses and key presses made by the server itself
// (the XTEST extension), and the close request a window manager sends, for driving another process's windows
// as a person would. Each call goes out on a connection of its own to the display in DISPLAY.

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

    /** A click at the screen point as a hand makes one: the pointer goes there and rests, the button (1: the
        left, 3: the right) goes down, is held for `held`, and comes up. `pressedAt`, when given, receives the
        moment just before the press is sent. */
    static bool Click(juce::Point<int> screen, std::chrono::milliseconds held = std::chrono::milliseconds(120),
                      unsigned int button = 1, std::chrono::steady_clock::time_point* pressedAt = nullptr);

    /** Presses and releases the key of the X keysym (for example 0xff0d, Return), held for `held`. */
    static bool PressKey(unsigned long keysym, std::chrono::milliseconds held = std::chrono::milliseconds(80));

    /** Types the printable ASCII text key by key as a US keyboard does (Shift held for the characters that
        need it), each key held for `held`. */
    static bool TypeText(const std::string& text, std::chrono::milliseconds held = std::chrono::milliseconds(20));

    /** Holds the keys of the X keysyms down together (pressed in order, released in reverse) for `held`, with
        the server's auto-repeat on; the presses of the last key that a client watching the window heard
        (the first and each repeat), or -1 when the keys could not be sent. */
    static int HoldKeys(const std::vector<unsigned long>& keysyms, std::chrono::milliseconds held, unsigned long watched);

    /** Sends the window the close request that a window manager sends when its close button is used
        (WM_PROTOCOLS / WM_DELETE_WINDOW). */
    static bool RequestClose(unsigned long window);

    /** The window-manager protocols the window announces (its WM_PROTOCOLS, by name). */
    static juce::StringArray Protocols(unsigned long window);
};

/** A program dragging files over a window and dropping them, as a file manager does: a window of its own on a
    connection of its own owns the drag's data and speaks the X drag-and-drop protocol (version 3) to the target,
    offering the files as a "text/uri-list" whose bytes the test gives (addresses with %-escapes, as a file
    manager writes them). From construction it enters the target and moves over the screen point, serving the
    target's requests for the data, until Drop(); then it drops and waits for the target to say it has finished. */
class XDragSource
{
public:
    XDragSource(unsigned long target, juce::Point<int> screen, std::string uriList);
    ~XDragSource();
    XDragSource(const XDragSource&) = delete;
    XDragSource& operator=(const XDragSource&) = delete;

    void Drop() { dropRequested = true; }
    /** Whether the target has read the data, answered a move, and said the drop has finished. */
    bool DataRead() const { return requests > 0; }
    bool Answered() const { return statuses > 0; }
    bool Finished() const { return finishedSeen; }

private:
    void Run(unsigned long target, juce::Point<int> screen, const std::string& uriList);

    std::atomic<bool> stop { false }, dropRequested { false }, finishedSeen { false };
    std::atomic<int> requests { 0 }, statuses { 0 };
    std::thread worker;
};

/** The centre of the white cross drawn at the right end of the window's title bar (its close button), found
    in the screen's pixels; nothing when no such cross shows. */
std::optional<juce::Point<int>> FindCloseButton(const juce::Rectangle<int>& window, int titleBarHeight);

} // namespace plexo::test
