#include "updates/engines/FirmwareWatcher.h"

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/session/Session.h"
#include "updates/engines/FirmwareUpdater.h"

FirmwareWatcher::FirmwareWatcher(HidDevices& hid_, Session& session, FirmwareUpdater& updater_,
                                 const std::list<FirmwareOffer>& offers, const plexo::Clock& clock,
                                 const plexo::Clock& lateAnswerClock)
    : hid(hid_), updater(updater_), answers(hid_, offers, clock, plexo::kLateAnswerLimitMs, lateAnswerClock)
{
    added = hid.TargetAdded.connect([this](int) { OnSessionDeviceChanged(); });
    removed = hid.TargetRemoved.connect([this](int) { OnSessionDeviceChanged(); });
    // Checked once the end has reached every listener: a failed update that the firmware window tries again
    // has a target again by then, and prompts nothing until its last try has ended.
    finished = updater.Finished.connect([this](FirmwareUpdater::State) {
        juce::WeakReference<FirmwareWatcher> self(this);
        juce::MessageManager::callAsync([self] {
            if (auto* watcher = self.get())
                watcher->OnSessionDeviceChanged();
        });
    });
    sessionRequired = session.UpdateRequired.connect([this](BaseSessionInfo::UID uid) {
        if (uid.type == BaseSessionInfo::Transmitter1 || uid.type == BaseSessionInfo::Transmitter2)
            UpdateRequired();
    });
    // A check that met a device still being asked runs again with its answer, and so does one whose device's
    // late answer asks for an update.
    answered = answers.Answered.connect([this](int target) {
        if (awaitingAnswers || answers.Find(target).value_or(false))
            OnSessionDeviceChanged();
    });
}

void FirmwareWatcher::OnSessionDeviceChanged()
{
    awaitingAnswers = false;
    if (Suspended || updater.Target.Get() != -1)
        return;
    bool unknown = false;
    for (const int target : hid.GetTargets())
    {
        const auto info = hid.GetDeviceInfo(target);
        if (!info || IsWirelessTransmitterProduct(info->productId))
            continue;
        // A device in update mode or with older firmware than offered is known at once; one that must be
        // asked is asked off this thread, and the check runs again with its answer.
        const auto required = answers.Find(target);
        if (!required)
            unknown = true;
        else if (*required)
        {
            UpdateRequired();
            return;
        }
    }
    awaitingAnswers = unknown;
}
