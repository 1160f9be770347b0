#include "updates/engines/FirmwareWatcher.h"

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/hid/UpdateMode.h"
#include "devices/session/Session.h"
#include "devices/session/UpdateCheck.h"
#include "updates/engines/FirmwareUpdater.h"

FirmwareWatcher::FirmwareWatcher(HidDevices& hid_, Session& session, FirmwareUpdater& updater_,
                                 const std::list<FirmwareOffer>& offers_, const plexo::Clock& clock_)
    : hid(hid_), updater(updater_), offers(offers_), clock(clock_)
{
    added = hid.TargetAdded.connect([this](int) { OnSessionDeviceChanged(); });
    removed = hid.TargetRemoved.connect([this](int) { OnSessionDeviceChanged(); });
    finished = updater.Finished.connect([this](FirmwareUpdater::State) { OnSessionDeviceChanged(); });
    sessionRequired = session.UpdateRequired.connect([this](BaseSessionInfo::UID uid) {
        if (uid.type == BaseSessionInfo::Transmitter1 || uid.type == BaseSessionInfo::Transmitter2)
            UpdateRequired();
    });
}

void FirmwareWatcher::OnSessionDeviceChanged()
{
    if (Suspended || updater.Target.Get() != -1)
        return;
    for (const int target : hid.GetTargets())
    {
        const auto info = hid.GetDeviceInfo(target);
        if (!info || IsWirelessTransmitterProduct(info->productId))
            continue;
        if (plexo::IsInUpdateMode(*info) || plexo::IsFirmwareUpdateRequired(target, hid, offers, clock))
        {
            UpdateRequired();
            return;
        }
    }
}
