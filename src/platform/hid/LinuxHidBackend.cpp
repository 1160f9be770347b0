/*
 * Finds the maker's HID devices in sysfs, opens their hidraw nodes and delivers the input reports.
 * CopyDevices turns each node's descriptor and USB attributes into properties, and OpenDevice
 * builds a device object from them. Setting a handler puts the device's node on a shared list,
 * guarded by nodesMutex, which RunEvents polls and reads. Changes to that list write to an eventfd
 * so that a waiting poll starts over. Start has to make that eventfd first; until then Wake does
 * nothing.
 */
#include "platform/hid/LinuxHidBackend.h"
#include "core/PathBytes.h"

#include "core/NumberText.h"
#include "platform/hid/HidReportDescriptor.h"
#include "platform/files/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plexo {

// Lives inside its LinuxHidDevice; the backend's list only borrows the pointer, so the device must
// unregister it before it goes away.
struct LinuxHidBackend::Node
{
    int fd = -1;
    // Differs for each opened device, so RunEvents can tell a new node from an old one that had
    // the same address.
    std::uint64_t id = 0;
    bool numbered = false;
    bool hungUp = false;                 // the node reported an error or hang-up: no longer polled
    HidInputHandler* handler = nullptr;
    std::vector<std::uint8_t> buffer;    // one input report
};

namespace {

std::atomic<std::uint64_t> nextNodeId{1};

/** A sysfs path as a file to read; one that is no UTF-8 is none. */
juce::File AsFile(const std::filesystem::path& path)
{
    return plexo::FileOfStoredPath(plexo::StringFromBytes(path.native()));
}

std::string Trimmed(std::string s)
{
    // The unsigned parameter matters: as a signed char, a byte above 0x7F would be negative and be
    // trimmed like a blank.
    const auto notSpace = [](unsigned char c) { return c > ' '; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    // base() points just past the last kept character, so " 12\n" becomes "12"; text of blanks
    // only is empty already.
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

/** "0003:F0A5:004C.000A" -> bus, vendor, product, instance. */
bool ParseHidDirName(const std::string& name, std::uint16_t& vendor, std::uint16_t& product, std::int64_t& instance)
{
    unsigned bus = 0, v = 0, p = 0, inst = 0;
    char tail = 0;
    // The extra %c catches trailing text: it makes five conversions instead of four, and the name
    // is refused. The example above gives vendor 0xF0A5, product 0x004C and instance 10.
    if (std::sscanf(name.c_str(), "%4x:%4x:%4x.%8x%c", &bus, &v, &p, &inst, &tail) != 4)
        return false;
    vendor = std::uint16_t(v);
    product = std::uint16_t(p);
    instance = std::int64_t(inst);
    return true;
}

} // namespace

/** An opened hidraw node. */
class LinuxHidDevice final : public HidBackendDevice
{
public:
    LinuxHidDevice(LinuxHidBackend& owner, const HidDeviceProperties& props) : backend(owner)
    {
        node.id = nextNodeId.fetch_add(1);
        // RunEvents takes the report id from buffer[0]; the lower bound of one byte below makes
        // sure that it exists.
        node.numbered = props.numberedReports;
        // The size comes from the device's descriptor: a report larger than any accepted one is cut short.
        node.buffer.assign(std::clamp<std::size_t>(props.maxInputReportSize, 1, kMaxHidInputReportSize), 0);
        // Non-blocking, because RunEvents reads until nothing is left and holds nodesMutex
        // meanwhile. A failed open leaves fd negative, which IsOpen tells the caller.
        node.fd = ::open(props.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (node.fd >= 0)
            writeBuffer.reserve(64);
    }

    ~LinuxHidDevice() override
    {
        // Unregistering waits for a delivery in progress, so it has to come before the descriptor
        // is closed and the buffer freed.
        SetInputHandler(nullptr);
        if (node.fd >= 0)
            ::close(node.fd);
    }

    bool IsOpen() const override { return node.fd >= 0; }

    // Succeeds only when one write takes the whole report. With a non-zero reportId the bytes go
    // out as they stand, so they must already start with that number; with 0 a zero byte is put in
    // front, and 64 bytes become 65.
    bool SetReport(std::uint8_t reportId, const std::uint8_t* report, std::size_t length) override
    {
        if (node.fd < 0)
            return false;
        const std::uint8_t* bytes = report;
        std::size_t count = length;
        if (reportId == 0)
        {
            // hidraw takes the report number as the first byte; 0 for devices without numbered reports.
            writeBuffer.assign(1, 0);
            writeBuffer.insert(writeBuffer.end(), report, report + length);
            bytes = writeBuffer.data();
            count = writeBuffer.size();
        }
        for (;;)
        {
            const ssize_t n = ::write(node.fd, bytes, count);
            if (n < 0 && errno == EINTR)
                continue;
            return n == ssize_t(count);
        }
    }

    void SetInputHandler(HidInputHandler* handler) override
    {
        if (handler == registered)
            return;
        // The old registration ends before node.handler changes, so the event thread cannot read
        // the handler while it is being replaced.
        if (registered != nullptr)
            backend.Unregister(&node);
        registered = handler;
        if (handler != nullptr && node.fd >= 0)
        {
            node.handler = handler;
            backend.Register(&node);
        }
    }

private:
    LinuxHidBackend& backend;
    LinuxHidBackend::Node node;
    HidInputHandler* registered = nullptr;
    std::vector<std::uint8_t> writeBuffer;
};

LinuxHidBackend::LinuxHidBackend(std::string sysfs, std::string dev)
    : sysfsRoot(std::move(sysfs)), devRoot(std::move(dev))
{
}

LinuxHidBackend::~LinuxHidBackend()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
}

bool LinuxHidBackend::Start()
{
    // A second Start keeps the eventfd it has.
    if (wakeFd < 0)
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return wakeFd >= 0;
}

std::uint32_t LinuxHidBackend::LocationIdFromPortPath(unsigned busNumber, const std::string& portPath)
{
    if (busNumber == 0)
        return 0;
    // Bus 1 with "2.3" gives 0x01000000, then 2 << 20 and 3 << 16: 0x01230000.
    std::uint32_t location = (busNumber & 0xFFu) << 24;
    int shift = 20;
    std::size_t start = 0;
    while (start < portPath.size() && shift >= 0)
    {
        std::size_t end = portPath.find('.', start);
        if (end == std::string::npos)
            end = portPath.size();
        const unsigned port = unsigned(std::strtoul(portPath.substr(start, end - start).c_str(), nullptr, 10));
        // A port above 15 is stored as 15 to stay within its nibble. The shift runs from 20 down
        // to 0, so six ports fit and deeper ones are left out.
        location |= (std::min(port, 15u) & 0xFu) << shift;
        shift -= 4;
        start = end + 1;
    }
    return location;
}

// Fails only when the directory name does not parse or the device link does not resolve. An
// attribute that cannot be read leaves its field as it was.
bool LinuxHidBackend::ReadDeviceProperties(const std::string& nodeName, const std::string& hidDirName,
                                           HidDeviceProperties& out)
{
    std::int64_t instance = 0;
    if (!ParseHidDirName(hidDirName, out.vendorId, out.productId, instance))
        return false;
    out.uniqueId = instance;
    out.path = devRoot + "/" + nodeName;

    std::error_code ec;
    // Links are resolved first because the search below climbs parent folders, and those must be
    // the real device tree, not class/hidraw.
    const fs::path hidDir = fs::canonical(fs::path(sysfsRoot) / "class" / "hidraw" / nodeName / "device", ec);
    if (ec)
        return false;

    std::string text;
    if (files::ReadRegularFilePrefix(AsFile(hidDir / "report_descriptor"), kMaxHidReportDescriptorSize, text))
    {
        const auto summary = ParseHidReportDescriptor(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        out.usagePage = summary.primaryUsagePage;
        out.maxInputReportSize = summary.maxInputReportSize;
        out.numberedReports = summary.numberedReports;
    }

    // The USB device is the nearest ancestor with idVendor (interface, then device).
    const fs::path root = fs::canonical(sysfsRoot, ec);
    fs::path usbDir = hidDir.parent_path();
    bool found = false;
    // Climbs at most four levels and stops at the sysfs root, or at the file system root if that
    // one could not be resolved.
    for (int depth = 0; depth < 4 && !usbDir.empty() && usbDir != root && usbDir != usbDir.root_path(); ++depth)
    {
        if (fs::exists(usbDir / "idVendor", ec))
        {
            found = true;
            break;
        }
        usbDir = usbDir.parent_path();
    }
    // A device without a USB ancestor is still reported, just without serial number, release and
    // location.
    if (!found)
        return true;

    if (files::ReadRegularFilePrefix(AsFile(usbDir / "serial"), 256, text))
        out.serialNumber = Trimmed(text);
    // The release number is 16 bits: a longer one is refused, not cut to its low digits.
    if (files::ReadRegularFilePrefix(AsFile(usbDir / "bcdDevice"), 16, text))
        if (const auto bcd = UnsignedFromText(Trimmed(text), 16, 0xFFFF))
            out.versionNumber = std::uint16_t(*bcd);
    std::string bus, portPath;
    if (files::ReadRegularFilePrefix(AsFile(usbDir / "busnum"), 16, bus) && files::ReadRegularFilePrefix(AsFile(usbDir / "devpath"), 64, portPath))
        out.locationId = LocationIdFromPortPath(unsigned(std::strtoul(Trimmed(bus).c_str(), nullptr, 10)), Trimmed(portPath));
    return true;
}

// Builds a new cache from the nodes met in this scan, so entries of devices that are gone drop
// out.
std::vector<HidDeviceProperties> LinuxHidBackend::CopyDevices()
{
    std::vector<std::pair<int, HidDeviceProperties>> found;
    std::map<std::string, HidDeviceProperties> seen;
    std::error_code ec;
    // With the error_code overloads a missing class folder gives an empty list instead of an
    // exception.
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "hidraw", ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string nodeName = it->path().filename().string();
        if (nodeName.rfind("hidraw", 0) != 0)
            continue;
        std::error_code linkError;
        const fs::path link = fs::read_symlink(it->path() / "device", linkError);
        if (linkError)
            continue;
        const std::string hidDirName = link.filename().string();
        std::uint16_t vendor = 0, product = 0;
        std::int64_t instance = 0;
        // Checked before any attribute is read, so other makers' devices cost one readlink each.
        if (!ParseHidDirName(hidDirName, vendor, product, instance) || vendor != kMakerVendorId)
            continue;

        // A hidraw number can be given to another device later; the HID directory name in the key
        // keeps that one from getting the old properties.
        const std::string key = nodeName + "|" + hidDirName;
        HidDeviceProperties props;
        if (auto cached = cache.find(key); cached != cache.end())
            props = cached->second;
        else if (!ReadDeviceProperties(nodeName, hidDirName, props))
            continue;
        // Copied into the cache first, since the next line moves props away.
        seen.emplace(key, props);
        found.emplace_back(std::atoi(nodeName.c_str() + 6), std::move(props));
    }
    cache = std::move(seen);

    // Sorted by number, not by text: hidraw2 comes before hidraw10.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HidDeviceProperties> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(std::move(f.second));
    return out;
}

// Null only for an empty path. A node that could not be opened still gives an object, so callers
// must ask IsOpen. The device refers to this backend, which has to outlive it.
std::unique_ptr<HidBackendDevice> LinuxHidBackend::OpenDevice(const HidDeviceProperties& device)
{
    if (device.path.empty())
        return nullptr;
    return std::make_unique<LinuxHidDevice>(*this, device);
}

void LinuxHidBackend::Register(Node* node)
{
    {
        std::lock_guard<std::mutex> lock(nodesMutex);
        nodes.push_back(node);
    }
    // A poll already waiting was built without this node; waking it makes the next RunEvents
    // include it.
    Wake();
}

void LinuxHidBackend::Unregister(Node* node)
{
    // Deliveries run under nodesMutex, so once the node is out no report reaches its handler.
    {
        std::lock_guard<std::mutex> lock(nodesMutex);
        nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    }
    Wake();
}

void LinuxHidBackend::Wake()
{
    if (wakeFd >= 0)
    {
        const std::uint64_t one = 1;
        // The result does not matter: a counter too full to take the write is readable already and
        // ends the wait anyway.
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }
}

// Copies the list under the lock, waits without it so that devices can come and go, then locks
// again to deliver. pollSet and pollNodes match index by index; a null node marks the eventfd.
void LinuxHidBackend::RunEvents(int timeoutMs)
{
    pollSet.clear();
    pollNodes.clear();
    if (wakeFd >= 0)
    {
        pollSet.push_back({wakeFd, POLLIN, 0});
        pollNodes.emplace_back(nullptr, 0);
    }
    {
        std::lock_guard<std::mutex> lock(nodesMutex);
        for (Node* node : nodes)
            if (!node->hungUp)
            {
                pollSet.push_back({node->fd, POLLIN, 0});
                pollNodes.emplace_back(node, node->id);
            }
    }
    if (pollSet.empty())
    {
        // Nothing to wait on, so sleeping keeps a calling loop from spinning.
        if (timeoutMs > 0)
            ::usleep(useconds_t(timeoutMs) * 1000);
        return;
    }
    const int ready = ::poll(pollSet.data(), nfds_t(pollSet.size()), timeoutMs);
    if (ready <= 0)
        return;

    // Held through the deliveries, which is what Unregister relies on. A handler must therefore
    // not close a device or change its handler from OnInputReport: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(nodesMutex);
    for (std::size_t i = 0; i < pollSet.size(); ++i)
    {
        const short events = pollSet[i].revents;
        if (events == 0)
            continue;
        Node* node = pollNodes[i].first;
        if (node == nullptr)
        {
            std::uint64_t count = 0;
            // One read sets the counter back to zero, however many wakes came before it.
            [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
            continue;
        }
        // The node may have been closed since the poll set was built.
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end() || node->id != pollNodes[i].second)
            continue;
        // Reading comes before the hang-up check, so reports still queued are delivered first.
        if (events & POLLIN)
        {
            for (int reports = 0; reports < 64; ++reports) // bounded, so one busy device cannot starve the rest
            {
                // Each read returns one report. An empty queue or an error ends the loop.
                const ssize_t n = ::read(node->fd, node->buffer.data(), node->buffer.size());
                if (n <= 0)
                    break;
                // For numbered reports the id is passed separately and also stays as the first
                // byte of the data.
                const std::uint8_t reportId = node->numbered ? node->buffer[0] : 0;
                node->handler->OnInputReport(reportId, node->buffer.data(), std::size_t(n));
            }
        }
        // poll reports these events without being asked, so a dead node left in the set would end
        // each wait at once.
        if (events & (POLLERR | POLLHUP | POLLNVAL))
            node->hungUp = true;
    }
}

HidBackend& SystemHidBackend()
{
    // Made on first use. Start still has to be called on it.
    static LinuxHidBackend backend;
    return backend;
}

} // namespace plexo
