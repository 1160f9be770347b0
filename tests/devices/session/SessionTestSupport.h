#pragma once
// Shared set-up of the device-session tests: a simulated HID bus with the transport, the firmware updater and
// its package fetcher as property bags, the offer list, a manual clock, and device objects as property bags
// named after the device classes, each logging what is done to it.

#include "devices/audio/CommsTargeteable.h"
#include "core/Clock.h"
#include "devices/hid/HidTestSupport.h"
#include "devices/hid/KnownProducts.h"
#include "devices/session/Session.h"
#include "platform/audio/FakeAudioHal.h"
#include "sim/HidTestRig.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plexo::test {

/** The updater as the session sees it: a target, state reports, update ends. */
struct FakeFirmwareUpdater
{
    enum State { None = 0, Downloading = 1, Updating = 2, Failed = 4, Done = 5 };
    Property<int> Target { -1 };
    sigslot::signal_st<State> StateChanged;
    sigslot::signal_st<State> Finished;
};

/** The package fetcher: the version it offers per product (packed major | minor << 8 | patch << 16). */
struct FakeFirmwareDataOTA
{
    std::map<std::uint16_t, std::uint32_t> versions;
    std::uint32_t GetAvailableVersion(std::uint16_t product) const
    {
        const auto it = versions.find(product);
        return it == versions.end() ? 0u : it->second;
    }
};

constexpr std::uint32_t Packed(std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    return std::uint32_t(major) | std::uint32_t(minor) << 8 | std::uint32_t(patch) << 16;
}

/** A device object: its class name, the properties the session touches, and a log shared by the test. */
class FakeDeviceObject : public CommsTargeteable
{
public:
    FakeDeviceObject(HidDevices* hid, std::string className, std::vector<std::string>& log, std::string label = {})
        : CommsTargeteable(hid), className(std::move(className)), label(std::move(label)), log(log)
    {
        targetLog = target.Changed.connect([this](const int& t) { Log("target " + std::to_string(t)); });
    }
    ~FakeDeviceObject() override { Log("deleted"); }

    void Log(const std::string& entry) { log.push_back((label.empty() ? className : label) + ": " + entry); }

    const std::string className;
    const std::string label;
    std::vector<std::string>& log;
    sigslot::scoped_connection targetLog;

    // Transmitter reached through a receiver.
    Property<bool> present { false };
    Property<std::uint16_t> transmitterProduct { 0 };
    FirmwareVersion firmwareVersion {};
    // Transmitter connected by USB.
    std::optional<std::uint32_t> storageIdentifier;
    // OrlaSeries.
    Property<bool> restoreOnAttach { false };
    // Receiver: its two transmitter objects.
    std::unique_ptr<FakeDeviceObject> transmitters[2];
};

/** Answers for the fake objects by class name. */
class FakeDeviceObjects : public DeviceObjectAccess
{
public:
    static FakeDeviceObject& Of(CommsTargeteable& o) { return static_cast<FakeDeviceObject&>(o); }
    static bool IsTx(const std::string& c) { return c == "WirelessTxDevice" || c == "WirelessTxThruDevice"; }

    bool IsWirelessTransmitter(CommsTargeteable& o) override { return IsTx(Of(o).className); }
    void SetMassStorage(CommsTargeteable& o, bool on) override
    {
        if (IsTx(Of(o).className))
            Of(o).Log(on ? "SetMassStorage(true)" : "SetMassStorage(false)");
    }
    std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable& o) override { return Of(o).storageIdentifier; }
    CommsTargeteable* GetTransmitter(CommsTargeteable& o, int index) override
    {
        return Of(o).className == "WirelessRxDevice" ? Of(o).transmitters[index].get() : nullptr;
    }
    std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable& o) override
    {
        auto& f = Of(o);
        if (f.className != "WirelessTxThruDevice")
            return std::nullopt;
        return TransmitterReport { f.present.Get(), f.transmitterProduct.Get(), f.firmwareVersion };
    }
    bool RequestRestoreOnAttach(CommsTargeteable& o) override
    {
        if (Of(o).className != "OrlaSeries")
            return false;
        Of(o).restoreOnAttach.Set(true);
        Of(o).Log("restoreOnAttach");
        return true;
    }
};

/** What a test hears from the session, in order. */
struct SessionEvents
{
    std::vector<std::pair<std::string, BaseSessionInfo::UID>> list;

    void Watch(Session& s)
    {
        connections.emplace_back(s.UpdateRequired.connect([this](BaseSessionInfo::UID u) { list.push_back({"UpdateRequired", u}); }));
        connections.emplace_back(s.UpdateAvailable.connect([this](BaseSessionInfo::UID u) { list.push_back({"UpdateAvailable", u}); }));
        connections.emplace_back(s.DeviceChanged.connect([this](BaseSessionInfo::UID u) { list.push_back({"DeviceChanged", u}); }));
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : list)
            names.push_back(e.first);
        return names;
    }
    std::vector<sigslot::scoped_connection> connections;
};

class SessionTest : public ::testing::Test
{
protected:
    SessionTest() : rig(clock) { plexo::RebuildSupportedDevices(CatalogueProducts()); }
    ~SessionTest() override
    {
        session.reset();
        plexo::ResetSupportedDevices();
    }

    /** An offer of `version` for each product given. */
    void Offer(std::uint16_t product, FirmwareVersion version) { offers.push_back({product, version, {}, {}, false}); }

    Session& Make()
    {
        Session::Services services;
        services.clock = &clock;
        services.firmwareOffers = &offers;
        services.findDeviceVolume = [this](const juce::String& id) {
            volumeQueries.add(id);
            return mountedVolume;
        };
        services.deviceObjects = access;
        services.arrivalsOffMessageThread = arrivalsOffMessageThread;
        session = std::make_unique<Session>(rig.Devices(), hal, updater, suspendSource, services);
        events.Watch(*session);
        return *session;
    }

    /** A session that ignores arrivals, so each test creates its records itself. */
    Session& Quiet()
    {
        auto& s = Make();
        s.Suspended.Changed.block();
        s.Suspended.Set(true);
        s.Suspended.Changed.unblock();
        return s;
    }

    std::shared_ptr<sim::SimulatedHidDevice> Plug(std::uint16_t product, const std::string& serial,
                                                  std::uint16_t version = 0x0100)
    {
        return rig.PlugNew<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial, version));
    }

    std::unique_ptr<FakeDeviceObject> Object(const std::string& className, const std::string& label = {})
    {
        return std::make_unique<FakeDeviceObject>(&rig.Devices(), className, log, label);
    }

    ManualClock clock { 1000.0 };
    sim::HidTestRig rig;
    FakeAudioHal hal;
    FakeFirmwareUpdater updaterBag;
    FakeFirmwareDataOTA fetcher;
    SessionUpdaterFor<FakeFirmwareUpdater, FakeFirmwareDataOTA> updater { updaterBag, fetcher };
    Property<bool> suspendSource { false };
    std::list<FirmwareOffer> offers;
    FakeDeviceObjects objects;
    /** The device classes the session builds; the property bags above unless a test picks others. */
    DeviceObjectAccess* access = &objects;
    /** Whether the session examines arrivals on its own thread, as the application builds it. */
    bool arrivalsOffMessageThread = false;
    std::vector<std::string> log;
    juce::StringArray volumeQueries;
    juce::String mountedVolume;
    SessionEvents events;
    std::unique_ptr<Session> session;
};

} // namespace plexo::test
