/*
 * Keeps a device channel's strip in step with the connection, firmware, product and pairing state
 * of that channel. The constructor subscribes to these properties and then runs the same handlers
 * once by hand, since the signals report only later changes. OnConnectedChanged makes the widest
 * refresh: look, cover, disc, battery gauge and details state. Through RefreshPairing it also
 * settles whether the cover carries its glyph or the pairing button. mouseDown puts the firmware
 * warning ahead of the disconnected cover and leaves the remaining presses to Strip.
 */
#include "ui/mixer/MicrophoneStrip.h"

#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/DeviceIcons.h"

WarningIcon::WarningIcon() { setInterceptsMouseClicks(false, false); }

void WarningIcon::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(juce::Colour(0xffc40e0eu));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    // Two open lines make the arrow: the shaft and, as a second sub-path, the two-sided head. At
    // the strip's 20 x 13 size the shaft runs from (10, 2) to (10, 11) and the head from (6, 6)
    // over (10, 2) to (14, 6). Open lines have no area to fill, so they are stroked into an
    // outline first.
    juce::Path arrow;
    arrow.startNewSubPath(w / 2.0f, 2.0f);
    arrow.lineTo(w / 2.0f, h - 2.0f);
    arrow.startNewSubPath(w / 2.0f - 4.0f, 6.0f);
    arrow.lineTo(w / 2.0f, 2.0f);
    arrow.lineTo(w / 2.0f + 4.0f, 6.0f);
    juce::Path stroked;
    juce::PathStrokeType(1.5f).createStrokedPath(stroked, arrow.createPathWithRoundedCorners(1.0f));
    g.setColour(juce::Colour(0xff181818u));
    g.fillPath(stroked);
}

MicrophoneStrip::DisconnectedPanel::DisconnectedPanel(Property<bool>& waiting)
    : glyph(strip_images::Recoloured(*strip_images::UnpluggedGlyph(), juce::Colours::black,
                                     juce::Colour(0xffc4c4c4u)))
{
    // An opaque component promises JUCE to cover its whole area, as nothing behind it gets drawn;
    // paint keeps the promise by filling everything first.
    setOpaque(true);
    progressBar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff808080u));
    progressBar.setPercentageDisplay(false);
    addChildComponent(progressBar);
    // The signal tells of later changes only, so the current value is applied separately below.
    // busyProgress starts at -1, outside the 0 to 1 that JUCE takes as real progress, which makes
    // the bar an endless busy animation.
    waitingConnection = waiting.Changed.connect([this](const bool& w) { progressBar.setVisible(w); });
    progressBar.setVisible(waiting.Get());
    glyphConnection = showGlyph.Changed.connect([this](const bool&) { repaint(); });
}

void MicrophoneStrip::DisconnectedPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff171717u));
    if (showGlyph.Get())
        glyph->drawWithin(g,
                          juce::Rectangle<float>(float((getWidth() - 42) / 2), float((getHeight() - 10) / 2), 42.0f,
                                                 10.0f),
                          juce::RectanglePlacement::centred, 1.0f);
}

void MicrophoneStrip::DisconnectedPanel::resized()
{
    // The bar sits 25 below the top of the centred glyph, so both can show at once: in a height of
    // 200 the glyph starts at y 95 and the bar at y 120.
    progressBar.setBounds((getWidth() - 60) / 2, (getHeight() - 10) / 2 + 25, 60, 10);
}

MicrophoneStrip::BatteryIndicator::BatteryIndicator(Property<std::uint8_t>& level_) : level(level_)
{
    auto canvas = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRoundedRectangle(0.5f, 0.5f, 21.0f, 13.0f, 2.0f);
    // The body is turned into its own outline before the contact on the right is added. In the
    // other order the contact would be stroked as well and come out hollow instead of solid.
    juce::PathStrokeType(1.0f).createStrokedPath(p, p);
    p.addRectangle(22.0f, 4.5f, 2.0f, 5.0f);
    canvas->setPath(p);
    canvas->setFill(juce::Colour(0xffbfbfbfu));
    outline = std::move(canvas);
    levelConnection = level.Changed.connect([this](const std::uint8_t&) { repaint(); });
}

// Levels above 100 count as 100, and a size too small for the frame gives an empty rectangle, not
// a negative one. At 25 x 14 a level of 50 fills 0.5 * 19 = 9.5 across and 10 down.
juce::Rectangle<float> MicrophoneStrip::BatteryIndicator::FillBounds(std::uint8_t level, int w, int h)
{
    // In floating point: whole-number percentages would round every partial charge down to nothing.
    const float fraction = float(std::min<int>(level, 100)) / 100.0f;
    return { 2.0f, 2.0f, std::max(0.0f, fraction * float(w - 6)), float(std::max(0, h - 4)) };
}

void MicrophoneStrip::BatteryIndicator::paint(juce::Graphics& g)
{
    outline->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    if (level.Get() == 0)
        return;
    g.setColour(juce::Colour(0xff65c979u));
    g.fillRect(FillBounds(level.Get(), getWidth(), getHeight()));
}

// Decides whether OnConnectedChanged builds a gauge; a type not listed here, 0 included, gets
// none.
bool MicrophoneStrip::HasBattery(int type)
{
    switch (type)
    {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 13: case 14:
        return true;
    default:
        return false;
    }
}

MicrophoneStrip::MicrophoneStrip(TaloPlexoSession::AudioDeviceChannel& channel_, std::vector<Meter>& meters_,
                                 Mixer& mixer_, MultiTrackRecorder& recorder_, TaloPlexoSession& session_,
                                 HidDevices& hid_, sigslot::signal_st<MainMenuOption>& menuSignal_,
                                 MixerChannelTypePlexo channelType_)
    : Strip(channel_, meters_, mixer_, recorder_, session_, channelType_, nullptr), deviceChannel(channel_),
      hid(hid_), menuSignal(menuSignal_),
      disconnectedPanel(std::make_unique<DisconnectedPanel>(channel_.waitingForDevice)),
      pairingPanel(std::make_unique<MirvexTxPairing>(channel_, session_)),
      warningIcon(std::make_unique<WarningIcon>())
{
    setOpaque(true);
    addChildComponent(*disconnectedPanel);
    addChildComponent(*pairingPanel);
    addChildComponent(*warningIcon);

    headphoneLink = deviceChannel.headphoneIndex.Link(headphoneIndex);

    deviceConnections[0] = deviceChannel.connected.Changed.connect([this](const bool& c) { OnConnectedChanged(c); });
    deviceConnections[1] = deviceChannel.updateRequired.Changed.connect([this](const bool& u) {
        RefreshPairing();
        warningIcon->setVisible(u);
    });
    deviceConnections[2] = deviceChannel.product.Changed.connect([this](const unsigned short&) {
        RefreshDeviceIcon();
        RefreshPairing();
    });
    deviceConnections[3] = session.DeviceChanged.connect([this](BaseSessionInfo::UID) { RefreshPairing(); });

    // The subscription to uid changes is made later, when this delayed call runs; until then the
    // icon follows product changes only.
    uidFollow.Start(50);

    // The handlers dereference the panels, so they can run only after the initialiser list has
    // built them all.
    OnConnectedChanged(deviceChannel.connected.Get());
    RefreshPairing();
    warningIcon->setVisible(deviceChannel.updateRequired.Get());
    resized();
    repaint();
    RefreshDeviceIcon();

    // Each call puts its component on top of the earlier ones, so the warning icon ends up
    // highest, just above the pairing panel. The disconnected cover is not raised and therefore
    // stays beneath them.
    for (juce::Component* c : { static_cast<juce::Component*>(&nameLabel), static_cast<juce::Component*>(&channelDisc),
                                static_cast<juce::Component*>(dimOverlay.get()),
                                static_cast<juce::Component*>(&disableButton),
                                static_cast<juce::Component*>(removeButton.get()),
                                static_cast<juce::Component*>(pairingPanel.get()),
                                static_cast<juce::Component*>(warningIcon.get()) })
        c->toFront(false);
    lookAndFeelChanged();
}

// Members are destroyed in reverse order of declaration: the delayed call, then deviceConnections,
// and only later the panels, so these connections cannot call into a panel that is gone.
MicrophoneStrip::~MicrophoneStrip() = default;

void MicrophoneStrip::OnConnectedChanged(bool connected)
{
    RefreshDisabledLook();
    RefreshPairing();
    disconnectedPanel->setVisible(!connected);
    channelDisc.setEnabled(connected);

    // The gauge holds a reference to the battery level of one device's model, so it is dropped on
    // each change and built anew for the uid the channel has now.
    if (batteryIndicator != nullptr)
    {
        removeChildComponent(batteryIndicator.get());
        batteryIndicator.reset();
    }
    const auto uid = deviceChannel.uid.Get().sessionUID;
    deviceType = uid.type;
    if (connected && HasBattery(deviceType))
    {
        batteryIndicator = std::make_unique<BatteryIndicator>(session.GetModelInfo(uid).batteryLevel);
        addAndMakeVisible(*batteryIndicator);
        resized();
    }

    // Details cannot stay open on a disc that was just disabled. isEnabled also counts the
    // parents, so a disabled strip closes them too.
    if (showDetails.Get() && !channelDisc.isEnabled())
        showDetails.Set(false);
    showDetails.Notify();
}

void MicrophoneStrip::RefreshPairing()
{
    // The pairing button needs a receiver known to the HID layer with product 70 or 88, an absent
    // transmitter and no firmware update due. Without device info the product id is 0 and the
    // cover keeps its glyph.
    const auto uid = deviceChannel.uid.Get().sessionUID;
    const auto info = hid.GetDeviceInfo(uid.commsUID);
    const auto productId = info ? info->productId : std::uint16_t(0);
    const bool pairing = (productId == 70 || productId == 88) && !deviceChannel.connected.Get()
                         && !deviceChannel.updateRequired.Get();
    disconnectedPanel->showGlyph.Set(!pairing);
    // Set before target, because the pairing panel listens to target alone and reads this flag
    // while refreshing. Type 13 is taken as the first transmitter, any other type as the second.
    pairingPanel->secondTransmitter.Set(uid.type != 13);
    if (pairing)
        pairingPanel->target.Set(BaseSessionInfo::UID { uid.commsUID, productId == 88 ? 6 : 3 });
    else
        pairingPanel->target.Set(BaseSessionInfo::UID {});
    pairingPanel->setVisible(pairing);
}

void MicrophoneStrip::RefreshDeviceIcon()
{
    const auto product = deviceChannel.product.Get();
    channelDisc.icon = GetDeviceIcon(product, false);
    channelDisc.iconSize = product == 85 ? 33 : 45;
    channelDisc.repaint();
}

void MicrophoneStrip::RefreshDisabledLook()
{
    Strip::RefreshDisabledLook();
    // Runs after the base class so that the absent device has the last word: the overlay is shown
    // and the disc loses its colour whatever Strip chose.
    if (!deviceChannel.connected.Get())
    {
        dimOverlay->setVisible(true);
        channelDisc.fillColour = ChannelColour().withSaturation(0.0f);
        channelDisc.repaint();
    }
}

void MicrophoneStrip::mouseDown(const juce::MouseEvent& e)
{
    // A visible warning claims every press from y 31 down and never passes it on to Strip. Presses
    // above that go through the cover check like the rest.
    if (warningIcon->isVisible() && e.getPosition().y >= 31)
    {
        menuSignal(AVAILABLE_FIRMWARE);
        return;
    }
    if (disconnectedPanel->isVisible())
        return;
    Strip::mouseDown(e);
}

void MicrophoneStrip::resized()
{
    Strip::resized();
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    const int top = std::min(h, 30);
    const int rest = h - top;
    disconnectedPanel->setBounds(0, top, w, rest);
    pairingPanel->setBounds((w - 60) / 2, top + (rest - 80) / 2, 60, 80);
    // The icon is centred in a band of up to 23 below the first 100 under the header. With a
    // height of 200, rest is 170, m 100 and k 23, so y is 30 + 100 + 5 = 135; on short strips both
    // parts shrink.
    const int m = std::min(rest, 100);
    const int k = std::min(rest - m, 23);
    warningIcon->setBounds((w - 20) / 2, top + m + (k - 13) / 2, 20, 13);
    if (batteryIndicator != nullptr)
    {
        // Placed relative to the disc, so this must follow Strip::resized. OnConnectedChanged
        // calls resized again after building a gauge, which otherwise would have no bounds.
        const auto tile = channelDisc.getBounds();
        batteryIndicator->setBounds(tile.getX() + (tile.getWidth() - 25) / 2, tile.getY() + (tile.getHeight() - 14) / 2 + 40, 25, 14);
    }
}
