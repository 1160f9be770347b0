// Compiled after JUCE's gui_basics module, in its unit, where JUCE's X11 peer class is defined (see
// PeerThatSleeps.h). Written against JUCE 7.0.5's LinuxComponentPeer.

#include "PeerThatSleeps.h"

namespace juce {
namespace plexo_peer {

// The peer keeps its repaint timer as a private member. An explicit instantiation may name a private member
// ([temp.explicit]); the friend defined by it hands the timer out.
Timer& RepaintTimerOf(LinuxComponentPeer& peer);

template <auto Member>
struct RepaintTimerAccess
{
    friend Timer& RepaintTimerOf(LinuxComponentPeer& peer) { return peer.*Member; }
};
template struct RepaintTimerAccess<&LinuxComponentPeer::vBlankManager>;

class PeerThatSleeps final : public LinuxComponentPeer, private ComponentPeer::VBlankListener
{
public:
    PeerThatSleeps(Component& component, int styleFlags, ::Window parent)
        : LinuxComponentPeer(component, styleFlags, parent)
    {
        addVBlankListener(this);
    }

    ~PeerThatSleeps() override { removeVBlankListener(this); }

    void repaint(const Rectangle<int>& area) override
    {
        LinuxComponentPeer::repaint(area);
        asked = true;
        Timer& clock = RepaintTimerOf(*this);
        if (!clock.isTimerRunning() && intervalMs > 0)
            clock.startTimer(intervalMs);
    }

    bool IsClockRunning() { return RepaintTimerOf(*this).isTimerRunning(); }

private:
    // Called first on each tick, before the peer paints what was asked for since the last one.
    void onVBlank() override
    {
        if (asked)
        {
            asked = false;
            return;
        }
        if (vBlankListeners.size() > 1)
            return; // something animates on the refresh
        auto* x = XWindowSystem::getInstance();
        const ::Window window = getWindowHandle();
        x->processPendingPaintsForWindow(window);
        if (x->getNumPaintsPendingForWindow(window) > 0)
            return; // a paint is still on its way: what was asked meanwhile waits for it
        // What a tick held back (behind a paint then on its way) is painted now, before the clock stops.
        LinuxComponentPeer::performAnyPendingRepaintsNow();
        if (asked || x->getNumPaintsPendingForWindow(window) > 0)
            return;
        Timer& clock = RepaintTimerOf(*this);
        intervalMs = clock.getTimerInterval();
        clock.stopTimer();
    }

    bool asked = true;
    int intervalMs = 10;
};

} // namespace plexo_peer
} // namespace juce

juce::ComponentPeer* plexo::CreatePeerThatSleeps(juce::Component& component, int styleFlags, void* native)
{
    if (!juce::XWindowSystem::getInstance()->isX11Available())
        return new juce::LinuxComponentPeer(component, styleFlags, (::Window) native);
    return new juce::plexo_peer::PeerThatSleeps(component, styleFlags, (::Window) native);
}

bool plexo::IsRepaintClockRunning(const juce::ComponentPeer& peer)
{
    if (auto* p = dynamic_cast<const juce::plexo_peer::PeerThatSleeps*>(&peer))
        return const_cast<juce::plexo_peer::PeerThatSleeps*>(p)->IsClockRunning();
    return false;
}
