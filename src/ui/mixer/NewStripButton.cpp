/*
 * Offers the channels that can still be added and adds the chosen one. A click on the button runs
 * Update, which closes the previous box, replaces the rows with new ones from the devices and the
 * session, sizes the list to them and lends itself to a new call-out box. Each row carries its own
 * channel uid, gives it to the session and then emits the signal owned by the button. The popover
 * is a member of the button, so it outlives the boxes that show it, and its rows last until the
 * next Update. Signals from outside end in Close, except an answered firmware query, which
 * rebuilds a list that is on screen.
 */
#include "ui/mixer/NewStripButton.h"

#include "core/ShownText.h"
#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "pads/TaloPlexoKadraPads.h"
#include "session/DeviceNames.h"
#include "ui/mixer/InputPanels.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <cmath>

namespace {

// For these two types AddDeviceRows also accepts a ready receiver and takes the product code from
// the session's device.
bool IsThroughReceiver(int type)
{
    return type == BaseSessionInfo::Transmitter1 || type == BaseSessionInfo::Transmitter2;
}

} // namespace

NewStripPopover::Item::Item(std::unique_ptr<juce::Drawable> icon_, const juce::String& text_)
    : plexo::Keyless<juce::Button>(juce::String()), icon(std::move(icon_)), text(plexo::ShownText(text_))
{
    // A highlighted row has a light background, so its picture needs a copy with white turned to
    // black. A row without an icon gets neither, and paintButton then draws only the text.
    if (icon != nullptr)
        highlightedIcon = strip_images::Recoloured(*icon, juce::Colours::white, juce::Colours::black);
}

NewStripPopover::Item::~Item() = default;

void NewStripPopover::Item::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void NewStripPopover::Item::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const float w = float(getWidth()), h = float(getHeight());
    // A set flag rounds the corners on its side, the other way round from JUCE's own buttons,
    // where it flattens them. Update sets the top flag on the first row and the bottom flag on the
    // last.
    const bool top = isConnectedOnTop(), bottom = isConnectedOnBottom();
    juce::Path shape;
    shape.addRoundedRectangle(0.0f, 0.0f, w, h, 4.0f, 4.0f, top, top, bottom, bottom);
    const auto from = juce::Colour(highlighted ? 0xffb7b7b7u : 0xff424242u);
    const auto to = juce::Colour(highlighted ? 0xffe3e3e3u : 0xff2d2d2du);
    g.setGradientFill(juce::ColourGradient(from, 0.0f, 0.0f, to, 0.0f, h, false));
    g.fillPath(shape);

    // The picture is centred on a whole pixel: in a row 40 high it starts at floor((40 - 21) / 2)
    // = 9.
    if (auto* image = highlighted ? highlightedIcon.get() : icon.get())
        image->drawWithin(g, juce::Rectangle<float>(9.0f, std::floor((h - 21.0f) / 2.0f), 21.0f, 21.0f),
                          juce::RectanglePlacement::centred, 1.0f);

    g.setColour(highlighted ? juce::Colours::black : juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawText(text, juce::Rectangle<int>(49, 0, std::max(getWidth() - 49, 0), getHeight()),
               juce::Justification::centredLeft, true);
}

NewStripPopover::NewStripPopover(HidDevices& hid_, TaloPlexoSession& session_, TaloPlexoKadraPads& pads_,
                                 sigslot::signal_st<>& added_)
    : hid(hid_), session(session_), pads(pads_), added(added_)
{
    connections[0] = pads.deviceUID.Changed.connect([this](const BaseSessionInfo::UID&) { Close(); });
    connections[1] = pads.state.Changed.connect([this](const KadraPads::StateType&) { Close(); });
    // Without the parent test an answer would open a list that the user has not asked for. The
    // rebuild uses the button bounds kept from the last opening.
    connections[2] = session.updateNeedAnswers->Answered.connect([this](int) {
        if (findParentComponentOfClass<juce::CallOutBox>() != nullptr)
            Update(buttonBounds);
    });
}

NewStripPopover::~NewStripPopover()
{
    // Otherwise the box would stay on screen with an empty holder once this component has left it.
    Close();
}

// Finds the box by walking up from this component, so it does nothing while the list is not shown.
// The box is deleted later by the message loop, not within this call.
void NewStripPopover::Close()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->exitModalState(0);
}

void NewStripPopover::AddRow(std::unique_ptr<juce::Drawable> icon, const juce::String& text, bool enabled,
                             ChannelUID uid)
{
    auto item = std::make_unique<Item>(std::move(icon), text);
    item->setEnabled(enabled);
    item->onClick = [this, uid] {
        // Adding changes the layout, which closes the box; the rows stay until the next opening.
        auto& signal = added;
        // The signal goes out after AddChannel has returned, through a reference fetched
        // beforehand, so nothing captured by the row is read once the session has changed.
        session.AddChannel(uid);
        signal();
    };
    addAndMakeVisible(*item);
    items.push_back(std::move(item));
}

// Adds a row for each listed channel whose device has info and is ready. The argument is the
// number of device slots already taken.
void NewStripPopover::AddDeviceRows(int assigned)
{
    auto& answers = *session.updateNeedAnswers;
    for (const auto& record : ListAssignableChannels(hid, false, [&answers](int t) { return answers.Find(t); }))
    {
        const auto& uid = record.sessionUID;
        const TaloPlexoSession::AudioDeviceChannel* slot = nullptr;
        // The search stops at the first match. A slot that is found supplies the session's own
        // name for the row and also disables it, since the channel is already in use.
        for (int s = 0; s < TaloPlexoSession::kNumDeviceSlots && slot == nullptr; ++s)
            if (session.audioDeviceChannels[size_t(s)].uid.Get() == record)
                slot = &session.audioDeviceChannels[size_t(s)];

        // The info is dereferenced below, so a device without it is left out.
        const auto info = hid.GetDeviceInfo(uid.commsUID);
        if (!info)
            continue;
        if (!session.IsDeviceReady(record))
        {
            // A transmitter seen through its receiver counts as ready when its receiver is.
            if (!IsThroughReceiver(uid.type))
                continue;
            // The receiver's uid is built from the product id and the same commsUID, and is asked
            // about the same input channels as the transmitter.
            const auto receiver = GetSessionUID(info->productId, uid.commsUID);
            if (!session.IsDeviceReady(ChannelUID { receiver, record.inputChannelBitmap }))
                continue;
        }

        // The info's product id is the default. For a transmitter the session's device entry names
        // the transmitter's own product, as long as that entry is not free.
        std::uint16_t code = info->productId;
        if (IsThroughReceiver(uid.type))
            if (const auto& device = session.GetDevice(uid); !device.IsFree())
                code = device.wireless.transmitterProduct.Get();

        auto text = slot != nullptr ? ChannelNameShown(slot->name.Get()) : GetDeviceName(hid, record, code);
        // The icon stays null for code 85, which gets a longer text instead; Item accepts a null
        // icon.
        std::unique_ptr<juce::Drawable> icon;
        if (code == 85)
            text << " Quillon";
        else
            icon = CreateChannelTypeIcon(kDeviceChannel1);
        // Once the taken slots reach kNumDeviceSlots, every device row is disabled, not just those
        // already in use.
        AddRow(std::move(icon), text, slot == nullptr && assigned < TaloPlexoSession::kNumDeviceSlots, record);
    }
}

void NewStripPopover::Update(juce::Rectangle<int> button)
{
    buttonBounds = button;
    Close();
    // The rows are detached and then destroyed, so no pointer to a row may be kept across an
    // Update.
    removeAllChildren();
    items.clear();

    int assigned = 0;
    for (int s = 0; s < TaloPlexoSession::kNumDeviceSlots; ++s)
        if (!plexo::IsEmpty(session.audioDeviceChannels[size_t(s)].uid.Get()))
            ++assigned;
    AddDeviceRows(assigned);

    // Either virtual channel can hold either source, so both are compared before a row is offered.
    const auto virtualUses = [this](int commsUID) {
        return session.virtualChannels[0].uid.Get().sessionUID.commsUID == commsUID
               || session.virtualChannels[1].uid.Get().sessionUID.commsUID == commsUID;
    };
    AddRow(CreateChannelTypeIcon(kVirtualChannel1), TRANS("SYSTEM"), !virtualUses(4), ChannelUID { { 4, 0 }, 1 });
    AddRow(CreateChannelTypeIcon(kVirtualChannel2), TRANS("VIRTUAL"), !virtualUses(5), ChannelUID { { 5, 0 }, 1 });
    AddRow(CreateChannelTypeIcon(kSoundsChannel), TRANS("SOUNDS"), plexo::IsEmpty(session.soundsChannel.uid.Get()),
           ChannelUID { { 8, 0 }, 1 });

    // The three fixed rows are always there, so the first and the last row are never the same one.
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setConnectedEdges(i == 0 ? juce::Button::ConnectedOnTop
                                           : i + 1 == items.size() ? juce::Button::ConnectedOnBottom : 0);

    const auto font = GetFont(0, 14.0f);
    int W = kMinWidth;
    // The text starts at 49, so the 75 leaves 26 pixels to its right. A text 120.5 wide gives 121
    // + 75 = 196; one 90 wide gives 165 and the minimum of 180 holds.
    for (const auto& item : items)
        W = std::max(W, int(std::ceil(font.getStringWidthFloat(item->text))) + 75);
    const int H = kRowHeight * int(items.size());
    setSize(W, H);
    // setSize calls resized only when the size changes; a rebuild with the same size would leave
    // the new rows without bounds.
    resized();

    // Up to four rows point at a single pixel beside the button, a longer list at the button
    // itself. For a button at 100, 400 sized 35 x 41 and a list of 180 x 120, x is 100 + 17 + 90 +
    // 30 = 237 and y is 400 + 20 - 60 - 20 = 340.
    if (H <= 160)
        targetArea = { button.getX() + (button.getWidth() - 1) / 2 + W / 2 + 30,
                       button.getY() + (button.getHeight() - 1) / 2 - H / 2 - 20, 1, 1 };
    else
        targetArea = button;

    // The box owns the holder, but the holder only borrows this popover. Adding it here also takes
    // it out of the previous holder, whose box may still be waiting for deletion.
    auto holder = std::make_unique<plexo::PopoverHolder>();
    holder->setSize(W, H);
    holder->addAndMakeVisible(*this);
    setTopLeftPosition(0, 0);
    // Where a window cannot change its always-on-top state in place (X11), JUCE would replace the box's window
    // to put it on top; a box created while an always-on-top window exists starts on top. The anchor is
    // never shown and goes right after.
    juce::Component anchor;
    anchor.setAlwaysOnTop(true);
    anchor.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(holder), targetArea, nullptr);
    anchor.removeFromDesktop();
    box.setComponentID("NoOutlinePopover");
    box.setAlwaysOnTop(true);
    box.setArrowSize(0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed(false);
}

void NewStripPopover::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void NewStripPopover::resized()
{
    int y = 0;
    const int w = getWidth(), h = getHeight();
    for (auto& item : items)
    {
        // The last row is cut to the height that is left: a height of 100 gives rows of 40, 40 and
        // 20.
        const int rh = std::min(h - y, kRowHeight);
        item->setBounds(0, y, w, rh);
        y += rh;
    }
}

// The popover keeps a reference to the signal, which is declared before it and therefore is built
// earlier and destroyed later.
NewStripButton::NewStripButton(HidDevices& hid_, TaloPlexoSession& session_, TaloPlexoKadraPads& pads)
    : plexo::Keyless<juce::Button>(juce::String()), hid(hid_), session(session_), icon(strip_images::AddPlus()),
      popover(hid_, session_, pads, added)
{
    setTooltip(TRANS("TOOLTIP_ADD_CHANNEL"));
    // The box is launched without a parent, so it needs screen coordinates. They are read at each
    // click because the button may have moved.
    onClick = [this] { popover.Update(getScreenBounds()); };
    // The connections are declared after the popover and so are destroyed first; none of these
    // slots can reach a destroyed popover.
    connections[0] = hid.TargetAdded.connect([this](int) { popover.Close(); });
    connections[1] = hid.TargetRemoved.connect([this](int) { popover.Close(); });
    connections[2] = session.LayoutChanged.connect([this] { popover.Close(); });
}

NewStripButton::~NewStripButton() = default;

void NewStripButton::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void NewStripButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const int w = getWidth(), h = getHeight();
    g.setColour(juce::Colour(down ? 0xff131313u : 0xff171717u));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    // Integer division keeps the plus on whole pixels: a width of 35 or 36 puts it at x = 10.
    if (icon != nullptr)
        icon->drawWithin(g, juce::Rectangle<float>(float((w - 15) / 2), float((h - 15) / 2), 15.0f, 15.0f),
                         juce::RectanglePlacement::centred, 1.0f);
}
