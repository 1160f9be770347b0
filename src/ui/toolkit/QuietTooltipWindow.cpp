#include "ui/toolkit/QuietTooltipWindow.h"

#include "platform/display/PeerThatSleeps.h"
#include "ui/toolkit/ViewClock.h"

namespace {

// juce::TooltipWindow runs its search on a private juce::Timer base; an explicit conversion to a private base
// class is allowed where an implicit one is not.
juce::Timer& TimerBaseOf(juce::TooltipWindow& tip) { return (juce::Timer&) tip; }

} // namespace

QuietTooltipWindow::QuietTooltipWindow(int millisecondsBeforeTipAppears)
    : juce::TooltipWindow(nullptr, millisecondsBeforeTipAppears),
      quietMs(millisecondsBeforeTipAppears + 3 * searchIntervalMs)
{
    // The base listens and searches only where the mouse can hover; so does this one.
    auto& desktop = juce::Desktop::getInstance();
    listening = desktop.getMainMouseSource().canHover();
    if (listening)
        desktop.addGlobalMouseListener(&waker);
    Sleep();
}

QuietTooltipWindow::~QuietTooltipWindow()
{
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener(&waker);
}

juce::Timer& QuietTooltipWindow::Search() { return TimerBaseOf(static_cast<juce::TooltipWindow&>(*this)); }

bool QuietTooltipWindow::IsAwake() const { return const_cast<QuietTooltipWindow*>(this)->Search().isTimerRunning(); }

void QuietTooltipWindow::Wake()
{
    if (!listening)
        return;
    if (!Search().isTimerRunning())
        Search().startTimer(searchIntervalMs);
    quietTime.startTimer(quietMs);
}

void QuietTooltipWindow::Sleep()
{
    quietTime.stopTimer();
    Search().stopTimer();
    plexo::StopDesktopPointerPoll();
}

juce::ComponentPeer* QuietTooltipWindow::createNewPeer(int styleFlags, void* nativeWindowToAttachTo)
{
    return plexo::CreatePeerThatSleeps(*this, styleFlags, nativeWindowToAttachTo);
}
