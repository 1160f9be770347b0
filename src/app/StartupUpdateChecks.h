#pragma once
// What start-up learns from the update server before the engine exists: the three manifests, read within one
// bounded wait, give the application updater and the firmware data fetcher, and those fill the process-wide
// firmware offer list and the supported-device list that the device session, the watcher and the firmware
// window read.

#include "core/Clock.h"
#include "devices/session/FirmwareOffer.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/PlexoAppUpdater.h"
#include "updates/packages/UpdateNetwork.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plexo {

/** One row of the start-up offer table: the product, the row's name and the version below which the device
    must be updated (when it has one). */
struct StartupOfferRow
{
    std::uint16_t productCode;
    const char* name;
    FirmwareVersion requiredVersion;
    bool hasRequiredVersion;
};

/** The 23 products offered at start-up, in their fixed order. */
const std::vector<StartupOfferRow>& StartupOfferTable();

/** The manifests start-up reads, in the order it reads them, each parsed from its bytes as fetched. */
struct StartupManifests
{
    Manifest devices, application, mini;
};

/** Longest time start-up waits for the update server, all three manifests together. */
inline constexpr int kStartupFetchDeadlineMs = 5000;

/**
    Reads the devices, application and mini manifests, in this order, from the network's host. The three
    requests share one deadline of `deadlineMs` on `clock`: each is bounded by what is left of it (and by the
    network's own limits), and a manifest asked for after the deadline is not requested at all. A manifest that
    cannot be read is void (not WasFetched); without a host or a client nothing is requested.
*/
StartupManifests FetchStartupManifests(const UpdateNetwork& network, Clock& clock,
                                       int deadlineMs = kStartupFetchDeadlineMs);

/** What the checks build, kept by the application. */
struct StartupUpdates
{
    std::unique_ptr<PlexoAppUpdater> appUpdater;
    std::unique_ptr<FirmwareDataOTA> firmwareData;
};

/**
    Builds the application updater from the devices manifest, then the firmware data fetcher from the three
    manifests, with downloads allowed only when "DontCheckManifest" is off and the application is known to be up
    to date. Each starts its own thread as it decides. `appOptions` carries the release key and the archive cap.
*/
StartupUpdates MakeStartupUpdates(const StartupManifests& manifests, const UpdateNetwork& network,
                                  bool dontCheckManifest, Clock& clock, AppUpdateOptions appOptions = {});

/** Refills the firmware offer list from the fetcher (one GetAvailableVersion per row, in table order) and
    rebuilds the supported-device list from the offer list's products. Message thread, before the engine. */
void FillFirmwareOffers(FirmwareDataOTA& firmwareData);

} // namespace plexo
