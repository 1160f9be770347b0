#pragma once
// The one clock of the application's views (message thread).
//
// Views that show what moves on other threads (meters, the recording time) or hand a control's position on
// at most once a tick register as clients. The clock ticks every 50 ms while something moves: a client said
// its tick changed what it shows, the mouse did something in one of the application's windows, or a view
// called Wake(). After half a second with nothing moving it only watches, every 250 ms, for something to
// start (sound reaching a meter, a recording): one wake-up where there were many, and none of the views
// repaints, since nothing it shows has changed. Given the application's poll tick, it watches on that tick
// instead of a timer of its own, so the watch and the engine's polls wake the program together.

#include "core/PollTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include <vector>

class ViewClock : private juce::Timer, private juce::MouseListener, private juce::DeletedAtShutdown
{
public:
    static constexpr int tickMs = 50;
    static constexpr int watchMs = 250;
    /** Ticks with nothing moving before the clock only watches. */
    static constexpr int quietTicks = 10;

    class Client
    {
    public:
        virtual ~Client() = default;
        /** One tick of the view; returns whether what the view shows changed. */
        virtual bool ViewTick() = 0;
    };

    /** The application's clock, made on first use. */
    static ViewClock& Shared();

    /** The client is ticked from now on, until Remove (before it goes). */
    void Add(Client& client);
    /** Safe to call while the clock is gone (at shut-down). */
    static void Remove(Client& client);

    /** Something starts to move: ticks every 50 ms from now on, until it is quiet again. */
    void Wake();
    /** The tick: every client once, then the interval that follows. */
    void Tick();

    /** The interval now: tickMs, watchMs, or 0 with no client. */
    int GetInterval() const { return interval; }

    /** The clock watches on this tick from now on (null: on a timer of its own again). The tick must outlive
        its use: set null before it goes. Safe to call with null while the clock is gone. */
    static void WatchOn(plexo::PollTick* tick);
    /** Whether the clock is watching on a shared tick now. */
    bool IsWatchingOnTick() const { return watch != nullptr; }

    ~ViewClock() override;

private:
    ViewClock();
    void timerCallback() override { Tick(); }
    void Run(int intervalMs);

    void mouseMove(const juce::MouseEvent&) override { Wake(); }
    void mouseDown(const juce::MouseEvent&) override { Wake(); }
    void mouseDrag(const juce::MouseEvent&) override { Wake(); }
    void mouseUp(const juce::MouseEvent&) override { Wake(); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { Wake(); }

    std::vector<Client*> clients;
    int interval = 0;
    plexo::PollTick* watchTick = nullptr;
    std::unique_ptr<plexo::PollTick::Registration> watch;
    int quiet = 0;
    bool listening = false;
};

namespace plexo {

/** Stops juce::Desktop's pointer queries for its global mouse listeners (every 100 ms, an X round trip each)
    until the next mouse event starts them again. A mouse that does not move tells no listener anything. */
void StopDesktopPointerPoll();

} // namespace plexo
