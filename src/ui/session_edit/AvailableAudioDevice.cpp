/*
 * Shows one available device channel as a list entry around an AudioDevice card, with a pairing
 * control for receivers of products 70 and 88. Setting uid builds a new card and, where there is a
 * pairing state, connects the entry to it. UpdatePairingState turns that state, the session's
 * record and the update answer into the label's text and the card's status. A click on the label
 * writes the pairing state, and the view follows from the resulting change signal.
 */
#include "ui/session_edit/AvailableAudioDevice.h"

#include "devices/hid/HidDevices.h"
#include "devices/session/UpdateCheck.h"
#include "session/TaloPlexoSession.h"
#include "ui/session_edit/ChannelCards.h"
#include "ui/toolkit/BrandFonts.h"

#include <algorithm>

using PairingState = plexo::records::PairingState;

AvailableAudioDevice::AvailableAudioDevice(HidDevices& hid, FirmwareUpdater& updater,
                                                                         FirmwareWatcher& watcher,
                                                                         TaloPlexoSession& s)
    : hidDevices(hid), firmwareUpdater(updater), firmwareWatcher(watcher), session(s)
{
    overlay.setInterceptsMouseClicks(false, false);
    addChildComponent(overlay);
    pairLabel.setFont(GetFont(0, 10.0f));
    pairLabel.setColour(juce::Label::textColourId, juce::Colour(0xff4681cdu));
    pairLabel.setJustificationType(juce::Justification::centredRight);
    pairLabel.setComponentID("ignoreEnablement");
    // The label would otherwise keep its clicks to itself; as a listener the entry receives them
    // in its own mouseDown.
    pairLabel.addMouseListener(this, false);
    addChildComponent(pairLabel);
    // The entry has no card until uid first changes, which is why card is checked for null
    // elsewhere.
    uidConnection = uid.Changed.connect([this](const ChannelUID& u) { OnUIDChanged(u); });
    answeredConnection = session.ProcessUpdateNeedAnswers().Answered.connect([this](int target) {
        if (target == uid.Get().sessionUID.commsUID && FindPairingState() != nullptr)
            UpdatePairingState();
    });
}

AvailableAudioDevice::~AvailableAudioDevice()
{
    pairLabel.removeMouseListener(this);
    if (card != nullptr)
        card->removeMouseListener(this);
}

// Gives null when the device is away or has no pairing. Transmitter1 uses the receiver's first
// state and any other type the second. Callers look the state up at each use instead of storing
// the pointer, since uid and device can change.
Property<PairingState>* AvailableAudioDevice::FindPairingState()
{
    const auto u = uid.Get();
    const auto info = hidDevices.GetDeviceInfo(u.sessionUID.commsUID);
    if (!info || (info->productId != 70 && info->productId != 88))
        return nullptr;
    const int receiverType = info->productId == 70 ? BaseSessionInfo::MirvexRx : BaseSessionInfo::ProvaRx;
    auto& model = session.GetModelInfo({ u.sessionUID.commsUID, receiverType });
    return u.sessionUID.type == BaseSessionInfo::Transmitter1 ? &model.pairingState : &model.pairingState2;
}

void AvailableAudioDevice::OnUIDChanged(ChannelUID u)
{
    if (card != nullptr)
    {
        card->removeMouseListener(this);
        removeChildComponent(card.get());
        card.reset();
    }
    card = ChannelCards::MakeAudioDeviceCard(u, hidDevices, firmwareUpdater, firmwareWatcher, session);
    // The ID carries no position, unlike that of a card in a row, and a drop area tells the two
    // apart by it.
    card->setComponentID("availableAudioUID#");
    card->addMouseListener(this, true);
    addAndMakeVisible(*card);
    // The new card was added on top of the older children, so the overlay and then the label are
    // raised above it again.
    overlay.toFront(false);
    pairLabel.toFront(false);

    if (auto* pairing = FindPairingState())
    {
        // The new connection takes the place of the one to the former uid's state.
        pairingConnection = pairing->Changed.connect([this](const PairingState&) { UpdatePairingState(); });
        // The session has no removal signal of its own: a record that went free is a device that went.
        deviceConnection = session.DeviceChanged.connect([this](BaseSessionInfo::UID) { UpdatePairingState(); });
        UpdatePairingState();
    }
    else
    {
        // Without this the entry would go on reacting to the pairing state of its former uid.
        pairingConnection.disconnect();
        deviceConnection.disconnect();
    }
    // The entry's own size has not changed, so the new card gets its bounds only through this
    // call.
    resized();
    repaint();
}

void AvailableAudioDevice::UpdatePairingState()
{
    const int target = uid.Get().sessionUID.commsUID;
    const auto info = hidDevices.GetDeviceInfo(target);
    // These start as the plain look. A device that is away or needs new firmware passes the block
    // below unchanged, which clears an earlier badge and status from the card.
    std::unique_ptr<juce::Drawable> badge;
    juce::String status;
    bool versionShown = true;
    // A device still being asked shows its pairing state meanwhile, until its answer comes.
    if (info && !session.ProcessUpdateNeedAnswers().Find(target).value_or(false))
    {
        auto* pairing = FindPairingState();
        // Without a pairing state the value is -1, which matches no case and leaves the label
        // alone.
        const int state = pairing != nullptr ? int(pairing->Get()) : -1;
        const bool hasRecord = !session.FindDevice(uid.Get().sessionUID).IsFree();
        switch (state)
        {
        case 0:
            status = juce::translate("Unpaired");
            pairLabel.setText(juce::translate("Pair"), juce::dontSendNotification);
            break;
        case 1:
            status = juce::translate("Pairing...");
            pairLabel.setText(juce::translate("Unpair"), juce::dontSendNotification);
            break;
        case 2:
            // State 2 with a record is a paired transmitter that is there, so the card keeps its
            // own icon, name and version. Without a record it reads "Disconnected" and gets the
            // receiver badge.
            if (!hasRecord)
                status = juce::translate("Disconnected");
            pairLabel.setText(juce::translate("Unpair"), juce::dontSendNotification);
            break;
        default: break;
        }
        if (state >= 0 && state <= 2)
            pairLabel.setVisible(true);
        if (state == 0 || state == 1 || (state == 2 && !hasRecord))
        {
            badge = plexo::CreateReceiverBadge();
            versionShown = false;
        }
    }
    if (card != nullptr)
    {
        card->statusIcon = std::move(badge);
        // An empty status makes the card draw its display name again.
        card->statusText = status;
        card->versionLine.setVisible(versionShown);
        card->repaint();
    }
}

void AvailableAudioDevice::mouseDown(const juce::MouseEvent& e)
{
    // The entry also listens to the card and its children, so presses on those arrive here and are
    // passed over.
    if (e.eventComponent != &pairLabel)
        return;
    if (!hidDevices.GetDeviceInfo(uid.Get().sessionUID.commsUID))
        return;
    auto* pairing = FindPairingState();
    if (pairing == nullptr)
        return;
    // State 0 goes to 1 to start pairing; 1 and 2 both go back to 0, so "Unpair" also cancels a
    // pairing under way. Other values are left as they are.
    const int state = int(pairing->Get());
    if (state == 0)
        pairing->Set(PairingState(1));
    else if (state == 1 || state == 2)
        pairing->Set(PairingState(0));
}

void AvailableAudioDevice::enablementChanged()
{
    // isEnabled also counts the parents, so disabling the whole list dims each entry.
    overlay.setVisible(!isEnabled());
}

void AvailableAudioDevice::paint(juce::Graphics& g)
{
    ChannelCards::PaintEntryFrame(*this, g);
}

void AvailableAudioDevice::resized()
{
    const int w = getWidth(), h = getHeight();
    overlay.setBounds(0, 0, w, h);
    // One pixel is left free on each side for the frame that paint draws.
    if (card != nullptr)
        card->setBounds(1, 1, std::max(w - 2, 0), std::max(h - 2, 0));
    // The label covers the full width at the top, at most 21 pixels high.
    pairLabel.setBounds(0, 0, w, std::min(h, 21));
}
