#pragma once
// What the input-gain control needs to know of a HID target: its USB product id and serial text.
// The HID transport answers it; tests answer with a table.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace plexo {

struct HidIdentity
{
    std::uint16_t productId = 0;
    juce::String serialNumber;
};

class HidIdentitySource
{
public:
    virtual ~HidIdentitySource() = default;
    /** The identity of a target the transport knows; empty for an unknown target or -1. Message thread. */
    virtual std::optional<HidIdentity> GetIdentity(int target) const = 0;
};

} // namespace plexo
