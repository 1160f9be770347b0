#pragma once
// The wizard's building blocks over the real mixer session on simulated devices: receivers, microphones and
// other USB devices on the HID rig, device objects as property bags (a receiver's transmitters given by
// hand), an updater whose target the tests set, the firmware watcher, and the look-and-feel with the
// translation table as start-up installs them.

#include "../LookAndFeelTestSupport.h"
#include "../../updates/ScriptedFirmwareUpdater.h"
#include "session/MixerSessionFixture.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "sim/SimulatedWirelessDevice.h"
#include "ui/session_edit/AudioDevice.h"
#include "ui/session_edit/ChannelCards.h"
#include "ui/session_edit/SessionEditChannelAssignment.h"
#include "devices/session/UpdateCheck.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include <gtest/gtest.h>

namespace plexo::test {

/** The component painted over the wizard's black, saved as a screenshot; the image is returned. */
inline juce::Image Shoot(juce::Component& c, const juce::String& name)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        c.paintEntireComponent(g, false);
    }
    SaveScreenshot(image, name);
    return image;
}

class WizardRig : public MixerSessionTest
{
protected:
    WizardRig()
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&laf);
        UpdateNetwork network;
        network.cacheFolder = cache.getFile();
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, clock);
        firmwareUpdater = std::make_unique<ScriptedFirmwareUpdater>(*data);
        Make();
        watcher = std::make_unique<FirmwareWatcher>(rig.Devices(), *session, *firmwareUpdater, offers, clock);
    }

    ~WizardRig() override
    {
        watcher.reset();
        session.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    /** Plugs a wireless receiver that says it needs no update; returns its target. */
    int PlugReceiver(std::uint16_t product, const std::string& serial, std::uint16_t version = 0x0300)
    {
        auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(product, serial, version);
        rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        rig.Plug(rx);
        plugged.push_back(rx);
        return rig.TargetOf(*rx);
    }

    /** Plugs a device of the product (version 1.2.3 unless given); a wireless one says it needs no update. */
    int PlugDevice(std::uint16_t product, const std::string& serial, std::uint16_t version = 0x0123)
    {
        auto device = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial, version));
        if (plexo::AsksDeviceForUpdateNeed(product))
        {
            device->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
            device->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        }
        rig.Plug(device);
        plugged.push_back(device);
        return rig.TargetOf(*device);
    }

    void Unplug(int target)
    {
        for (auto it = plugged.begin(); it != plugged.end(); ++it)
            if (rig.TargetOf(**it) == target)
            {
                rig.Unplug(*it);
                plugged.erase(it);
                return;
            }
    }

    /** Gives a receiver's record its transmitter objects (as the receiver's device object holds them). */
    FakeDeviceObject& ReceiverObject(int target, int receiverType)
    {
        auto& record = RecordOf(target, receiverType);
        if (record.device == nullptr)
        {
            auto object = std::make_unique<FakeDeviceObject>(&rig.Devices(), "WirelessRxDevice", log);
            for (auto& tx : object->transmitters)
                tx = std::make_unique<FakeDeviceObject>(&rig.Devices(), "WirelessTxThruDevice", log);
            record.device = std::move(object);
        }
        return static_cast<FakeDeviceObject&>(*record.device);
    }

    /** A transmitter (index 0 or 1) behind the receiver reports itself: its record is made and announced. */
    Session::Device& ConnectTransmitter(int target, int receiverType, int index, FirmwareVersion version,
                                        std::uint16_t product, bool present = true)
    {
        auto& tx = *ReceiverObject(target, receiverType).transmitters[index];
        tx.present.Set(present);
        tx.firmwareVersion = version;
        tx.transmitterProduct.Set(product);
        auto& record = RecordOf(target, BaseSessionInfo::Transmitter1 + index);
        if (record.IsFree())
        {
            session->OnTransmitterPresence(true, target, index);
            RecordOf(target, BaseSessionInfo::Transmitter1 + index).wireless.transmitterProduct.Set(product);
        }
        return RecordOf(target, BaseSessionInfo::Transmitter1 + index);
    }

    std::unique_ptr<AudioDevice> Card(ChannelUID u)
    {
        auto card = ChannelCards::MakeAudioDeviceCard(u, rig.Devices(), *firmwareUpdater, *watcher, *session);
        card->setSize(98, 98);
        return card;
    }

    std::unique_ptr<AudioDevice> Card(ChannelUID u, std::uint16_t code, const juce::String& name,
                                      const juce::String& version = "Version 1.2.3", const juce::String& serial = "")
    {
        auto card = std::make_unique<AudioDevice>(rig.Devices(), *firmwareUpdater, *watcher, *session, u, code, name,
                                                  version, serial);
        card->setSize(98, 98);
        return card;
    }

    std::unique_ptr<SessionEditChannelAssignment> Page()
    {
        auto page = std::make_unique<SessionEditChannelAssignment>(rig.Devices(), *firmwareUpdater, *watcher, *session);
        page->setSize(1315, 552);
        return page;
    }

    static juce::MouseEvent MouseAt(juce::Component& c, juce::Time down, juce::Time now, bool dragged = false)
    {
        const juce::Point<float> p(50.0f, 40.0f);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, down,
                                1, dragged);
    }

    /** Sends a mouse event to the component's window at (x, y) with these buttons held, at a given time. */
    static void MouseThroughWindow(juce::Component& c, juce::Point<float> where, juce::ModifierKeys mods,
                                   juce::int64 timeMs)
    {
        juce::ModifierKeys::currentModifiers = mods;
        auto* peer = c.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               timeMs);
    }

    /** Puts the component on the display and presses the left button at (50, 40) through its window; the
        time of the press. */
    static juce::int64 PressOnDesktop(juce::Component& c)
    {
        c.addToDesktop(0);
        c.setVisible(true);
        const auto start = juce::Time::currentTimeMillis();
        MouseThroughWindow(c, { 50.0f, 40.0f }, {}, start);
        MouseThroughWindow(c, { 50.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, start);
        return start;
    }

    /** Releases the button at a point and time. */
    static void ReleaseOnDesktop(juce::Component& c, juce::Point<float> where, juce::int64 timeMs)
    {
        MouseThroughWindow(c, where, {}, timeMs);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    Property<juce::String> language { juce::String() };
    TaloLookAndFeel laf { language };
    juce::TemporaryFile cache { juce::String(), juce::File::createTempFile("wizard-firmware") };
    std::unique_ptr<FirmwareDataOTA> data;
    std::unique_ptr<ScriptedFirmwareUpdater> firmwareUpdater;
    std::unique_ptr<FirmwareWatcher> watcher;
    std::vector<std::string> log;
};

} // namespace plexo::test
