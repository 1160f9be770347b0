#pragma once
// The preferences window: monitor output, monitor mix, recording type, latency, tooltips and whether optional
// firmware is looked for. Every control writes one application setting and follows it, so a change made
// elsewhere shows at once; the settings object saves itself. Message thread only.

#include "app/ApplicationSettings.h"
#include "devices/audio/AudioIODevices.h"
#include "core/Property.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SettingsComponent : public juce::Component, public juce::ComboBox::Listener, public juce::Button::Listener
{
public:
    SettingsComponent(ApplicationSettings& settings, sigslot::signal_st<>& restartRequested,
                      AudioIODevices& audioIODevices);
    ~SettingsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    /** Lists the current output devices again and selects the stored one ("No Output Selected" and an empty
        setting when it is gone). */
    void RebuildOutputList();

    static constexpr int defaultWidth = 594;
    static constexpr int defaultHeight = 398;

    ApplicationSettings& settings;
    AudioIODevices& audioIODevices;

    juce::Label outputLabel;
    plexo::Keyless<juce::ComboBox> outputBox;
    juce::Label monitorMixLabel;
    plexo::Keyless<juce::ComboBox> monitorMixBox;
    juce::Label recordingLabel;
    plexo::Keyless<juce::ComboBox> recordingBox;
    juce::Label latencyLabel;
    plexo::Keyless<juce::ComboBox> latencyBox;
    juce::Label latencyHint;
    juce::Label tooltipsLabel;
    plexo::Keyless<juce::ComboBox> tooltipsBox;
    plexo::Keyless<juce::ToggleButton> optionalFirmwareToggle;
    juce::Label optionalFirmwareLabel;

private:
    void OnOutputDeviceChanged(const juce::String& name);
    void OnLatencyChanged(const ApplicationSettings::LatencyType& value);
    void OnPolled();

    /** What the output list was built from, to notice a swapped device on a poll. */
    std::vector<AudioIODevices::DeviceInfo> shownOutputs;
    std::vector<sigslot::scoped_connection> connections;
};

class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow(ApplicationSettings& settings, sigslot::signal_st<>& restartRequested,
                   AudioIODevices& audioIODevices);
    ~SettingsWindow() override;

    void closeButtonPressed() override;
    /** A click on what takes no keys leaves the focus with the window (plexo::AimedFocusTraverser). */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return plexo::AimedKeyboardFocus();
    }
    /** juce::DocumentWindow's handling, with the close button kept enabled (plexo::KeepTitleBarButtonsEnabled). */
    void activeWindowStatusChanged() override;

    Property<bool> shown { false };
    std::unique_ptr<SettingsComponent> content;
};
