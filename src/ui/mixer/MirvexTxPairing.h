#pragma once
// The pair/unpair button on the strip of a receiver's absent transmitter: an icon and "Pair", "Pairing..."
// or "Unpair" after the transmitter's pairing state. A click asks the receiver to start pairing, to stop, or
// to forget the transmitter; the receiver's model sends the command when the state property changes. A
// transmitter cannot be paired or unpaired while its sibling is pairing.

#include "core/Property.h"
#include "session/TaloPlexoSession.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MirvexTxPairing : public plexo::Keyless<juce::Button>
{
public:
    MirvexTxPairing(TaloPlexoSession::AudioDeviceChannel& channel, TaloPlexoSession& session);
    ~MirvexTxPairing() override;

    void OnTargetChanged(BaseSessionInfo::UID uid);
    void Refresh();

    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    /** The receiver whose transmitter the channel is; {-1, 0} for none. */
    Property<BaseSessionInfo::UID> target { BaseSessionInfo::UID {} };
    /** The channel is the receiver's second transmitter. */
    Property<bool> secondTransmitter { false };

    TaloPlexoSession::AudioDeviceChannel& channel;
    TaloPlexoSession& session;
    std::unique_ptr<juce::Drawable> icon;
    juce::Label label;
    bool clickEnabled = true;

private:
    void OnClicked();
    Property<plexo::records::PairingState>& StateOf(bool second);

    sigslot::scoped_connection targetConnection;
    std::array<sigslot::scoped_connection, 3> connections;
};
