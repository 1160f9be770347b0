#pragma once
// The frame of the Brisa page's processing panels: background, logo, a title strip with arrows to the other
// two panels and the knobs in a two-column grid right of the graph. Concrete panels add their ACTIVE switch,
// graph and knobs.

#include "core/Property.h"
#include "ui/mixer/BrisaProcessingPage.h"
#include "ui/mixer/ProcessingKnobs.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PlexoInputProcessingPanel : public juce::Component
{
public:
    class EffectNavigation : public juce::Component, public juce::Button::Listener
    {
    public:
        EffectNavigation(Property<BrisaProcessingPage>& page, juce::String title, BrisaProcessingPage nextPage,
                         BrisaProcessingPage previousPage);
        ~EffectNavigation() override;

        void buttonClicked(juce::Button* button) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        Property<BrisaProcessingPage>& page;
        const juce::String title;
        const BrisaProcessingPage nextPage;
        const BrisaProcessingPage previousPage;
        plexo::Keyless<juce::DrawableButton> leftArrow { "Previous", juce::DrawableButton::ImageFitted };
        plexo::Keyless<juce::DrawableButton> rightArrow { "Next", juce::DrawableButton::ImageFitted };
    };

    static constexpr int kKnobColumnX = 241;
    static constexpr juce::uint32 kKnobFace = 0xff000000u;
    static constexpr juce::uint32 kKnobArc = 0xffc5d612u;
    static constexpr juce::uint32 kKnobCap = 0xff262626u;

    PlexoInputProcessingPanel(Property<BrisaProcessingPage>& page, Property<bool>& processingEnabled,
                              const juce::String& title, BrisaProcessingPage nextPage,
                              BrisaProcessingPage previousPage, int knobAreaOffset);
    ~PlexoInputProcessingPanel() override;

    /** Recomputes which parts are enabled; runs on every change of processingEnabled. */
    virtual void RefreshActiveState() = 0;

    ParameterRotary& AddRotary(const juce::String& name, const juce::String& unit, float value, float min, float max);
    ParameterRotary& AddRatioRotary(const juce::String& name, const juce::String& unit, float value, float min,
                                    float max);
    ParameterRotary& AddAttackRotary(const juce::String& name, const juce::String& unit, float value, float min,
                                     float max);
    ParameterRotary& AddFrequencyRotary(const juce::String& name, const juce::String& unit, float value, float min,
                                        float max);
    /** Gives a knob the panels' colours and value and adds it, visible, to the list. */
    ParameterRotary& AppendRotary(std::unique_ptr<ParameterRotary> knob, float value);

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The processing brand's logo (176 x 37), as the panels and the Brisa page draw it. */
    static std::unique_ptr<juce::Drawable> MakeLogo();
    /** A drawable from SVG text; null when the text does not parse. */
    static std::unique_ptr<juce::Drawable> DrawableFromSvg(const char* svg);

    /** The graph's place in every concrete panel. */
    static juce::Rectangle<int> GraphBounds() { return { 18, 71, 195, 205 }; }
    /** Paints the graph's plate, and "Deactivated" over it when the graph is hidden. */
    static void PaintGraphArea(juce::Graphics& g, const juce::Component* graph);
    /** Places the ACTIVE label and switch of a panel of width w. */
    static void PlaceActiveControls(int w, juce::Component& label, juce::Component& toggle);

    Property<bool>& processingEnabled;
    std::vector<std::unique_ptr<juce::Component>> rotaries;
    bool updating = false;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<EffectNavigation> navigation;
    const int knobAreaOffset;

private:
    sigslot::scoped_connection enabledConnection;
};
