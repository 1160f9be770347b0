#pragma once
// The small pages of a channel's details that change one setting of its TALO device: pad, HF boost,
// high-pass filter and Trimwise. Each writes a channel property; the session carries it to the device, and
// the property's change, not the click, sets the switches.

#include "core/Property.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** A switch with a text beside it (landscape) or under it (portrait), bound to a bool property. */
class TogglePropertyPanel : public juce::Component, public juce::Button::Listener
{
public:
    TogglePropertyPanel(Property<bool>& bound, juce::String text);
    ~TogglePropertyPanel() override;

    void OnActiveChanged(bool a);
    void OnValueChanged(bool v);
    void OnEnabledChanged(bool e);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    Property<bool> active { false };
    Property<bool> enabled { true };
    Property<bool>& bound;
    std::unique_ptr<plexo::ToggleButton> toggle;
    juce::String text;

private:
    sigslot::scoped_connection boundConnection, activeConnection, enabledConnection;
};

class HfBoostPanel : public juce::Component, public juce::Button::Listener
{
public:
    explicit HfBoostPanel(TaloPlexoSession::AudioDeviceChannel& channel);
    ~HfBoostPanel() override;

    void OnActiveChanged(bool a);
    void OnHfBoostChanged(bool v);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    Property<bool> active { false };
    TaloPlexoSession::AudioDeviceChannel& channel;
    std::unique_ptr<plexo::ToggleButton> toggle;
    std::unique_ptr<juce::Drawable> icon;

private:
    sigslot::scoped_connection hfBoostConnection, activeConnection;
};

class HpfPanel : public juce::Component, public juce::Button::Listener
{
public:
    explicit HpfPanel(TaloPlexoSession::AudioDeviceChannel& channel);
    ~HpfPanel() override;

    void OnActiveChanged(bool a);
    void OnProductChanged(unsigned short product);
    void OnHpfChanged(const HighPassFiltrable& v);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    Property<bool> active { false };
    TaloPlexoSession::AudioDeviceChannel& channel;
    juce::Label title;
    std::array<juce::Label, 3> optionLabels;
    std::array<std::unique_ptr<plexo::ToggleButton>, 3> toggles;

private:
    sigslot::scoped_connection productConnection, hpfConnection, activeConnection;
};

/** Trimwise, the transmitters' automatic gain: "Off" (2; 2 to 32 keep the device's level), "Auto" (0),
    "Dynamic" (1). */
class TrimwisePanel : public juce::Component, public juce::Button::Listener
{
public:
    explicit TrimwisePanel(Property<WirelessDevice::TrimwiseMode>& trimwise);
    ~TrimwisePanel() override;

    void OnModeChanged(WirelessDevice::TrimwiseMode m);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    Property<WirelessDevice::TrimwiseMode>& trimwise;
    juce::Label title;
    /** "Off", "Auto", "Dynamic". */
    std::array<juce::Label, 3> optionLabels;
    std::array<std::unique_ptr<plexo::ToggleButton>, 3> toggles;

private:
    sigslot::scoped_connection modeConnection;
};
