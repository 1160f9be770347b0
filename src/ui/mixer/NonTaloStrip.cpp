/*
 * Ties a device channel to an audio input device and to one or two of its channels. A picker opens
 * a menu over the current devices and writes the answer into the channel's properties. The Changed
 * signals of those properties then refresh the texts and the strip's enabled state, so the code
 * that handles a choice never touches the display. Choosing a device also sets a first channel
 * mask, which the second picker can change. Since a write may lead to the strip being rebuilt, the
 * handlers finish through references fetched beforehand.
 */
#include "ui/mixer/NonTaloStrip.h"

#include "core/ShownText.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<unsigned int>& masks, unsigned int m)
{
    return std::find(masks.begin(), masks.end(), m) != masks.end();
}

/** The empty channel uid: leaves no channel out. */
const ChannelUID kNoChannel {};

} // namespace

NonTaloStrip::Picker::Picker(AudioIODevices& devices_, TaloPlexoSession& session_,
                             TaloPlexoSession::AudioDeviceChannel& channel_)
    : devices(devices_), session(session_), channel(channel_), chevron(strip_images::DownChevron())
{
    showMenu = [](juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                  std::function<void(int)> onResult) { menu.showMenuAsync(options, std::move(onResult)); };
}

NonTaloStrip::Picker::~Picker() = default;

// The selectors' own callbacks capture a plain this. The SafePointer here becomes null when the
// picker is destroyed, so those callbacks are not entered any more; menus should therefore be
// opened through this method.
void NonTaloStrip::Picker::Show(juce::PopupMenu& menu, int minimumWidth, std::function<void(int)> onResult)
{
    juce::Component::SafePointer<Picker> self(this);
    showMenu(menu, juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(minimumWidth),
             [self, onResult = std::move(onResult)](int result) {
                 if (self != nullptr)
                     onResult(result);
             });
}

void NonTaloStrip::Picker::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void NonTaloStrip::Picker::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colours::black);
    // The chevron takes w - 9 to w - 2 and the text ends at w - 9, so they do not overlap. In a
    // box 116 wide the text runs from 9 to 107.
    if (chevron != nullptr)
        chevron->drawWithin(g, juce::Rectangle<float>(float(w - 9), 0.0f, 7.0f, float(h)),
                            juce::RectanglePlacement::centred, 1.0f);
    g.setColour(juce::Colour(0xffd9d9d9u));
    g.setFont(GetFont(0, 11.0f));
    g.drawText(plexo::ShownText(text), juce::Rectangle<int>(9, 0, w - 18, h), juce::Justification::centred, true);
}

NonTaloStrip::InputDeviceSelector::InputDeviceSelector(AudioIODevices& devices_, TaloPlexoSession& session_,
                                                       TaloPlexoSession::AudioDeviceChannel& channel_)
    : Picker(devices_, session_, channel_)
{
    uidConnection = channel.nonTaloDeviceUID.Changed.connect([this](const juce::String& uid) { OnDeviceUIDChanged(uid); });
    // An open menu shows devices from before the change, so it is closed. The call closes every
    // open JUCE popup menu, not just this picker's.
    countConnection = devices.numInputDevices.Changed.connect([](const int&) { juce::PopupMenu::dismissAllActiveMenus(); });
    // The signal reports later changes only, so the present device is shown by a direct call.
    OnDeviceUIDChanged(channel.nonTaloDeviceUID.Get());
}

NonTaloStrip::InputDeviceSelector::~InputDeviceSelector() = default;

// Shows the name stored in the channel when the device is not in the list. For a listed device the
// current name wins and is stored again, so it can still be shown after the device has gone.
void NonTaloStrip::InputDeviceSelector::OnDeviceUIDChanged(const juce::String& uid)
{
    text = uid.isNotEmpty() ? channel.nonTaloDeviceName.Get() : TRANS("SELECT_DEVICE");
    for (const auto& d : devices.inputDevices)
        if (d.uid == uid)
        {
            text = d.name;
            channel.nonTaloDeviceName.Set(d.name);
            break;
        }
    repaint();
}

void NonTaloStrip::InputDeviceSelector::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    juce::PopupMenu menu;
    const auto current = channel.nonTaloDeviceUID.Get();
    // The current device comes first with id 1 and a tick. Its stored name is used, so it is
    // listed even while it is disconnected.
    if (current.isNotEmpty())
        menu.addItem(1, channel.nonTaloDeviceName.Get(), true, true);
    auto list = devices.inputDevices;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Skipping the current device leaves a gap in the ids instead of shifting them, so an id
        // always stands for list index + 2: the third device has id 4, and OnChosen turns it back
        // into index 2.
        if (list[i].uid == current)
            continue;
        // A device with neither a free single channel nor a free pair is listed but cannot be
        // chosen.
        const auto free = GetFreeChannelMasks(list[i].uid, session, list, kNoChannel);
        menu.addItem(int(i) + 2, list[i].name, !free.mono.empty() || !free.stereo.empty(), false);
    }
    Show(menu, 200, [this, list = std::move(list)](int result) { OnChosen(result, list); });
}

void NonTaloStrip::InputDeviceSelector::OnChosen(int result, const std::vector<AudioIODevices::DeviceInfo>& list)
{
    // Id 0 is a dismissed menu and id 1 the device already in use; neither changes anything.
    if (result < 2 || size_t(result - 2) >= list.size())
        return;
    const auto entry = list[size_t(result - 2)];
    // The channel's device may have changed while the menu was open.
    if (entry.uid == channel.nonTaloDeviceUID.Get())
        return;
    // The free masks are worked out again, because another strip may have taken channels since the
    // menu opened.
    const auto free = GetFreeChannelMasks(entry.uid, session, list, kNoChannel);
    // Prefers the lowest pair (binary 11 = 3), then the lowest single channel (1). If only channel
    // 2 is taken the result is 1; if channel 1 is taken it is 0 even when higher channels are
    // free, and the user chooses in the second picker.
    const unsigned int mask = Contains(free.stereo, 3u) ? 3u : Contains(free.mono, 1u) ? 1u : 0u;

    // The uid goes last: its slots see the new name, mask and channel count. Only locals are used from here
    // on, since a slot may rebuild the strip that holds this picker.
    auto& ch = channel;
    auto& s = session;
    ch.name.Set(entry.name);
    ch.nonTaloChannelsMask.Set(mask);
    ch.numDeviceChannels.Set(entry.channelCount);
    ch.nonTaloDeviceUID.Set(entry.uid);
    s.AudioDevicesChanged();
}

NonTaloStrip::ChannelsSelector::ChannelsSelector(AudioIODevices& devices_, TaloPlexoSession& session_,
                                                 TaloPlexoSession::AudioDeviceChannel& channel_)
    : Picker(devices_, session_, channel_)
{
    maskConnection = channel.nonTaloChannelsMask.Changed.connect(
        [this](const unsigned int& mask) { OnChannelsMaskChanged(mask); });
    OnChannelsMaskChanged(channel.nonTaloChannelsMask.Get());
}

NonTaloStrip::ChannelsSelector::~ChannelsSelector() = default;

void NonTaloStrip::ChannelsSelector::OnChannelsMaskChanged(unsigned int mask)
{
    text = FormatChannelsMask(mask);
    // A mask that formats to nothing shows the prompt instead.
    if (text.isEmpty())
        text = TRANS("SELECT_CHANNELS");
    repaint();
}

void NonTaloStrip::ChannelsSelector::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    const auto list = devices.inputDevices;
    const auto uid = channel.nonTaloDeviceUID.Get();
    const auto all = GetDeviceChannelMasks(uid, list);
    // Passing the channel's own uid leaves it out of the count of taken channels, so its present
    // choice stays available in its own menu.
    const auto free = GetFreeChannelMasks(uid, session, list, channel.uid.Get());

    juce::PopupMenu menu;
    // Lists all of the device's choices and disables the taken ones; a group with nothing open is
    // disabled as a whole.
    const auto addGroup = [&menu](const std::vector<unsigned int>& choices, const std::vector<unsigned int>& open,
                                  const juce::String& title) {
        juce::PopupMenu sub;
        // The mask itself is the item id, so OnChosen needs no table: the pair 3 comes back as 3.
        // Id 0 remains for a dismissed menu.
        for (auto m : choices)
            sub.addItem(int(m), FormatChannelsMask(m), Contains(open, m), false);
        menu.addSubMenu(title, sub, !open.empty());
    };
    addGroup(all.mono, free.mono, TRANS("MONO").toUpperCase());
    // The mono group is always shown, the stereo group only for a device that has pairs.
    if (!all.stereo.empty())
        addGroup(all.stereo, free.stereo, TRANS("STEREO").toUpperCase());
    Show(menu, 108, [this](int result) { OnChosen(result); });
}

void NonTaloStrip::ChannelsSelector::OnChosen(int result)
{
    if (result == 0)
        return;
    // A slot of the mask's Changed signal may destroy this picker, so the session is fetched
    // before the write.
    auto& s = session;
    channel.nonTaloChannelsMask.Set(static_cast<unsigned int>(result));
    s.AudioDevicesChanged();
}

NonTaloStrip::NonTaloStrip(TaloPlexoSession::AudioDeviceChannel& channel_, std::vector<Meter>& meters_,
                           Mixer& mixer_, MultiTrackRecorder& recorder_, TaloPlexoSession& session_,
                           MixerChannelTypePlexo type, AudioIODevices& devices_)
    : SystemStrip(channel_, meters_, mixer_, recorder_, session_, type), deviceChannel(channel_), devices(devices_)
{
    deviceLabel.setText(TRANS("INPUT_DEVICE"), juce::dontSendNotification);
    deviceSelector = std::make_unique<InputDeviceSelector>(devices, session, deviceChannel);
    channelsLabel.setText(TRANS("CHANNELS"), juce::dontSendNotification);
    channelsSelector = std::make_unique<ChannelsSelector>(devices, session, deviceChannel);

    channelDisc.icon = strip_images::InputSymbol();
    channelDisc.iconSize = 33;
    channelDisc.repaint();

    // Only the label gets the placeholder; the channel's name stays empty.
    if (channel.name.Get().isEmpty())
        nameLabel.setText(TRANS("AUDIO_DEVICE"), juce::dontSendNotification);

    for (auto* label : { &deviceLabel, &channelsLabel })
    {
        label->setFont(GetFont(0, 14.0f));
        label->setJustificationType(juce::Justification::centred);
    }
    inputPanel->addAndMakeVisible(deviceLabel);
    inputPanel->addAndMakeVisible(*deviceSelector);
    inputPanel->addAndMakeVisible(channelsLabel);
    inputPanel->addAndMakeVisible(*channelsSelector);

    // The pickers must exist by now, because RefreshDevicePresence dereferences the channels
    // picker. The direct call below covers the state at construction.
    uidConnection = deviceChannel.nonTaloDeviceUID.Changed.connect([this](const juce::String&) { RefreshDevicePresence(); });
    countConnection = devices.numInputDevices.Changed.connect([this](const int&) { RefreshDevicePresence(); });
    RefreshDevicePresence();
}

NonTaloStrip::~NonTaloStrip()
{
    // The slots use the channels picker, so they are cut off before the pickers are destroyed.
    uidConnection.disconnect();
    countConnection.disconnect();
    channelsSelector.reset();
    deviceSelector.reset();
}

// Looks for the channel's device in the present list. Without it the levels and the channel choice
// are disabled, while the device picker stays usable so that another device can be chosen.
void NonTaloStrip::RefreshDevicePresence()
{
    const auto list = devices.inputDevices;
    const auto uid = deviceChannel.nonTaloDeviceUID.Get();
    const bool present = std::any_of(list.begin(), list.end(), [&uid](const auto& d) { return d.uid == uid; });
    levelPanel->setEnabled(present);
    channelsLabel.setEnabled(present);
    channelsSelector->setEnabled(present);
}

void NonTaloStrip::resized()
{
    SystemStrip::resized();
    const int w = getWidth();
    // These bounds are relative to the input panel, which holds the four components, while the
    // width is the strip's. Each picker starts 4 pixels below its label, and the second label 12
    // below the first picker: 80-100, 104-124, 136-156, 160-180.
    deviceLabel.setBounds(20, 80, w - 40, 20);
    deviceSelector->setBounds(20, 104, w - 40, 20);
    channelsLabel.setBounds(20, 136, w - 40, 20);
    channelsSelector->setBounds(20, 160, w - 40, 20);
}
