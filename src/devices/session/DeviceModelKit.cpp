/*
 * Binds the generic model kit to the concrete device classes and supplies the hooks in which those
 * classes differ. The kit finds each class through an alias in the set, so its own code names no
 * concrete class. The factory returns the kit behind its abstract interface, and the caller owns
 * it.
 */
#include "devices/session/DeviceModelKit.h"

#include "devices/models/Embrelo.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/models/OrlaSeries.h"
#include "devices/models/ProvaRx.h"
#include "devices/models/ProvaTx.h"
#include "devices/models/ShortQueryMicrophones.h"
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

    // Compiles the kit's microphone branches in; with false they are discarded and the microphone
    // aliases aren't needed.
    static constexpr bool kHasMicrophones = true;
    using FxEnable = ::BrisaFx::FxEnable;
    using UsbMicrophone = plexo::UsbMicrophone;
    using OrlaSeries = ::OrlaSeries;
    using OrlaSeriesWithInputMute = ::OrlaSeriesWithInputMute;
    using OrlaBasso = ::OrlaBasso;
    using OrlaTenor = ::OrlaTenor;
    using OrlaAlto = ::OrlaAlto;
    using ViskoLite2 = ::ViskoLite2;
    using ViskoStilo = ::ViskoStilo;
    using Cardova = ::Cardova;
    using Cardino = ::Cardino;
    using TolvaUsb = ::TolvaUsb;
    using Farovin = ::Farovin;
    using Embrelo = ::Embrelo;

    /** The restore request of a microphone's processing: the Orla series' and the Cardova's own signal;
        the other microphones have none. */
    static sigslot::signal_st<>* ProcessingRestore(OrlaSeries& m) { return &m.RestoreDefaults; }
    static sigslot::signal_st<>* ProcessingRestore(Cardova& m) { return &m.RestoreDefaults; }
    // The fallback overload: a class derived from the Orla series or Cardova prefers the closer
    // match above, and another microphone lands here and gets null.
    static sigslot::signal_st<>* ProcessingRestore(plexo::UsbMicrophone&) { return nullptr; }

    /** The Embrelo's second input: its own four processing records, without a restore request. */
    static void JoinSecondInput(AllAudioFxParams& r, Embrelo& e)
    {
        // The null stands for the missing restore request; the first input goes through the kit's
        // own JoinFx.
        ChainBrisaFx(r, e.secondCompressor, e.secondNoiseGate, e.secondSheenex, e.secondBassolo, nullptr);
    }
    static void UnjoinSecondInput(AllAudioFxParams& r, Embrelo& e)
    {
        // Must name the same four properties as the join, or a link to the record would outlive
        // it.
        UnchainBrisaFx(r, e.secondCompressor, e.secondNoiseGate, e.secondSheenex, e.secondBassolo);
    }
};

std::unique_ptr<DeviceObjectAccess> MakeShippedDeviceModels()
{
    return std::make_unique<DeviceModelKit<ShippedModels>>();
}

} // namespace plexo
