#pragma once
// A mixer session for benchmarks: the fake HID bus and audio HAL, the in-memory mixer and the plain flags the
// session follows. Plug devices and add audio devices first, then MakeSession().

#include "devices/audio/AudioIODevices.h"
#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/models/DeferredSets.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/hid/FakeHidBackend.h"
#include "session/FakeSessionMixer.h"
#include "session/TaloPlexoSession.h"

#include <initializer_list>
#include <list>
#include <vector>
#include <memory>

namespace plexo::bench {

struct NoUpdater
{
    Property<int> Target { -1 };
    sigslot::signal_st<int> StateChanged, Finished;
    std::uint32_t GetAvailableVersion(std::uint16_t) const { return 0; }
};

struct SessionRig
{
    explicit SessionRig(std::initializer_list<std::uint16_t> products = {})
    {
        plexo::RebuildSupportedDevices(std::vector<std::uint16_t>(products));
        hid.stopTimer();
    }
    ~SessionRig()
    {
        session.reset();
        plexo::ResetSupportedDevices();
    }

    /** The session; with `objects` its device objects are those (the shipped models otherwise); with
        `audioHal` it asks that audio layer instead of `hal`, through a device list of its own. */
    TaloPlexoSession& MakeSession(plexo::DeviceObjectAccess* objects = nullptr, plexo::AudioHal* audioHal = nullptr)
    {
        TaloPlexoSession::Services services;
        services.session.deviceObjects = objects;
        services.session.firmwareOffers = &offers;
        if (audioHal != nullptr)
            otherDevices = std::make_unique<AudioIODevices>(*audioHal, 0);
        auto& devices = otherDevices != nullptr ? *otherDevices : audioDevices;
        session = std::make_unique<TaloPlexoSession>(hid, devices, link, asleep, mixer, nullptr, uiMode,
                                                     padsFade, services);
        return *session;
    }

    plexo::FakeHidBackend bus;
    plexo::FakeAudioHal hal;
    HidDevices hid { bus };
    /** As the application has it: the message thread's settings sets go out on a thread of their own
        (reset it to have them made on the message thread, as without the application's object). */
    std::unique_ptr<plexo::DeferredSets> sets = std::make_unique<plexo::DeferredSets>(hid);
    NoUpdater updater;
    plexo::SessionUpdaterFor<NoUpdater, NoUpdater> link { updater, updater };
    Property<bool> asleep { false };
    std::list<FirmwareOffer> offers;
    AudioIODevices audioDevices { hal, 0 };
    plexo::FakeSessionMixer mixer;
    Property<UIMode> uiMode { kMixerView };
    Property<bool> padsFade { false };
    std::unique_ptr<AudioIODevices> otherDevices;
    std::unique_ptr<TaloPlexoSession> session;
};

} // namespace plexo::bench
