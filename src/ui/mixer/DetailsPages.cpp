/*
 * Builds the pages of one device channel and keeps them in step with the device bound to it.
 * PanelPages owns the header button and both pages: its active property is passed on to them, a
 * click writes the channel's type to the shared target, and a new uid passes the active state on
 * again. In SubPanel, OnActiveChanged picks the settings pages by device type and product, then
 * calls resized to place them. The channel, the target and modalShown are held by reference and
 * must outlive the pages.
 */
#include "ui/mixer/DetailsPages.h"

#include "session/DeviceNames.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/DeviceIcons.h"

namespace {

constexpr juce::uint32 kDetailsBackground = 0xff171717u;
constexpr float kDetailsLevelScale = 1.5f;

int DetailsDeviceType(const TaloPlexoSession::AudioDeviceChannel& channel)
{
    return static_cast<int>(channel.uid.Get().sessionUID.type);
}

// Type 22 lies between the two ranges and gets no high-pass page.
bool HasHighPass(int type) { return (type >= 15 && type <= 21) || type == 23 || type == 24; }
bool HasHfBoost(int type) { return type == 16 || type == 19 || type == 21; }
// Both types are in HasHfBoost too, so with these lists a pad always has the HF boost page beside
// it.
bool HasPad(int type) { return type == 16 || type == 21; }
bool HasTrimwise(unsigned short product) { return product == 68 || product == 70 || product == 86 || product == 99; }

} // namespace

SubPanel::SubPanel(TaloPlexoSession& session_, TaloPlexoSession::AudioDeviceChannel& channel_,
                   std::vector<Meter>& meters, Property<bool>& modalShown)
    : session(session_), channel(channel_),
      meterPanel(std::make_unique<InputMeterPanel>(channel_, meters, juce::Colour(kDetailsBackground))),
      levelPanel(std::make_unique<InputLevelPanel>(channel_, juce::Colour(kDetailsBackground), juce::Colour(0xff2c2c2cu))),
      hpfPanel(std::make_unique<HpfPanel>(channel_)), hfBoostPanel(std::make_unique<HfBoostPanel>(channel_))
{
    setOpaque(true);
    title.setFont(GetFont(1, 24.0f));
    title.setColour(juce::Label::textColourId, juce::Colours::white);
    title.setJustificationType(juce::Justification::centred);
    title.setText(ChannelNameShown(channel.name.Get()), juce::dontSendNotification);
    addAndMakeVisible(title);
    nameConnection = channel.name.Changed.connect([this](const juce::String& n) { OnNameChanged(n); });

    levelPanel->setTransform(juce::AffineTransform::scale(kDetailsLevelScale));
    addAndMakeVisible(*meterPanel);
    addAndMakeVisible(*levelPanel);
    addChildComponent(*hpfPanel);
    addChildComponent(*hfBoostPanel);

    // The level panel raises updating while it switches its buttons, and modalShown follows it,
    // true and then false, at each level it shows.
    updatingConnection = levelPanel->updating.Changed.connect([&modalShown](const bool& u) { modalShown.Set(u); });
    activeConnection = active.Changed.connect([this](const bool& a) { OnActiveChanged(a); });
    // The first call is made by hand, because connecting does not report the value active already
    // has; it hides the settings pages and switches off the meter and gain.
    OnActiveChanged(active.Get());
}

SubPanel::~SubPanel()
{
    activeConnection.disconnect();
    updatingConnection.disconnect();
    nameConnection.disconnect();
    padPanel.reset();
    trimwisePanel.reset();
}

void SubPanel::OnNameChanged(const juce::String& name)
{
    title.setText(ChannelNameShown(name), juce::dontSendNotification);
}

void SubPanel::OnActiveChanged(bool a)
{
    // The type is read afresh at each call, so activating again after a change of device picks the
    // pages anew.
    deviceType = DetailsDeviceType(channel);
    const bool highPass = a && HasHighPass(deviceType);
    hpfPanel->active.Set(highPass);
    hpfPanel->setVisible(highPass);
    const bool hfBoost = a && HasHfBoost(deviceType);
    hfBoostPanel->active.Set(hfBoost);
    hfBoostPanel->setVisible(hfBoost);
    meterPanel->enabled.Set(a);
    levelPanel->enabled.Set(a);

    // The pad and Trimwise pages exist only for the device bound while the channel is shown.
    trimwisePanel.reset();
    if (a && HasTrimwise(channel.product.Get()))
    {
        trimwisePanel = std::make_unique<TrimwisePanel>(channel.trimwise);
        addAndMakeVisible(*trimwisePanel);
    }
    padPanel.reset();
    if (a && HasPad(deviceType))
    {
        padPanel = std::make_unique<TogglePropertyPanel>(channel.pad, "Pad");
        padPanel->active.Set(true);
        addAndMakeVisible(*padPanel);
    }
    // New pages start without bounds, and the places depend on which pages exist, so the layout
    // must run last.
    resized();
}

void SubPanel::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kDetailsBackground)); }

void SubPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int x = (w - 175) / 2;
    title.setBounds(0, 0, w, 33);
    // The level panel is drawn at 1.5 times its size: its own bounds are the 175 x 95 area scaled back.
    const juce::Rectangle<float> scaled(float(x), 43.0f, 175.0f, 95.0f);
    // For w 255, x is 40: the area from 40 to 215 becomes 26.7 to 143.3, widened to whole pixels
    // 26 to 144. The transform then draws that from 39 to 216.
    levelPanel->setBounds((scaled / kDetailsLevelScale).getSmallestIntegerContainer());
    meterPanel->setBounds(x, 143, 175, 13);
    if (padPanel != nullptr)
        padPanel->setBounds(hfBoostPanel->isVisible() ? 37 : 88, 176, 80, 28);
    // Without a pad the HF boost page moves from 143 to the single place at 88.
    hfBoostPanel->setBounds(padPanel != nullptr ? 143 : 88, 176, 80, 28);
    hpfPanel->setBounds(19, h - 96, w - 38, 96);
    // Centred in the strip the high-pass page uses: for w 258 it runs from 29 to 229.
    if (trimwisePanel != nullptr)
        trimwisePanel->setBounds((w - 38 - 200) / 2 + 19, h - 96, 200, 96);
}

PanelPages::PanelPages(TaloPlexoSession& session, TaloPlexoSession::AudioDeviceChannel& channel_,
                       std::vector<Meter>& meters, Property<MixerChannelTypePlexo>& target_,
                       Property<bool>& modalShown, MixerChannelTypePlexo type_)
    : channel(channel_), target(target_),
      subPanel(std::make_unique<SubPanel>(session, channel_, meters, modalShown)),
      brisaPanel(std::make_unique<BrisaPanel>(session, channel_, meters, modalShown)), type(type_)
{
    channelButton.addListener(this);
    channelButton.backgroundColour = juce::Colour(0x00000000u);
    RefreshIcon();
    activeConnection = active.Changed.connect([this](const bool& a) {
        subPanel->active.Set(a);
        brisaPanel->active.Set(a);
    });
    uidConnection = channel.uid.Changed.connect([this](const ChannelUID&) { OnUidChanged(); });
    productConnection = channel.product.Changed.connect([this](const unsigned short&) { OnProductChanged(); });
}

PanelPages::~PanelPages()
{
    productConnection.disconnect();
    uidConnection.disconnect();
    activeConnection.disconnect();
    channelButton.removeListener(this);
}

void PanelPages::RefreshIcon()
{
    const auto product = channel.product.Get();
    channelButton.icon = GetDeviceIcon(product, false);
    channelButton.iconSize = product == 85 ? 28 : 33;
    channelButton.repaint();
}

void PanelPages::OnUidChanged()
{
    RefreshIcon();
    subPanel->active.Set(active.Get());
    brisaPanel->active.Set(active.Get());
}

void PanelPages::OnProductChanged() { RefreshIcon(); }

void PanelPages::buttonClicked(juce::Button* button)
{
    // Writes the choice alone and leaves active as it is; the page is activated from outside.
    if (button == &channelButton)
        target.Set(type);
}
