#pragma once
// Whether a listed device waits in its update mode, where it shows another product id than in normal use.

#include "devices/hid/HidDeviceInfo.h"

namespace plexo {

/** Whether the device shows an update-mode id: some supported row has its vendor id and an update-mode id
    equal to its product id. */
bool IsInUpdateMode(const HidDeviceInfo& info);

} // namespace plexo
