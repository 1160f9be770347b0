// The rows of the channel assignment page: a drop area holding at most one card, the clear and colour
// buttons, the headphone number and the colour bar. A row is a view over its uid: the card always matches it.

#include "ui/session_edit/SessionEditChannelAssignment.h"

#include "devices/hid/HidDevices.h"
#include "session/SessionLayout.h"
#include "session/TaloPlexoSession.h"
#include "ui/session_edit/DragDescription.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/TopBarPictures.h"

#include <climits>

namespace {

const char* const kPlusIcon = "<svg xmlns='http://www.w3.org/2000/svg' width='21' height='21' viewBox='0 0 21 21'>"
                              "<g fill='#5F5F5F' fill-opacity='0.3'>"
                              "<rect x='8.5' y='0' width='4' height='21' rx='2'/>"
                              "<rect x='0' y='8.5' width='21' height='4' rx='2'/></g></svg>";

const char* const kHeadphoneIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='18' height='17' viewBox='0 0 18 17'>"
    "<path d='M2 11V9a7 7 0 0 1 14 0v2' fill='none' stroke='#FFF' stroke-width='2'/>"
    "<rect x='1' y='10' width='4' height='6.5' rx='1.5' fill='#FFF'/>"
    "<rect x='13' y='10' width='4' height='6.5' rx='1.5' fill='#FFF'/></svg>";

const char* const kColourPickerIcon =
    "<svg xmlns='http://www.w3.org/2000/svg' width='28' height='28' viewBox='0 0 28 28'>"
    "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1'>"
    "<stop offset='0' stop-color='#E8E8E8'/><stop offset='1' stop-color='#A0A0A0'/></linearGradient></defs>"
    "<g opacity='0.3' fill='none' stroke='url(#g)' stroke-width='3'>"
    "<path d='M14 2.5a11.5 11.5 0 0 1 10 5.8'/><path d='M25.2 11.5a11.5 11.5 0 0 1-3.1 10.7'/>"
    "<path d='M18.8 24.5a11.5 11.5 0 0 1-9.6 0'/><path d='M5.9 22.2a11.5 11.5 0 0 1-3.1-10.7'/>"
    "<path d='M4 8.3a11.5 11.5 0 0 1 10-5.8'/></g>"
    "<g opacity='0.3' fill='url(#g)'><path d='M17 8l3 3-7 7-3.5 0.5 0.5-3.5z'/></g></svg>";

constexpr std::uint32_t kWarningRed = 0xffc40e0eu;
constexpr std::uint32_t kRowCardColour = 0xff181818u;

bool StartsWithAny(const juce::String& s, std::initializer_list<const char*> prefixes)
{
    for (auto* p : prefixes)
        if (s.startsWith(p))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Drop area

SessionEditChannelAssignment::AssignableDragAndDropTarget::AssignableDragAndDropTarget(AssignableChannel& r) : row(r)
{
}

SessionEditChannelAssignment::AssignableDragAndDropTarget::~AssignableDragAndDropTarget() = default;

template <typename Card, typename Paint, typename UidOf>
void SessionEditChannelAssignment::AssignableDragAndDropTarget::Install(std::unique_ptr<Card>& slot,
                                                                        std::unique_ptr<Card> card, Paint paint,
                                                                        UidOf uidOf)
{
    if (slot != nullptr)
        removeChildComponent(slot.get());
    slot = std::move(card);
    if (slot != nullptr)
    {
        paint(*slot, row.colour.Get());
        slot->repaint();
        addAndMakeVisible(*slot);
    }
    UpdateCardIds();
    row.uid.Set(slot != nullptr ? uidOf(*slot) : ChannelUID {});
    resized();
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::SetAudioDevice(std::unique_ptr<AudioDevice> card)
{
    Install(
        audioDevice, std::move(card), [](AudioDevice& c, juce::Colour colour) { c.accentColour = colour; },
        [](AudioDevice& c) { return c.uid; });
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::SetVirtualDevice(std::unique_ptr<VirtualDevice> card)
{
    Install(
        virtualDevice, std::move(card), [](VirtualDevice& c, juce::Colour colour) { c.colour = colour; },
        [](VirtualDevice& c) { return ChannelUID { c.uid, std::uint32_t(c.inputChannelBitmap) }; });
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::UpdateCardIds()
{
    const auto position = juce::String(row.position.Get());
    if (audioDevice != nullptr)
    {
        audioDevice->setComponentID("channelAudioUID#" + position + "#");
        audioDevice->assigned.Set(true);
    }
    if (virtualDevice != nullptr)
        virtualDevice->setComponentID("channelVirtualUID#" + position + "#");
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::OnUIDChanged(ChannelUID u)
{
    const auto dropCard = [this](auto& card) {
        if (card != nullptr)
        {
            removeChildComponent(card.get());
            card.reset();
        }
    };
    if (u == ChannelUID {})
    {
        dropCard(audioDevice);
        dropCard(virtualDevice);
    }
    else if (plexo::IsVirtualDeviceUID(u))
    {
        dropCard(audioDevice);
        if (!(virtualDevice != nullptr && virtualDevice->uid == u.sessionUID
              && std::uint32_t(virtualDevice->inputChannelBitmap) == u.inputChannelBitmap))
            SetVirtualDevice(MakeVirtualDeviceCard(u.sessionUID, int(u.inputChannelBitmap), row.session));
    }
    else
    {
        dropCard(virtualDevice);
        if (!(audioDevice != nullptr && audioDevice->uid == u))
            SetAudioDevice(MakeAudioDeviceCard(u, row.hidDevices, row.firmwareUpdater, row.firmwareWatcher,
                                               row.session));
    }
    resized();
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::OnColourChanged()
{
    if (audioDevice != nullptr)
    {
        audioDevice->accentColour = row.colour.Get();
        audioDevice->repaint();
    }
    if (virtualDevice != nullptr)
    {
        virtualDevice->colour = row.colour.Get();
        virtualDevice->repaint();
    }
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::resized()
{
    const juce::Rectangle<int> box((getWidth() - 100) / 2, (getHeight() - 100) / 2, 100, 100);
    if (audioDevice != nullptr)
        audioDevice->setBounds(box);
    if (virtualDevice != nullptr)
        virtualDevice->setBounds(box);
}

bool SessionEditChannelAssignment::AssignableDragAndDropTarget::isInterestedInDragSource(
    const SourceDetails& details)
{
    return details.description.isString()
        && StartsWithAny(details.description.toString(),
                         { "availableAudioUID#", "availableVirtualUID#", "channelAudioUID#", "channelVirtualUID#" });
}

void SessionEditChannelAssignment::AssignableDragAndDropTarget::itemDropped(const SourceDetails& details)
{
    if ((audioDevice != nullptr && details.sourceComponent.get() == audioDevice.get())
        || !isInterestedInDragSource(details))
        return;
    const auto description = details.description.toString();
    if (description.startsWith("availableAudioUID#") || description.startsWith("availableVirtualUID#"))
    {
        if (row.HasChannel())
        {
            row.insertRequested(description);
            return;
        }
        if (description.startsWith("availableAudioUID#"))
        {
            SetAudioDevice(CreateAudioDeviceFromDescription(description, row.hidDevices, row.firmwareUpdater,
                                                            row.firmwareWatcher, row.session));
            if (audioDevice != nullptr && audioDevice->typeCode == 85)
            {
                row.colour.Set(juce::Colour(0x00000000u));
                return;
            }
        }
        else
        {
            SetVirtualDevice(CreateVirtualDeviceFromDescription(description));
        }
        row.colour.Set(row.colourSource ? row.colourSource() : juce::Colour(0x00000000u));
        return;
    }
    // A card from a row: the source row's position comes first.
    row.moveRequested(SourcePositionOf(description));
}

// ---------------------------------------------------------------------------------------------------------------
// Row

SessionEditChannelAssignment::AssignableChannel::AssignableChannel(HidDevices& hid, FirmwareUpdater& updater,
                                                                   FirmwareWatcher& watcher, TaloPlexoSession& s,
                                                                   std::function<juce::Colour()> source)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s),
      colourSource(std::move(source))
{
    virtualRecord.inputLevelDB = -12.0f;
    headphoneIcon = plexo::pictures::Make(kHeadphoneIcon);

    connections.emplace_back(uid.Changed.connect([this](const ChannelUID& u) { dropTarget.OnUIDChanged(u); }));
    connections.emplace_back(colour.Changed.connect([this](const juce::Colour&) { dropTarget.OnColourChanged(); }));
    connections.emplace_back(position.Changed.connect([this](const int&) { dropTarget.UpdateCardIds(); }));
    dropTarget.OnUIDChanged(uid.Get());

    addAndMakeVisible(dropTarget);
    addAndMakeVisible(clearButton);
    clearButton.onClick = [this] { uid.Set(ChannelUID {}); };

    auto image = plexo::pictures::Make(kColourPickerIcon);
    colourButton.setImages(image.get());
    colourButton.onClick = [this] {
        colourButton.setVisible(false);
        clearButton.setVisible(false);
        colourRequested();
    };
    addChildComponent(colourButton);
    addMouseListener(this, true);

    connections.emplace_back(uid.Changed.connect([this](const ChannelUID& u) { OnUIDChanged(u); }));
    connections.emplace_back(colour.Changed.connect([this](const juce::Colour&) { repaint(); }));
    connections.emplace_back(headphoneIndex.Changed.connect([this](const int&) { repaint(); }));
    targetAdded = hidDevices.TargetAdded.connect([this](int target) { OnTargetChanged(target); });
    targetRemoved = hidDevices.TargetRemoved.connect([this](int target) { OnTargetChanged(target); });
    transmitterAdded = session.TransmitterAdded.connect(
        [this](BaseSessionInfo::UID u) { OnTransmitterChanged(u); });
    transmitterRemoved = session.TransmitterRemoved.connect(
        [this](BaseSessionInfo::UID u) { OnTransmitterChanged(u); });

    plusIcon = plexo::pictures::Make(kPlusIcon);
    UpdateButtons();
    repaint();
}

SessionEditChannelAssignment::AssignableChannel::~AssignableChannel()
{
    removeMouseListener(this);
}

bool SessionEditChannelAssignment::AssignableChannel::IsVirtual() const
{
    const auto u = uid.Get();
    return HasChannel() && (u.sessionUID.commsUID == 4 || u.sessionUID.commsUID == 5)
        && u.sessionUID.type == BaseSessionInfo::None;
}

bool SessionEditChannelAssignment::AssignableChannel::HoldsNonMakerDevice() const
{
    return dropTarget.audioDevice != nullptr && !dropTarget.audioDevice->isMakerDevice;
}

void SessionEditChannelAssignment::AssignableChannel::UpdateButtons()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const bool hover = isShowing() && getScreenBounds().contains(mouse);
    const bool hasChannel = HasChannel();
    const auto u = uid.Get();

    bool warning = false;
    if (hasChannel && !plexo::IsVirtualDeviceUID(u) && !HoldsNonMakerDevice())
    {
        const auto info = hidDevices.GetDeviceInfo(u.sessionUID.commsUID);
        if (u.sessionUID.type == BaseSessionInfo::Transmitter1 || u.sessionUID.type == BaseSessionInfo::Transmitter2)
        {
            const auto report = info ? session.ReadTransmitter(u.sessionUID) : std::nullopt;
            warning = !(report && report->present);
        }
        else
        {
            warning = !info;
        }
    }
    clearButton.colour.Set(juce::Colour(warning ? kWarningRed : 0xffffffffu));
    clearButton.setVisible(hasChannel && (warning || hover));
    colourButton.setVisible(hasChannel && hover);
}

void SessionEditChannelAssignment::AssignableChannel::AssignColour()
{
    const auto info = hidDevices.GetDeviceInfo(uid.Get().sessionUID.commsUID);
    if (info && info->productId == 85)
        colour.Set(juce::Colour(0x00000000u));
    else
        colour.Set(colourSource ? colourSource() : juce::Colour(0x00000000u));
}

void SessionEditChannelAssignment::AssignableChannel::OnUIDChanged(ChannelUID u)
{
    plusIcon = u == ChannelUID {} ? plexo::pictures::Make(kPlusIcon) : nullptr;
    UpdateButtons();
    repaint();
}

void SessionEditChannelAssignment::AssignableChannel::OnTargetChanged(int target)
{
    if (target == uid.Get().sessionUID.commsUID)
        UpdateButtons();
}

void SessionEditChannelAssignment::AssignableChannel::OnTransmitterChanged(BaseSessionInfo::UID u)
{
    const auto mine = uid.Get();
    if (u.commsUID != mine.sessionUID.commsUID)
        return;
    if ((u.type == BaseSessionInfo::Transmitter1 && mine.inputChannelBitmap == 1)
        || (u.type == BaseSessionInfo::Transmitter2 && mine.inputChannelBitmap == 2))
        UpdateButtons();
}

void SessionEditChannelAssignment::AssignableChannel::mouseEnter(const juce::MouseEvent&)
{
    UpdateButtons();
}

void SessionEditChannelAssignment::AssignableChannel::mouseExit(const juce::MouseEvent&)
{
    UpdateButtons();
}

void SessionEditChannelAssignment::AssignableChannel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (headphoneIndex.Get() != -1)
    {
        const int x0 = (w - 25) / 2;
        if (headphoneIcon != nullptr)
            headphoneIcon->drawWithin(g, juce::Rectangle<float>(float(x0 + 5), -1.0f, 13.0f, 30.0f),
                                      juce::RectanglePlacement::centred, 1.0f);
        g.setColour(juce::Colours::white);
        g.setFont(GetFont(0, 17.6f));
        g.drawText(juce::String(headphoneIndex.Get() + 1), juce::Rectangle<int>(x0 + 18, -1, 12, 30),
                   juce::Justification::centred, true);
    }
    const juce::Rectangle<float> card(0.0f, 28.0f, float(w), float(h - 67));
    if (!HasChannel())
    {
        g.setColour(juce::Colours::white);
        g.fillRoundedRectangle(card, 4.0f);
        g.setColour(juce::Colour(kRowCardColour));
        g.fillRoundedRectangle(card.reduced(1.0f), 4.0f);
    }
    else
    {
        g.setColour(juce::Colour(kRowCardColour));
        g.fillRoundedRectangle(card, 4.0f);
    }
    if (plusIcon != nullptr)
        plusIcon->drawWithin(g, juce::Rectangle<float>(21.0f, 21.0f).withCentre(card.getCentre()),
                             juce::RectanglePlacement::centred, 1.0f);
    if (HasChannel() && card.getHeight() > 0.0f)
    {
        const float barHeight = std::min(10.0f, card.getHeight());
        juce::Path bar;
        bar.addRoundedRectangle(card.getX(), card.getBottom() - barHeight, card.getWidth(), barHeight, 3.0f, 3.0f,
                                false, false, true, true);
        g.setColour(colour.Get());
        g.fillPath(bar);
    }
}

void SessionEditChannelAssignment::AssignableChannel::resized()
{
    const int w = getWidth(), h = getHeight();
    colourButton.setBounds((w - 27) / 2, h - 27, 27, 27);
    dropTarget.setBounds((w - 100) / 2 - 3, 28 + (h - 77 - 100) / 2 + 10, 106, 106);
    clearButton.setBounds((w - 14) / 2, 28, 14, 14);
}

// ---------------------------------------------------------------------------------------------------------------
// Descriptions

namespace {

/** A whole decimal int, optionally signed; anything else (empty, other characters, out of range) reads 0. */
int ParseField(const juce::String& field)
{
    const auto text = field.toStdString();
    if (text.empty() || text.size() > 11)
        return 0;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return 0;
    long long value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return value < INT_MIN || value > INT_MAX ? 0 : int(value);
}

/** The fields after the card's prefix (and after the source position of a card in a row). */
juce::StringArray FieldsOf(const juce::String& description, const char* rowPrefix)
{
    juce::StringArray tokens;
    tokens.addTokens(description, "#", "");
    const int first = description.startsWith(rowPrefix) ? 2 : 1;
    juce::StringArray fields;
    for (int i = first; i < tokens.size(); ++i)
        fields.add(tokens[i]);
    return fields;
}

} // namespace

std::unique_ptr<AudioDevice> SessionEditChannelAssignment::CreateAudioDeviceFromDescription(
    const juce::String& description, HidDevices& hid, FirmwareUpdater& updater, FirmwareWatcher& watcher,
    TaloPlexoSession& s)
{
    const auto f = FieldsOf(description, "channelAudioUID#");
    ChannelUID u;
    u.sessionUID.commsUID = ParseField(f[0]);
    u.sessionUID.type = ParseField(f[1]);
    u.inputChannelBitmap = std::uint32_t(ParseField(f[2]));
    const auto product = std::uint16_t(ParseField(f[3]) & 0xffff);
    return std::make_unique<AudioDevice>(hid, updater, watcher, s, u, product, plexo::UnescapeDescriptionField(f[4]),
                                         plexo::UnescapeDescriptionField(f[5]),
                                         plexo::UnescapeDescriptionField(f[6]));
}

std::unique_ptr<VirtualDevice> SessionEditChannelAssignment::CreateVirtualDeviceFromDescription(
    const juce::String& description)
{
    const auto f = FieldsOf(description, "channelVirtualUID#");
    return std::make_unique<VirtualDevice>(BaseSessionInfo::UID { ParseField(f[0]), BaseSessionInfo::None }, 1,
                                           plexo::UnescapeDescriptionField(f[1]));
}

int SessionEditChannelAssignment::SourcePositionOf(const juce::String& description)
{
    if (!description.startsWith("channelAudioUID#") && !description.startsWith("channelVirtualUID#"))
        return -1;
    juce::StringArray tokens;
    tokens.addTokens(description, "#", "");
    return ParseField(tokens[1]);
}

const std::array<juce::Colour, 12>& SessionEditChannelAssignment::ChannelColourPalette()
{
    static const std::array<juce::Colour, 12> palette = [] {
        std::array<juce::Colour, 12> colours;
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = juce::Colour(plexo::kChannelPalette[i]);
        return colours;
    }();
    return palette;
}
