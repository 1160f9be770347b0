#pragma once
// What the pieces of the pad editor's Mixer page share: the page's colours, the number of mixer actions and
// pictures made from SVG text.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mixer_pad_page {

constexpr juce::uint32 background = 0xff171717u;
constexpr juce::uint32 darkFill = 0xff2d2d2du;
/** Censor, trash talk, back channel, fade in/out and ducking: one tile each, in this order. */
constexpr int actionCount = 5;

/** The picture an SVG text draws; an empty picture when the text is none. */
inline std::unique_ptr<juce::Drawable> MakeDrawable(juce::String svg)
{
    std::unique_ptr<juce::Drawable> drawable;
    if (auto xml = juce::parseXML(svg))
        drawable = juce::Drawable::createFromSVG(*xml);
    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();
    return drawable;
}

} // namespace mixer_pad_page

/** The opening tag of a w x h SVG picture. */
#define PLEXO_MIXER_SVG(w, h) \
    "<svg xmlns='http://www.w3.org/2000/svg' width='" #w "' height='" #h "' viewBox='0 0 " #w " " #h "'>"
