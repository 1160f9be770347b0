#include "devices/session/DeviceModelKit.h"

#include "devices/models/ProvaRx.h"
#include "devices/models/ProvaTx.h"
#include "devices/models/WirelessModels.h"
#include "devices/models/WirelessTxThruDevice.h"

namespace plexo {

struct ShippedModels
{
    using WirelessDevice = ::WirelessDevice;
    using WirelessRxDevice = ::WirelessRxDevice;
    using WirelessTxDevice = ::WirelessTxDevice;
    using WirelessTxThruDevice = ::WirelessTxThruDevice;
    using Wexo2Rx = ::Wexo2Rx;
    using Wexo2Tx = ::Wexo2Tx;
    using MirvexRx = ::MirvexRx;
    using MirvexTx = ::MirvexTx;
    using ProvaRx = ::ProvaRx;
    using ProvaTx = ::ProvaTx;
    using Quizo = ::Quizo;
    using TindrelRx = ::TindrelRx;
    using TindrelTx = ::TindrelTx;
    static constexpr bool kHasMicrophones = false;
};

std::unique_ptr<DeviceObjectAccess> MakeShippedDeviceModels()
{
    return std::make_unique<DeviceModelKit<ShippedModels>>();
}

} // namespace plexo
