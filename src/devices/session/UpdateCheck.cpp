#include "devices/session/UpdateCheck.h"

#include "devices/hid/HidDevices.h"
#include "devices/hid/KnownProducts.h"
#include "devices/hid/UpdateMode.h"
#include "devices/models/DeviceExchange.h"

#include <array>
#include <iterator>
#include <memory>

namespace plexo {

bool AsksDeviceForUpdateNeed(std::uint16_t productId) noexcept
{
    switch (productId)
    {
        case 41: case 42: case 45: case 46: case 68: case 70: case 86: case 88: case 95: case 97: case 99:
            return true;
        default:
            return false;
    }
}

namespace {

/** The updater commands the wireless families answer about their own firmware. */
enum : std::uint8_t
{
    kAskUpdatePending = 56, // product 99: byte 2 is 0 while the device needs an update
    kAskImageBroken = 54,   // byte 2 non-zero: the device's image must be replaced
    kAskUpdaterState = 119, // byte 2 non-zero: the updater mode is on
    kLeaveUpdater = 118,    // with argument 0: back to normal operation
};

} // namespace

bool AskDeviceForUpdateNeed(int target, HidDevices& hid, const Clock& clock)
{
    // A device that left one of these questions unanswered with the firmware it shows needs no update (a
    // question left out counts as "no"), and it is asked nothing more: the answer is known at once, without
    // the device's lock.
    if (hid.IgnoresOptionalQuestions(target))
        return false;
    HidDeviceHandle keep(hid, target);
    // A device may leave any of these questions unanswered (no update is needed then): that tells nothing of
    // its settings, so it is not marked silent for it; it is remembered for its firmware instead (above).
    // Once one went unanswered the later ones still go out, but nothing waits for them, as for a device
    // marked silent: one that answers nothing costs the check a single time-out, and later checks none.
    const OptionalAnswerScope optional;
    bool leftUnanswered = false;
    std::array<std::uint8_t, 16> reply {};
    const auto exchange = [&](std::uint8_t command, std::uint8_t argument = 0) {
        HidDeviceHandle handle(hid, target);
        const bool accepted = SendWirelessCommandWithArg(command, argument, target,
                                                         leftUnanswered ? 0 : kUpdateCheckExchangeTimeoutMs, hid,
                                                         reply.data(), clock);
        leftUnanswered = leftUnanswered || reply[0] != command;
        return accepted;
    };

    const auto info = hid.GetDeviceInfo(target);
    if (info && info->productId == 99 && exchange(kAskUpdatePending) && reply[2] == 0)
        return true;
    if (exchange(kAskImageBroken) && reply[2] != 0)
        return true;
    if (!exchange(kAskUpdaterState) || reply[2] != 0)
        exchange(kLeaveUpdater, 0);
    return false;
}

std::optional<bool> UpdateNeedWithoutAsking(const HidDeviceInfo& info, const std::list<FirmwareOffer>& offers)
{
    if (IsInUpdateMode(info))
        return true;
    if (const auto* offer = FindFirmwareOffer(offers, info.productId); offer != nullptr && info.firmwareVersion < offer->availableVersion)
        return true;
    if (info.productId == 30 || info.productId == 31)
        return true;
    if (AsksDeviceForUpdateNeed(info.productId))
        return std::nullopt;
    return false;
}

bool IsFirmwareUpdateRequired(int target, HidDevices& hid, const std::list<FirmwareOffer>& offers, const Clock& clock)
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return false;
    if (const auto known = UpdateNeedWithoutAsking(*info, offers))
        return *known;
    return AskDeviceForUpdateNeed(target, hid, clock);
}

UpdateNeedAnswers::UpdateNeedAnswers(HidDevices& h, const std::list<FirmwareOffer>& o, const Clock& c)
    : hid(h), offers(o), clock(c)
{
    removedConnection = hid.TargetRemoved.connect([this](int target) {
        for (auto it = answers.begin(); it != answers.end();)
            it = it->first.target == target ? answers.erase(it) : std::next(it);
    });
}

UpdateNeedAnswers::~UpdateNeedAnswers()
{
    removedConnection.disconnect();
    closing.store(true, std::memory_order_release);
}

std::optional<bool> UpdateNeedAnswers::Find(int target)
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return false;
    if (const auto known = UpdateNeedWithoutAsking(*info, offers))
        return *known;
    const Key key { target, info->productId, info->firmwareVersion };
    if (const auto it = answers.find(key); it != answers.end())
        return it->second;
    answers.emplace(key, std::nullopt);
    auto required = std::make_shared<bool>(false);
    asks.Post([this, key, required] {
                  ExchangeCancelScope stop(closing);
                  *required = AskDeviceForUpdateNeed(key.target, hid, clock);
              },
              [this, key, required] {
                  const auto it = answers.find(key);
                  if (it == answers.end())
                      return; // the target left meanwhile: asked again when it is back
                  it->second = *required;
                  Answered(key.target);
              });
    return std::nullopt;
}

void UpdateNeedAnswers::Flush() { asks.Flush(); }

} // namespace plexo

bool IsFirmwareUpdateRequired(int target, HidDevices& hid)
{
    return plexo::IsFirmwareUpdateRequired(target, hid, plexo::FirmwareOfferList(), plexo::Clock::System());
}
