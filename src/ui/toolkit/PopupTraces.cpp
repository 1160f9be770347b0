/*
 * Keeps track of the screen area a pop-up covers and has the other desktop windows repaint it once
 * the pop-up leaves. A Watcher listens to the pop-up: Remember adds the current bounds to
 * `covered` while it is showing, and Release repaints that area and empties it, so a second
 * Release does nothing.
 */
#include "ui/toolkit/PopupTraces.h"

namespace plexo {
namespace {

const juce::Identifier watchedProperty("plexoRepaintsBeneath");

// Drop shadows are drawn by windows of their own around the pop-up.
constexpr int shadowMargin = 32;

class Watcher final : public juce::ComponentListener
{
public:
    explicit Watcher(juce::Component& c) : popup(c)
    {
        Remember();
        popup.addComponentListener(this);
    }

    void componentVisibilityChanged(juce::Component&) override
    {
        if (popup.isVisible())
            Remember();
        else
            Release();
    }

    void componentMovedOrResized(juce::Component&, bool, bool) override
    {
        // The place it left keeps the pop-up's picture as well.
        const auto before = covered;
        covered = {};
        Remember();
        // A pop-up 100 wide that moves 20 to the right no longer contains its old place, so that
        // is repainted; one that merely grows around its old place needs nothing.
        if (!before.isEmpty() && !covered.contains(before))
            RepaintDesktopArea(before, &popup);
    }

    void componentParentHierarchyChanged(juce::Component&) override
    {
        if (!popup.isOnDesktop())
            Release();
        else
            Remember();
    }

    void componentBeingDeleted(juce::Component&) override
    {
        // JUCE sends this at the start of the component's destructor, while its bounds can still
        // be read.
        Remember();
        Release();
        popup.removeComponentListener(this);
        delete this;
    }

private:
    void Remember()
    {
        if (popup.isOnDesktop() && popup.isVisible())
            covered = covered.getUnion(popup.getScreenBounds());
    }

    void Release()
    {
        if (covered.isEmpty())
            return;
        RepaintDesktopArea(covered, &popup);
        covered = {};
    }

    juce::Component& popup;
    juce::Rectangle<int> covered;
};

} // namespace

void RepaintDesktopArea(juce::Rectangle<int> screenArea, const juce::Component* except)
{
    if (screenArea.isEmpty())
        return;
    const auto area = screenArea.expanded(shadowMargin);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent(i);
        if (window == nullptr || window == except || !window->isVisible())
            continue;
        // The area is converted from screen to window coordinates, then clipped, so windows it
        // does not touch are left alone.
        const auto local = window->getLocalArea(nullptr, area).getIntersection(window->getLocalBounds());
        if (!local.isEmpty())
            window->repaint(local);
    }
}

void RepaintBeneathWhenGone(juce::Component& popup)
{
    auto& properties = popup.getProperties();
    // The mark on the component itself keeps a second call from adding a second watcher.
    if (properties.contains(watchedProperty))
        return;
    properties.set(watchedProperty, true);
    new Watcher(popup); // deletes itself with the pop-up
}

} // namespace plexo
