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

/** Whether a reply (bytes 1 and 2 as HidDevices::WatchedReply gives them) was acknowledged, and its byte 2. */
bool Acknowledged(std::uint16_t reply) noexcept { return (reply & 0xFFu) == kAcknowledge; }
std::uint8_t ValueOf(std::uint16_t reply) noexcept { return std::uint8_t(reply >> 8); }

} // namespace

std::optional<bool> LateUpdateNeed(int target, HidDevices& hid)
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return false;
    bool outstanding = false;
    if (info->productId == 99)
    {
        if (const auto pending = hid.WatchedReply(target, kAskUpdatePending))
        {
            if (Acknowledged(*pending) && ValueOf(*pending) == 0)
                return true;
        }
        else
            outstanding = true;
    }
    if (const auto broken = hid.WatchedReply(target, kAskImageBroken))
    {
        if (Acknowledged(*broken) && ValueOf(*broken) != 0)
            return true;
    }
    else
        outstanding = true;
    return outstanding ? std::nullopt : std::optional<bool>(false);
}

namespace {

/** The need of a device that missed a deciding answer in this stay: what it has answered since, late. */
UpdateNeedReply Remembered(int target, HidDevices& hid)
{
    const auto late = LateUpdateNeed(target, hid);
    return { late.value_or(false), !late.has_value() };
}

} // namespace

UpdateNeedReply AskDeviceForUpdateNeedReply(int target, HidDevices& hid, const Clock& clock)
{
    // A device that left one of these questions unanswered earlier in its stay is asked nothing and waited for
    // by nobody: what it has answered since, late, counts, and what it has not counts as "no" for now.
    if (hid.IsHeldForJob(target))
        return {}; // a firmware job writes the device: it is asked nothing now, and answered nothing yet
    if (hid.IgnoresOptionalQuestions(target))
        return Remembered(target, hid);
    HidDeviceHandle keep(hid, target);
    // A device may leave any of these questions unanswered (no update is needed then): that tells nothing of
    // its settings, so it is not marked silent for it; it is remembered for its stay instead (above). Once
    // one went unanswered the later ones still go out, but nothing waits for them, as for a device marked
    // silent: one that answers nothing costs the check a single time-out, and later checks none. The answers
    // that decide the need are watched for from before they are asked, so one that comes late is still seen.
    const OptionalAnswerScope optional;
    bool leftUnanswered = false, missed = false, missedElsewhere = false, heldByJob = false;
    std::array<std::uint8_t, 16> reply {};
    const auto exchange = [&](std::uint8_t command, bool decides, std::uint8_t argument = 0) {
        // Another ask of this stay (the watcher's beside the session's) may have missed an answer meanwhile:
        // then nothing more is sent, and what the device answered since counts.
        missedElsewhere = missedElsewhere || (!leftUnanswered && hid.IgnoresOptionalQuestions(target));
        // A firmware job that took the device meanwhile owns it: nothing more is sent.
        heldByJob = heldByJob || hid.IsHeldForJob(target);
        if (missedElsewhere || heldByJob)
            return false;
        HidDeviceHandle handle(hid, target);
        std::array<std::uint8_t, 16> request {};
        request[0] = command;
        request[1] = argument;
        // Decided again under the device's exchange lock, where the other ask's time-out marks the device: an
        // ask that waited for the lock behind one that missed its answer sends nothing. Its watch would start
        // again over an answer that may have come late meanwhile, and its own question, sent then, drains
        // that answer from the device's reports.
        const auto stillAsked = [&] {
            if (!leftUnanswered && hid.IgnoresOptionalQuestions(target))
            {
                missedElsewhere = true;
                return false;
            }
            if (decides)
                hid.WatchReply(target, command);
            return true;
        };
        const bool accepted = ExchangeReport(hid, target, 1, request.data(), std::uint16_t(request.size()), reply.data(),
                                             std::uint8_t(reply.size()), leftUnanswered ? 0 : kUpdateCheckExchangeTimeoutMs,
                                             clock, stillAsked)
                              && reply[1] == kAcknowledge;
        if (missedElsewhere)
            return false;
        const bool answered = reply[0] == command;
        leftUnanswered = leftUnanswered || !answered;
        missed = missed || (decides && !answered);
        return accepted;
    };

    const auto info = hid.GetDeviceInfo(target);
    if (info && info->productId == 99 && exchange(kAskUpdatePending, true) && reply[2] == 0)
        return { true, false };
    if (exchange(kAskImageBroken, true) && reply[2] != 0)
        return { true, false };
    if (!exchange(kAskUpdaterState, false) || reply[2] != 0)
        exchange(kLeaveUpdater, false, 0);
    if (heldByJob)
        return {};
    if (missedElsewhere)
        return Remembered(target, hid);
    return { false, missed };
}

bool AskDeviceForUpdateNeed(int target, HidDevices& hid, const Clock& clock)
{
    return AskDeviceForUpdateNeedReply(target, hid, clock).required;
}

std::optional<bool> AwaitLateUpdateNeed(int target, HidDevices& hid, const Clock& clock, double limitMs)
{
    const auto traffic = hid.TrafficOf(target);
    if (!traffic)
        return std::nullopt;
    const auto epoch = hid.AnswersEpoch(target);
    const double start = clock.NowMs();
    // A watch lasts long and its device is silent: it looks at the clock rarely (an answer ends it at once).
    HidInputArrivals::Pace pace(hid.InputArrivals(), std::chrono::milliseconds(50));
    for (;;)
    {
        // Counted before looking, so an answer arriving meanwhile ends the wait below at once.
        const auto seen = hid.InputArrivals().Count();
        const auto now = hid.TrafficOf(target);
        if (!now || now->generation != traffic->generation)
            return std::nullopt; // gone, or opened again: its watches went with the old open
        if (hid.AnswersEpoch(target) != epoch)
            return std::nullopt; // a firmware job took it: what it answers now is for other firmware
        if (const auto need = LateUpdateNeed(target, hid))
            return need;
        if (ExchangeCancelScope::Cancelled() || clock.NowMs() - start >= limitMs)
            return std::nullopt;
        pace.WaitPast(seen);
    }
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

/** One ask of a device, shared by its steps: the open that keeps the device's watches, and its answers. */
struct UpdateNeedAnswers::Ask
{
    Key key;
    std::unique_ptr<HidDeviceHandle> keep; // made and given up on the query threads
    UpdateNeedReply reply;
    std::optional<bool> late;
};

UpdateNeedAnswers::UpdateNeedAnswers(HidDevices& h, const std::list<FirmwareOffer>& o, const Clock& c, double lateLimitMs,
                                     const Clock& lateClock)
    : hid(h), offers(o), clock(c), lateAnswerLimitMs(lateLimitMs), lateAnswerClock(lateClock)
{
    removedConnection = hid.TargetRemoved.connect([this](int target) {
        for (auto it = answers.begin(); it != answers.end();)
            it = it->first.target == target ? answers.erase(it) : std::next(it);
    });
    // A firmware job has let its device go: what it answered before belongs to the firmware it replaced, so
    // it is asked again as its listeners look.
    releasedConnection = hid.JobReleased.connect([this](int target) {
        for (auto it = answers.begin(); it != answers.end();)
            it = it->first.target == target ? answers.erase(it) : std::next(it);
        // A need its version tells was not asked, and changed with no answer: the check that follows the job's
        // end finds it. Told here as well, it prompted a second time in the same moment.
        if (const auto info = hid.GetDeviceInfo(target); info && !UpdateNeedWithoutAsking(*info, offers))
            Answered(target);
    });
}

UpdateNeedAnswers::~UpdateNeedAnswers()
{
    removedConnection.disconnect();
    releasedConnection.disconnect();
    closing.store(true, std::memory_order_release);
}

std::optional<bool> UpdateNeedAnswers::Find(int target)
{
    const auto info = hid.GetDeviceInfo(target);
    if (!info)
        return false;
    if (const auto known = UpdateNeedWithoutAsking(*info, offers))
        return *known;
    if (hid.IsHeldForJob(target))
        return std::nullopt; // asked once the job lets it go (JobReleased)
    const Key key { target, info->productId, info->firmwareVersion, hid.AnswersEpoch(target) };
    if (const auto it = answers.find(key); it != answers.end())
        return it->second;
    answers.emplace(key, std::nullopt);
    auto ask = std::make_shared<Ask>();
    ask->key = key;
    asks.Post(
        target,
        [this, ask] {
            ExchangeCancelScope stop(closing);
            ask->keep = std::make_unique<HidDeviceHandle>(hid, ask->key.target);
            ask->reply = AskDeviceForUpdateNeedReply(ask->key.target, hid, clock);
            if (!ask->reply.missed)
                ask->keep.reset();
        },
        [this, ask] { Deliver(ask); });
    return std::nullopt;
}

void UpdateNeedAnswers::Deliver(const std::shared_ptr<Ask>& ask)
{
    const auto it = answers.find(ask->key);
    if (it == answers.end())
        return; // the target left meanwhile: asked again when it is back
    it->second = ask->reply.required;
    Answered(ask->key.target);
    if (!ask->reply.missed || ask->reply.required)
        return;
    // A deciding answer was missed: watched for on, off this thread, and used should it come.
    lateAsks.Post(
        ask->key.target,
        [this, ask] {
            ExchangeCancelScope stop(closing);
            // On a clock of its own: the watch runs beside whatever else reads the asks' clock.
            ask->late = AwaitLateUpdateNeed(ask->key.target, hid, lateAnswerClock, lateAnswerLimitMs);
            ask->keep.reset();
        },
        [this, ask] {
            const auto entry = answers.find(ask->key);
            if (entry == answers.end() || !ask->late || entry->second == ask->late)
                return;
            entry->second = ask->late;
            Answered(ask->key.target);
        });
}

void UpdateNeedAnswers::Flush() { asks.Flush(); }

} // namespace plexo

bool IsFirmwareUpdateRequired(int target, HidDevices& hid)
{
    return plexo::IsFirmwareUpdateRequired(target, hid, plexo::FirmwareOfferList(), plexo::Clock::System());
}
