#pragma once
// The firmware window on simulated devices: a HID rig, a package fetcher that downloads nothing, an updater
// that only records its targets, the device session, the two transmitter jobs and a stepping clock that lets
// the bus deliver first, so waits for answers that never come run out at once and those for answers given
// never do.

#include "ui/firmware/FirmwareItemWireless.h"
#include "ui/firmware/FirmwareItemWithBattery.h"
#include "ui/firmware/FirmwareLookAndFeel.h"
#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "ui/firmware/FirmwareWirelessWarning.h"

#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "platform/audio/FakeAudioHal.h"
#include "updates/engines/FirmwareUpdater.h"
#include "updates/packages/EmbeddedFirmware.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "../../updates/ScriptedFirmwareUpdater.h"
#include "MessageLoop.h"
#include "Screenshot.h"
#include "SteppingClock.h"
#include "sim/DeliveringClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedHidDevice.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace plexo::test {

/** Device objects for the receivers only: each receiver object holds two transmitters whose presence and
    report a test sets, as a receiver reports the transmitters it reaches over the air. */
class OverTheAirObjects final : public DeviceObjectAccess
{
public:
    struct Transmitter : CommsTargeteable
    {
        explicit Transmitter(HidDevices* hid) : CommsTargeteable(hid) {}
        Property<bool> present { false };
        TransmitterReport report;
    };
    struct Receiver : CommsTargeteable
    {
        explicit Receiver(HidDevices* hid) : CommsTargeteable(hid), first(hid), second(hid) {}
        Transmitter first, second;
    };

    bool IsWirelessTransmitter(CommsTargeteable&) override { return false; }
    void SetMassStorage(CommsTargeteable&, bool) override {}
    std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable&) override { return std::nullopt; }
    CommsTargeteable* GetTransmitter(CommsTargeteable& receiver, int index) override
    {
        auto* r = dynamic_cast<Receiver*>(&receiver);
        if (r == nullptr || (index != 0 && index != 1))
            return nullptr;
        return index == 0 ? &r->first : &r->second;
    }
    std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable& transmitter) override
    {
        auto* tx = dynamic_cast<Transmitter*>(&transmitter);
        return tx != nullptr ? std::optional<TransmitterReport>(tx->report) : std::nullopt;
    }
    bool RequestRestoreOnAttach(CommsTargeteable&) override { return false; }
    std::unique_ptr<CommsTargeteable> Build(int type, HidDevices& hid, int) override
    {
        const bool receiver = type == 1 || type == 3 || type == 6 || type == 9;
        return receiver ? std::make_unique<Receiver>(&hid) : nullptr;
    }
    Property<bool>* TransmitterPresent(CommsTargeteable& transmitter) override
    {
        auto* tx = dynamic_cast<Transmitter*>(&transmitter);
        return tx != nullptr ? &tx->present : nullptr;
    }
};

/** The window over its session, the two jobs and an updater: the scripted one, or the real one with its
    engines (whose simulated devices then keep real time). */
template <typename Updater>
class FirmwareWindowRigWith : public ::testing::Test
{
protected:
    static constexpr bool kRealUpdater = std::is_constructible_v<Updater, FirmwareDataOTA&, HidDevices&>;

    FirmwareWindowRigWith()
    {
        savedOffers = FirmwareOfferList();
        // The real updater flashes the images built in for the simulated devices, which only a test hands out.
        placeholdersWereAllowed = PlaceholderFirmwareAllowed();
        if constexpr (kRealUpdater)
            AllowPlaceholderFirmware(true);
        FirmwareOfferList() = { { 76, FirmwareVersion { 2, 0, 0 }, "Orla", {}, false },
                                { 41, FirmwareVersion { 1, 0, 0 }, "Wexo II", FirmwareVersion { 2, 1, 9 }, true } };
        UpdateNetwork network;
        network.cacheFolder = cache.getFile();
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, waitClock);
        if constexpr (kRealUpdater)
            updater = std::make_unique<Updater>(*data, rig.Devices());
        else
            updater = std::make_unique<Updater>(*data);
        sessionUpdater = std::make_unique<SessionUpdaterFor<Updater, FirmwareDataOTA>>(*updater, *data);
        Session::Services services;
        services.clock = &waitClock;
        services.firmwareOffers = &FirmwareOfferList();
        services.deviceObjects = &objects;
        session = std::make_unique<Session>(rig.Devices(), hal, *sessionUpdater, asleep, services);
        backUp = std::make_unique<Wexo2BackUp>(rig.Devices(), jobThread);
        resetter = std::make_unique<Wexo2FactoryResetter>(rig.Devices(), jobThread);
        window = std::make_unique<FirmwareUpdateWindow>(*session, rig.Devices(), *updater, *backUp, *resetter, *data,
                                                        waitClock);
    }
    ~FirmwareWindowRigWith() override
    {
        window.reset();
        resetter.reset();
        backUp.reset();
        session.reset();
        updater.reset();
        FirmwareOfferList() = savedOffers;
        AllowPlaceholderFirmware(placeholdersWereAllowed);
    }

    FirmwareUpdateComponent& Component() { return window->Content(); }

    /** Calls the wireless row's battery timer, and runs the window while the device is asked off it, until the
        row has its answer (bounded). */
    static void CheckBattery(FirmwareUpdateComponent::ItemWithBattery& battery)
    {
        for (int i = 0; i < 1000 && battery.GetBatteryState() == FirmwareUpdateComponent::Item::Checking; ++i)
        {
            battery.timerCallback();
            RunMessageLoopFor(5);
        }
    }

    /** CheckBattery for each wireless row. */
    void CheckBatteries()
    {
        for (auto& row : Component().Rows())
            if (auto* battery = dynamic_cast<FirmwareUpdateComponent::ItemWithBattery*>(row.get()))
                CheckBattery(*battery);
    }

    std::shared_ptr<sim::SimulatedHidDevice> Plug(std::uint16_t product, const std::string& serial,
                                                  std::uint16_t version = 0x0100)
    {
        auto device = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial, version));
        rig.Plug(device);
        return device;
    }

    /** Makes transmitter 13 or 14 behind the receiver at `target` reached (or gone) with its product and version. */
    void Reach(int target, int type, bool present, std::uint16_t product = 41, FirmwareVersion version = { 2, 2, 0 })
    {
        auto* tx = dynamic_cast<OverTheAirObjects::Transmitter*>(session->FindTransmitter({ target, type }));
        ASSERT_NE(tx, nullptr);
        tx->report = { present, product, version, "TX" + juce::String(type) };
        tx->present.Set(present);
    }

    FirmwareUpdateComponent::Item& Row(std::size_t index)
    {
        auto it = Component().Rows().begin();
        std::advance(it, std::ptrdiff_t(index));
        return **it;
    }

    std::list<FirmwareOffer> savedOffers;
    bool placeholdersWereAllowed = false;
    juce::TemporaryFile cache { juce::String(), juce::File::createTempFile("firmware-window") };
    SteppingClock clock { 50.0 };
    sim::HidTestRig rig { kRealUpdater ? Clock::System() : static_cast<const Clock&>(clock) };
    /** What the session, the fetcher and the window wait with: `clock`, once the bus has delivered what is
        due, so only answers that never come run out. */
    DeliveringClock waitClock { rig.Bus(), clock };
    std::unique_ptr<FirmwareDataOTA> data;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SessionUpdaterFor<Updater, FirmwareDataOTA>> sessionUpdater;
    OverTheAirObjects objects;
    Property<bool> asleep { false };
    FakeAudioHal hal;
    std::unique_ptr<Session> session;
    juce::TimeSliceThread jobThread { "Jobs" };
    std::unique_ptr<Wexo2BackUp> backUp;
    std::unique_ptr<Wexo2FactoryResetter> resetter;
    std::unique_ptr<FirmwareUpdateWindow> window;
};

using FirmwareWindowRig = FirmwareWindowRigWith<ScriptedFirmwareUpdater>;

} // namespace plexo::test
