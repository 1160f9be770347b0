#include "ui/toolkit/LevelSliderLookAndFeel.h"

#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr float faderCapCorner = 3.0f;

bool IsHorizontalStyle(juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
           || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

juce::uint8 LightenedChannel(juce::uint8 v)
{
    return static_cast<juce::uint8>(255.0f - static_cast<float>(255 - v) * 0.71428573f);
}

} // namespace

juce::Colour LevelSliderLookAndFeel::Lightened(juce::Colour c)
{
    return juce::Colour(LightenedChannel(c.getRed()), LightenedChannel(c.getGreen()), LightenedChannel(c.getBlue()),
                        c.getAlpha());
}

void LevelSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos,
                                              juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LevelSliderLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height,
                                                        float sliderPos, float, float,
                                                        juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style == juce::Slider::LinearVertical)
    {
        const float bottom = static_cast<float>(y + height) - static_cast<float>(getSliderThumbRadius(slider)) * 0.5f;
        if (bottom > static_cast<float>(y))
        {
            g.setColour(slider.findColour(juce::Slider::trackColourId));
            g.fillRect(juce::Rectangle<float>(static_cast<float>(x + width / 2), static_cast<float>(y), 1.0f,
                                              bottom - static_cast<float>(y)));
        }
        return;
    }

    const float cy = static_cast<float>(y + height / 2);
    g.setColour(juce::Colour(0xff404243u));
    g.fillRoundedRectangle(static_cast<float>(x), cy - 0.25f, static_cast<float>(width), 0.5f, 0.25f);
    g.setColour(juce::Colour(0xffb7b7b7u));
    g.fillRoundedRectangle(static_cast<float>(x), cy - 0.25f, sliderPos - static_cast<float>(x), 0.5f, 0.25f);
}

void LevelSliderLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int, int width, int, float sliderPos,
                                                   float, float, juce::Slider::SliderStyle style,
                                                   juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
        return;

    const auto alpha = static_cast<juce::uint8>(slider.isEnabled() ? 0xff : 0x80);
    const float r = static_cast<float>(getSliderThumbRadius(slider));
    const float left = static_cast<float>(x);
    const float w = static_cast<float>(width);

    g.setColour(juce::Colour(0xffacacacu).withAlpha(alpha));
    g.fillRoundedRectangle(left, sliderPos - r, w, 2.0f * r, faderCapCorner);

    const juce::Rectangle<float> face(left + 1.0f, sliderPos - r + 1.0f, juce::jmax(w - 2.0f, 0.0f),
                                      juce::jmax(2.0f * r - 2.0f, 0.0f));
    if (redThumb.Get())
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xfe0101u).withAlpha(alpha), face.getX(), face.getY(),
                                               juce::Colour(0xc20101u).withAlpha(alpha), face.getX(),
                                               face.getBottom(), false));
    }
    else
    {
        auto colour = slider.findColour(juce::Slider::thumbColourId);
        if (slider.getThumbBeingDragged() >= 0)
            colour = Lightened(colour);
        g.setColour(colour.withAlpha(alpha));
    }
    g.fillRoundedRectangle(face, faderCapCorner);
}

int LevelSliderLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    if (IsHorizontalStyle(slider.getSliderStyle()))
        return static_cast<int>(static_cast<float>(slider.getHeight()) * 0.5f);
    return static_cast<int>(static_cast<float>(slider.getWidth()) * 0.7f);
}

juce::Label* LevelSliderLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V2::createSliderTextBox(slider);
    box->setColour(juce::Label::backgroundColourId, juce::Colour(0xff404243u));
    box->setColour(juce::Label::textColourId, juce::Colour(0xffd9d9d9u));
    box->setFont(GetFont(0, 17.0f));
    return box;
}
