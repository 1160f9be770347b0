/*
 * Carries reports between simulated HID devices and the hosts that open them, all in memory. A
 * host's output report is recorded and handed to the device on the calling thread, while a
 * device's input report goes into a queue ordered by due time, which RunEvents empties into the
 * handlers of the registered hosts. The uniqueId given at each plug ties hosts and queued reports
 * to one enumeration, so a host opened before a replug can no longer send. Where the bus mutex and
 * a device mutex are held together, the bus mutex is taken first.
 */
#include "platform/hid/FakeHidBackend.h"

#include <algorithm>
#include <chrono>

namespace plexo {

namespace {
/** Set while a device handles a request on this thread: the time the request reached it. Its replies count
    their delay from then, as a device's own clock starts when the request comes; a handler the thread reaches
    a moment late (a loaded machine, a clock the test has moved meanwhile) answers no later for it. */
thread_local const double* requestArrivedAtMs = nullptr;

// Sets the thread's arrival time for one scope and puts the previous one back, so a request sent
// from inside another request's handler leaves the outer time intact. It keeps the address of the
// number, not a copy, so the number must outlive it.
struct RequestArrival
{
    explicit RequestArrival(const double& at) : previous(requestArrivedAtMs) { requestArrivedAtMs = &at; }
    ~RequestArrival() { requestArrivedAtMs = previous; }
    RequestArrival(const RequestArrival&) = delete;
    RequestArrival& operator=(const RequestArrival&) = delete;
    const double* previous;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The host's side of one opened simulated device.

class FakeHidHostDevice final : public HidBackendDevice
{
public:
    FakeHidHostDevice(FakeHidBackend& owner, std::shared_ptr<FakeHidDevice> dev, std::int64_t enumeration, bool opened)
        : bus(owner), device(std::move(dev)), uniqueId(enumeration), open(opened)
    {
    }

    ~FakeHidHostDevice() override
    {
        // Input stops first: once this returns, RunEvents can no longer call into a host that is
        // being destroyed.
        SetInputHandler(nullptr);
        if (open)
        {
            // Plug and Unplug reset the count, so only a host of the present enumeration may lower
            // it. If a device was opened as 0x1000, then replugged and opened as 0x1001,
            // destroying the older host leaves the count at 1.
            std::lock_guard<std::mutex> lock(device->mutex);
            if (device->bus != nullptr && device->props.uniqueId == uniqueId && device->openCount > 0)
                --device->openCount;
        }
    }

    bool IsOpen() const override { return open; }

    bool SetReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) override
    {
        if (!open)
            return false;
        // A copy of its own, so the device can read it without the lock even if the recorded
        // reports are cleared meanwhile.
        FakeHidReport wire{reportId, std::vector<std::uint8_t>(report, report + length)};
        double arrivedAt = 0.0;
        {
            // The lock ends before OnOutputReport is called, because an answering device calls
            // SendInputReport, which takes this same non-recursive mutex. A report refused here is
            // not recorded; one the device itself rejects is.
            std::lock_guard<std::mutex> lock(device->mutex);
            if (device->bus == nullptr || device->props.uniqueId != uniqueId || device->writeFails)
                return false;
            // Taken as the request is recorded: whoever sees it sent knows its replies' times are fixed.
            arrivedAt = bus.clock.NowMs();
            device->outputs.push_back(wire);
        }
        const RequestArrival arrival(arrivedAt);
        return device->OnOutputReport(wire);
    }

    void SetInputHandler(HidInputHandler* newHandler) override
    {
        // Setting the same handler again must not enter the host in the list twice.
        if (newHandler == handler)
            return;
        // The handler changes only while the host is out of the list, so RunEvents, which reads it
        // under the bus mutex, never sees it change. For a host that is not open there is nothing
        // to remove, and it is not entered below either.
        if (handler != nullptr)
            bus.Unregister(this);
        handler = newHandler;
        if (handler != nullptr && open)
            bus.Register(this);
    }

    /** Whether a report the device sent during enumeration `enumeration` is for this host. */
    bool Receives(const FakeHidDevice* dev, std::int64_t enumeration) const
    {
        return dev == device.get() && enumeration == uniqueId;
    }

    FakeHidBackend& bus;
    const std::shared_ptr<FakeHidDevice> device;
    const std::int64_t uniqueId;
    const bool open;
    HidInputHandler* handler = nullptr;
};

// ---------------------------------------------------------------------------------------------------------

FakeHidDevice::FakeHidDevice(HidDeviceProperties properties) : props(std::move(properties)) {}

FakeHidDevice::~FakeHidDevice() = default;

HidDeviceProperties FakeHidDevice::Properties() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return props;
}

void FakeHidDevice::SetProperties(const HidDeviceProperties& properties)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The id belongs to the enumeration, not to the caller's properties: open hosts compare theirs
    // with it, and losing it would cut them off.
    const auto uniqueId = props.uniqueId;
    props = properties;
    props.uniqueId = uniqueId;
}

bool FakeHidDevice::OnOutputReport(const FakeHidReport&) { return true; }

void FakeHidDevice::SendInputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length, double delayMs)
{
    FakeHidReport wire;
    wire.reportId = reportId;
    // With id 9 and 63 payload bytes the wire report has 64 bytes and starts with 9; with id 0 it
    // is the 63 bytes alone.
    const std::size_t offset = reportId != 0 ? 1 : 0;
    wire.bytes.resize(offset + length);
    if (offset != 0)
        wire.bytes[0] = reportId;
    if (length != 0)
        std::copy(payload, payload + length, wire.bytes.begin() + std::ptrdiff_t(offset));

    FakeHidBackend* owner = nullptr;
    std::int64_t enumeration = 0;
    {
        // The bus is read under the device's lock, but Queue is called after its release: Queue
        // takes the bus mutex, and Plug and Unplug take the two in the opposite order, so holding
        // on here could deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        owner = bus;
        enumeration = props.uniqueId;
    }
    if (owner != nullptr)
        owner->Queue(this, enumeration, std::move(wire), delayMs);
}

void FakeHidDevice::SendInputReport(std::uint8_t reportId, const std::vector<std::uint8_t>& payload, double delayMs)
{
    SendInputReport(reportId, payload.data(), payload.size(), delayMs);
}

std::vector<FakeHidReport> FakeHidDevice::OutputReports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return outputs;
}

void FakeHidDevice::ClearOutputReports()
{
    std::lock_guard<std::mutex> lock(mutex);
    outputs.clear();
}

int FakeHidDevice::OpenCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return openCount;
}

void FakeHidDevice::SetOpenFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex);
    openFails = fails;
}

void FakeHidDevice::SetWriteFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeFails = fails;
}

// ---------------------------------------------------------------------------------------------------------

FakeHidBackend::FakeHidBackend(const Clock& c) : clock(c) {}

// Tests may keep devices longer than the bus; unplugging clears their pointers to it.
FakeHidBackend::~FakeHidBackend() { UnplugAll(); }

std::int64_t FakeHidBackend::Plug(const std::shared_ptr<FakeHidDevice>& device)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::lock_guard<std::mutex> deviceLock(device->mutex);
    // Plugging a device already on this bus changes nothing: its id, open count and recorded
    // reports stay.
    if (device->bus == this)
        return device->props.uniqueId;
    // Ids count up and are not reused by this bus: the first plug gets 0x1000, a replug 0x1001.
    device->props.uniqueId = nextUniqueId++;
    device->bus = this;
    device->openCount = 0;
    device->outputs.clear();
    devices.push_back(device);
    return device->props.uniqueId;
}

void FakeHidBackend::Unplug(const std::shared_ptr<FakeHidDevice>& device)
{
    std::lock_guard<std::mutex> lock(mutex);
    {
        std::lock_guard<std::mutex> deviceLock(device->mutex);
        if (device->bus != this)
            return;
        device->bus = nullptr;
        device->openCount = 0;
    }
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    // Reports still waiting are dropped with the device. This also keeps the queue's bare device
    // pointers from outliving the bus's hold on the device.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.device == device.get(); }),
                  pending.end());
    // Dropping reports may have left nothing due, which is what WaitUntilDelivered waits for.
    delivered.notify_all();
}

void FakeHidBackend::UnplugAll()
{
    // Devices returns a copy, so Unplug can lock the mutex and shorten the list during the loop.
    for (const auto& device : Devices())
        Unplug(device);
}

std::vector<std::shared_ptr<FakeHidDevice>> FakeHidBackend::Devices() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return devices;
}

void FakeHidBackend::SetStartFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex);
    startFails = fails;
}

bool FakeHidBackend::Start()
{
    std::lock_guard<std::mutex> lock(mutex);
    return !startFails;
}

std::vector<HidDeviceProperties> FakeHidBackend::CopyDevices()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<HidDeviceProperties> out;
    out.reserve(devices.size());
    for (const auto& device : devices)
    {
        auto props = device->Properties();
        if (props.vendorId == kMakerVendorId) // the system's matching
            out.push_back(std::move(props));
    }
    return out;
}

std::unique_ptr<HidBackendDevice> FakeHidBackend::OpenDevice(const HidDeviceProperties& wanted)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    {
        auto& device = *it;
        std::lock_guard<std::mutex> deviceLock(device->mutex);
        if (device->props.uniqueId != wanted.uniqueId)
            continue;
        // A failed open still returns an object, with IsOpen false; null is kept for a device that
        // is no longer on the bus.
        const bool opened = !device->openFails;
        if (opened)
            ++device->openCount;
        return std::make_unique<FakeHidHostDevice>(*this, device, device->props.uniqueId, opened);
    }
    return nullptr;
}

void FakeHidBackend::Register(FakeHidHostDevice* host)
{
    std::lock_guard<std::mutex> lock(mutex);
    handlers.push_back(host);
}

void FakeHidBackend::Unregister(FakeHidHostDevice* host)
{
    // Deliveries run under `mutex`: once the host is out, no report reaches its handler.
    std::lock_guard<std::mutex> lock(mutex);
    handlers.erase(std::remove(handlers.begin(), handlers.end(), host), handlers.end());
}

void FakeHidBackend::Queue(const FakeHidDevice* device, std::int64_t enumeration, FakeHidReport report, double delayMs)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The device may have been unplugged since SendInputReport read its bus; its report is
        // then dropped.
        if (std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.get() == device; }) == devices.end())
            return;
        // For a request that arrived at 100 ms and a reply delayed by 5 ms, the due time is 105
        // even if the handler runs at 108. Negative delays count as 0.
        const double due = (requestArrivedAtMs != nullptr ? *requestArrivedAtMs : clock.NowMs()) + std::max(0.0, delayMs);
        // Keep the queue ordered by due time; equal times keep their sending order.
        auto at = std::upper_bound(pending.begin(), pending.end(), due, [](double t, const Pending& p) { return t < p.dueMs; });
        pending.insert(at, Pending{device, enumeration, due, std::move(report)});
        woken = true;
    }
    wakeUp.notify_all();
}

void FakeHidBackend::Wake()
{
    {
        // Set under the mutex, so a waiter cannot test the flag and then miss the notification.
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
    }
    wakeUp.notify_all();
}

void FakeHidBackend::RunEvents(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The time-out runs on real time while due times are on the bus clock, so a test clock that
    // stands still cannot hold this call for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;)
    {
        bool any = false;
        while (!pending.empty() && pending.front().dueMs <= clock.NowMs())
        {
            Pending p = std::move(pending.front());
            pending.pop_front();
            // Handlers run with the bus mutex held, so one that queued a report or changed its
            // registration on this bus would deadlock.
            for (auto* host : handlers)
                if (host->Receives(p.device, p.enumeration) && host->handler != nullptr)
                    host->handler->OnInputReport(p.report.reportId, p.report.bytes.data(), p.report.bytes.size());
            // Counts also when no host wanted the report: it has left the queue, and waiters must
            // hear of it.
            any = true;
        }
        if (any)
            delivered.notify_all();
        const auto now = std::chrono::steady_clock::now();
        if (any || now >= deadline)
            return;
        auto until = deadline;
        if (!pending.empty())
        {
            const double waitMs = std::max(0.0, pending.front().dueMs - clock.NowMs());
            // The extra microsecond makes up for the fraction cut off, so the wait does not end
            // just before the due time: 2.5 ms becomes 2501 microseconds.
            until = std::min(deadline, now + std::chrono::microseconds(std::int64_t(waitMs * 1000.0) + 1));
        }
        // Cleared after the queue was looked at and with the mutex still held, so a report queued
        // from here on sets it again and ends the wait.
        woken = false;
        wakeUp.wait_until(lock, until, [this] { return woken; });
        woken = false;
    }
}

bool FakeHidBackend::WaitUntilDelivered(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Reports due later do not count: with the clock at 40 and the first report due at 50 this is
    // true at once. As RunEvents holds the mutex through its deliveries, an empty queue here means
    // the handlers have returned.
    return delivered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return pending.empty() || pending.front().dueMs > clock.NowMs();
    });
}

std::size_t FakeHidBackend::PendingInputReports() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending.size();
}

} // namespace plexo
