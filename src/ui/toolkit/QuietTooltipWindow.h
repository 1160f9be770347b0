#pragma once
// JUCE's tooltip window, awake only after the mouse has done something.
//
// juce::TooltipWindow finds the component under the mouse by asking every 123 ms for as long as it exists, and
// as a global mouse listener it keeps juce::Desktop asking the X server for the pointer every 100 ms as well:
// an idle window with tooltips on never sleeps. This one runs the same search, unchanged, only from a mouse
// event (a move, an entry, an exit, a click, a wheel turn, anywhere in the application's windows) until the
// tip could have appeared and a few searches more, then stops both clocks until the next event. The tip
// itself is shown in a peer that sleeps (plexo::CreatePeerThatSleeps).

#include <juce_gui_basics/juce_gui_basics.h>

class QuietTooltipWindow : public juce::TooltipWindow
{
public:
    /** How often the search runs while awake, as juce::TooltipWindow does. */
    static constexpr int searchIntervalMs = 123;

    explicit QuietTooltipWindow(int millisecondsBeforeTipAppears);
    ~QuietTooltipWindow() override;

    /** Whether the search runs now. */
    bool IsAwake() const;
    /** Stops the search and the desktop's pointer queries until the next mouse event (as the quiet time
        after an event does). */
    void Sleep();

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    void Wake();

    /** Hears every mouse event as a global listener and wakes the search. */
    struct Waker : juce::MouseListener
    {
        explicit Waker(QuietTooltipWindow& owner) : owner(owner) {}
        void mouseMove(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseEnter(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseExit(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseDown(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseUp(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseDrag(const juce::MouseEvent&) override { owner.Wake(); }
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { owner.Wake(); }
        QuietTooltipWindow& owner;
    };

    /** Ends the awake time once no event has come for `quietMs`. */
    struct QuietTime : juce::Timer
    {
        explicit QuietTime(QuietTooltipWindow& owner) : owner(owner) {}
        void timerCallback() override { owner.Sleep(); }
        QuietTooltipWindow& owner;
    };

    juce::Timer& Search();

    const int quietMs;
    Waker waker { *this };
    QuietTime quietTime { *this };
    bool listening = false;
};
