/*
 * Carries out a factory reset as a state machine that a background thread advances by one step per
 * slice. Start moves it from Idle to Starting, Begin resolves and opens the device, SendNext plays
 * the records of its list in turn, and Finish returns to Idle and posts the outcome. State, start
 * time, target and device type are atomics because both threads use them, while nextRecord belongs
 * to the slices. Failure and success leave by the same path through Finish.
 */
#include "devices/models/Wexo2FactoryResetter.h"

#include "devices/hid/KnownProducts.h"

#include <initializer_list>

namespace {

/** A settings set [command, 0, value bytes...] on report 9, answered. */
ResetRecord Set(std::uint8_t command, std::initializer_list<std::uint8_t> value)
{
    ResetRecord r;
    r.reportId = 9;
    r.length = 27;
    r.payload[0] = command;
    // Byte 1 stays 0 from the payload's initialiser, so Set(5, {1, 6}) yields 5, 0, 1, 6 and then
    // zeros.
    std::size_t at = 2;
    for (const auto b : value)
        r.payload[at++] = b;
    r.expectsReply = 1;
    return r;
}

/** A settings set whose value is 24 bytes of 0xFF. */
ResetRecord SetAllOnes(std::uint8_t command)
{
    auto r = Set(command, {});
    for (std::size_t i = 0; i < 24; ++i)
        r.payload[2 + i] = 0xFF;
    return r;
}

/** An updater command [letter, argument, zeros] on report 1. */
ResetRecord Updater(std::uint8_t letter, std::uint8_t argument, bool expectsReply)
{
    ResetRecord r;
    r.reportId = 1;
    r.length = 8;
    r.payload[0] = letter;
    r.payload[1] = argument;
    r.expectsReply = expectsReply ? 1 : 0;
    return r;
}

// Entries go out in list order, and a command may recur with another value (mirvexRx sends 6 with
// 0, later with 1), so they cannot be sorted or merged. Length costs time: the 14 records of
// provaRx take at least 7 s of the 16 s limit.
struct ResetLists
{
    std::vector<ResetRecord> wexo2Rx {
        SetAllOnes(3), Set(4, {1}), Set(5, {1, 6}), Set(6, {0}), Set(7, {0}), Set(10, {0}), Updater('R', 0, false)};
    std::vector<ResetRecord> wexo2Tx {
        SetAllOnes(3), Set(4, {0}),   Set(5, {0}),  Set(6, {1}),  Set(8, {1}),  Set(10, {1}),
        SetAllOnes(11), Set(12, {223}), Set(15, {0}), Set(13, {0}), Set(14, {1}), Updater('J', 1, true)};
    std::vector<ResetRecord> mirvexRx {
        SetAllOnes(3), Set(5, {0}), Set(6, {0}), Set(17, {223}), Set(21, {0}), Set(18, {0}), Set(6, {1}), Set(20, {0})};
    std::vector<ResetRecord> mirvexTx {SetAllOnes(3), SetAllOnes(11), Set(12, {223}), Set(21, {0})};
    std::vector<ResetRecord> quizo {
        SetAllOnes(3),  Set(37, {0}), Set(10, {0}), Set(4, {0}),  SetAllOnes(11), Set(12, {223}),
        Set(21, {22}), Set(21, {0}),  Set(19, {1}), Set(13, {0}), Set(35, {1}),   Updater('J', 1, true)};
    std::vector<ResetRecord> provaTx {
        SetAllOnes(3), Set(4, {1}),  Set(8, {1}),  Set(10, {0}), SetAllOnes(11), Set(12, {223}), Set(35, {1}),
        Set(37, {0}),  Set(19, {1}), Set(13, {0}), Set(21, {22}), Set(21, {0}),  Updater('J', 1, true)};
    std::vector<ResetRecord> provaRx {
        SetAllOnes(3), Set(4, {1}),  Set(7, {0}),  Set(6, {1}),  Set(5, {1, 6}), Set(21, {22}), Set(21, {0}),
        Set(10, {0}),  Set(37, {0}), Set(36, {1}), Set(19, {0}), Set(40, {0}),   Set(39, {0}), Updater('R', 0, false)};
    std::vector<ResetRecord> none;
};

} // namespace

const std::vector<ResetRecord>& Wexo2FactoryResetter::RecordsFor(int type)
{
    // Built once, on the first call, and never changed, so the references handed out stay valid on
    // either thread.
    static const ResetLists lists;
    switch (type)
    {
        case BaseSessionInfo::Wexo2Rx: return lists.wexo2Rx;
        case BaseSessionInfo::Wexo2Tx: return lists.wexo2Tx;
        case BaseSessionInfo::MirvexRx: return lists.mirvexRx;
        case BaseSessionInfo::MirvexTx: return lists.mirvexTx;
        case BaseSessionInfo::Quizo: return lists.quizo;
        case BaseSessionInfo::ProvaTx:
        case BaseSessionInfo::Wexo3Tx: return lists.provaTx;
        case BaseSessionInfo::ProvaRx:
        case BaseSessionInfo::Wexo3Rx: return lists.provaRx;
        default: return lists.none;
    }
}

Wexo2FactoryResetter::Wexo2FactoryResetter(HidDevices& hid, juce::TimeSliceThread& backgroundThread)
    : hidDevices(hid), thread(backgroundThread)
{
    startTime.store(Now());
    RecordsFor(0); // builds the lists
    targetConnection = target.Changed.connect([this](const int& t) { OnTargetChanged(t); });
}

Wexo2FactoryResetter::~Wexo2FactoryResetter()
{
    // Removal waits for a slice in progress, so no slice is using targetRef when it is released.
    // Clearing the master then turns weak references to this object null.
    thread.removeTimeSliceClient(this);
    targetRef.reset();
    masterReference.clear();
}

void Wexo2FactoryResetter::OnTargetChanged(int newTarget)
{
    activeTarget.store(newTarget);
    // Cleared first, so an absent or non-wireless device leaves 0 and not the previous target's
    // type.
    deviceType.store(0);
    const auto info = hidDevices.GetDeviceInfo(newTarget);
    if (!info)
        return;
    if (IsWirelessTransmitterProduct(info->productId) || IsWirelessReceiverProduct(info->productId))
        deviceType.store(GetSessionUID(info->productId, newTarget).type);
}

bool Wexo2FactoryResetter::Start(int newTarget)
{
    // Both tests are needed: Finish sets Idle on the background thread before its posted call puts
    // target back to -1. A run started in between would be taken off the thread by that call.
    if (target.Get() != -1 || state.load() != Idle)
        return false;
    target.Set(newTarget);
    activeTarget.store(target.Get());
    // Start time and state are in place before the thread gets the job, as a slice may run at once
    // and would take a stale time for an expired run.
    startTime.store(Now());
    state.store(Starting);
    thread.addTimeSliceClient(this);
    progress.Set(0.0);
    started(State(state.load()));
    return true;
}

int Wexo2FactoryResetter::useTimeSlice()
{
    // The reset owns its device: it alone reaches it while it runs, and it waits for it whatever others heard.
    const plexo::ExchangeOwnerScope owner(activeTarget.load());
    const auto current = state.load();
    // Unsigned subtraction survives a wrap of the counter: a start at 0xFFFFFF00 and a present
    // time of 0x100 give 512 ms.
    if (current != Idle && std::uint32_t(Now() - startTime.load()) >= kRunLimitMs)
        state.store(Failed);

    // Read again, so a run that has just expired reaches Finish in this same slice.
    switch (state.load())
    {
        case Failed:
        case Done: Finish(); break;
        case Starting: Begin(); break;
        case Sending: SendNext(); break;
        default: break;
    }
    return kSliceIntervalMs;
}

void Wexo2FactoryResetter::Begin()
{
    const int t = activeTarget.load();
    const auto info = hidDevices.GetDeviceInfo(t);
    // The state stays Starting, so the lookup is repeated in later slices until the device appears
    // or the run limit expires.
    if (!info)
        return;
    deviceType.store(GetSessionUID(info->productId, t).type);
    nextRecord = 0;
    targetRef = std::make_unique<HidTargetRef>(hidDevices, t);
    state.store(Sending);
}

void Wexo2FactoryResetter::SendNext()
{
    const auto& records = RecordsFor(deviceType.load());
    if (nextRecord < 0 || std::size_t(nextRecord) >= records.size())
    {
        state.store(Failed); // a device type without a list
        return;
    }

    const auto& record = records[std::size_t(nextRecord)];
    std::array<std::uint8_t, 27> reply {};
    const bool answered = record.expectsReply != 0;
    const bool exchanged = plexo::ExchangeReport(hidDevices, activeTarget.load(), record.reportId,
                                                 record.payload.data(), record.length,
                                                 answered ? reply.data() : nullptr, record.length,
                                                 kReplyTimeoutMs, *clock);
    if (!exchanged || (answered && reply[1] != plexo::kAcknowledge))
    {
        // A refused or unanswered record ends the run; records accepted before it are not undone.
        state.store(Failed);
        return;
    }

    ++nextRecord;
    const double share = double(nextRecord) / double(records.size());
    plexo::PostToJob(self, [share](Wexo2FactoryResetter& job) { job.progress.Set(share); });
    if (std::size_t(nextRecord) == records.size())
        state.store(Done);
}

void Wexo2FactoryResetter::Finish()
{
    const auto result = State(state.load());
    startTime.store(Now());
    targetRef.reset();
    state.store(Idle);
    plexo::PostToJob(self, [result](Wexo2FactoryResetter& job) {
        // Client and target are cleared before finished is emitted, so a listener can call Start
        // from its handler and the new run stays on the thread.
        job.thread.removeTimeSliceClient(&job);
        job.target.Set(-1);
        job.finished(result);
    });
}
