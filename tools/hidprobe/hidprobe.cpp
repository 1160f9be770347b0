// hidprobe: lists the maker's HID devices present on this computer, as the transport sees them.
//
//   hidprobe [--sysfs DIR] [--dev DIR]
//
// One line per HID interface of vendor 0xF0A5: node, product, usage page, report size, serial text,
// version, whether the scan would use it, and its target id. Exits 0 (also when there is none).

#include "devices/hid/DeviceKey.h"
#include "devices/hid/FirmwareVersion.h"
#include "devices/hid/HidDevice.h"
#include "devices/hid/KnownProducts.h"
#include "platform/hid/LinuxHidBackend.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string sysfs = "/sys", dev = "/dev";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--sysfs") == 0 && i + 1 < argc)
            sysfs = argv[++i];
        else if (std::strcmp(argv[i], "--dev") == 0 && i + 1 < argc)
            dev = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: hidprobe [--sysfs DIR] [--dev DIR]\n");
            return 2;
        }
    }

    plexo::LinuxHidBackend backend(sysfs, dev);
    const auto devices = backend.CopyDevices();
    std::printf("%zu HID interface(s) of vendor 0x%04X\n", devices.size(), unsigned(plexo::kMakerVendorId));
    for (const auto& d : devices)
    {
        const auto* row = plexo::FindSupportedDevice(d.vendorId, d.productId);
        const bool used = row != nullptr && d.usagePage == 0xFF00 && d.maxInputReportSize >= 1
                          && d.maxInputReportSize <= plexo::kMaxHidInputReportSize;
        const auto serial = HidDevice::SerialText(d);
        const auto version = FirmwareVersion::FromVersionNumber(d.versionNumber);
        std::printf("%s  product %u (%s)  page 0x%04X  input %zu bytes%s  serial \"%s\"  version %u.%u.%u  %s",
                    d.path.c_str(), unsigned(d.productId), row != nullptr ? row->name.toRawUTF8() : "unknown",
                    unsigned(d.usagePage), d.maxInputReportSize, d.numberedReports ? " (numbered)" : "",
                    serial.toRawUTF8(), unsigned(version.major), unsigned(version.minor), unsigned(version.patch),
                    used ? "used" : "not used");
        if (used)
            std::printf("  target %d", MakeDeviceKey(d.vendorId, d.productId, serial));
        std::printf("\n");
    }
    return 0;
}
