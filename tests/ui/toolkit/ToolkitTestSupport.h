#pragma once
// Small helpers shared by the toolkit widget tests: mouse events handed straight to a component, a repaint
// counter and a dark backdrop to take screenshots on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace plexo::test {

/** A left-button mouse event at pos on the component, for a press that began at down. */
inline juce::MouseEvent MouseAt(juce::Component& component, juce::Point<float> pos, juce::Point<float> down,
                                bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, down, now, 1, dragged);
}

/** Counts the repaint requests that reach a component (its own and its children's). The component owns it;
    setCachedComponentImage(nullptr) takes it off again. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

/** Installs a repaint counter on a (now visible) component. */
inline RepaintCounter& CountRepaints(juce::Component& component)
{
    auto* counter = new RepaintCounter();
    component.setVisible(true);
    component.setCachedComponentImage(counter);
    counter->count = 0; // installing it asked for one
    return *counter;
}

/** Fills itself with one colour; a parent for screenshots of widgets that draw no background. */
class Backdrop : public juce::Component
{
public:
    explicit Backdrop(juce::Colour c = juce::Colour(0xff171717)) : colour(c) {}
    void paint(juce::Graphics& g) override { g.fillAll(colour); }

private:
    juce::Colour colour;
};

/** The points of a path, flattened to line segments. */
inline std::vector<juce::Point<float>> FlattenedPoints(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::PathFlatteningIterator it(path); it.next();)
    {
        if (points.empty())
            points.push_back({ it.x1, it.y1 });
        points.push_back({ it.x2, it.y2 });
    }
    return points;
}

} // namespace plexo::test
