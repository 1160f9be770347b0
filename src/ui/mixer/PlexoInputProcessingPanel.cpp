/*
 * Supplies the shared parts of an input processing page: the logo, a title bar with two arrows,
 * the base of the graph and a two-column grid of knobs. The Add methods all end in AppendRotary,
 * which takes ownership of the knob, colours it and shows it; resized then places the visible
 * knobs in the order they were added. The arrows do not switch pages themselves, they write the
 * neighbouring page into a shared property. A change of the enabled property calls
 * RefreshActiveState.
 */
#include "ui/mixer/PlexoInputProcessingPanel.h"

#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

constexpr juce::uint32 kPanelBackground = 0xff171717u;

std::unique_ptr<juce::Drawable> BrisaLogo()
{
    return PlexoInputProcessingPanel::DrawableFromSvg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="176" height="37" viewBox="0 0 176 37">
<rect x="0" y="0" width="176" height="37" rx="18.5" fill="#262813"/>
<path fill="#C2D500" d="M40 9h10a6 4.5 0 0 1 0 9a6 4.5 0 0 1 0 10H40zM44 13v4h5a2 2 0 0 0 0-4zM44 21v4h6a2 2 0 0 0 0-4z
M60 9h10a5 5 0 0 1 1 9.8L76 28h-4.6l-4.6-9H64v9h-4zM64 13v2.2h6a1.1 1.1 0 0 0 0-2.2z
M80 9h4v19h-4z
M104 13h-9a1.5 1.5 0 0 0 0 3h6a6 6 0 0 1 0 12H89v-4h12a2 2 0 0 0 0-4h-6a5.5 5.5 0 0 1 0-11h9z
M113 28l7-19h4l7 19h-4.2l-1.4-4h-7.8l-1.4 4zM119.8 20.4h5.4l-2.7-7.6z"/>
</svg>)");
}

std::unique_ptr<juce::Drawable> Arrow(bool left)
{
    return PlexoInputProcessingPanel::DrawableFromSvg(left
        ? R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="13" viewBox="0 0 15 13"><polygon fill="#FFFFFF" points="0.08,6.52 14.04,0.23 14.04,12.81"/></svg>)"
        : R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="13" viewBox="0 0 15 13"><polygon fill="#FFFFFF" points="14.40,6.52 0.44,12.81 0.44,0.24"/></svg>)");
}

} // namespace

// Text that is not well-formed XML gives null, which is why paint tests the logo before drawing
// it.
std::unique_ptr<juce::Drawable> PlexoInputProcessingPanel::DrawableFromSvg(const char* svg)
{
    auto xml = juce::XmlDocument::parse(svg);
    return xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
}

std::unique_ptr<juce::Drawable> PlexoInputProcessingPanel::MakeLogo() { return BrisaLogo(); }

// Both neighbours are fixed at construction, so the order of the pages comes from the values given
// to each bar.
PlexoInputProcessingPanel::EffectNavigation::EffectNavigation(Property<BrisaProcessingPage>& page_,
                                                              juce::String title_, BrisaProcessingPage next,
                                                              BrisaProcessingPage previous)
    : page(page_), title(std::move(title_)), nextPage(next), previousPage(previous)
{
    for (auto* arrow : { &leftArrow, &rightArrow })
    {
        auto picture = Arrow(arrow == &leftArrow);
        // The button makes its own copy of the drawable, so the local one may go at the end of
        // each pass.
        arrow->setImages(picture.get());
        arrow->setEdgeIndent(5);
        arrow->addListener(this);
        addAndMakeVisible(*arrow);
    }
}

PlexoInputProcessingPanel::EffectNavigation::~EffectNavigation()
{
    leftArrow.removeListener(this);
    rightArrow.removeListener(this);
}

void PlexoInputProcessingPanel::EffectNavigation::buttonClicked(juce::Button* button)
{
    // The two arrows share this listener and are told apart by address.
    if (button == &leftArrow)
        page.Set(previousPage);
    else if (button == &rightArrow)
        page.Set(nextPage);
}

void PlexoInputProcessingPanel::EffectNavigation::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff000000u));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 10.0f);
    g.setColour(juce::Colour(0xfff9f9f9u));
    g.setFont(GetFont(1, 16.0f));
    g.drawText(title.toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}

void PlexoInputProcessingPanel::EffectNavigation::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The arrows are squares at the two ends, and the left one takes its space first. At 312 x 29
    // both are 29 wide and the right one starts at 283; at 40 x 29 the right one gets only the
    // remaining 11, and its width never falls below 0.
    const int s = std::min(w, h);
    const int s2 = std::min(w - s, h);
    leftArrow.setBounds(0, 0, s, h);
    rightArrow.setBounds(w - s2, 0, s2, h);
}

PlexoInputProcessingPanel::PlexoInputProcessingPanel(Property<BrisaProcessingPage>& page,
                                                     Property<bool>& processingEnabled_, const juce::String& title,
                                                     BrisaProcessingPage nextPage, BrisaProcessingPage previousPage,
                                                     int knobAreaOffset_)
    : processingEnabled(processingEnabled_), logo(BrisaLogo()),
      navigation(std::make_unique<EffectNavigation>(page, title, nextPage, previousPage)),
      knobAreaOffset(knobAreaOffset_)
{
    addAndMakeVisible(*navigation);
    // This reacts to later changes only; the constructor does not apply the present value itself.
    enabledConnection = processingEnabled.Changed.connect([this](const bool&) { RefreshActiveState(); });
}

PlexoInputProcessingPanel::~PlexoInputProcessingPanel()
{
    // Disconnected first, so that no change can call RefreshActiveState while the knobs are being
    // destroyed.
    enabledConnection.disconnect();
    rotaries.clear();
}

// The vector holds pointers, so the returned reference stays valid when more knobs are added, for
// as long as the panel keeps this one.
ParameterRotary& PlexoInputProcessingPanel::AppendRotary(std::unique_ptr<ParameterRotary> knob, float value)
{
    auto& k = *knob;
    rotaries.push_back(std::move(knob));
    // The value is set before the caller gets the knob, so slots that the caller connects
    // afterwards do not run for the starting value.
    k.value.Set(value);
    k.outerColour = juce::Colour(kKnobFace);
    k.arcColour = juce::Colour(kKnobArc);
    k.innerColour = juce::Colour(kKnobCap);
    k.nameLabel.setColour(juce::Label::textColourId, juce::Colour(0xfff5fffau));
    k.valueLabel.setColour(juce::Label::textColourId, juce::Colour(0xff9e9e9eu));
    addAndMakeVisible(k);
    return k;
}

// The four Add methods differ only in the knob class they create. The order of the calls decides
// the place in the grid.
ParameterRotary& PlexoInputProcessingPanel::AddRotary(const juce::String& name, const juce::String& unit, float value,
                                                      float min, float max)
{
    return AppendRotary(std::make_unique<ParameterRotary>(name, unit, 0, min, max), value);
}

ParameterRotary& PlexoInputProcessingPanel::AddRatioRotary(const juce::String& name, const juce::String& unit,
                                                           float value, float min, float max)
{
    return AppendRotary(std::make_unique<RatioRotary>(name, unit, 0, min, max), value);
}

ParameterRotary& PlexoInputProcessingPanel::AddAttackRotary(const juce::String& name, const juce::String& unit,
                                                            float value, float min, float max)
{
    return AppendRotary(std::make_unique<AttackRotary>(name, unit, 0, min, max), value);
}

ParameterRotary& PlexoInputProcessingPanel::AddFrequencyRotary(const juce::String& name, const juce::String& unit,
                                                               float value, float min, float max)
{
    return AppendRotary(std::make_unique<FrequencyRotary>(name, unit, 0, min, max), value);
}

void PlexoInputProcessingPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPanelBackground));
    // The logo's box ends at 12 + 165 = 177, just short of the title bar, which resized starts at
    // 185.
    if (logo != nullptr)
        logo->drawWithin(g, juce::Rectangle<float>(12.0f, 10.0f, 165.0f, 34.0f), juce::RectanglePlacement::centred,
                         1.0f);
}

// Uses the graph's own bounds, or GraphBounds() when there is none. A visible graph gets just the
// black base; a null or hidden one also gets the text. It has to run after the panel's background
// fill, which would cover it.
void PlexoInputProcessingPanel::PaintGraphArea(juce::Graphics& g, const juce::Component* graph)
{
    const auto area = graph != nullptr ? graph->getBounds() : GraphBounds();
    g.setColour(juce::Colour(0xff000000u));
    g.fillRoundedRectangle(area.toFloat(), 4.0f);
    if (graph == nullptr || !graph->isVisible())
    {
        g.setColour(juce::Colour(0xff707070u));
        g.setFont(GetFont(0, 28.0f));
        g.drawText(juce::translate("Deactivated"), area, juce::Justification::centred, true);
    }
}

void PlexoInputProcessingPanel::PlaceActiveControls(int w, juce::Component& label, juce::Component& toggle)
{
    // The label reaches the right edge and the toggle ends 10 pixels before it: at a width of 600
    // they take 540-600 and 502-530.
    label.setBounds(w - 60, 14, 60, 28);
    toggle.setBounds(w - 98, 14, 28, 28);
}

void PlexoInputProcessingPanel::resized()
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop(13);
    auto strip = bounds.removeFromTop(29);
    strip.removeFromLeft(185);
    navigation->setBounds(strip.removeFromLeft(312));
    // Without knobs just the title bar is placed.
    if (rotaries.empty())
        return;

    // Starts again from the full bounds, since the rectangle above has been cut. With an offset of
    // 0 the first row is at 13 + 29 + 36 = 78.
    auto area = getLocalBounds();
    area.removeFromTop(13 + 29 + 36 + knobAreaOffset);
    area.removeFromLeft(kKnobColumnX);
    // Half of the space right of kKnobColumnX. The gap of 26 comes out of the second column: with
    // 400 pixels the left knob gets 200 and the right one min(174, 200) = 174.
    const int column = (getWidth() - kKnobColumnX) / 2;
    juce::Rectangle<int> row, last;
    int n = 0;
    for (auto& knob : rotaries)
    {
        // A hidden knob takes no cell. It gets the bounds of the visible knob before it, or an
        // empty rectangle if there is none, and the next visible knob moves up into the free cell.
        if (!knob->isVisible())
        {
            knob->setBounds(last);
            continue;
        }
        // n counts visible knobs only, so an even n opens a new row.
        if (n % 2 == 0)
        {
            row = area.removeFromTop(43);
            last = row.removeFromLeft(std::min(row.getWidth(), column));
        }
        else
        {
            row.removeFromLeft(26);
            last = row.removeFromLeft(std::min(row.getWidth(), column));
            // The gap below a row is removed once its right cell is filled, so rows are 43 + 26 =
            // 69 apart: 78, 147, 216. After an odd last knob no row follows and no gap is needed.
            area.removeFromTop(26);
        }
        knob->setBounds(last);
        ++n;
    }
}
