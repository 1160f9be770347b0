#pragma once
// The three processing panels of the Brisa page: compressor (page 0), noise gate (page 1) and the Sheenex
// exciter with the Bassolo enhancer (page 2). Each edits one or two of the channel's on-board processing
// records. While a panel is shown it holds its knobs and follows its records; the details overlay's 50 ms
// tick copies the knobs back into the records (WriteBack), with `updating` set so that the change does not
// come back into the knobs. Message thread only.

#include "core/Property.h"
#include "mixer/Meter.h"
#include "session/TaloPlexoSession.h"
#include "ui/mixer/PlexoInputProcessingPanel.h"
#include "ui/toolkit/BrisaExciterGraph.h"
#include "ui/toolkit/CompressorGraph.h"
#include "ui/toolkit/NoiseGateGraph.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace plexo {

/** Sets a processing record's copy with its enabled switch inverted; every other field stays. */
template <typename Record>
void ToggleEnabled(Property<Record>& record)
{
    auto copy = record.Get();
    copy.enabled = copy.enabled != 0 ? 0 : 1;
    record.Set(copy);
}

} // namespace plexo

/** What the three panels share beyond the frame: the channel, its meters, `shown`, the ACTIVE label and
    switch, and the write of a record under `updating`. */
class BrisaEffectPanel : public PlexoInputProcessingPanel, public juce::Button::Listener
{
public:
    BrisaEffectPanel(Property<BrisaProcessingPage>& page, Property<bool>& processingEnabled,
                     const juce::String& title, BrisaProcessingPage nextPage, BrisaProcessingPage previousPage,
                     int knobAreaOffset, TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters);
    ~BrisaEffectPanel() override;

    /** Builds or drops the knobs and the record connections. */
    virtual void OnShownChanged(bool on) = 0;
    /** The tick's copy of the knobs into the records, then the graph's level. */
    virtual void WriteBack() = 0;

    /** The panel's response graph. */
    virtual juce::Component& Graph() = 0;

    /** The frame, the graph's plate (with "Deactivated" while the graph is hidden). */
    void paint(juce::Graphics& g) override;
    /** The frame, the ACTIVE label and switch, the graph. */
    void resized() override;

    /** Knob i of `rotaries`; null when there is none. */
    ParameterRotary* Knob(std::size_t i) const;
    /** The level of the channel's first meter reading (the left side); 0 without readings. */
    float LeftLevel() const;

    Property<bool> shown { false };
    TaloPlexoSession::AudioDeviceChannel& channel;
    std::vector<Meter>& meters;
    juce::Label activeLabel;
    std::unique_ptr<plexo::ToggleButton> activeSwitch;

protected:
    /** Stores a record value with `updating` set, so the panel's own slot leaves the knobs alone. */
    template <typename T>
    void WriteQuietly(Property<T>& record, const T& value)
    {
        const bool before = updating;
        updating = true;
        record.Set(value);
        updating = before;
    }

    /** Copies knob i's value into fields[i]; whether any field changed. */
    bool TakeKnobValues(std::initializer_list<float*> fields) const;

    static void StyleSwitchLabel(juce::Label& label);
    void EnableKnobs(bool on);

private:
    sigslot::scoped_connection shownConnection;
};

class BrisaCompressorProcessing : public BrisaEffectPanel
{
public:
    /** Takes the frame's and the channel's arguments, as BrisaEffectPanel does. */
    template <typename... Args>
    explicit BrisaCompressorProcessing(Args&&... args) : BrisaEffectPanel(std::forward<Args>(args)...)
    {
        addAndMakeVisible(graph);
    }
    ~BrisaCompressorProcessing() override;

    void OnShownChanged(bool on) override;
    void OnCompressorParamsChanged(CompressorParams p);
    void RefreshActiveState() override;
    void WriteBack() override;
    void buttonClicked(juce::Button* button) override;
    juce::Component& Graph() override { return graph; }

    CompressorGraph graph { juce::Colour(0xffbdff00u) };
    /** The record mode the knobs were built for (0: none built). */
    std::int32_t knobMode = 0;

private:
    void BuildKnobs(const CompressorParams& p);

    sigslot::scoped_connection recordConnection;
};

class BrisaNoiseGateProcessing : public BrisaEffectPanel
{
public:
    /** Takes the frame's and the channel's arguments, as BrisaEffectPanel does. */
    template <typename... Args>
    explicit BrisaNoiseGateProcessing(Args&&... args) : BrisaEffectPanel(std::forward<Args>(args)...)
    {
        addAndMakeVisible(graph);
    }
    ~BrisaNoiseGateProcessing() override;

    void OnShownChanged(bool on) override;
    void OnNoiseGateParamsChanged(NoiseGateParams p);
    void RefreshActiveState() override;
    void WriteBack() override;
    void buttonClicked(juce::Button* button) override;
    juce::Component& Graph() override { return graph; }

    NoiseGateGraph graph { juce::Colour(0xffbdff00u) };

private:
    sigslot::scoped_connection recordConnection;
};

class BrisaExciterProcessing : public BrisaEffectPanel
{
public:
    BrisaExciterProcessing(Property<BrisaProcessingPage>& page, Property<bool>& processingEnabled,
                           const juce::String& title, BrisaProcessingPage nextPage, BrisaProcessingPage previousPage,
                           int knobAreaOffset, TaloPlexoSession::AudioDeviceChannel& channel,
                           std::vector<Meter>& meters);
    ~BrisaExciterProcessing() override;

    void OnShownChanged(bool on) override;
    void OnBassoloParamsChanged(BassoloParams p);
    void OnSheenexParamsChanged(SheenexParams p);
    void RefreshActiveState() override;
    void WriteBack() override;
    void buttonClicked(juce::Button* button) override;
    juce::Component& Graph() override { return graph; }
    void paint(juce::Graphics& g) override;
    void resized() override;

    std::unique_ptr<plexo::ToggleButton> bassoloSwitch;
    juce::Label bassoloLabel;
    std::unique_ptr<plexo::ToggleButton> sheenexSwitch;
    juce::Label sheenexLabel;
    BrisaExciterGraph graph { juce::Colour(0xffbdff00u) };

private:
    sigslot::scoped_connection sheenexConnection, bassoloConnection;
};
