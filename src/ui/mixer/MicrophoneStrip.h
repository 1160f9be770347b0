#pragma once
// The strip of a device channel bound to a TALO device: the device's icon, the headphone badge, a battery
// gauge for wireless devices, a warning while the device needs new firmware (a press then asks for the
// firmware window), a cover while the device is away and the pairing panel of a receiver's empty
// transmitter slot.

#include "devices/hid/HidDevices.h"
#include "ui/mixer/MirvexTxPairing.h"
#include "ui/mixer/Strip.h"
#include "ui/toolkit/MainMenuOption.h"

/** A red plate with an upward arrow: the device needs new firmware. Lets clicks through. */
class WarningIcon : public juce::Component
{
public:
    WarningIcon();
    void paint(juce::Graphics& g) override;
};

class MicrophoneStrip : public Strip
{
public:
    /** The cover shown while the device is away: a busy bar while the session waits for it, else a glyph. */
    class DisconnectedPanel : public juce::Component
    {
    public:
        explicit DisconnectedPanel(Property<bool>& waiting);
        void paint(juce::Graphics& g) override;
        void resized() override;

        Property<bool> showGlyph { false };
        double busyProgress = -1.0;
        std::unique_ptr<juce::Drawable> glyph;
        juce::ProgressBar progressBar { busyProgress };

    private:
        sigslot::scoped_connection waitingConnection, glyphConnection;
    };

    /** A battery outline filled to the device's charge. */
    class BatteryIndicator : public juce::Component
    {
    public:
        explicit BatteryIndicator(Property<std::uint8_t>& level);
        void paint(juce::Graphics& g) override;

        /** The filled part for a size: x 2, width level/100 of (w - 6). */
        static juce::Rectangle<float> FillBounds(std::uint8_t level, int w, int h);

    private:
        Property<std::uint8_t>& level;
        std::unique_ptr<juce::Drawable> outline;
        sigslot::scoped_connection levelConnection;
    };

    MicrophoneStrip(TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters, Mixer& mixer,
                    MultiTrackRecorder& recorder, TaloPlexoSession& session, HidDevices& hid,
                    sigslot::signal_st<MainMenuOption>& menuSignal, MixerChannelTypePlexo channelType);
    ~MicrophoneStrip() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void resized() override;
    void RefreshDisabledLook() override;

    void OnConnectedChanged(bool connected);
    void RefreshPairing();
    void RefreshDeviceIcon();

    /** Device types that report a battery: the wireless receivers and transmitters. */
    static bool HasBattery(int deviceType);

    TaloPlexoSession::AudioDeviceChannel& deviceChannel;
    HidDevices& hid;
    sigslot::signal_st<MainMenuOption>& menuSignal;
    std::unique_ptr<DisconnectedPanel> disconnectedPanel;
    std::unique_ptr<MirvexTxPairing> pairingPanel;
    std::unique_ptr<WarningIcon> warningIcon;
    std::unique_ptr<BatteryIndicator> batteryIndicator;
    int deviceType = 0;

private:
    PropertyLink headphoneLink;
    std::array<sigslot::scoped_connection, 5> deviceConnections;
    plexo::DelayedCall uidFollow { [this] {
        deviceConnections[4] = deviceChannel.uid.Changed.connect([this](const ChannelUID&) { RefreshDeviceIcon(); });
    } };
};
