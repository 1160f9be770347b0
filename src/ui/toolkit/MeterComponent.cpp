#include "ui/toolkit/MeterComponent.h"

#include <algorithm>
#include <cmath>

MeterComponent::MeterComponent(Orientation orientation_, bool) : orientation(orientation_)
{
    stereoConnection = stereo.Changed.connect([this](bool s) { OnStereoChanged(s); });
    barGapConnection = barGap.Changed.connect([this] { resized(); });
    coloursConnection = colours.Changed.connect([this](const ColoursInfo& c) { OnColoursChanged(c); });
    numBars = stereo.Get() ? 2 : 1;
    resized();
    setOpaque(colours.Get().background.getAlpha() != 0);
    UpdateGradient();
    UpdateImages();
    repaint();
}

MeterComponent::~MeterComponent() = default;

float MeterComponent::ToDB(float linear) const
{
    return linear >= 1.0e-5f ? 20.0f * std::log10(linear) : -100.0f;
}

bool MeterComponent::SetLevels(std::pair<float, float> linear)
{
    const auto r = range.Get();
    const float lo = r.first, hi = r.second; // named copies: lambdas may not capture structured bindings
    const float span = hi - lo;
    auto normalise = [&](float x) {
        float db = ToDB(x);
        if (reversed.Get())
            db += hi;
        return (std::clamp(db, lo, hi) - lo) / span;
    };
    std::pair<float, float> n { normalise(linear.first), normalise(linear.second) };
    if (!stereo.Get() && monoShowsMax.Get() && n.second > n.first)
        n.first = n.second;
    return ApplyIfMoved(levels, n);
}

bool MeterComponent::SetPeakLevels(std::pair<float, float> linear)
{
    const auto r = range.Get();
    const float lo = r.first, hi = r.second; // named copies: lambdas may not capture structured bindings
    const float span = hi - lo;
    auto normalise = [&](float x) { return (std::min(ToDB(x), hi) - lo) / span; };
    std::pair<float, float> n { normalise(linear.first), normalise(linear.second) };
    if (!stereo.Get() && monoShowsMax.Get() && n.second > n.first)
        n.first = n.second;
    return ApplyIfMoved(peakLevels, n);
}

bool MeterComponent::ApplyIfMoved(std::array<float, 2>& stored, std::pair<float, float> next)
{
    const auto& bar0 = barBounds[0];
    const float barLength = float(orientation == Horizontal ? bar0.getWidth() : bar0.getHeight());
    const bool leftMoved = std::abs(stored[0] - next.first) * barLength >= 1.0f;
    const bool rightMoved = stereo.Get() && std::abs(stored[1] - next.second) * barLength >= 1.0f;
    if (!leftMoved && !rightMoved)
        return false;
    stored = { next.first, next.second };

    juce::Rectangle<int> area;
    if (leftMoved && rightMoved)
    {
        for (const auto& bar : barBounds)
            if (bar.getWidth() >= 1 && bar.getHeight() >= 1)
                area = area.isEmpty() ? bar : area.getUnion(bar);
    }
    else
    {
        area = barBounds[leftMoved ? 0 : 1];
    }
    area = area.getIntersection(getLocalBounds());
    if (!area.isEmpty())
        repaint(area);
    return true;
}

void MeterComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    barBounds[0] = { 0, 0, w, h };
    barBounds[1] = {};
    if (stereo.Get())
    {
        const int gap = barGap.Get();
        if (orientation == Horizontal)
        {
            const int b = std::min(h, (h - gap) / 2);
            barBounds[0] = { 0, 0, w, b };
            barBounds[1] = { 0, h - b, w, b };
        }
        else
        {
            const int b = std::min(w, (w - gap) / 2);
            barBounds[0] = { 0, 0, b, h };
            barBounds[1] = { w - b, 0, b, h };
        }
    }
    UpdateGradient();
    UpdateImages();
}

void MeterComponent::UpdateGradient()
{
    const auto& c = colours.Get();
    const float w = float(getWidth()), h = float(getHeight());
    if (orientation == Horizontal)
        gradient = juce::ColourGradient(c.low, 0.0f, 0.0f, c.high, w, 0.0f, false);
    else
        gradient = juce::ColourGradient(c.high, 0.0f, 0.0f, c.low, 0.0f, h, false);
    for (const auto& [position, colour] : c.stops)
        gradient.addColour(orientation == Horizontal ? double(position) : 1.0 - double(position), colour);
}

void MeterComponent::UpdateImages()
{
    const int w = getWidth(), h = getHeight();
    const auto& c = colours.Get();
    backgroundImage = {};
    if (w > 0 && h > 0)
    {
        backgroundImage = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(backgroundImage);
        if (c.background.getAlpha() != 0)
            g.fillAll(c.background);
        g.setColour(c.barBackground);
        for (int i = 0; i < numBars; ++i)
            g.fillRect(barBounds[size_t(i)]);
    }
    gradientImage = {};
    const auto& bar0 = barBounds[0];
    if (bar0.getWidth() > 0 && bar0.getHeight() > 0)
    {
        gradientImage = juce::Image(juce::Image::ARGB, bar0.getWidth(), bar0.getHeight(), true);
        juce::Graphics g(gradientImage);
        g.setGradientFill(gradient);
        g.fillAll();
    }
}

void MeterComponent::paint(juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(1.0f);
    if (backgroundImage.isValid())
        g.drawImageAt(backgroundImage, 0, 0);
    if (!gradientImage.isValid())
        return;

    const int s = peakMarkerSize.Get();
    const bool isReversed = reversed.Get();
    auto blit = [&](const juce::Rectangle<int>& bar, const juce::Rectangle<int>& clip) {
        if (clip.isEmpty())
            return;
        juce::Graphics::ScopedSaveState clipped(g);
        g.reduceClipRegion(clip);
        g.drawImageAt(gradientImage, bar.getX(), bar.getY());
    };
    for (int i = 0; i < numBars; ++i)
    {
        const auto bar = barBounds[size_t(i)];
        const int x = bar.getX(), y = bar.getY(), w = bar.getWidth(), h = bar.getHeight();
        const float n = levels[size_t(i)];
        juce::Rectangle<int> lit;
        if (orientation == Horizontal)
        {
            const int len = std::min(w, int(n * float(w)));
            lit = isReversed ? juce::Rectangle<int>(x + w - len, y, len, h) : juce::Rectangle<int>(x, y, len, h);
        }
        else
        {
            const int len = std::min(h, int(n * float(h)));
            lit = isReversed ? juce::Rectangle<int>(x, y, w, len) : juce::Rectangle<int>(x, y + h - len, w, len);
        }
        blit(bar, lit);

        const float p = peakLevels[size_t(i)];
        if (p > 0.0f)
        {
            const auto marker = orientation == Horizontal ? juce::Rectangle<int>(x + int(p * float(w)), y, s, h)
                                                          : juce::Rectangle<int>(x, h - int(p * float(h)), w, s);
            blit(bar, marker);
        }
    }
}

void MeterComponent::OnStereoChanged(bool isStereo)
{
    numBars = isStereo ? 2 : 1;
    resized();
}

void MeterComponent::OnColoursChanged(const ColoursInfo& newColours)
{
    setOpaque(newColours.background.getAlpha() != 0);
    UpdateGradient();
    UpdateImages();
    repaint();
}
