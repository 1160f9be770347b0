#pragma once
// The firmware window on simulated devices: a HID rig, a package fetcher that downloads nothing, an updater
// that only records its targets, the device session, the two transmitter jobs and a stepping clock, so
// waits for answers that never come run out at once.

#include "ui/firmware/FirmwareUpdateWindow.h"

#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "updates/engines/FirmwareUpdater.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "../ScriptedFirmwareUpdater.h"
#include "MessageLoop.h"
#include "Screenshot.h"
#include "SteppingClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedHidDevice.h"

#include <gtest/gtest.h>

namespace plexo::test {

class FirmwareWindowRig : public ::testing::Test
{
protected:
    FirmwareWindowRig()
    {
        savedOffers = FirmwareOfferList();
        FirmwareOfferList() = { { 76, FirmwareVersion { 2, 0, 0 }, "Orla", {}, false },
                                { 41, FirmwareVersion { 1, 0, 0 }, "Wexo II", FirmwareVersion { 2, 1, 9 }, true } };
        UpdateNetwork network;
        network.cacheFolder = cache.getFile();
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, clock);
        updater = std::make_unique<ScriptedFirmwareUpdater>(*data);
        sessionUpdater = std::make_unique<SessionUpdaterFor<ScriptedFirmwareUpdater, FirmwareDataOTA>>(*updater, *data);
        Session::Services services;
        services.clock = &clock;
        services.firmwareOffers = &FirmwareOfferList();
        services.deviceObjects = &noObjects;
        session = std::make_unique<Session>(rig.Devices(), *sessionUpdater, asleep, services);
        backUp = std::make_unique<Wexo2BackUp>(rig.Devices(), jobThread);
        resetter = std::make_unique<Wexo2FactoryResetter>(rig.Devices(), jobThread);
        window = std::make_unique<FirmwareUpdateWindow>(*session, rig.Devices(), *updater, *backUp, *resetter, *data,
                                                        clock);
    }
    ~FirmwareWindowRig() override
    {
        window.reset();
        resetter.reset();
        backUp.reset();
        session.reset();
        FirmwareOfferList() = savedOffers;
    }

    FirmwareUpdateComponent& Component() { return window->Content(); }

    std::shared_ptr<sim::SimulatedHidDevice> Plug(std::uint16_t product, const std::string& serial,
                                                  std::uint16_t version = 0x0100)
    {
        auto device = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial, version));
        rig.Plug(device);
        return device;
    }

    FirmwareUpdateComponent::Item& Row(std::size_t index)
    {
        auto it = Component().Rows().begin();
        std::advance(it, std::ptrdiff_t(index));
        return **it;
    }

    std::list<FirmwareOffer> savedOffers;
    juce::TemporaryFile cache { juce::String(), juce::File::createTempFile("firmware-window") };
    SteppingClock clock { 50.0 };
    sim::HidTestRig rig { clock };
    std::unique_ptr<FirmwareDataOTA> data;
    std::unique_ptr<ScriptedFirmwareUpdater> updater;
    std::unique_ptr<SessionUpdaterFor<ScriptedFirmwareUpdater, FirmwareDataOTA>> sessionUpdater;
    NoDeviceObjectAccess noObjects;
    Property<bool> asleep { false };
    std::unique_ptr<Session> session;
    juce::TimeSliceThread jobThread { "Jobs" };
    std::unique_ptr<Wexo2BackUp> backUp;
    std::unique_ptr<Wexo2FactoryResetter> resetter;
    std::unique_ptr<FirmwareUpdateWindow> window;
};

} // namespace plexo::test
