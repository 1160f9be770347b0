/*
 * Shows one transmitter's pairing state on a button and turns clicks into changes of that state.
 * The owner sets secondTransmitter and then target; the change of target moves the subscriptions
 * to the new receiver's model and refreshes the look. Clicks only write the state property, whose
 * signal brings control back to Refresh. Both pairing states of the receiver are watched, because
 * the sibling's state decides whether this button can be used.
 */
#include "ui/mixer/MirvexTxPairing.h"

#include "session/DeviceNames.h"
#include "ui/toolkit/StripImages.h"
#include "ui/toolkit/BrandFonts.h"

namespace {

constexpr juce::uint32 kGreen = 0xff65c979u;

/** The transmitter product a receiver type's forgotten transmitter takes: Prova's for the Prova receiver,
    Mirvex's otherwise. */
std::uint16_t ForgottenTransmitterProduct(const BaseSessionInfo::UID& receiver)
{
    return receiver.type == BaseSessionInfo::ProvaRx ? 86 : 68;
}

} // namespace

MirvexTxPairing::MirvexTxPairing(TaloPlexoSession::AudioDeviceChannel& channel_, TaloPlexoSession& session_)
    : plexo::Keyless<juce::Button>(juce::String()), channel(channel_), session(session_)
{
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setFont(GetFont(0, 12.0f));
    label.setJustificationType(juce::Justification::centred);
    // The label is a child lying over the button, so it must let clicks through or presses on the
    // text would not reach the button.
    label.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(label);
    onClick = [this] { OnClicked(); };
    targetConnection = target.Changed.connect([this](const BaseSessionInfo::UID& u) { OnTargetChanged(u); });
    OnTargetChanged(target.Get());
}

MirvexTxPairing::~MirvexTxPairing()
{
    for (auto& c : connections)
        c.disconnect();
}

// Returns a reference into the receiver's model, so a Set on it is seen by all subscribers of that
// state. Refresh and OnClicked first check that the target is present.
Property<plexo::records::PairingState>& MirvexTxPairing::StateOf(bool second)
{
    auto& info = session.GetModelInfo(target.Get());
    return second ? info.pairingState2 : info.pairingState;
}

void MirvexTxPairing::OnTargetChanged(BaseSessionInfo::UID uid)
{
    // The old receiver's signals go first, or its states would keep refreshing a button that now
    // stands for another. An empty target ends here with no subscriptions.
    for (auto& c : connections)
        c.disconnect();
    if (uid == BaseSessionInfo::UID {})
        return;
    connections[0] = session.DeviceChanged.connect([this](BaseSessionInfo::UID) { Refresh(); });
    auto& info = session.GetModelInfo(uid);
    connections[1] = info.pairingState.Changed.connect([this](const plexo::records::PairingState&) { Refresh(); });
    connections[2] = info.pairingState2.Changed.connect([this](const plexo::records::PairingState&) { Refresh(); });
    Refresh();
}

void MirvexTxPairing::Refresh()
{
    // With the receiver absent the last look stays; DeviceChanged calls again when devices change.
    if (session.FindDevice(target.Get()).IsFree())
        return;
    icon.reset();
    const bool second = secondTransmitter.Get();
    switch (static_cast<int>(StateOf(second).Get()))
    {
    case 2:
        icon = strip_images::Recoloured(*strip_images::PairLink(true), juce::Colours::black, juce::Colour(kGreen));
        label.setText(TRANS("Unpair"), juce::dontSendNotification);
        break;
    case 1:
        icon = strip_images::Recoloured(*strip_images::PairLink(false), juce::Colours::black, juce::Colour(kGreen));
        label.setText(TRANS("Pairing..."), juce::dontSendNotification);
        break;
    case 0:
        icon = strip_images::Recoloured(*strip_images::PairLink(false), juce::Colours::black, juce::Colours::white);
        label.setText(TRANS("Pair"), juce::dontSendNotification);
        break;
    default:
        break;
    }
    clickEnabled = false;
    setEnabled(false);
    // Only the sibling's state locks the button, so a transmitter's own pairing can still be
    // stopped. If pairingState2 is 1, the first transmitter's button is disabled while the
    // second's stays usable.
    if (static_cast<int>(StateOf(!second).Get()) != 1)
    {
        setEnabled(true);
        clickEnabled = true;
    }
    repaint();
}

void MirvexTxPairing::OnClicked()
{
    if (!clickEnabled || session.FindDevice(target.Get()).IsFree())
        return;
    auto& state = StateOf(secondTransmitter.Get());
    int next = 0;
    switch (static_cast<int>(state.Get()))
    {
    // Unpairing also resets the channel to a default transmitter: product, a name built from its
    // input bitmap and a fixed version text. This happens before the state is set, so listeners to
    // the state find the new values.
    case 2:
    {
        const auto product = ForgottenTransmitterProduct(target.Get());
        channel.product.Set(product);
        channel.name.Set(GetWirelessTxName(static_cast<int>(channel.uid.Get().inputChannelBitmap), product));
        channel.fwVersion.Set(TRANS("VERSION") + " " + juce::String::formatted("%d.%d.%d", 1, 4, 7));
        next = 0;
        break;
    }
    case 1: next = 0; break;
    case 0: next = 1; break;
    default: return;
    }
    // From 2 or 1 the state goes to 0, from 0 to 1. No refresh is needed here, since the
    // subscription made in OnTargetChanged does it.
    state.Set(static_cast<plexo::records::PairingState>(next));
}

void MirvexTxPairing::resized()
{
    label.setBounds(0, 0, getWidth(), std::min(getHeight(), 25));
}

// Draws the icon only; the text comes from the label child. The icon is null until a refresh finds
// the receiver present, and for a state Refresh does not know.
void MirvexTxPairing::paintButton(juce::Graphics& g, bool, bool)
{
    if (icon != nullptr)
        icon->drawWithin(g, juce::Rectangle<float>(float((getWidth() - 23) / 2), float((getHeight() - 23) / 2), 23.0f, 23.0f),
                         juce::RectanglePlacement::centred, 1.0f);
}
