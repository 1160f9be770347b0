#pragma once
// A mixer session on simulated devices: the HID rig on a manual clock, the fake audio HAL, the in-memory
// mixer, the UI-mode, sleep and pads-fade flags as plain properties, and a temporary Documents folder.

#include "support/HeldAudioHal.h"
#include "support/MakerAudioDevice.h"
#include "devices/audio/AudioIODevices.h"
#include "devices/audio/AudioQueries.h"
#include "devices/audio/MakerDeviceAudio.h"
#include "devices/session/SessionTestSupport.h"
#include "session/FakeSessionMixer.h"
#include "session/TaloPlexoSession.h"
#include "SessionTestSupport.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

namespace plexo::test {

class MixerSessionTest : public ::testing::Test
{
protected:
    MixerSessionTest() : rig(clock) { plexo::RebuildSupportedDevices(CatalogueProducts()); }
    ~MixerSessionTest() override
    {
        session.reset();
        for (auto& d : plugged)
            rig.Unplug(d);
        plexo::ResetSupportedDevices();
    }

    TaloPlexoSession& Make() { return Make(mixer); }

    /** The session on another mixer (the adapter over a real one, for example). */
    TaloPlexoSession& Make(SessionMixer& on)
    {
        TaloPlexoSession::Services services;
        services.session.clock = &clock;
        services.session.firmwareOffers = &offers;
        services.session.deviceObjects = deviceObjects;
        session = std::make_unique<TaloPlexoSession>(rig.Devices(), audioDevices, updater, asleep, on, nullptr,
                                                     uiMode, padsFade, monitorMixSetting, services);
        return *session;
    }

    std::shared_ptr<sim::SimulatedHidDevice> Plug(std::uint16_t product, const std::string& serial)
    {
        return rig.PlugNew<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial));
    }

    /** Gives the device its audio device (two inputs with a volume each) and lets its input objects find it. */
    void MakeAudioReady(std::uint16_t product, const std::string& serial, Session::Device& record)
    {
        hal.AddDevice(MakerAudioDevice(product, serial));
        AudioQueries::Shared().Flush(); // a poll still out would make the ticks below ask nothing
        record.inputDevice->timerCallback();
        record.inputDevice2->timerCallback();
        AudioQueries::Shared().Flush(); // the lookups run on the query thread
    }

    Session::Device& RecordOf(int target, int type)
    {
        return *const_cast<Session::Device*>(&session->FindDevice({ target, type }));
    }

    /** A product of each microphone type 15 to 24. */
    static std::uint16_t ProductOfType(int type)
    {
        static const std::uint16_t products[] = { 35, 28, 51, 53, 58, 62, 26, 21, 74, 76 };
        return products[type - 15];
    }

    /** Plugs a device of the type (the session makes its record); returns its record. */
    Session::Device& PlugRecord(int type, const std::string& serial = "S1")
    {
        plugged.push_back(Plug(ProductOfType(type), serial));
        return RecordOf(rig.TargetOf(*plugged.back()), type);
    }

    /** Puts a device channel into the bound state without binding. */
    TaloPlexoSession::AudioDeviceChannel& Assign(int slot, ChannelUID uid, int headphoneIndex = -1)
    {
        auto& c = session->audioDeviceChannels[size_t(slot)];
        session->applyingSessionData = true;
        c.uid.Set(uid);
        c.headphoneIndex.Set(headphoneIndex);
        c.connected.Set(true);
        session->applyingSessionData = false;
        for (int m = 0; m < 7; ++m)
            session->UpdateMixSourceMute(c.mixerChannelType, m);
        return c;
    }

    void Tick(double advanceMs = TaloPlexoSession::kBindingIntervalMs)
    {
        clock.Advance(advanceMs);
        session->timerCallback();
    }

    TemporaryDocuments documents; // the session saves itself into Documents
    ManualClock clock { 1000.0 };
    sim::HidTestRig rig;
    FakeAudioHal hal;
    HeldAudioHal sessionHal { hal }; // what the session asks: the fake, unless a test holds it
    AudioIODevices audioDevices { sessionHal, 0 }; // the session asks the audio layer these lists ask
    FakeFirmwareUpdater updaterBag;
    FakeFirmwareDataOTA fetcher;
    SessionUpdaterFor<FakeFirmwareUpdater, FakeFirmwareDataOTA> updater { updaterBag, fetcher };
    Property<bool> asleep { false };
    std::list<FirmwareOffer> offers;
    FakeDeviceObjects objects;
    /** The device classes the session builds: the property bags above, or null for the shipped models. */
    DeviceObjectAccess* deviceObjects = &objects;
    FakeSessionMixer mixer;
    Property<UIMode> uiMode { kMixerView };
    Property<bool> padsFade { false };
    Property<int> monitorMixSetting { 0 };
    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> plugged;
    std::unique_ptr<TaloPlexoSession> session;
};

inline ChannelUID CUID(int id, int type, std::uint32_t bitmap = 1)
{
    return ChannelUID { { id, static_cast<BaseSessionInfo::Type>(type) }, bitmap };
}

} // namespace plexo::test
