#pragma once
// Shared set-up of the transport tests: the supported-device list as start-up leaves it, and a rig.

#include "devices/hid/KnownProducts.h"
#include "sim/HidTestRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace plexo::test {

/** The firmware catalogue's products, in catalogue order. */
inline const std::vector<std::uint16_t>& CatalogueProducts()
{
    static const std::vector<std::uint16_t> ids = {21, 31, 30, 46, 45, 42, 41, 28, 26, 35, 8, 53,
                                                   74, 76, 84, 70, 68, 88, 86, 99, 51, 58, 62};
    return ids;
}

class HidRigTest : public ::testing::Test
{
protected:
    void SetUp() override { plexo::RebuildSupportedDevices(CatalogueProducts()); }
    void TearDown() override { plexo::ResetSupportedDevices(); }

    std::shared_ptr<sim::SimulatedHidDevice> Device(std::uint16_t product, const std::string& serial)
    {
        return std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial));
    }

    sim::HidTestRig rig;
};

} // namespace plexo::test
