// A HID report descriptor from arbitrary bytes, as the Linux transport reads it from sysfs.

#include "platform/hid/HidReportDescriptor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    (void) plexo::ParseHidReportDescriptor(data, size);
    return 0;
}
