/*
 * Draws and runs the card of one device channel, from live state to mouse handling. Signals from
 * the transport, the session and the updater lead to RefreshState or RefreshDisplayName, which
 * store what paint and the child components then show. A press starts an identify and a timer, and
 * whichever of release, timer or destruction comes at the right moment ends it through
 * EndIdentify. A drag packs the card's stored values into one text, from which a drop target can
 * rebuild the card.
 */
#include "ui/session_edit/AudioDevice.h"

#include "core/ShownText.h"
#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/hid/UpdateMode.h"
#include "devices/session/UpdateCheck.h"
#include "session/DeviceNames.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/StripImages.h"
#include "ui/session_edit/DragDescription.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/DeviceIcons.h"
#include "updates/engines/FirmwareUpdater.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/packages/VersionString.h"

#include <algorithm>

namespace {

constexpr juce::uint32 kCardColour = 0xff181818u;
constexpr juce::uint32 kVersionColour = 0xff666666u;
constexpr juce::uint32 kAlertColour = 0xffc40e0eu;
constexpr juce::uint32 kBadgeColour = 0xffab9869u;

// Product 35 also gets a badge but is not listed here; the constructor tests for it separately,
// since its badge is drawn differently.
bool HasWirelessBadge(std::uint16_t code)
{
    switch (code)
    {
    case 30: case 31: case 41: case 42: case 45: case 46: case 68: case 70: case 86: case 88: case 99: return true;
    default: return false;
    }
}

/** Devices of the wireless systems, numbered when more than one of a product is connected. */
bool IsNumbered(std::uint16_t code)
{
    if (IsWirelessTransmitterProduct(code))
        return true;
    switch (code)
    {
    case 31: case 42: case 46: case 70: case 88: case 97: case 106: return true;
    default: return false;
    }
}

bool IsTransmitterChannel(const ChannelUID& uid)
{
    return uid.sessionUID.type == BaseSessionInfo::Transmitter1 || uid.sessionUID.type == BaseSessionInfo::Transmitter2;
}

/** The channel badge of a two-channel device: "TX1"/"TX2" (33 x 18), or a microphone and the digit for the
    two inputs of product 35 (24 x 18 and 25 x 18). */
std::unique_ptr<juce::Drawable> CreateChannelBadge(std::uint16_t code, std::uint32_t bitmap)
{
    const bool microphone = code == 35;
    const int w = microphone ? (bitmap == 1 ? 24 : 25) : 33;
    // The image starts out cleared, so the corners outside the rounded rectangle stay transparent.
    juce::Image image(juce::Image::ARGB, w, 18, true);
    {
        // The Graphics object lives only in this block, so drawing has ended before the image is
        // handed to the drawable.
        juce::Graphics g(image);
        g.setColour(juce::Colour(kBadgeColour));
        g.fillRoundedRectangle(image.getBounds().toFloat(), 2.0f);
        g.setColour(juce::Colours::white);
        g.setFont(GetFont(1, 12.0f));
        const juce::String digit = bitmap == 1 ? "1" : "2";
        if (microphone)
        {
            strip_images::Recoloured(*strip_images::Microphone(), juce::Colours::black, juce::Colours::white)
                ->drawWithin(g, { 3.0f, 2.0f, 10.0f, 14.0f }, juce::RectanglePlacement::centred, 1.0f);
            // The digit takes the space right of the microphone and stops 2 pixels short of the
            // edge: with w = 24 it spans x 12 to 22.
            g.drawText(digit, juce::Rectangle<int>(12, 0, w - 14, 18), juce::Justification::centred, false);
        }
        else
        {
            g.drawText("TX" + digit, image.getBounds(), juce::Justification::centred, false);
        }
    }
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}

FirmwareVersion Unpacked(std::uint32_t packed)
{
    // The lowest byte becomes the first field and the top byte is ignored: 0x030201 gives { 1, 2,
    // 3 }.
    return { std::uint8_t(packed & 0xFF), std::uint8_t((packed >> 8) & 0xFF), std::uint8_t((packed >> 16) & 0xFF) };
}

} // namespace

namespace plexo {

// All three parts have to match: commsUID 2 with type None and bitmap 1 is such a slot, but the
// same uid with bitmap 2 is not. The card's constructor derives isMakerDevice from this, and with
// it which children and signals the card gets.
bool IsNonMakerSlot(const ChannelUID& uid) noexcept
{
    return uid.sessionUID.commsUID >= 0 && uid.sessionUID.commsUID <= 3 && uid.sessionUID.type == BaseSessionInfo::None
           && uid.inputChannelBitmap == 1;
}

juce::String VersionText(FirmwareVersion v)
{
    // RefreshState strips the same translated word and space when it reads a version back from the
    // shown text, so the two must be changed together.
    return juce::translate("VERSION") + " " + juce::String::formatted("%d.%d.%d", v.major, v.minor, v.patch);
}

std::unique_ptr<juce::Drawable> CreateReceiverBadge()
{
    juce::Image image(juce::Image::ARGB, 29, 29, true);
    {
        juce::Graphics g(image);
        // Pulling the box in by half a pixel puts the 1-pixel outline on pixel centres and keeps
        // it inside the image.
        const auto box = image.getBounds().toFloat().reduced(0.5f);
        g.setColour(juce::Colours::black);
        g.fillRoundedRectangle(box, 5.0f);
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(box, 5.0f, 1.0f);
        g.setFont(GetFont(1, 11.0f));
        g.drawText("RX", juce::Rectangle<int>(0, 5, 29, 13), juce::Justification::centred, false);
        g.setColour(juce::Colour(0xffad9970u));
        g.fillRoundedRectangle({ 8.0f, 20.0f, 13.0f, 3.0f }, 1.5f);
    }
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}

} // namespace plexo

AudioDevice::AudioDevice(HidDevices& hid, FirmwareUpdater& updater, FirmwareWatcher& watcher, TaloPlexoSession& s,
                         ChannelUID u, std::uint16_t code, const juce::String& deviceName,
                         const juce::String& versionText, const juce::String& serial)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s), uid(u), typeCode(code),
      serialNumber(serial), name(deviceName), isMakerDevice(!plexo::IsNonMakerSlot(u))
{
    // The rounded corners leave parts of the bounds unpainted, so the parent has to draw behind
    // the card.
    setOpaque(false);
    setInterceptsMouseClicks(true, true);
    if (isMakerDevice)
    {
        // The given text has to be in place before RefreshState runs: with the device away it
        // stays on the card, and for a transmitter without a record the version is parsed back out
        // of it.
        SetVersionText(versionText);
        versionLine.setFont(GetFont(0, 13.0f));
        versionLine.setJustificationType(juce::Justification::centred);
        versionLine.setInterceptsMouseClicks(false, false);
        versionLine.setBorderSize({});
        addAndMakeVisible(versionLine);

        // The marker lets clicks through to the card, whose mouseDown then checks whether the
        // marker is visible.
        warningMarker.setInterceptsMouseClicks(false, false);
        addChildComponent(warningMarker);

        if (HasWirelessBadge(typeCode) || typeCode == 35)
        {
            auto image = CreateChannelBadge(typeCode, uid.inputChannelBitmap);
            channelBadge = std::make_unique<plexo::Keyless<juce::DrawableButton>>("channelBadge", juce::DrawableButton::ImageFitted);
            // The button makes its own copies of the images, so the local drawable may go at the
            // end of the block.
            channelBadge->setImages(image.get(), image.get(), image.get());
            channelBadge->setInterceptsMouseClicks(false, false);
            addAndMakeVisible(*channelBadge);
        }

        // Added after the version line, marker and badge, the overlay lies above them and dims
        // them too.
        overlay.setInterceptsMouseClicks(false, false);
        addChildComponent(overlay);

        targetAdded = hidDevices.TargetAdded.connect([this](int t) { OnHidTargetChanged(t); });
        targetRemoved = hidDevices.TargetRemoved.connect([this](int t) { OnHidTargetChanged(t); });
        transmitterAdded = session.TransmitterAdded.connect([this](BaseSessionInfo::UID t) { OnTransmitterChanged(t); });
        transmitterRemoved = session.TransmitterRemoved.connect([this](BaseSessionInfo::UID t) { OnTransmitterChanged(t); });
        // Every change of the updater's target matters, not just a change to this device: the card
        // that was being updated also has to drop its "UPDATING" text.
        updaterTarget = firmwareUpdater.Target.Changed.connect([this](const int&) { RefreshState(); });
        // A wireless device is asked off the message thread whether it needs new firmware: its answer
        // refreshes the card when it comes.
        updateNeedAnswered = session.ProcessUpdateNeedAnswers().Answered.connect([this](int t) {
            if (t == uid.sessionUID.commsUID)
                RefreshState();
        });
        RefreshState();
    }
    else
    {
        // The strips' input symbol is black: white on the card, black on a row's colour.
        inputIconDark = strip_images::InputSymbol();
        inputIcon = strip_images::Recoloured(*inputIconDark, juce::Colours::black, juce::Colours::white);
    }
    assignedConnection = assigned.Changed.connect([this](const bool& on) { UpdateIcon(on); });
    // RefreshState may have changed typeCode by now, so the icon is loaded for the settled
    // product. When the code did not change, this call is what gives the card its first icon.
    UpdateIcon(false);
}

AudioDevice::~AudioDevice()
{
    // The timer and these handlers are stopped before EndIdentify writes to the session, so a
    // change set off by that write cannot reach them in a card that is going away.
    stopTimer();
    for (auto* c : { &targetAdded, &targetRemoved, &updaterTarget, &transmitterAdded, &transmitterRemoved })
        c->disconnect();
    // Another card of the same device (a list rebuilt during a long press) leaves that card's blink alone.
    EndIdentify();
}

void AudioDevice::EndIdentify()
{
    if (!identifying)
        return;
    // Clearing the flag before the write makes a repeated call, such as from the destructor after
    // a release, return at once.
    identifying = false;
    SetDeviceIdentify(session, uid.sessionUID, false);
}

// Another device coming or going can still change this card's number. With like devices at targets
// 3 and 5, the card of 5 reads " (2)"; once 3 is gone the list has one entry and the suffix
// disappears.
void AudioDevice::OnHidTargetChanged(int target)
{
    if (target == uid.sessionUID.commsUID)
        RefreshState();
    else
        RefreshDisplayName();
}

void AudioDevice::OnTransmitterChanged(BaseSessionInfo::UID u)
{
    if (u.commsUID != uid.sessionUID.commsUID)
        return;
    // The first transmitter answers to bitmap 1 and the second to bitmap 2, so news of one leaves
    // the card of the other alone.
    if ((u.type == BaseSessionInfo::Transmitter1 && uid.inputChannelBitmap == 1)
        || (u.type == BaseSessionInfo::Transmitter2 && uid.inputChannelBitmap == 2))
        RefreshState();
}

void AudioDevice::RefreshState()
{
    const int target = uid.sessionUID.commsUID;
    const auto info = hidDevices.GetDeviceInfo(target);
    // With the device away, the version, icon and marker stay as last shown; the card is dimmed
    // and its number is worked out again.
    if (!info)
    {
        RefreshDisplayName();
        overlay.setVisible(true);
        return;
    }

    // These values describe the connected device itself. For a transmitter channel that device is
    // the receiver, so the block below replaces them with the transmitter's own.
    FirmwareVersion version = info->firmwareVersion;
    std::uint16_t newCode = info->productId;
    // A device still being asked shows no marker until its answer comes.
    const bool updateNeeded = session.ProcessUpdateNeedAnswers().Find(target).value_or(false);

    bool dim = false;
    if (IsTransmitterChannel(uid))
    {
        const auto& record = session.FindDevice(uid.sessionUID);
        if (record.IsFree())
        {
            // The receiver no longer reports this transmitter: keep the version shown.
            const auto prefix = juce::translate("VERSION") + " ";
            // Turns the shown text back into a version: "VERSION 1.2.3" loses its prefix and
            // "1.2.3" is parsed. Keeping newCode at typeCode skips the product change below.
            auto shown = versionLineText;
            if (shown.startsWith(prefix))
                shown = shown.substring(prefix.length());
            version = Unpacked(plexo::ParseVersionString(shown));
            newCode = typeCode;
            dim = true;
        }
        else
        {
            // A record may exist while the transmitter is absent or gives no report; the card then
            // shows 0.0.0 and is dimmed. One that is present but needs an update is dimmed as
            // well.
            const auto report = session.ReadTransmitter(uid.sessionUID);
            const bool connected = report && report->present;
            version = connected ? report->firmwareVersion : FirmwareVersion { 0, 0, 0 };
            newCode = record.wireless.transmitterProduct.Get();
            dim = !connected || session.IsTransmitterUpdateRequired(uid.sessionUID);
        }
    }

    if (newCode != typeCode)
    {
        // The comparison needs the old typeCode, so it comes before the assignment. A name equal
        // to the old product's default is replaced by the new default, while a name that differs
        // from it is kept.
        const bool defaultName = name == GetDeviceName(hidDevices, uid, typeCode);
        typeCode = newCode;
        if (defaultName)
            name = GetDeviceName(hidDevices, uid, typeCode);
        UpdateIcon(assigned.Get());
    }

    const bool warning = updateNeeded || plexo::IsInUpdateMode(*info);
    warningMarker.setVisible(warning);

    const bool updating = firmwareUpdater.Target.Get() == target;
    SetVersionText(updating ? juce::translate("UPDATING") : plexo::VersionText(version));
    // The alert colour serves both the "UPDATING" text and a version shown beside the marker.
    versionLine.setColour(juce::Label::textColourId, juce::Colour(updating || warning ? kAlertColour : kVersionColour));

    // The number depends on typeCode, so this follows the product change above.
    RefreshDisplayName();
    overlay.setVisible(dim);
}

void AudioDevice::SetVersionText(const juce::String& text)
{
    versionLineText = text;
    versionLine.setText(plexo::ShownText(text), juce::dontSendNotification);
}

void AudioDevice::RefreshDisplayName()
{
    juce::String suffix;
    if (IsNumbered(typeCode))
    {
        std::vector<int> like; // ascending, as the transport lists its targets
        for (const int t : hidDevices.GetTargets())
            if (const auto info = hidDevices.GetDeviceInfo(t); info && info->productId == typeCode)
                like.push_back(t);
        // The position among like devices gives the number: with targets 3, 5 and 9, where 3 and 9
        // share this product, the card of 9 is at index 1 and gets " (2)". A card whose target is
        // not in the list, or is alone in it, gets no suffix.
        const auto it = std::find(like.begin(), like.end(), uid.sessionUID.commsUID);
        if (it != like.end() && like.size() > 1)
            suffix = juce::String::formatted(" (%d)", int(it - like.begin()) + 1);
    }
    // Only the drawn name is shortened; name stays whole for the drag description.
    displayName = name.contains("Mirvex") ? juce::String("Mirvex") : name;
    displayName << suffix;
    repaint();
}

void AudioDevice::UpdateIcon(bool isAssigned)
{
    const bool variant = (typeCode == 88 || typeCode == 70) && uid.sessionUID.type != BaseSessionInfo::MirvexRx;
    icon = GetDeviceIcon(typeCode, variant);
    // On the dark card the black drawing would not show, so it is turned white. This alters the
    // drawable itself, which is why each call fetches the icon anew: an assigned card gets black
    // back.
    if (!isAssigned && typeCode == 85 && icon != nullptr)
        icon->replaceColour(juce::Colours::black, juce::Colours::white);
    repaint();
}

juce::String AudioDevice::GetDragDescription() const
{
    // The component ID comes first, so a card in row 3 with commsUID 7, type 0, bitmap 1 and
    // product 35 starts "channelAudioUID#3#7#0#1#35#". The order and number of fields are what a
    // drop has to read back. The untouched bytes of versionLineText go in, not the label's text.
    juce::String d = getComponentID();
    d << uid.sessionUID.commsUID << "#" << uid.sessionUID.type << "#" << int(uid.inputChannelBitmap) << "#"
      << int(typeCode) << "#" << plexo::EscapeDescriptionField(name) << "#"
      << plexo::EscapeDescriptionField(versionLineText) << "#" << plexo::EscapeDescriptionField(serialNumber);
    return d;
}

void AudioDevice::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour(juce::Colour(kCardColour));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);

    juce::Rectangle<float> iconArea(35.0f, 16.0f, 32.0f, 32.0f);
    if (assigned.Get())
    {
        // The coloured square and the 32 x 32 icon share the centre (51, 32), so a change to one
        // rectangle needs the same shift in the other.
        g.setColour(accentColour);
        g.fillRoundedRectangle({ 28.0f, 9.0f, 46.0f, 46.0f }, 4.0f);
    }
    else if (typeCode == 85)
    {
        iconArea = { 40.0f, 31.0f, 22.0f, 22.0f };
    }

    if (isMakerDevice)
    {
        if (auto* d = statusIcon != nullptr ? statusIcon.get() : icon.get())
            d->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        g.setColour(juce::Colours::white);
        g.setFont(GetFont(0, 14.0f));
        g.drawText(plexo::ShownText(statusText.isNotEmpty() ? statusText : displayName), juce::Rectangle<int>(5, 60, 92, 19),
                   juce::Justification::centred, false);
        return;
    }

    if (auto* d = assigned.Get() ? inputIconDark.get() : inputIcon.get())
        d->drawWithin(g, { float(w - 30) / 2.0f, 18.0f, 30.0f, 30.0f }, juce::RectanglePlacement::centred, 1.0f);
    const auto fallback = juce::translate("AUDIO_DEVICE");
    const auto text = name.isNotEmpty() ? plexo::ShownText(ChannelNameShown(name)) : fallback;
    // The fallback text gets wider margins than a name: on a card 100 wide it starts at x 15 with
    // 70 pixels, a name at x 5 with 90.
    const bool isFallback = text == fallback;
    g.setColour(juce::Colour(0xffd9d9d9u));
    g.setFont(GetFont(0, 14.0f));
    g.drawMultiLineText(text, isFallback ? 15 : 5, 71, isFallback ? w - 30 : w - 10, juce::Justification::centred, 0.1f);
}

void AudioDevice::resized()
{
    // The limits keep the overlay's size from going negative while the card has no size yet.
    overlay.setBounds(1, 1, std::max(getWidth() - 2, 0), std::max(getHeight() - 2, 0));
    warningMarker.setBounds(78, 4, 20, 13);
    versionLine.setBounds(0, 78, 102, 20);
    if (channelBadge != nullptr)
    {
        if (typeCode == 35)
            channelBadge->setBounds(0, 1, 33, 24);
        else
            channelBadge->setBounds(0, 3, 40, 21);
    }
}

void AudioDevice::mouseDown(const juce::MouseEvent&)
{
    // Reset ahead of the early return, because other makers' cards can be dragged too and need a
    // fresh start at each press.
    dragStarted = false;
    if (!isMakerDevice)
        return;
    // A visible marker turns the press into a request for the firmware window; no identify or
    // timer starts.
    if (warningMarker.isVisible())
    {
        if (uid != ChannelUID {})
            firmwareWatcher.UpdateRequested();
        return;
    }
    if (hidDevices.GetDeviceInfo(uid.sessionUID.commsUID))
    {
        SetDeviceIdentify(session, uid.sessionUID, true);
        identifying = true;
        // The timer sets the minimum length: a shorter press is left for timerCallback to end.
        startTimer(kIdentifyMs);
    }
}

// A press of 400 ms does nothing here, and the timer ends the identify at about 1100 ms. In a
// press of 1500 ms the timer has already fired, seen the button down and stopped, so the release
// ends it.
void AudioDevice::mouseUp(const juce::MouseEvent& e)
{
    // The event's own times: a press is measured as the input source saw it.
    if (isMakerDevice && e.eventTime.toMilliseconds() - e.mouseDownTime.toMilliseconds() >= kIdentifyMs)
        EndIdentify();
}

void AudioDevice::timerCallback()
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        auto* under = source.getComponentUnderMouse();
        if (under == nullptr || (under != this && !isParentOf(under)))
            continue;
        // The button is still held over this card, so the identify goes on and mouseUp will end
        // it.
        if (source.isDragging() || source.getCurrentModifiers().isAnyMouseButtonDown())
        {
            stopTimer();
            return;
        }
    }
    EndIdentify();
    stopTimer();
}

void AudioDevice::mouseDrag(const juce::MouseEvent& e)
{
    // One press starts at most one drag, and a card with a visible marker cannot be dragged.
    if (!e.mouseWasDraggedSinceMouseDown() || !isEnabled() || dragStarted || warningMarker.isVisible())
        return;
    const auto description = GetDragDescription();
    dragStarted = true;
    // The drag image is a picture of the card at 60 percent opacity.
    auto image = createComponentSnapshot(getLocalBounds(), true, 1.0f);
    image.multiplyAllAlphas(0.6f);
    // The card is its own drag container. The last argument lets the drag image leave it;
    // otherwise the image would be a child confined to the card.
    startDragging(description, this, juce::ScaledImage(image), true);
}

void SetDeviceIdentify(TaloPlexoSession& session, BaseSessionInfo::UID u, bool on)
{
    switch (u.type)
    {
    case BaseSessionInfo::Wexo2Rx:
    case BaseSessionInfo::MirvexRx:
    case BaseSessionInfo::Transmitter1:
    case BaseSessionInfo::Transmitter2:
        session.GetModelInfo(u).identify.Set(on);
        break;
    case BaseSessionInfo::ViskoLite2:
        session.GetViskoLite2Info({ u.commsUID, BaseSessionInfo::ViskoLite2 }).identify.Set(on);
        break;
    case BaseSessionInfo::ViskoStilo:
        session.GetViskoStiloInfo({ u.commsUID, BaseSessionInfo::ViskoStilo }).identify.Set(on);
        break;
    case BaseSessionInfo::Cardino:
    {
        auto& record = session.GetDevice({ u.commsUID, BaseSessionInfo::Cardino });
        // A free record stands for no device, so nothing is written to it.
        if (!record.IsFree())
            record.cardino.identify.Set(on);
        break;
    }
    default: break;
    }
}
