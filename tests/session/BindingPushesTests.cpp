// What binding a microphone puts on the wire: the session on the shipped device classes, each microphone
// simulated on the HID bus with its processing registers or blocks. A product whose processing the session
// owns receives that product's defaults in its own generation's form; an Orla keeps what the device holds.
// Either way the channel's stored generation is the one the device reports.

#include "MixerSessionFixture.h"
#include "devices/models/BrisaDefaults.h"
#include "devices/models/BrisaEncoding.h"
#include "devices/models/BrisaFx.h"
#include "sim/SimulatedUsbMicrophone.h"

namespace plexo::test {

namespace {

using sim::Bytes;

constexpr std::uint8_t kCompressor = 0, kNoiseGate = 1, kSheenex = 2, kBassolo = 3;

Bytes PayloadOf(const brisa::RegisterWrite& w) { return Bytes(w.payload.begin(), w.payload.begin() + w.length); }

/** A register's content cut to the length of the write that would set it. */
Bytes Held(const sim::SimulatedUsbMicrophone& mic, std::uint8_t block, const brisa::RegisterWrite& w)
{
    Bytes held = mic.Register(block, w.reg);
    held.resize(w.length, 0);
    return held;
}

} // namespace

class BindingPushes : public MixerSessionTest
{
protected:
    BindingPushes() { deviceObjects = nullptr; } // the shipped device classes

    /** Plugs the microphone, adds it to the session and binds it; returns the bound channel. */
    TaloPlexoSession::AudioDeviceChannel& PlugAndBind(const std::shared_ptr<sim::SimulatedUsbMicrophone>& mic,
                                                      std::uint16_t product, int type, const std::string& serial)
    {
        Make();
        rig.Plug(mic);
        plugged.push_back(mic);
        const int target = rig.TargetOf(*mic);
        auto& record = RecordOf(target, type);
        EXPECT_NE(record.device, nullptr) << product;
        session->AddChannel(CUID(target, type));
        auto& c = session->audioDeviceChannels[0];
        EXPECT_EQ(c.uid.Get(), CUID(target, type)) << product;
        MakeAudioReady(product, serial, record);
        Tick();
        EXPECT_TRUE(c.connected.Get()) << product;
        return c;
    }
};

TEST_F(BindingPushes, EachGenerationGetsItsProductsDefaultsOnTheWire)
{
    struct Case
    {
        std::uint16_t product;
        int type;
        std::uint16_t firmware;
        int generation;
    };
    // 53: a second-generation Cardova (registers); 35 and 28 on early firmware: the first generation (blocks).
    const Case cases[] = { { 53, BaseSessionInfo::Cardova, 0x0100, 2 },
                           { 35, BaseSessionInfo::Embrelo, 0x0100, 1 },
                           { 28, BaseSessionInfo::ViskoLite2, 0x0100, 1 } };
    for (const auto& k : cases)
    {
        const std::string serial = "BP" + std::to_string(k.product);
        auto mic = std::make_shared<sim::SimulatedUsbMicrophone>(k.product, serial, k.firmware);
        auto& c = PlugAndBind(mic, k.product, k.type, serial);
        const int target = rig.TargetOf(*mic);
        ASSERT_EQ(GetBrisaFxVersion(rig.Devices(), target), k.generation) << k.product;

        // The channel holds the device's generation and the product's defaults.
        EXPECT_EQ(c.compressor.Get().mode, k.generation) << k.product;
        CompressorParams comp;
        comp.mode = k.generation;
        comp.enabled = c.compressor.Get().enabled;
        const auto wantComp = DefaultCompressorParams(comp, k.product);
        NoiseGateParams gate;
        gate.enabled = c.noiseGate.Get().enabled;
        const auto wantGate = DefaultNoiseGateParams(gate, k.product);
        SheenexParams sheen;
        sheen.enabled = c.sheenex.Get().enabled;
        const auto wantSheen = DefaultSheenexParams(sheen, k.product);
        BassoloParams bass;
        bass.enabled = c.bassolo.Get().enabled;
        const auto wantBass = DefaultBassoloParams(bass, k.product);
        EXPECT_TRUE(c.compressor.Get() == wantComp) << k.product;
        EXPECT_TRUE(c.noiseGate.Get() == wantGate) << k.product;
        EXPECT_TRUE(c.sheenex.Get() == wantSheen) << k.product;
        EXPECT_TRUE(c.bassolo.Get() == wantBass) << k.product;
        EXPECT_NE(wantGate.threshold, 0.0f) << k.product << ": the defaults are not the zeroed record";

        // ... and so does the microphone, in its generation's form.
        const bool q31 = UsesQ31Values(rig.Devices(), target);
        if (!UsesBlockProtocol(rig.Devices(), target))
        {
            for (const auto& w : brisa::CompressorRegisters(wantComp, nullptr))
                EXPECT_EQ(Held(*mic, kCompressor, w), PayloadOf(w)) << k.product << " compressor register " << int(w.reg);
            for (const auto& w : brisa::NoiseGateRegisters(wantGate, nullptr, q31))
                EXPECT_EQ(Held(*mic, kNoiseGate, w), PayloadOf(w)) << k.product << " gate register " << int(w.reg);
            for (const auto& w : brisa::SheenexRegisters(wantSheen, nullptr, false))
                EXPECT_EQ(Held(*mic, kSheenex, w), PayloadOf(w)) << k.product << " exciter register " << int(w.reg);
            for (const auto& w : brisa::BassoloRegisters(wantBass, nullptr, false))
                EXPECT_EQ(Held(*mic, kBassolo, w), PayloadOf(w)) << k.product << " enhancer register " << int(w.reg);
        }
        else
        {
            const auto held = [&](std::uint8_t block, std::size_t n) {
                Bytes b = mic->Block(block);
                b.resize(n, 0);
                return b;
            };
            const auto compBlock = brisa::CompressorBlock(wantComp);
            ASSERT_FALSE(compBlock.empty()) << k.product;
            EXPECT_EQ(held(kCompressor, compBlock.size()), compBlock) << k.product;
            const auto gateBlock = brisa::NoiseGateBlock(wantGate, q31);
            EXPECT_EQ(held(kNoiseGate, gateBlock.size()), gateBlock) << k.product;
            const auto sheenBlock = brisa::SheenexBlock(wantSheen);
            EXPECT_EQ(held(kSheenex, sheenBlock.size()), sheenBlock) << k.product;
            const auto bassBlock = brisa::BassoloBlock(wantBass);
            EXPECT_EQ(held(kBassolo, bassBlock.size()), bassBlock) << k.product;
        }
        session.reset();
    }
}

TEST_F(BindingPushes, SecondGenerationCardovaGateDefaults)
{
    // The values a streamer relies on, independent of the encoder: a Cardova's gate opens at -40 dB, 30 ms.
    const auto gate = DefaultNoiseGateParams(NoiseGateParams {}, 53);
    EXPECT_FLOAT_EQ(gate.threshold, -40.0f);
    EXPECT_FLOAT_EQ(gate.attack, 30.0f);
    auto mic = std::make_shared<sim::SimulatedUsbMicrophone>(53, "CV1");
    auto& c = PlugAndBind(mic, 53, BaseSessionInfo::Cardova, "CV1");
    EXPECT_FLOAT_EQ(c.noiseGate.Get().threshold, -40.0f);
    EXPECT_FLOAT_EQ(c.noiseGate.Get().attack, 30.0f);
    EXPECT_EQ(c.compressor.Get().mode, 2);
}

TEST_F(BindingPushes, OrlasKeepTheDevicesValuesAndGeneration)
{
    for (const std::uint16_t product : { std::uint16_t(51), std::uint16_t(58) })
    {
        const int type = product == 51 ? BaseSessionInfo::OrlaBasso : BaseSessionInfo::OrlaTenor;
        const std::string serial = "OR" + std::to_string(product);
        auto mic = std::make_shared<sim::SimulatedUsbMicrophone>(product, serial);
        // What the device holds: a gate that is not the product's default.
        NoiseGateParams own;
        own.enabled = 1;
        own.threshold = -30.0f;
        own.attack = 10.0f;
        own.hold = 0.2f;
        own.release = 0.3f;
        own.range = -20.0f;
        own.hysteresis = 0.5f;
        const auto ownWrites = brisa::NoiseGateRegisters(own, nullptr, true);
        for (const auto& w : ownWrites)
            mic->SetRegister(kNoiseGate, w.reg, PayloadOf(w));

        auto& c = PlugAndBind(mic, product, type, serial);
        EXPECT_EQ(c.compressor.Get().mode, GetBrisaFxVersion(rig.Devices(), rig.TargetOf(*mic))) << product;
        EXPECT_EQ(c.compressor.Get().mode, 2) << product;
        EXPECT_NEAR(c.noiseGate.Get().threshold, own.threshold, 0.5f) << product;
        EXPECT_NEAR(c.noiseGate.Get().attack, own.attack, 0.5f) << product;
        // Nothing but the channel's own switch went to the device: its settings are still on it.
        for (const auto& w : ownWrites)
            if (w.reg != 0)
            {
                EXPECT_EQ(Held(*mic, kNoiseGate, w), PayloadOf(w)) << product << " gate register " << int(w.reg);
            }
        session.reset();
    }
}

} // namespace plexo::test
