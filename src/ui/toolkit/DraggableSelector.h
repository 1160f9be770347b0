#pragma once
// A horizontal strip of toggle buttons in a viewport: the user scrolls it by dragging and picks an item by
// clicking it; the picked item lights up and the strip glides until that item rests in the middle.

#include "core/Clock.h"
#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class DraggableSelector : public juce::Component, public juce::Timer
{
public:
    /** The glide stops, and dragging works again, whenever active becomes false. itemWidth -1 makes every item
        square. The clock gives the glide its time. */
    DraggableSelector(Property<bool>& active, int itemWidth, bool slowAnimation,
                      const plexo::Clock& clock = plexo::Clock::System());
    ~DraggableSelector() override;

    /** Takes the button, listens to its mouse events and adds it to the strip; the next layout places it. */
    void AddItem(std::unique_ptr<juce::Button> item);
    /** Deletes every item; the next layout sizes the strip for none. */
    void RemoveAllItems();

    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    void timerCallback() override;

    /** The picked item, -1 for none. */
    Property<int> selected { -1 };

    juce::OwnedArray<juce::Button> items;
    juce::Viewport viewport;
    juce::Component content;

private:
    void OnSelectedChanged(int index);
    void SetDragScrolling(bool on);
    std::int64_t NowMs() const;

    const plexo::Clock& clock;
    std::int64_t animationStart = 0;
    int animationDuration = 0;
    int animationStartX = 0;
    const bool slowAnimation;
    const int itemWidth;
    sigslot::scoped_connection selectedConnection;
    sigslot::scoped_connection activeConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DraggableSelector)
};
