/*
 * Keeps a row of buttons inside a viewport and turns a click into a selection and a timed glide.
 * mouseUp sets selected; its Changed signal leads to OnSelectedChanged, which lights the item,
 * turns drag scrolling off and starts the timer; timerCallback then moves the view and turns
 * dragging back on once the timer has stopped. Items get their places in resized, so the strip
 * needs a layout after items are added or removed.
 */
#include "ui/toolkit/DraggableSelector.h"

#include <algorithm>
#include <cmath>

DraggableSelector::DraggableSelector(Property<bool>& active, int itemWidth_, bool slowAnimation_,
                                     const plexo::Clock& clock_)
    : clock(clock_), slowAnimation(slowAnimation_), itemWidth(itemWidth_)
{
    viewport.setWantsKeyboardFocus(false);
    viewport.setViewedComponent(&content, false);
    SetDragScrolling(true);
    viewport.setScrollBarsShown(false, true, false, false);
    addAndMakeVisible(viewport);

    selectedConnection = selected.Changed.connect([this](int index) { OnSelectedChanged(index); });
    activeConnection = active.Changed.connect([this](bool on) {
        if (on)
            return;
        // Going inactive cuts a glide short where it stands, so dragging has to be turned back on
        // here.
        stopTimer();
        SetDragScrolling(true);
    });
}

DraggableSelector::~DraggableSelector()
{
    stopTimer();
    for (auto* item : items)
        item->removeMouseListener(this);
    // The viewport only borrows content, so it lets go before the members are destroyed.
    viewport.setViewedComponent(nullptr, false);
}

void DraggableSelector::AddItem(std::unique_ptr<juce::Button> item)
{
    if (item == nullptr)
        return;
    item->addMouseListener(this, true);
    item->setVisible(true);
    content.addChildComponent(item.get());
    items.add(item.release());
}

void DraggableSelector::RemoveAllItems()
{
    stopTimer();
    for (auto* item : items)
        item->removeMouseListener(this);
    items.clear();
}

void DraggableSelector::resized()
{
    viewport.setBounds(getLocalBounds());
    const int vw = viewport.getWidth();
    const int vh = viewport.getHeight();
    const int ih = vh - std::min(vh, 2 * viewport.getScrollBarThickness());
    content.setBounds(0, 0, vw, ih);

    const int iw = itemWidth == -1 ? ih : itemWidth;
    // The padding lets the first item rest in the middle: a view 400 wide with items of 84 gives
    // pad 158, step 89, and item 0 centred at 200.
    const int pad = (vw - iw) / 2;
    const int step = iw + int(0.07f * float(iw));
    for (int k = 0; k < items.size(); ++k)
        items[k]->setBounds(pad + k * step, 0, iw, ih);
    content.setSize(std::max(0, 2 * pad + items.size() * step), ih);
}

void DraggableSelector::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    for (int k = 0; k < items.size(); ++k)
        if (e.eventComponent == items[k])
        {
            selected.Set(k);
            return;
        }
}

void DraggableSelector::OnSelectedChanged(int index)
{
    for (int k = 0; k < items.size(); ++k)
        items[k]->setToggleState(k == index, juce::dontSendNotification);
    SetDragScrolling(false);
    animationDuration = slowAnimation ? 600 : 200;
    animationStart = NowMs();
    // Starting from the current position lets a new pick during a glide carry on without a jump.
    animationStartX = viewport.getViewPositionX();
    startTimer(33);
}

void DraggableSelector::timerCallback()
{
    const int index = selected.Get();
    if (index < 0 || index >= items.size())
    {
        stopTimer();
    }
    else
    {
        const auto* item = items[index];
        // Read afresh at each tick, so a layout change during the glide moves the goal; never left
        // of 0.
        const int target = std::max(0, item->getX() + item->getWidth() / 2 - viewport.getViewWidth() / 2);
        const auto elapsed = NowMs() - animationStart;
        if (elapsed < animationDuration)
        {
            const double t = double(elapsed) / double(animationDuration);
            // Speeds up, then slows down: t 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives 0.875.
            const double eased = t < 0.5 ? 2.0 * t * t : (4.0 - 2.0 * t) * t - 1.0;
            viewport.setViewPosition(animationStartX + int(eased * double(target - animationStartX)),
                                     viewport.getViewPositionY());
        }
        else
        {
            viewport.setViewPosition(target, viewport.getViewPositionY());
            stopTimer();
        }
    }
    if (!isTimerRunning())
        SetDragScrolling(true);
}

void DraggableSelector::SetDragScrolling(bool on)
{
    viewport.setScrollOnDragMode(on ? juce::Viewport::ScrollOnDragMode::all : juce::Viewport::ScrollOnDragMode::never);
}

std::int64_t DraggableSelector::NowMs() const
{
    return std::int64_t(std::floor(clock.NowMs()));
}
