/*
 * Turns the update server's manifests into the program's start-up update state. The fetched
 * manifests go into the application updater and the firmware data fetcher, and that fetcher then
 * supplies the versions for the offer list, so the three steps run in that order. A manifest that
 * was not fetched is passed along as a default one and does not stop the later steps.
 */
#include "app/StartupUpdateChecks.h"

#include "devices/hid/KnownProducts.h"

#include <algorithm>
#include <cmath>

namespace plexo {

const std::vector<StartupOfferRow>& StartupOfferTable()
{
    // Built on the first call and kept, so the returned reference stays valid. Row order carries
    // through to the offer list and the product list.
    static const std::vector<StartupOfferRow> rows = {
        { 21, "TALO Cardino", { 0, 0, 0 }, false },
        { 31, "Wexo II RX", { 2, 1, 9 }, true },
        { 30, "", { 2, 1, 9 }, true },
        { 46, "Wexo II RX", { 2, 1, 9 }, true },
        { 45, "", { 2, 1, 9 }, true },
        { 42, "Wexo II RX", { 2, 1, 9 }, true },
        { 41, "", { 2, 1, 9 }, true },
        { 28, "TALO ViskoLite II", { 0, 0, 0 }, false },
        { 26, "TALO Visko Stilo", { 0, 0, 0 }, false },
        { 35, "TALO Embrelo", { 0, 0, 0 }, false },
        { 8, "TALO Halvex v2", { 0, 0, 0 }, false },
        { 53, "TALO Cardova", { 0, 0, 0 }, false },
        { 74, "TALO Tolva USB", { 0, 0, 0 }, false },
        { 76, "TALO Farovin", { 0, 0, 0 }, false },
        { 84, "TALO Farovin", { 0, 0, 0 }, false },
        { 70, "Mirvex RX", { 0, 0, 2 }, true },
        { 68, "", { 0, 0, 2 }, true },
        { 88, "Prova RX", { 0, 0, 0 }, false },
        { 86, "", { 0, 0, 0 }, false },
        { 99, "", { 0, 0, 0 }, false },
        { 51, "TALO OrlaBasso", { 0, 0, 0 }, false },
        { 58, "TALO OrlaTenor", { 0, 0, 0 }, false },
        { 62, "TALO OrlaAlto", { 0, 0, 0 }, false },
    };
    return rows;
}

StartupManifests FetchStartupManifests(const UpdateNetwork& network, Clock& clock, int deadlineMs)
{
    StartupManifests manifests;
    if (network.host.isEmpty() || network.client == nullptr)
        return manifests;
    const double start = clock.NowMs();
    const auto fetch = [&](const char* file) -> Manifest {
        // Rounded down, so a remainder under one millisecond counts as none: with 5000 allowed and
        // 1200.4 spent, 3799 is left; with 4999.5 spent, 0 is left and the request is skipped.
        const auto left = int(std::floor(deadlineMs - (clock.NowMs() - start)));
        if (left <= 0)
            return {};
        auto bounded = network;
        // A total limit of zero or less must not reach the minimum, which would pick it over the
        // time left.
        bounded.totalTimeoutMs = network.totalTimeoutMs > 0 ? std::min(network.totalTimeoutMs, left) : left;
        bounded.connectTimeoutMs = std::min(network.connectTimeoutMs, left);
        bounded.stallTimeoutMs = std::min(network.stallTimeoutMs, left);
        return FetchManifest(bounded, network.host + "/" + file);
    };
    manifests.devices = fetch("talo-devices-manifest.json");
    manifests.application = fetch("manifest.json");
    manifests.mini = fetch("vestaron-mini-manifest.json");
    return manifests;
}

StartupUpdates MakeStartupUpdates(const StartupManifests& manifests, const UpdateNetwork& network,
                                  bool dontCheckManifest, Clock& clock, AppUpdateOptions appOptions)
{
    StartupUpdates updates;
    // Each manifest was parsed once, as it was fetched, and is read from then on as often as needed.
    updates.appUpdater = std::make_unique<PlexoAppUpdater>(manifests.devices, network, clock, std::move(appOptions));
    // Needs the updater built above; with the manifest check turned off, its state is not asked.
    const bool downloadsAllowed = !dontCheckManifest && updates.appUpdater->IsUpToDate();
    updates.firmwareData = std::make_unique<FirmwareDataOTA>(manifests.devices, manifests.application, manifests.mini,
                                                             downloadsAllowed, network, clock);
    return updates;
}

void FillFirmwareOffers(FirmwareDataOTA& firmwareData)
{
    // Filled completely before the shared list is touched, so the old offers stay in place while
    // versions are looked up.
    std::list<FirmwareOffer> offers;
    for (const auto& row : StartupOfferTable())
        offers.push_back({ row.productCode, UnpackFirmwareVersion(firmwareData.GetAvailableVersion(row.productCode)),
                           row.name, row.requiredVersion, row.hasRequiredVersion });

    auto& list = FirmwareOfferList();
    list.clear();
    // Moves the nodes across without copying, leaving the local list empty.
    list.splice(list.end(), offers);

    std::vector<std::uint16_t> products;
    for (const auto& offer : list)
        products.push_back(offer.productCode);
    RebuildSupportedDevices(products);
}

} // namespace plexo
