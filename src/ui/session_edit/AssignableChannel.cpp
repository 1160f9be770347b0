/*
 * Runs one channel slot whose uid property decides what the row shows. Setting uid signals the
 * drop target, which handles the card, and the row itself, which updates its plus icon and buttons
 * and repaints. Device and transmitter signals for the row's own device lead to UpdateButtons,
 * where the warning state is worked out afresh instead of being stored. Colour and headphone
 * changes lead to a repaint. The services passed in are held by reference and must outlive the
 * row.
 */
#include "ui/session_edit/AssignableChannel.h"

#include "devices/hid/HidDevices.h"
#include "session/SessionLayout.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/TopBarPictures.h"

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

} // namespace

AssignableChannel::AssignableChannel(HidDevices& hid, FirmwareUpdater& updater,
                                                                   FirmwareWatcher& watcher, TaloPlexoSession& s,
                                                                   std::function<juce::Colour()> source)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s),
      colourSource(std::move(source))
{
    virtualRecord.inputLevelDB = -12.0f;
    headphoneIcon = plexo::pictures::Make(kHeadphoneIcon);

    // The drop target is connected and brought up to date ahead of the row's own handlers, because
    // UpdateButtons looks at dropTarget.audioDevice to decide on the warning.
    connections.emplace_back(uid.Changed.connect([this](const ChannelUID& u) { dropTarget.OnUIDChanged(u); }));
    connections.emplace_back(colour.Changed.connect([this](const juce::Colour&) { dropTarget.OnColourChanged(); }));
    connections.emplace_back(position.Changed.connect([this](const int&) { dropTarget.UpdateCardIds(); }));
    dropTarget.OnUIDChanged(uid.Get());

    addAndMakeVisible(dropTarget);
    addAndMakeVisible(clearButton);
    // Clearing just empties uid; the card, plus icon and buttons follow from its Changed signal.
    clearButton.onClick = [this] { uid.Set(ChannelUID {}); };

    auto image = plexo::pictures::Make(kColourPickerIcon);
    colourButton.setImages(image.get());
    colourButton.onClick = [this] {
        // Both buttons are hidden before the request goes out. They stay so until UpdateButtons
        // next runs, for example when the mouse enters or leaves.
        colourButton.setVisible(false);
        clearButton.setVisible(false);
        colourRequested();
    };
    addChildComponent(colourButton);
    // The row listens to itself with nested children included, so entering or leaving the card or
    // a button also updates the hover state.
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

AssignableChannel::~AssignableChannel()
{
    // Matches the addMouseListener call in the constructor.
    removeMouseListener(this);
}

bool AssignableChannel::IsVirtual() const
{
    const auto u = uid.Get();
    return HasChannel() && (u.sessionUID.commsUID == 4 || u.sessionUID.commsUID == 5)
        && u.sessionUID.type == BaseSessionInfo::None;
}

bool AssignableChannel::HoldsNonMakerDevice() const
{
    return dropTarget.audioDevice != nullptr && !dropTarget.audioDevice->isMakerDevice;
}

void AssignableChannel::UpdateButtons()
{
    // Hover is taken from the pointer's place on the screen, not from the enter or exit event.
    // Moving onto a child makes the row itself receive an exit although the pointer is still
    // inside, and device signals call this with no mouse event at all.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const bool hover = isShowing() && getScreenBounds().contains(mouse);
    const bool hasChannel = HasChannel();
    const auto u = uid.Get();

    bool warning = false;
    // Virtual channels and other makers' devices are left out, as the warning rests on what
    // hidDevices and the session report.
    if (hasChannel && !plexo::IsVirtualDeviceUID(u) && !HoldsNonMakerDevice())
    {
        const auto info = hidDevices.GetDeviceInfo(u.sessionUID.commsUID);
        if (u.sessionUID.type == BaseSessionInfo::Transmitter1 || u.sessionUID.type == BaseSessionInfo::Transmitter2)
        {
            // A transmitter needs its device to be known, a report to exist and that report to say
            // present. If one of the three is missing the row warns; for other types a known
            // device is enough.
            const auto report = info ? session.ReadTransmitter(u.sessionUID) : std::nullopt;
            warning = !(report && report->present);
        }
        else
        {
            warning = !info;
        }
    }
    clearButton.colour.Set(juce::Colour(warning ? kWarningRed : 0xffffffffu));
    // A warning shows the clear button without hover, so a row whose device has gone can be seen
    // and emptied. The colour button needs the hover in either case.
    clearButton.setVisible(hasChannel && (warning || hover));
    colourButton.setVisible(hasChannel && hover);
}

void AssignableChannel::AssignColour()
{
    // The product is tested only when device info exists; a row without info takes its colour from
    // colourSource. With no colourSource set the result is transparent black.
    const auto info = hidDevices.GetDeviceInfo(uid.Get().sessionUID.commsUID);
    if (info && info->productId == 85)
        colour.Set(juce::Colour(0x00000000u));
    else
        colour.Set(colourSource ? colourSource() : juce::Colour(0x00000000u));
}

void AssignableChannel::OnUIDChanged(ChannelUID u)
{
    // The icon doubles as a flag for paint: it exists while the row is empty and is null once a
    // channel is set.
    plusIcon = u == ChannelUID {} ? plexo::pictures::Make(kPlusIcon) : nullptr;
    UpdateButtons();
    repaint();
}

void AssignableChannel::OnTargetChanged(int target)
{
    // Device signals go to each row, and those about another device are dropped here.
    if (target == uid.Get().sessionUID.commsUID)
        UpdateButtons();
}

void AssignableChannel::OnTransmitterChanged(BaseSessionInfo::UID u)
{
    const auto mine = uid.Get();
    if (u.commsUID != mine.sessionUID.commsUID)
        return;
    // The row's input bitmap is matched with the transmitter: 1 goes with Transmitter1 and 2 with
    // Transmitter2. A change to the other transmitter of the same device causes no update.
    if ((u.type == BaseSessionInfo::Transmitter1 && mine.inputChannelBitmap == 1)
        || (u.type == BaseSessionInfo::Transmitter2 && mine.inputChannelBitmap == 2))
        UpdateButtons();
}

void AssignableChannel::mouseEnter(const juce::MouseEvent&)
{
    UpdateButtons();
}

void AssignableChannel::mouseExit(const juce::MouseEvent&)
{
    UpdateButtons();
}

void AssignableChannel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (headphoneIndex.Get() != -1)
    {
        // The icon and number form a block 25 wide, centred in the row. The index counts from 0
        // and is shown from 1, so index 0 reads "1", and -1 draws nothing.
        const int x0 = (w - 25) / 2;
        if (headphoneIcon != nullptr)
            headphoneIcon->drawWithin(g, juce::Rectangle<float>(float(x0 + 5), -1.0f, 13.0f, 30.0f),
                                      juce::RectanglePlacement::centred, 1.0f);
        g.setColour(juce::Colours::white);
        g.setFont(GetFont(0, 17.6f));
        g.drawText(juce::String(headphoneIndex.Get() + 1), juce::Rectangle<int>(x0 + 18, -1, 12, 30),
                   juce::Justification::centred, true);
    }
    // The card runs from 28 to h - 39, leaving room for the headphone line above and the colour
    // button below. At a height of 300 it ends at 261 and the button starts at 273.
    const juce::Rectangle<float> card(0.0f, 28.0f, float(w), float(h - 67));
    if (!HasChannel())
    {
        // The outline of an empty row comes from two fills: white first, then the card colour one
        // pixel further in.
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
        // The bar is 10 high, or as high as the card when that is less: a row of 72 has a card of
        // 5 and a bar of 5. The outer test skips rows of 67 or less, where no card height is left.
        const float barHeight = std::min(10.0f, card.getHeight());
        juce::Path bar;
        // Only the two bottom corners are rounded, so the bar follows the card's lower edge and
        // stays straight on top.
        bar.addRoundedRectangle(card.getX(), card.getBottom() - barHeight, card.getWidth(), barHeight, 3.0f, 3.0f,
                                false, false, true, true);
        g.setColour(colour.Get());
        g.fillPath(bar);
    }
}

void AssignableChannel::resized()
{
    const int w = getWidth(), h = getHeight();
    colourButton.setBounds((w - 27) / 2, h - 27, 27, 27);
    // The drop target is a 106 square, 3 pixels wider on the left and right than a centred 100. In
    // a row 120 wide and 300 high it starts at x = 7 and y = 28 + 61 + 10 = 99.
    dropTarget.setBounds((w - 100) / 2 - 3, 28 + (h - 77 - 100) / 2 + 10, 106, 106);
    clearButton.setBounds((w - 14) / 2, 28, 14, 14);
}
