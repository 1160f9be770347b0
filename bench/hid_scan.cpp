// One scan of the HID transport with 32 maker devices present, on the fake back-end and on a sysfs tree of
// the same shape as the kernel's. Budget: under 2.5 ms (1% of the 250 ms scan period).
//
// budget: BM_Scan time < 2.5 ms

#include "devices/hid/HidDevices.h"
#include "platform/hid/FakeHidBackend.h"
#include "platform/hid/LinuxHidBackend.h"

#include "JuceBenchmarkMain.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr int kDevices = 32;

/** A sysfs tree with kDevices maker devices (product 76, vendor usage page, numbered 64-byte reports). */
class SysfsTree
{
public:
    SysfsTree()
    {
        root = fs::temp_directory_path() / ("plexo-bench-sysfs-" + std::to_string(::getpid()));
        const std::string descriptor = {'\x06', '\x00', '\xFF', '\x09', '\x01', '\xA1', '\x01', '\x85', '\x09', '\x75', '\x08',
                                        '\x95', '\x3F', '\x81', '\x02', '\xC0'};
        for (int i = 0; i < kDevices; ++i)
        {
            const auto usb = root / "devices" / "usb1" / ("1-" + std::to_string(i + 1));
            char hidName[32];
            std::snprintf(hidName, sizeof hidName, "0003:F0A5:004C.%04X", i + 1);
            const auto hid = usb / ("1-" + std::to_string(i + 1) + ":1.0") / hidName;
            fs::create_directories(hid);
            Write(usb / "idVendor", "f0a5\n");
            Write(usb / "serial", "SERIAL" + std::to_string(i) + "\n");
            Write(usb / "bcdDevice", "0123\n");
            Write(usb / "busnum", "1\n");
            Write(usb / "devpath", std::to_string(i + 1) + "\n");
            Write(hid / "report_descriptor", descriptor);
            const auto node = root / "class" / "hidraw" / ("hidraw" + std::to_string(i));
            fs::create_directories(node);
            fs::create_symlink(hid, node / "device");
        }
    }
    ~SysfsTree() { fs::remove_all(root); }

    std::string Path() const { return root.string(); }

private:
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    fs::path root;
};

/** Steady state: every device already known, each scan finds them all again. */
void ScanRepeatedly(benchmark::State& state, plexo::HidBackend& backend)
{
    HidDevices devices(backend);
    devices.stopTimer();
    if (devices.GetTargets().size() != kDevices)
        state.SkipWithError("devices missing");
    for (auto _ : state)
        devices.Scan();
}

void BM_ScanFake32(benchmark::State& state)
{
    plexo::FakeHidBackend bus;
    for (int i = 0; i < kDevices; ++i)
    {
        plexo::HidDeviceProperties p;
        p.vendorId = plexo::kMakerVendorId;
        p.productId = 76;
        p.usagePage = 0xFF00;
        p.serialNumber = "SERIAL" + std::to_string(i);
        p.maxInputReportSize = 64;
        p.numberedReports = true;
        bus.Plug(std::make_shared<plexo::FakeHidDevice>(p));
    }
    ScanRepeatedly(state, bus);
}
BENCHMARK(BM_ScanFake32)->Unit(benchmark::kMicrosecond);

void BM_ScanSysfs32(benchmark::State& state)
{
    SysfsTree tree;
    plexo::LinuxHidBackend backend(tree.Path(), "/nonexistent-dev");
    ScanRepeatedly(state, backend);
}
BENCHMARK(BM_ScanSysfs32)->Unit(benchmark::kMicrosecond);

// The first listing of a tree, before anything is cached (as when all 32 devices arrive at once).
void BM_ListSysfs32Uncached(benchmark::State& state)
{
    SysfsTree tree;
    for (auto _ : state)
    {
        plexo::LinuxHidBackend backend(tree.Path(), "/nonexistent-dev");
        benchmark::DoNotOptimize(backend.CopyDevices());
    }
}
BENCHMARK(BM_ListSysfs32Uncached)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
