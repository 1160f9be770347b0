#pragma once
// The input panels of a channel: a small two-bar input meter and a gain control with -1 dB and +1 dB
// buttons. Both follow their channel only while their `enabled` property is on; the owner feeds the meter.
// The strips of the virtual channels and of other makers' devices show them under the fader, the details
// pages build their own.

#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "mixer/Meter.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/DrawnButtons.h"
#include "ui/toolkit/MeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The icon of a channel type: device channels a microphone (white), the system channel a gear, the virtual
    channel a cube, the sounds channel five bars (white); none for any other type. */
std::unique_ptr<juce::Drawable> CreateChannelTypeIcon(MixerChannelTypePlexo type);

/** The text of a gain: whole dB truncated toward zero; empty for a value that is not a number. */
juce::String GainText(float dB);

class InputLevelPanel : public juce::Component, public juce::Button::Listener
{
public:
    InputLevelPanel(TaloPlexoSession::Channel& channel, juce::Colour background, juce::Colour buttonColour);
    ~InputLevelPanel() override;

    void OnEnabledChanged(bool on);
    void OnLevelChanged(float dB);

    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /** The range the panel lets the gain take: the channel's own, none (0 to 0) for the system and virtual
        channels, whose input gain the session keeps and no panel changes. */
    float MinimumDB() const noexcept;
    float MaximumDB() const noexcept;
    bool HasFixedGain() const noexcept;

    Property<bool> enabled { false };
    /** True while the button states are being refreshed. */
    Property<bool> updating { false };

    TaloPlexoSession::Channel& channel;
    const juce::Colour background;
    const juce::Colour buttonColour;
    juce::Label title;
    ColouredDrawableButton plusButton { "Plus", juce::Colours::transparentBlack };
    ColouredDrawableButton minusButton { "Minus", juce::Colours::transparentBlack };
    juce::Label valueLabel;
    juce::Label unitLabel;

private:
    sigslot::scoped_connection enabledConnection, levelConnection, uidConnection;
};

class InputMeterPanel : public juce::Component
{
public:
    InputMeterPanel(TaloPlexoSession::Channel& channel, std::vector<Meter>& readings, juce::Colour background);
    ~InputMeterPanel() override;

    void OnEnabledChanged(bool on);

    void paint(juce::Graphics& g) override;
    void resized() override;

    Property<bool> enabled { false };

    TaloPlexoSession::Channel& channel;
    std::vector<Meter>& readings;
    const juce::Colour background;
    std::unique_ptr<MeterComponent> meter;

private:
    sigslot::scoped_connection enabledConnection, stereoConnection;
};
