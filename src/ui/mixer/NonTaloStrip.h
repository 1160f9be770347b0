#pragma once
// The strip of a device channel that carries another maker's audio input device: the virtual channels'
// input panel plus two pickers, one for the device and one for a channel or an adjacent pair of its
// channels. Every choice is written into the channel and announced with the session's AudioDevicesChanged,
// on which the engine rebuilds its aggregate device.
//
// The pickers' menus run asynchronously and act on the device list copied when they opened; a picker
// deleted while its menu is open (the strips are rebuilt on layout changes) ignores the answer.

#include "devices/audio/AudioIODevices.h"
#include "ui/mixer/ChannelMasks.h"
#include "ui/mixer/SystemStrip.h"

#include <functional>

class NonTaloStrip : public SystemStrip
{
public:
    /** How a picker shows its menu; tests answer through it. The callback gets the chosen item id (0: none). */
    using MenuShower = std::function<void(juce::PopupMenu&, const juce::PopupMenu::Options&,
                                          std::function<void(int)>)>;

    /** A black box with a text and a chevron that opens a menu when pressed. */
    class Picker : public juce::Component
    {
    public:
        Picker(AudioIODevices& devices, TaloPlexoSession& session, TaloPlexoSession::AudioDeviceChannel& channel);
        ~Picker() override;

        void enablementChanged() override;
        void paint(juce::Graphics& g) override;

        AudioIODevices& devices;
        TaloPlexoSession& session;
        TaloPlexoSession::AudioDeviceChannel& channel;
        juce::String text;
        std::unique_ptr<juce::Drawable> chevron;
        MenuShower showMenu;

    protected:
        void Show(juce::PopupMenu& menu, int minimumWidth, std::function<void(int)> onResult);
    };

    class InputDeviceSelector : public Picker
    {
    public:
        InputDeviceSelector(AudioIODevices& devices, TaloPlexoSession& session,
                            TaloPlexoSession::AudioDeviceChannel& channel);
        ~InputDeviceSelector() override;

        void OnDeviceUIDChanged(const juce::String& uid);
        void mouseDown(const juce::MouseEvent& e) override;
        /** Acts on a menu answer over the list copied when the menu opened. */
        void OnChosen(int result, const std::vector<AudioIODevices::DeviceInfo>& list);

    private:
        sigslot::scoped_connection uidConnection, countConnection;
    };

    class ChannelsSelector : public Picker
    {
    public:
        ChannelsSelector(AudioIODevices& devices, TaloPlexoSession& session,
                         TaloPlexoSession::AudioDeviceChannel& channel);
        ~ChannelsSelector() override;

        void OnChannelsMaskChanged(unsigned int mask);
        void mouseDown(const juce::MouseEvent& e) override;
        void OnChosen(int result);

    private:
        sigslot::scoped_connection maskConnection;
    };

    NonTaloStrip(TaloPlexoSession::AudioDeviceChannel& channel, std::vector<Meter>& meters, Mixer& mixer,
                 MultiTrackRecorder& recorder, TaloPlexoSession& session, MixerChannelTypePlexo channelType,
                 AudioIODevices& devices);
    ~NonTaloStrip() override;

    void RefreshDevicePresence();
    void resized() override;

    TaloPlexoSession::AudioDeviceChannel& deviceChannel;
    AudioIODevices& devices;
    juce::Label deviceLabel;
    std::unique_ptr<InputDeviceSelector> deviceSelector;
    juce::Label channelsLabel;
    std::unique_ptr<ChannelsSelector> channelsSelector;

private:
    sigslot::scoped_connection uidConnection, countConnection;
};
