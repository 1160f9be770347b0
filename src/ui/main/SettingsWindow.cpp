/*
 * Builds the preferences form and ties its controls to the application settings in both
 * directions. A user's choice arrives in comboBoxChanged or buttonClicked and is written to a
 * setting; the setting's Changed signal then updates the control with dontSendNotification, so the
 * two never echo each other. The output list is rebuilt from the device poll and is the one place
 * where filling a control can itself change a setting. The window around the form only reports
 * through its shown property that it was closed.
 */
#include "ui/main/SettingsWindow.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/ScalableWindow.h"

namespace {

constexpr juce::uint32 kBackground = 0xff282828u;

void SetUpRowLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(GetFont(1, 18.0f));
    label.setJustificationType(juce::Justification::centredRight);
}

void SetUpCombo(juce::ComboBox& box)
{
    box.setComponentID("SettingsCombo");
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::white);
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(kBackground));
}

// Compares names and uids in order, so the same devices listed in another order count as
// different. The four-iterator form of std::equal also returns false when the lengths differ.
bool SameDevices(const std::vector<AudioIODevices::DeviceInfo>& a, const std::vector<AudioIODevices::DeviceInfo>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.name == y.name && x.uid == y.uid;
    });
}

} // namespace

// Combo ids are the enum value plus 1, because a JUCE combo box uses id 0 for "nothing selected".
// The signals are connected first and the controls then filled from the current settings by hand,
// as connecting does not deliver the present value.
SettingsComponent::SettingsComponent(ApplicationSettings& s, sigslot::signal_st<>&, AudioIODevices& devices)
    : settings(s), audioIODevices(devices)
{
    SetUpRowLabel(outputLabel, TRANS("MONITOR_OUT"));
    SetUpRowLabel(monitorMixLabel, TRANS("MONITOR_MIX"));
    SetUpRowLabel(recordingLabel, TRANS("RECORDING") + ":");
    SetUpRowLabel(latencyLabel, TRANS("LATENCY"));
    SetUpRowLabel(tooltipsLabel, TRANS("TOOLTIPS") + ":");
    SetUpRowLabel(optionalFirmwareLabel, TRANS("Optional Firmware") + ":");
    latencyHint.setFont(GetFont(0, 17.0f));
    latencyHint.setJustificationType(juce::Justification::centredLeft);

    monitorMixBox.addItem(TRANS("MICS_EXCLUDED"), 1);
    monitorMixBox.addItem(TRANS("MICS_INCLUDED"), 2);
    recordingBox.addItem(TRANS("STEREO"), 1);
    recordingBox.addItem(TRANS("MULTI_TRACK"), 2);
    latencyBox.addItem(TRANS("LATENCY_ULTRA_LOW"), 1);
    latencyBox.addItem(TRANS("LATENCY_LOW"), 2);
    // Tooltips use id 2 for on and 1 for off, although "on" is listed first; comboBoxChanged
    // relies on these ids, not on the order of the items.
    tooltipsBox.addItem(TRANS("ENABLE"), 2);
    tooltipsBox.addItem(TRANS("DISABLE"), 1);

    for (auto* label : { &outputLabel, &monitorMixLabel, &recordingLabel, &latencyLabel, &tooltipsLabel,
                         &optionalFirmwareLabel, &latencyHint })
        addAndMakeVisible(*label);
    for (auto* box : { &outputBox, &monitorMixBox, &recordingBox, &latencyBox, &tooltipsBox })
    {
        SetUpCombo(*box);
        box->addListener(this);
        addAndMakeVisible(*box);
    }
    optionalFirmwareToggle.setAccessible(false);
    optionalFirmwareToggle.addListener(this);
    addAndMakeVisible(optionalFirmwareToggle);

    connections.emplace_back(settings.outputDevice.Changed.connect(&SettingsComponent::OnOutputDeviceChanged, this));
    connections.emplace_back(settings.monitorMix.Changed.connect(
        [this](const ApplicationSettings::MonitorMixType& v) { monitorMixBox.setSelectedId(v + 1, juce::dontSendNotification); }));
    connections.emplace_back(settings.recording.Changed.connect(
        [this](const ApplicationSettings::RecordingType& v) { recordingBox.setSelectedId(v + 1, juce::dontSendNotification); }));
    connections.emplace_back(settings.latency.Changed.connect(&SettingsComponent::OnLatencyChanged, this));
    connections.emplace_back(settings.tooltips.Changed.connect(
        [this](const bool& on) { tooltipsBox.setSelectedId(on ? 2 : 1, juce::dontSendNotification); }));
    // The toggle shows the opposite of the setting: it is on when the manifest check is not turned
    // off.
    connections.emplace_back(settings.dontCheckManifest.Changed.connect(
        [this](const bool& v) { optionalFirmwareToggle.setToggleState(!v, juce::dontSendNotification); }));
    connections.emplace_back(audioIODevices.numOutputDevices.Changed.connect([this](const int&) { RebuildOutputList(); }));
    connections.emplace_back(audioIODevices.polled.connect(&SettingsComponent::OnPolled, this));

    // This lays the form out while the latency hint is still empty; OnLatencyChanged below sets
    // the text and lays out again.
    setSize(defaultWidth, defaultHeight);
    recordingBox.setSelectedId(settings.recording.Get() + 1, juce::dontSendNotification);
    OnLatencyChanged(settings.latency.Get());
    tooltipsBox.setSelectedId(settings.tooltips.Get() ? 2 : 1, juce::dontSendNotification);
    optionalFirmwareToggle.setToggleState(!settings.dontCheckManifest.Get(), juce::dontSendNotification);
    RebuildOutputList();
    OnOutputDeviceChanged(settings.outputDevice.Get());
    monitorMixBox.setSelectedId(settings.monitorMix.Get() + 1, juce::dontSendNotification);
}

SettingsComponent::~SettingsComponent()
{
    // The slots use this object's controls, so they are disconnected before any control is
    // destroyed.
    connections.clear();
}

void SettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackground));
}

// The first pass finds the columns, the second cuts the rows from the top. At the default width of
// 594 the labels span 10 to 167 and the controls 178 to 540; the last row ends at 358 of 398.
void SettingsComponent::resized()
{
    const int W = getWidth();
    auto area = getLocalBounds();
    area.removeFromRight(54);
    area.removeFromLeft(10);
    const int labelX = area.getX();
    const int labelWidth = std::min(157, area.getWidth());
    area.removeFromLeft(labelWidth + 11);
    const int controlX = area.getX();
    const int controlWidth = area.getWidth();

    area = getLocalBounds();
    area.removeFromTop(23);
    const auto row = [&](juce::Label& label, juce::Component& control, int height) {
        const auto r = area.removeFromTop(height);
        label.setBounds(labelX, r.getY(), labelWidth, r.getHeight());
        control.setBounds(controlX, r.getY(), controlWidth, r.getHeight());
    };
    row(outputLabel, outputBox, 40);
    area.removeFromTop(16);
    row(monitorMixLabel, monitorMixBox, 40);
    area.removeFromTop(16);
    row(recordingLabel, recordingBox, 40);
    area.removeFromTop(16);
    row(latencyLabel, latencyBox, 40);

    const auto hintRow = area.removeFromTop(20);
    const int textWidth = (int) std::ceil(latencyHint.getFont().getStringWidthFloat(latencyHint.getText())) + 10;
    // A hint wider than the controls keeps its right edge at W - 54 and grows to the left, under
    // the label column. At 594 wide, a textWidth of 400 starts at 140 instead of 178.
    if (textWidth > controlWidth)
        latencyHint.setBounds(W - 54 - textWidth, hintRow.getY(), textWidth, hintRow.getHeight());
    else
        latencyHint.setBounds(controlX, hintRow.getY(), controlWidth, hintRow.getHeight());

    area.removeFromTop(16);
    row(tooltipsLabel, tooltipsBox, 40);
    area.removeFromTop(16);
    row(optionalFirmwareLabel, optionalFirmwareToggle, 35);
}

void SettingsComponent::buttonClicked(juce::Button* button)
{
    if (button == &optionalFirmwareToggle)
        settings.dontCheckManifest.Set(!optionalFirmwareToggle.getToggleState());
}

void SettingsComponent::comboBoxChanged(juce::ComboBox* box)
{
    const int id = box->getSelectedId();
    // The device is stored by its name, which is the item's text; id 1 is the "no output" entry
    // and is stored as an empty string.
    if (box == &outputBox)
        settings.outputDevice.Set(id == 1 ? juce::String() : box->getText());
    else if (box == &monitorMixBox)
        settings.monitorMix.Set(static_cast<ApplicationSettings::MonitorMixType>(id - 1));
    else if (box == &recordingBox)
        settings.recording.Set(static_cast<ApplicationSettings::RecordingType>(id - 1));
    else if (box == &latencyBox)
        settings.latency.Set(static_cast<ApplicationSettings::LatencyType>(id - 1));
    else if (box == &tooltipsBox)
        settings.tooltips.Set(id != 1);
}

void SettingsComponent::OnLatencyChanged(const ApplicationSettings::LatencyType& value)
{
    latencyBox.setSelectedId(value + 1, juce::dontSendNotification);
    latencyHint.setText(TRANS(value == ApplicationSettings::ultraLow ? "LATENCY_ULTRA_LOW_HINT" : "LATENCY_LOW_HINT"),
                        juce::dontSendNotification);
    // The new hint may have another width, which decides where resized places it.
    resized();
}

void SettingsComponent::OnOutputDeviceChanged(const juce::String& name)
{
    // Starts at 1 to pass over the "no output" entry, whose text is not a device name. A name that
    // is not listed falls back to that entry without a notification, so the setting keeps its
    // value here.
    for (int i = 1; i < outputBox.getNumItems(); ++i)
        if (outputBox.getItemText(i) == name)
        {
            outputBox.setSelectedId(outputBox.getItemId(i), juce::dontSendNotification);
            return;
        }
    outputBox.setSelectedId(1, juce::dontSendNotification);
}

// Catches a change that leaves the number of devices the same, such as one unplugged and another
// plugged in between polls, for which numOutputDevices need not signal.
void SettingsComponent::OnPolled()
{
    if (!SameDevices(shownOutputs, audioIODevices.outputDevices))
        RebuildOutputList();
}

void SettingsComponent::RebuildOutputList()
{
    // The copy is taken whole, unnamed devices included, so that OnPolled compares like with like
    // and does not rebuild on every poll.
    shownOutputs = audioIODevices.outputDevices;
    // An open popup still lists the old items, whose ids may stand for other devices after the
    // rebuild.
    if (outputBox.isPopupActive())
    {
        juce::PopupMenu::dismissAllActiveMenus();
        outputBox.repaint();
    }
    outputBox.clear(juce::dontSendNotification);
    outputBox.addItem(TRANS("NO_OUTPUT_SELECTED"), 1);
    int id = 2;
    const auto& stored = settings.outputDevice.Get();
    for (const auto& device : shownOutputs)
    {
        // An empty name already means "no output" in the setting, so such a device could not be
        // told apart from it.
        if (device.name.isEmpty())
            continue;
        outputBox.addItem(device.name, id);
        // clear left the selected id at 0, so the first device with the stored name wins when two
        // share it.
        if (device.name == stored && outputBox.getSelectedId() == 0)
            outputBox.setSelectedId(id, juce::dontSendNotification);
        ++id;
    }
    // The stored device is gone or none was stored. The notification makes comboBoxChanged empty
    // the setting, and being asynchronous it does so only after this rebuild has finished.
    if (outputBox.getSelectedId() == 0)
        outputBox.setSelectedId(1, juce::sendNotificationAsync);
}

SettingsWindow::SettingsWindow(ApplicationSettings& settings, sigslot::signal_st<>& restartRequested,
                               AudioIODevices& audioIODevices)
    : juce::DocumentWindow(TRANS("PREFERENCES"), juce::Colours::transparentBlack, juce::DocumentWindow::closeButton,
                           false), // on the desktop only while shown
      content(std::make_unique<SettingsComponent>(settings, restartRequested, audioIODevices))
{
    setTitleBarHeight(36);
    setComponentID("SettingsWindow");
    setAlwaysOnTop(true);
    setUsingNativeTitleBar(false);
    // The window takes its size from the content, which set its own in its constructor. Ownership
    // stays with the content member.
    setContentNonOwned(content.get(), true);
}

SettingsWindow::~SettingsWindow()
{
    // Detach the content while it still exists: the member is destroyed before the base class's
    // destructor runs.
    clearContentComponent();
}

void SettingsWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // Must follow the base class's handling, which disables the title bar buttons of an inactive
    // window.
    plexo::KeepTitleBarButtonsEnabled(*this);
}

// Nothing is hidden or deleted here; the property carries the request. Open menus are separate
// windows and would otherwise stay on the screen.
void SettingsWindow::closeButtonPressed()
{
    juce::PopupMenu::dismissAllActiveMenus();
    shown.Set(false);
}
