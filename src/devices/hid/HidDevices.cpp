#include "devices/hid/HidDevices.h"

#include "platform/hid/LinuxHidBackend.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <unordered_set>

namespace {

juce::String UniqueIdText(std::int64_t uniqueId)
{
    return juce::String(static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(uniqueId & 0xFFFFFFFF))));
}

bool ReportSizeAccepted(std::size_t size)
{
    // The ring holds 1,024 slots of this size: a device claiming none or an absurd size is not used.
    return size >= 1 && size <= plexo::kMaxHidInputReportSize;
}

} // namespace

HidDevices::HidDevices() : HidDevices(plexo::SystemHidBackend()) {}

HidDevices::HidDevices(plexo::HidBackend& b) : backend(b)
{
    StartManager();
    startTimer(kScanPeriodMs);
}

HidDevices::HidDevices(plexo::HidBackend& b, plexo::PollTick& tick) : backend(b)
{
    StartManager();
    scanOnTick = tick.Add(kScanPeriodMs, plexo::PollTick::On::messageThread, [this] { ScanWithin(kSignalBudgetMs); });
}

HidDevices::~HidDevices()
{
    stopTimer();
    cancelPendingUpdate();
    scanOnTick.reset();
    manager.reset(); // the HID thread ends first
    std::lock_guard<std::mutex> lock(mapsLock);
    opened.clear();
    scanned.clear();
}

void HidDevices::StartManager()
{
    manager = std::make_unique<IOHIDManager>(backend);
    Scan();
}

void HidDevices::timerCallback() { ScanWithin(kSignalBudgetMs); }

void HidDevices::handleAsyncUpdate() { ScanWithin(kSignalBudgetMs); }

void HidDevices::Scan() { ScanWithin(std::nullopt); }

void HidDevices::ScanWithin(std::optional<double> budgetMs)
{
    const auto began = std::chrono::steady_clock::now();
    // Whether the budget is spent with more to signal: the rest is left to the next message.
    const auto spent = [&] {
        if (!budgetMs || std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count() < *budgetMs)
            return false;
        triggerAsyncUpdate();
        return true;
    };

    struct Candidate
    {
        HidDeviceInfo info;
        plexo::HidDeviceProperties properties;
    };

    std::vector<Candidate> candidates;
    if (IsAvailable())
    {
        for (auto& device : backend.CopyDevices())
        {
            const auto* row = plexo::FindSupportedDevice(device.vendorId, device.productId);
            if (row == nullptr || device.usagePage != kVendorUsagePage || !ReportSizeAccepted(device.maxInputReportSize))
                continue;
            Candidate c;
            c.info.vendorId = device.vendorId;
            c.info.productId = device.productId;
            c.info.usagePage = device.usagePage;
            c.info.uniqueId = UniqueIdText(device.uniqueId);
            c.properties = std::move(device);
            candidates.push_back(std::move(c));
        }
    }

    // Removals: entries whose enumeration is no longer present.
    std::unordered_set<juce::String> present;
    for (const auto& c : candidates)
        present.insert(c.info.uniqueId);
    std::vector<int> gone;
    for (const auto& [target, info] : scanned)
        if (present.count(info.uniqueId) == 0)
            gone.push_back(target);
    std::sort(gone.begin(), gone.end());
    for (std::size_t i = 0; i < gone.size(); ++i)
    {
        const int target = gone[i];
        if (i > 0 && spent())
            return;
        std::shared_ptr<HidDevice> closed; // closed once mapsLock is let go
        {
            std::lock_guard<std::mutex> lock(mapsLock);
            scanned.erase(target);
            if (const auto open = opened.find(target); open != opened.end())
            {
                closed = std::move(open->second);
                opened.erase(open);
            }
            silent.erase(target);
            // What it left unanswered is its own for this stay only: it is asked again when it comes back.
            ignoringOptional.erase(target);
            keptReplies.erase(target);
            // A job's hold outlasts the departure: the device a job restarts is the job's as it comes back.
            if (const auto hold = jobHolds.find(target); hold != jobHolds.end() && !hold->second.held)
                jobHolds.erase(hold);
        }
        TargetRemoved(target);
    }
    const bool removed = !gone.empty();

    // Additions: new enumerations, in the order of the device set.
    std::unordered_set<juce::String> known;
    for (const auto& [target, info] : scanned)
        known.insert(info.uniqueId);
    bool signalled = removed;
    for (auto& c : candidates)
    {
        if (known.count(c.info.uniqueId) != 0)
            continue;
        if (signalled && spent())
            return;
        const auto* row = plexo::FindSupportedDevice(c.info.vendorId, c.info.productId);
        c.info.name = row != nullptr ? row->name : juce::String();
        c.info.serialNumber = HidDevice::SerialText(c.properties);
        c.info.firmwareVersion = FirmwareVersion::FromVersionNumber(c.properties.versionNumber);
        const int target = MakeDeviceKey(c.info.vendorId, c.info.productId, c.info.serialNumber);
        // A second device with the key of a present one is ignored while the first stays.
        if (scanned.count(target) != 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(mapsLock);
            scanned.emplace(target, c.info);
        }
        known.insert(c.info.uniqueId);
        TargetAdded(target);
        signalled = true;
    }
}

std::unique_ptr<HidDevice> HidDevices::OpenDevice(const HidDeviceInfo& entry, Generation generation)
{
    const plexo::HidDeviceProperties* match = nullptr;
    const auto devices = backend.CopyDevices();
    for (const auto& device : devices)
        if (UniqueIdText(device.uniqueId) == entry.uniqueId)
            match = &device; // the last one in the set wins
    if (match == nullptr || !ReportSizeAccepted(match->maxInputReportSize))
        return nullptr;
    return std::make_unique<HidDevice>(backend, *match, generation, &arrivals);
}

HidDevices::Generation HidDevices::Open(int target)
{
    // Opens take turns while one builds its device, which lists and opens the system's devices: the tables
    // stay free for everyone else meanwhile.
    std::lock_guard<std::mutex> opening(openLock);
    HidDeviceInfo entry;
    Generation generation = 0;
    {
        std::lock_guard<std::mutex> lock(mapsLock);
        if (const auto it = opened.find(target); it != opened.end())
        {
            ++it->second->openCount;
            return it->second->generation;
        }
        const auto found = scanned.find(target);
        if (found == scanned.end() || !IsAvailable())
            return 0;
        entry = found->second;
        generation = nextGeneration++;
    }
    // Made before the lock, so that a device whose target left meanwhile is closed after it.
    std::unique_ptr<HidDevice> device = OpenDevice(entry, generation);
    if (device == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(mapsLock);
    if (const auto present = scanned.find(target); present == scanned.end() || present->second.uniqueId != entry.uniqueId)
        return 0;
    device->openCount = 1;
    // A silent device that was closed and is opened again has still said nothing.
    if (const auto mark = silent.find(target); mark != silent.end())
        mark->second = Traffic { generation, 0, 0 };
    opened.emplace(target, std::move(device));
    return generation;
}

std::shared_ptr<HidDevice> HidDevices::CloseLocked(int target)
{
    const auto it = opened.find(target);
    if (it == opened.end())
        return nullptr;
    if (it->second->openCount <= 1)
    {
        // The watched replies that came are the device's answers for its stay, not for this open only.
        if (const auto info = scanned.find(target); info != scanned.end())
        {
            auto& kept = keptReplies[target];
            if (kept.firmwareVersion != info->second.firmwareVersion)
                kept = KeptReplies { info->second.firmwareVersion, {} };
            it->second->ForEachWatched([&kept](std::uint8_t command, std::uint16_t reply) { kept.replies[command] = reply; });
        }
        auto closed = std::move(it->second);
        opened.erase(it);
        return closed;
    }
    --it->second->openCount;
    return nullptr;
}

void HidDevices::Close(int target)
{
    std::shared_ptr<HidDevice> closed; // closed once mapsLock is let go
    std::lock_guard<std::mutex> lock(mapsLock);
    closed = CloseLocked(target);
}

void HidDevices::Close(int target, Generation generation)
{
    std::shared_ptr<HidDevice> closed; // closed once mapsLock is let go
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = opened.find(target);
    if (generation != 0 && it != opened.end() && it->second->generation == generation)
        closed = CloseLocked(target);
}

namespace {
thread_local bool onJobThread = false;
} // namespace

HidDevices::JobThreadScope::JobThreadScope() noexcept : previous(std::exchange(onJobThread, true)) {}

HidDevices::JobThreadScope::~JobThreadScope() { onJobThread = previous; }

bool HidDevices::JobThreadScope::Active() noexcept { return onJobThread; }

bool HidDevices::KeptFromCallerLocked(int target) const
{
    if (onJobThread)
        return false;
    const auto hold = jobHolds.find(target);
    return hold != jobHolds.end() && hold->second.held;
}

bool HidDevices::IsKeptFromCaller(int target)
{
    if (onJobThread)
        return false;
    std::lock_guard<std::mutex> lock(mapsLock);
    return KeptFromCallerLocked(target);
}

bool HidDevices::Write(int target, std::uint8_t reportId, const void* data, std::uint16_t length)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> lock(mapsLock);
        if (KeptFromCallerLocked(target))
            return false; // a device job owns the device: nothing else reaches it
        if (const auto it = opened.find(target); it != opened.end())
            device = it->second;
    }
    // The send itself runs outside mapsLock (a device can take long to take a report). A job may have taken
    // the device since: asked again on the device's turn, which HoldForJob waits out.
    return device != nullptr && device->Write(reportId, data, length, [&] { return !IsKeptFromCaller(target); });
}

bool HidDevices::Read(int target, void* destination, std::uint8_t length)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    if (KeptFromCallerLocked(target))
        return false; // the device's reports are its job's
    const auto it = opened.find(target);
    return it != opened.end() && destination != nullptr && it->second->Read(destination, length);
}

std::optional<HidDeviceInfo> HidDevices::GetDeviceInfo(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = scanned.find(target);
    if (it == scanned.end())
        return std::nullopt;
    return it->second;
}

std::optional<HidDevices::Traffic> HidDevices::TrafficOf(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = opened.find(target);
    if (it == opened.end())
        return std::nullopt;
    return Traffic { it->second->generation, it->second->ReportsSent(), it->second->ReportsReceived() };
}

void HidDevices::MarkSilent(int target, const Traffic& traffic)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    if (opened.count(target) != 0)
        silent[target] = traffic;
}

void HidDevices::MarkSilentNow(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    if (const auto it = opened.find(target); it != opened.end())
        silent[target] = Traffic { it->second->generation, it->second->ReportsSent(), it->second->ReportsReceived() };
}

bool HidDevices::IsSilent(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto mark = silent.find(target);
    if (mark == silent.end())
        return false;
    const auto it = opened.find(target);
    if (it == opened.end())
        return true; // closed for now: nothing heard from it either
    if (it->second->generation == mark->second.generation && it->second->ReportsReceived() == mark->second.received)
        return true;
    silent.erase(mark); // it spoke
    return false;
}

void HidDevices::MarkIgnoresOptionalQuestions(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    if (const auto it = scanned.find(target); it != scanned.end())
        ignoringOptional[target] = it->second.firmwareVersion;
}

bool HidDevices::IgnoresOptionalQuestions(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto mark = ignoringOptional.find(target);
    const auto it = scanned.find(target);
    return mark != ignoringOptional.end() && it != scanned.end() && it->second.firmwareVersion == mark->second;
}

bool HidDevices::WatchReply(int target, std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = opened.find(target);
    return it != opened.end() && it->second->Watch(command);
}

std::optional<std::uint16_t> HidDevices::WatchedReply(int target, std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    if (const auto it = opened.find(target); it != opened.end())
        if (const auto reply = it->second->Watched(command))
            return reply;
    // One that came to an earlier open of this stay, with the firmware the device shows now.
    const auto kept = keptReplies.find(target);
    const auto info = scanned.find(target);
    if (kept == keptReplies.end() || info == scanned.end() || kept->second.firmwareVersion != info->second.firmwareVersion)
        return std::nullopt;
    const auto reply = kept->second.replies.find(command);
    return reply != kept->second.replies.end() ? std::optional<std::uint16_t>(reply->second) : std::nullopt;
}

void HidDevices::HoldForJob(int target, bool held)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> lock(mapsLock);
        if (scanned.count(target) == 0)
        {
            if (!held)
                jobHolds.erase(target); // it left during its job: the hold ends here, its answers went with it
            return;
        }
        ignoringOptional.erase(target);
        keptReplies.erase(target);
        if (const auto it = opened.find(target); it != opened.end())
        {
            it->second->ForgetWatched();
            device = it->second;
        }
        auto& hold = jobHolds[target];
        ++hold.epoch;
        hold.held = held;
    }
    // A send that was let through before the hold ends before the job begins: nothing reaches the device
    // once this returns.
    if (held && device != nullptr)
        device->WaitForWrites();
    if (!held)
        JobReleased(target);
}

bool HidDevices::IsHeldForJob(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = jobHolds.find(target);
    return it != jobHolds.end() && it->second.held;
}

std::uint32_t HidDevices::AnswersEpoch(int target)
{
    std::lock_guard<std::mutex> lock(mapsLock);
    const auto it = jobHolds.find(target);
    return it != jobHolds.end() ? it->second.epoch : 0;
}

std::vector<int> HidDevices::GetTargets() const
{
    std::vector<int> targets;
    targets.reserve(scanned.size());
    for (const auto& [target, info] : scanned)
        targets.push_back(target);
    std::sort(targets.begin(), targets.end());
    return targets;
}

HidDevices::ExchangeLocks::Entry& HidDevices::ExchangeLocks::EntryOf(int target)
{
    std::lock_guard<std::mutex> guard(tableLock);
    auto& entry = locks[target];
    if (entry == nullptr)
        entry = std::make_unique<Entry>();
    return *entry;
}

HidDevices::ExchangeMutex& HidDevices::ExchangeLocks::For(int target) { return EntryOf(target).mutex; }

std::atomic<int>& HidDevices::ExchangeLocks::WaitersOf(int target) { return EntryOf(target).waiters; }

// ---------------------------------------------------------------------------------------------------------

HidDeviceHandle::HidDeviceHandle(HidDevices& d, int t) : devices(d), target(t), generation(d.Open(t)) {}

HidDeviceHandle::~HidDeviceHandle() { devices.Close(target, generation); }
