/*
 * Shows single device settings as switches and writes a click back to the channel's property. In
 * each page the handler for the property's change sets the switches, so a click and a change from
 * elsewhere take the same path. The pad, HF boost and high-pass pages follow their property only
 * while active is true, and fetch its current value on activation; the Trimwise page follows its
 * property from construction to destruction. The three-option pages share one layout and the
 * helpers that map between switches and an index.
 */
#include "ui/mixer/DeviceSettingPages.h"

#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

constexpr juce::uint32 kPageBackground = 0xff171717u;
constexpr juce::uint32 kSwitchOn = 0xffbdff00u;
constexpr juce::uint32 kSwitchOff = 0xff202020u;
constexpr int kSwitchSize = 28;

// The caller owns the switch and is its listener, so the switch must not outlive the caller. The
// panels meet this by holding it as a member.
std::unique_ptr<plexo::ToggleButton> MakeSwitch(juce::Button::Listener& listener)
{
    auto s = std::make_unique<plexo::ToggleButton>(kSwitchOn, kSwitchOff);
    s->addListener(&listener);
    return s;
}

void SetUpText(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(GetFont(0, 14.0f));
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType(juce::Justification::centred);
    label.setInterceptsMouseClicks(false, false);
}

/** Lays out a titled page of option columns: the title along the top, per column a switch centred at y 31
    and its label under it at y 69. */
void LayOutOptionColumns(juce::Component& page, juce::Label& title, std::array<juce::Label, 3>& labels,
                         std::array<std::unique_ptr<plexo::ToggleButton>, 3>& switches, int columns)
{
    const int w = page.getWidth();
    title.setBounds(0, 0, w, 20);
    const int c = w / columns;
    for (size_t i = 0; i < 3; ++i)
    {
        // Three columns at width 240 start at 0, 80 and 160, with switches at 26, 106 and 186.
        // With two columns the third option gets width 0 at the right edge, and its page has to
        // hide it. The 31 is the switch's top edge, so it ends at 59, above the label.
        const int x = int(i) < columns ? int(i) * c : columns * c;
        const int cw = int(i) < columns ? c : 0;
        switches[i]->setBounds(x + (cw - kSwitchSize) / 2, 31, kSwitchSize, kSwitchSize);
        labels[i].setBounds(x, 69, cw, 16);
    }
}

void SetSelected(std::array<std::unique_ptr<plexo::ToggleButton>, 3>& switches, int selected)
{
    // A selected of -1 matches no switch and turns all three off. dontSendNotification keeps this
    // from coming back as a click.
    for (size_t i = 0; i < 3; ++i)
        switches[i]->setToggleState(int(i) == selected, juce::dontSendNotification);
}

int SwitchIndex(const std::array<std::unique_ptr<plexo::ToggleButton>, 3>& switches, juce::Button* button)
{
    for (size_t i = 0; i < 3; ++i)
        if (switches[i].get() == button)
            return int(i);
    return -1;
}

std::unique_ptr<juce::Drawable> HighShelfIcon()
{
    static const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
<path d="M0.5 8.5 H7 L13 1.5 H19.5" fill="none" stroke="#000000" stroke-width="1.4" stroke-linejoin="round"/>
</svg>)";
    auto xml = juce::XmlDocument::parse(svg);
    auto d = xml != nullptr ? juce::Drawable::createFromSVG(*xml) : nullptr;
    // The shape is drawn in black and recoloured once here. If the text cannot be parsed the
    // result is null, which HfBoostPanel::paint checks for.
    if (d != nullptr)
        d->replaceColour(juce::Colours::black, juce::Colours::white);
    return d;
}

} // namespace

// Pad

TogglePropertyPanel::TogglePropertyPanel(Property<bool>& bound_, juce::String text_)
    : bound(bound_), toggle(MakeSwitch(*this)), text(std::move(text_))
{
    setOpaque(true);
    addAndMakeVisible(*toggle);
    activeConnection = active.Changed.connect([this](const bool& a) { OnActiveChanged(a); });
    enabledConnection = enabled.Changed.connect([this](const bool& e) { OnEnabledChanged(e); });
}

TogglePropertyPanel::~TogglePropertyPanel()
{
    // Runs OnActiveChanged while activeConnection still exists, which drops the subscription to
    // bound, a property this panel does not own.
    active.Set(false);
    enabledConnection.disconnect();
    activeConnection.disconnect();
}

void TogglePropertyPanel::OnActiveChanged(bool a)
{
    if (a)
    {
        boundConnection = bound.Changed.connect([this](const bool& v) { OnValueChanged(v); });
        OnValueChanged(bound.Get());
    }
    else
    {
        boundConnection.disconnect();
    }
}

void TogglePropertyPanel::OnValueChanged(bool v) { toggle->setToggleState(v, juce::dontSendNotification); }

void TogglePropertyPanel::OnEnabledChanged(bool e)
{
    toggle->setEnabled(e);
    toggle->setAlpha(e ? 1.0f : 0.5f);
    repaint();
}

void TogglePropertyPanel::buttonClicked(juce::Button* button)
{
    // Inverts the property, not the switch's own state; OnValueChanged then brings the switch in
    // line.
    if (button == toggle.get() && enabled.Get())
        bound.Set(!bound.Get());
}

void TogglePropertyPanel::resized()
{
    const int s = std::min(getWidth(), getHeight());
    toggle->setBounds(0, 0, s, s);
}

void TogglePropertyPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageBackground));
    g.setFont(GetFont(0, 14.0f));
    g.setColour(enabled.Get() ? juce::Colours::white : juce::Colour(0x80ffffffu));
    const int w = getWidth();
    const int h = getHeight();
    // At 80 x 28 the switch takes 28 x 28 and the text starts at 37 with width 43. A square area
    // counts as landscape and leaves the text width 0, since max stops it going negative.
    const auto area = w >= h ? juce::Rectangle<int>(h + 9, 0, std::max(w - h - 9, 0), h)
                             : juce::Rectangle<int>(0, w + 9, w, std::max(h - w - 9, 0));
    g.drawText(text, area, juce::Justification::centredLeft, true);
}

// HF boost

HfBoostPanel::HfBoostPanel(TaloPlexoSession::AudioDeviceChannel& channel_)
    : channel(channel_), toggle(MakeSwitch(*this)), icon(HighShelfIcon())
{
    setOpaque(true);
    addAndMakeVisible(*toggle);
    activeConnection = active.Changed.connect([this](const bool& a) { OnActiveChanged(a); });
}

HfBoostPanel::~HfBoostPanel()
{
    activeConnection.disconnect();
    hfBoostConnection.disconnect();
}

void HfBoostPanel::OnActiveChanged(bool a)
{
    if (a)
    {
        hfBoostConnection = channel.hfBoost.Changed.connect([this](const bool& v) { OnHfBoostChanged(v); });
        OnHfBoostChanged(channel.hfBoost.Get());
    }
    else
    {
        hfBoostConnection.disconnect();
    }
}

void HfBoostPanel::OnHfBoostChanged(bool v) { toggle->setToggleState(v, juce::dontSendNotification); }

void HfBoostPanel::buttonClicked(juce::Button* button)
{
    if (button == toggle.get())
        channel.hfBoost.Set(!channel.hfBoost.Get());
}

void HfBoostPanel::resized() { toggle->setBounds(0, 0, std::min(getWidth(), getHeight()), getHeight()); }

void HfBoostPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageBackground));
    if (icon == nullptr)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const int c = std::min(w, h + 9);
    // The 24 wide icon starts at c if there is room: at 80 x 28 both c and x are 37. At width 50
    // only 13 remain, so x moves back to 31.5 and the icon overhangs that room by 5.5 on each
    // side.
    const float x = float(c) - float(24 - std::min(w - c, 24)) / 2.0f;
    icon->drawWithin(g, juce::Rectangle<float>(x, float(h - 13) / 2.0f, 24.0f, 13.0f),
                     juce::RectanglePlacement::centred, 1.0f);
}

// High-pass filter

HpfPanel::HpfPanel(TaloPlexoSession::AudioDeviceChannel& channel_) : channel(channel_)
{
    setOpaque(true);
    SetUpText(title, TRANS("High-Pass Filter"));
    addAndMakeVisible(title);
    const juce::String texts[] = { TRANS("OFF").toUpperCase(), TRANS("75Hz"), TRANS("150Hz") };
    for (size_t i = 0; i < 3; ++i)
    {
        SetUpText(optionLabels[i], texts[i]);
        addAndMakeVisible(optionLabels[i]);
        toggles[i] = MakeSwitch(*this);
        addAndMakeVisible(*toggles[i]);
    }
    activeConnection = active.Changed.connect([this](const bool& a) { OnActiveChanged(a); });
}

HpfPanel::~HpfPanel()
{
    activeConnection.disconnect();
    hpfConnection.disconnect();
    productConnection.disconnect();
}

void HpfPanel::OnActiveChanged(bool a)
{
    if (a)
    {
        productConnection = channel.product.Changed.connect([this](const unsigned short& p) { OnProductChanged(p); });
        hpfConnection = channel.hpf.Changed.connect([this](const HighPassFiltrable& v) { OnHpfChanged(v); });
        OnProductChanged(channel.product.Get());
        OnHpfChanged(channel.hpf.Get());
    }
    else
    {
        hpfConnection.disconnect();
        productConnection.disconnect();
    }
}

void HpfPanel::OnProductChanged(unsigned short product)
{
    // Product 74 has two options, OFF and 60Hz; the third is hidden, not removed, so the arrays
    // and indices stay at three.
    const bool tolva = product == 74;
    optionLabels[1].setText(tolva ? "60Hz" : "75Hz", juce::dontSendNotification);
    optionLabels[2].setVisible(!tolva);
    toggles[2]->setVisible(!tolva);
    // The column count depends on the product while the page's size stays the same, so no resize
    // would come by itself.
    resized();
}

void HpfPanel::OnHpfChanged(const HighPassFiltrable& v)
{
    // Tested before the cast, so a value above 2 lights no switch.
    SetSelected(toggles, v.value <= 2 ? int(v.value) : -1);
}

void HpfPanel::buttonClicked(juce::Button* button)
{
    const int i = SwitchIndex(toggles, button);
    // The switch index is the stored value itself: 0 for OFF, 1 and 2 for the two frequencies.
    if (i >= 0)
        channel.hpf.Set(HighPassFiltrable { uint32_t(i) });
}

void HpfPanel::resized()
{
    LayOutOptionColumns(*this, title, optionLabels, toggles, channel.product.Get() == 74 ? 2 : 3);
}

void HpfPanel::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kPageBackground)); }

// Trimwise

namespace {

constexpr int kTrimwiseAuto = 0;
constexpr int kTrimwiseDynamic = 1;
constexpr int kTrimwiseOff = 2;
/** Off carries the device's level as value - 2, up to 30. */
constexpr int kTrimwiseOffLast = 32;

/** The option a device value selects: 0 "Off", 1 "Auto", 2 "Dynamic"; -1 none. */
int TrimwiseOption(int m)
{
    if (m == kTrimwiseAuto)
        return 1;
    if (m == kTrimwiseDynamic)
        return 2;
    // Off is a range: 2 stands for level 0 and 17 for level 15, and both select the first switch;
    // 33 selects none.
    if (m >= kTrimwiseOff && m <= kTrimwiseOffLast)
        return 0;
    return -1;
}

} // namespace

TrimwisePanel::TrimwisePanel(Property<WirelessDevice::TrimwiseMode>& trimwise_) : trimwise(trimwise_)
{
    setOpaque(true);
    SetUpText(title, TRANS("Trimwise"));
    addAndMakeVisible(title);
    const juce::String texts[] = { TRANS("Off"), TRANS("Auto"), TRANS("Dynamic") };
    for (size_t i = 0; i < 3; ++i)
    {
        SetUpText(optionLabels[i], texts[i]);
        addAndMakeVisible(optionLabels[i]);
        toggles[i] = MakeSwitch(*this);
        addAndMakeVisible(*toggles[i]);
    }
    modeConnection = trimwise.Changed.connect([this](const WirelessDevice::TrimwiseMode& m) { OnModeChanged(m); });
    OnModeChanged(trimwise.Get());
}

TrimwisePanel::~TrimwisePanel() { modeConnection.disconnect(); }

void TrimwisePanel::OnModeChanged(WirelessDevice::TrimwiseMode m) { SetSelected(toggles, TrimwiseOption(int(m))); }

void TrimwisePanel::buttonClicked(juce::Button* button)
{
    // Indexed by switch, which is a different order from the device values: switch 1, Auto, writes
    // 0.
    static constexpr int values[] = { kTrimwiseOff, kTrimwiseAuto, kTrimwiseDynamic };
    const int i = SwitchIndex(toggles, button);
    if (i < 0)
        return;
    // "Off" while the device is already off keeps the level it carries.
    if (i == 0 && TrimwiseOption(int(trimwise.Get())) == 0)
        return;
    // Coming from Auto or Dynamic, Off writes 2, which is level 0.
    trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(values[i]));
}

void TrimwisePanel::resized()
{
    LayOutOptionColumns(*this, title, optionLabels, toggles, 3);
    // Grows by 10 on each side, so at width 200 the label goes from 66 to 86 wide with its centre
    // unchanged. LayOutOptionColumns sets the bounds anew first, so the growth does not add up.
    optionLabels[2].setBounds(optionLabels[2].getBounds().expanded(10));
}

void TrimwisePanel::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kPageBackground)); }
