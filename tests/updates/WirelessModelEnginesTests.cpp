// The per-model wireless engines: what each answers, which images each model's update takes, and the first
// family's two passes for firmware older than 2.

#include "updates/engines/GenericFirmwareUpdater.h"
#include "updates/engines/Wexo2FirmwareUpdater.h"
#include "updates/engines/WirelessModelEngines.h"

#include "platform/net/FakeHttpClient.h"

#include "WirelessTestSupport.h"

#include <algorithm>
#include <typeindex>

namespace plexo {
namespace {

using State = FirmwareUpdater::State;
using test::Contains;

// Runs the engines as the generic updater builds them from the device's product and version, so
// the tests cover the choice of engine as well as its behaviour. Results are read from the
// simulated device and from the lists the base fixture fills.
class WirelessModelEngines : public test::WirelessTest
{
protected:
    /** Index of the first report-5 chunk or report-7 block holding `text`; -1 when none. */
    static int FirstHolding(const sim::SimulatedWirelessUpdateDevice& device, std::uint8_t reportId, const std::string& text)
    {
        // The index counts reports of this ID only, so two results can be compared for order only
        // if they were looked up with the same ID. A text split across two reports is not found.
        const auto sent = Sent(device, reportId);
        for (std::size_t i = 0; i < sent.size(); ++i)
            if (Contains(sent[i], text))
                return int(i);
        return -1;
    }

    /** The engine the generic updater builds for the device, run to its end. */
    std::unique_ptr<FirmwareUpdater> RunModel(sim::SimulatedWirelessUpdateDevice& device)
    {
        const auto info = rig.Devices().GetDeviceInfo(rig.TargetOf(device));
        auto engine = GenericFirmwareUpdater::MakeEngine(*info, rig.Devices(), thread, *data, wirelessClock,
                                                         Sleeper(wirelessClock));
        // MakeEngine returns the general base type. ASSERT is not possible in a function with a
        // return value, so a wrong type is reported by EXPECT and the run is skipped.
        auto* wireless = dynamic_cast<WirelessFirmwareUpdater*>(engine.get());
        EXPECT_NE(wireless, nullptr);
        if (wireless == nullptr)
            return engine;
        // Watching has to start before Begin, because an unsupported device already fails there.
        Watch(*wireless);
        Begin(*wireless, device);
        RunToEnd(*wireless, device, 400);
        // The tests below drop the returned engine at once. What they check afterwards therefore
        // comes from the device and the fixture, not from the engine.
        return engine;
    }
};

TEST_F(WirelessModelEngines, EachModelAnswersForItsProducts)
{
    using Names = juce::StringArray;
    // One engine's expected answers: the products it accepts, the name fragments by which it finds
    // its images, and the switches that shape its course.
    struct Row
    {
        std::uint16_t product; std::uint16_t version; std::type_index type;
        std::vector<std::uint16_t> supported; Names otaRx, otaTx, pemsaRx, nordicRx;
        bool start, offsetArgument, ramLoader, prepare, waits;
    };
    // The lists hold fragments of entry names, not whole names: wexo2_rx and _ota together fit
    // wexo2_rx_9.00_ota.bin. The same pair does not fit a wexo25_rx entry, which keeps the two
    // generations apart.
    const Names usualPemsa { "PemsaFp", "-no-nrf" }, usualNordic { "wexo2.5_nordic_rx" };
    // Within the first engine the answers depend on product and version. 31 at 2.10 uses the Lunda
    // image, 46 at 1.50 is below 2 and gets the start command and the bridge's image names, and 42
    // does without the RAM loader but uses the offset argument, prepare command and wait. 99 has
    // no receiver names, as its engine accepts that one product only.
    const Row rows[] = {
        { 31, 0x0210, typeid(Wexo2FirmwareUpdater), { 30, 31, 41, 42, 45, 46 }, { "wexo2_rx", "_ota" },
          { "wexo2_tx", "_ota" }, { "LundaRx" }, usualNordic, false, false, true, false, false },
        { 46, 0x0150, typeid(Wexo2FirmwareUpdater), { 30, 31, 41, 42, 45, 46 }, { "wexo2_rx", "_ota" },
          { "wexo2_tx", "_ota" }, usualPemsa, { "nRF52Fp" }, true, false, true, false, false },
        { 42, 0x0250, typeid(Wexo2FirmwareUpdater), { 30, 31, 41, 42, 45, 46 }, { "wexo25_rx", "_ota" },
          { "wexo25_tx", "_ota" }, usualPemsa, usualNordic, false, true, false, true, true },
        { 97, 0x0100, typeid(Wexo3FirmwareUpdater), { 95, 97 }, { "wexo3_rx", "_ota" }, { "wexo3_tx", "_ota" },
          usualPemsa, usualNordic, false, true, false, true, true },
        { 70, 0x0100, typeid(MirvexFirmwareUpdater), { 68, 70 }, { "mirvex_rx", "_ota" }, { "mirvex_tx", "_ota" },
          usualPemsa, usualNordic, false, true, false, true, true },
        { 88, 0x0100, typeid(ProvaFirmwareUpdater), { 86, 88 }, { "prova_rx", "_ota" }, { "prova_tx", "_ota" },
          usualPemsa, usualNordic, false, true, false, true, true },
        { 99, 0x0100, typeid(QuizoFirmwareUpdater), { 99 }, {}, { "quizo_tx", "_ota" }, usualPemsa, usualNordic,
          false, true, false, true, true },
        { 106, 0x0100, typeid(TindrelFirmwareUpdater), { 105, 106 }, { "prova_rx", "_ota" }, { "prova_tx", "_ota" },
          usualPemsa, usualNordic, false, true, false, true, true },
    };
    // All products from the rows, plus 35, which no row lists, so that a refusal is also tested
    // for a product outside these families.
    const std::uint16_t everyProduct[] = { 30, 31, 41, 42, 45, 46, 68, 70, 86, 88, 95, 97, 99, 105, 106, 35 };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.product);
        auto device = PlugDevice(row.product, "M-" + std::to_string(row.product), row.version);
        const int target = rig.TargetOf(*device);
        auto engine = GenericFirmwareUpdater::MakeEngine(*rig.Devices().GetDeviceInfo(target), rig.Devices(), thread,
                                                         *data, wirelessClock);
        ASSERT_NE(engine, nullptr);
        const auto& built = *engine; // typeid of a plain reference: no call inside typeid
        EXPECT_EQ(std::type_index(typeid(built)), row.type);
        // The cast to a reference throws if the engine is of another kind, so the lines below
        // never work on a null pointer.
        auto& wireless = dynamic_cast<WirelessFirmwareUpdater&>(*engine);
        // No thread runs the engine here, so the test announces the device itself. The target
        // comes first, because the answers below are about the device it names.
        wireless.Target.Set(target);
        wireless.OnDevicePresent();

        for (const auto product : everyProduct)
        {
            // The serial prefix differs from the row's own device, so even the same product gets a
            // different key while both are plugged in.
            auto other = PlugDevice(product, "Q-" + std::to_string(product), 0x0100);
            const bool listed = std::find(row.supported.begin(), row.supported.end(), product) != row.supported.end();
            EXPECT_EQ(wireless.IsSupportedDevice(rig.TargetOf(*other)), listed) << product;
            rig.Unplug(other);
        }
        EXPECT_EQ(wireless.GetOtaImageNamesRx(), row.otaRx);
        EXPECT_EQ(wireless.GetOtaImageNamesTx(), row.otaTx);
        EXPECT_EQ(wireless.GetPemsaImageNamesRx(), row.pemsaRx);
        EXPECT_EQ(wireless.GetNordicImageNamesRx(), row.nordicRx);
        EXPECT_EQ(wireless.NeedsStartCommand(), row.start);
        EXPECT_EQ(wireless.UsesOffsetArgument(), row.offsetArgument);
        EXPECT_EQ(wireless.UsesVortanLoader(), row.ramLoader);
        EXPECT_EQ(wireless.NeedsPrepareCommand(), row.prepare);
        EXPECT_EQ(wireless.WaitsAfterOta(), row.waits);
        // False even for 46 at 1.50, since no first pass has run here.
        EXPECT_FALSE(wireless.NeedsSecondPass());
        rig.Unplug(device);
    }
}

TEST_F(WirelessModelEngines, OldFirstFamilyFirmwareTakesTwoPassesAsOneUpdate)
{
    struct Case { std::uint16_t product; std::uint16_t version; const char* rx; };
    // 1.93 is also the version the first pass leaves behind, but a device that starts with it
    // still gets both passes: what counts is being below 2.
    const Case cases[] = { { 31, 0x0150, "rx" }, { 30, 0x0193, "tx" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product);
        finished.clear();
        auto device = PlugDevice(c.product, "OLD-" + std::to_string(c.product), c.version);
        // The versions the device reports after each restart with new firmware: 1.93 after the
        // bridge, 2.50 after the main archive.
        device->SetVersionsAfterUpdate({ 0x0193, 0x0250 });
        RunModel(*device);
        // A single result for both passes: the end of the first one must not be reported as the
        // end of the update.
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
        EXPECT_EQ(Letters(*device, 'a'), 1);
        EXPECT_EQ(Letters(*device, 'b'), 1);
        EXPECT_EQ(Letters(*device, 'S'), 2); // the installed firmware is still below 2 for the second pass
        const std::string side = c.rx;
        const bool receiver = side == "rx";
        // First the bridge images, then the main archive's.
        const int bridgePemsa = FirstHolding(*device, 5, receiver ? "PemsaFp-no-nrf" : "PemsaPp-no-nrf");
        const int bridgeNordic = FirstHolding(*device, 5, receiver ? "nRF52Fp" : "nRF52Pp");
        const int mainPemsa = FirstHolding(*device, 5, receiver ? "LundaRx" : "LundaTx");
        const int mainNordic = FirstHolding(*device, 5, "wexo2.5_nordic_" + side);
        // A missing image gives -1. With the first index at 0 or more and each next one strictly
        // larger, the chain proves both that all four were sent and that their order is right.
        EXPECT_GE(bridgePemsa, 0);
        EXPECT_LT(bridgePemsa, bridgeNordic);
        EXPECT_LT(bridgeNordic, mainPemsa);
        EXPECT_LT(mainPemsa, mainNordic);
        // Each pass sends its OTA image as blocks of report 7. Index 0 and index 1 mean the
        // bridge's image took one block and the main image followed directly.
        EXPECT_EQ(FirstHolding(*device, 7, "wexo2_" + side + "_1.93"), 0);
        EXPECT_EQ(FirstHolding(*device, 7, "wexo2_" + side + "_2.50"), 1);
        rig.Unplug(device);
    }
}

TEST_F(WirelessModelEngines, ARefusedBIsSentOnceMoreAndTheSecondPassStillRuns)
{
    auto device = PlugDevice(31, "OLD-B", 0x0150);
    device->SetVersionsAfterUpdate({ 0x0193, 0x0250 });
    // Unlike a refused 'O', which fails the update after six attempts, a refused 'b' is repeated
    // once and then passed over.
    device->SetRefusing('b');
    RunModel(*device);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(Letters(*device, 'a'), 1);
    EXPECT_EQ(Letters(*device, 'b'), 2);
    EXPECT_EQ(FirstHolding(*device, 7, "wexo2_rx_2.50"), 1);
}

TEST_F(WirelessModelEngines, AFailedFirstPassIsNotFollowedByTheSecond)
{
    auto device = PlugDevice(31, "OLD-FAIL", 0x0150);
    device->SetFlashCorrupts(true); // the bridge's Pemsa image never verifies
    RunModel(*device);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    // The course stops in the first pass before 'a' is sent, so no image of the main archive may
    // reach the device: the search for LundaRx gives -1.
    EXPECT_EQ(Letters(*device, 'a'), 0);
    EXPECT_EQ(FirstHolding(*device, 5, "LundaRx"), -1);
}

TEST_F(WirelessModelEngines, EachModelTakesItsOwnImages)
{
    // A null Pemsa name means that the model gets no Pemsa image; the case then checks that no RAM
    // program was uploaded either.
    struct Case { std::uint16_t product; std::uint16_t version; const char* pemsa; const char* nordic; const char* ota; };
    // The nordic and the OTA image are chosen separately: 105 and 106 take the receiver's nordic
    // image together with a transmitter's OTA image, and 99 takes transmitter images for both.
    const Case cases[] = {
        { 30, 0x0210, "LundaTx", "wexo2.5_nordic_tx", "wexo2_tx_2.50" },
        { 42, 0x0250, nullptr, "wexo2.5_nordic_rx", "wexo25_rx_2.50" },
        { 99, 0x0100, nullptr, "wexo2.5_nordic_tx", "quizo_tx" },
        { 105, 0x0100, nullptr, "wexo2.5_nordic_rx", "prova_tx" },
        { 106, 0x0100, nullptr, "wexo2.5_nordic_rx", "prova_tx" },
        { 70, 0x0100, nullptr, "wexo2.5_nordic_rx", "mirvex_rx" },
        { 95, 0x0100, nullptr, "wexo2.5_nordic_tx", "wexo3_tx" },
        { 86, 0x0100, nullptr, "wexo2.5_nordic_tx", "prova_tx" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product);
        finished.clear();
        auto device = PlugDevice(c.product, "IMG-" + std::to_string(c.product), c.version);
        RunModel(*device);
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
        // No 'a' means a single pass, as none of these devices is a first-family one below version
        // 2.
        EXPECT_EQ(Letters(*device, 'a'), 0);
        if (c.pemsa != nullptr)
            EXPECT_TRUE(Contains(device->Flash(false, 0, 64), c.pemsa));
        else
            EXPECT_TRUE(device->RamPrograms().empty());
        EXPECT_TRUE(Contains(device->Flash(true, 0, 64), c.nordic));
        EXPECT_EQ(FirstHolding(*device, 7, c.ota), 0);
        rig.Unplug(device);
    }
}

TEST_F(WirelessModelEngines, APackageReplacesTheMainArchiveNeverTheBridge)
{
    // Declared before the package source, whose network uses this client, so that it is destroyed
    // after it.
    FakeHttpClient client;
    const auto manifest = "{" + test::ManifestEntry("wexo2-manifest", "main-version", "9.0.0", "pkg") + "}";
    FirmwareDataOTA packages(manifest, "", "", true, test::ScriptedNetwork(client, cache), clock);

    const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    // The texts mark the images so they can be found on the wire. The OTA entry has 12 + 2,000 =
    // 2,012 bytes, enough for exactly one full block of 1,536.
    const auto package = test::MakeArchive({
        { "LundaRx.spihex", test::HexText(0, text("package LundaRx")) },
        { "wexo2.5_nordic_rx_9.hex", test::HexText(0, text("package nordic rx")) },
        { "wexo2_rx_9.00_ota.bin", "package OTA " + std::string(2000, 'p') },
    });
    test::ServePackage(client, "pkg", package);

    // Product 46, because 31 takes no part in downloads; version 1.50 makes the update run in two
    // passes, of which only the second may use the package.
    auto device = PlugDevice(46, "PKG1", 0x0150);
    device->SetVersionsAfterUpdate({ 0x0193, 0x0900 });
    const int target = rig.TargetOf(*device);
    Wexo2FirmwareUpdater engine(rig.Devices(), thread, packages, wirelessClock, Sleeper(wirelessClock));
    Watch(engine);
    engine.Target.Set(target); // starts the package download
    // The download has to be complete before Load, which is where the engine takes its archive.
    RunToIdle(packages);
    engine.Load(target);
    engine.Start();
    RunToEnd(engine, *device, 400);

    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_GE(FirstHolding(*device, 5, "PemsaFp-no-nrf"), 0);      // the built-in bridge
    EXPECT_EQ(FirstHolding(*device, 7, "wexo2_rx_1.93"), 0);
    // Greater than 0, because the first chunks belong to the bridge. The built-in nordic image,
    // looked up by its version below, must not appear at all.
    EXPECT_GT(FirstHolding(*device, 5, "package LundaRx"), 0);     // then the package, not the built-in main
    EXPECT_EQ(FirstHolding(*device, 7, "package OTA"), 1);
    EXPECT_EQ(FirstHolding(*device, 5, "wexo2.5_nordic_rx_0.26"), -1);
}

TEST_F(WirelessModelEngines, PackageBelongsToItsRunNeverToAWirelessEngineThatFetchedNone)
{
    // An Embrelo's package (here an archive with the receiver's image names) is fetched and left waiting; a
    // Wexo II receiver, which never downloads, must then use its built-in archive.
    FakeHttpClient client;
    const auto manifest = "{" + test::ManifestEntry("embrelo-manifest", "main-version", "9.0.0", "pkg") + "}";
    FirmwareDataOTA packages(manifest, "", "", true, test::ScriptedNetwork(client, cache), clock);
    EXPECT_EQ(packages.GetAvailableVersion(35), 0x09u);
    EXPECT_FALSE(packages.TakesPartInDownloads(31)) << "the receiver always takes its built-in firmware";
    const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const auto stale = test::MakeArchive({
        { "wexo2.5_nordic_rx_9.hex", test::HexText(0, text("stale nordic rx")) },
        { "wexo2_rx_9.00_ota.bin", "stale OTA " + std::string(2000, 's') },
    });
    test::ServePackage(client, "pkg", stale);
    packages.PrepareForDevice(test::Device(35), false);
    RunToIdle(packages);
    // Without a package waiting the rest would prove nothing, so the test stops here if the fetch
    // failed.
    ASSERT_TRUE(packages.HasPackage());

    auto device = PlugDevice(31, "STALE1", 0x0210);
    const int target = rig.TargetOf(*device);
    Wexo2FirmwareUpdater engine(rig.Devices(), thread, packages, wirelessClock, Sleeper(wirelessClock));
    Watch(engine);
    engine.Target.Set(target); // the built-in image applies: nothing is fetched
    engine.Load(target);
    ASSERT_NE(static_cast<WirelessFirmwareUpdater&>(engine).GetArchive(), nullptr);
    auto ota = engine.GetImageStream({ "wexo2_rx", "_ota" });
    ASSERT_NE(ota, nullptr);
    EXPECT_FALSE(ota->readEntireStreamAsString().startsWith("stale")) << "the other run's package became the archive";
    // Load does more than ignore the waiting package: it is gone afterwards, so a later run cannot
    // pick it up either.
    EXPECT_FALSE(packages.HasPackage());
    engine.Start();
    RunToEnd(engine, *device, 400);
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(FirstHolding(*device, 7, "stale OTA"), -1);
    EXPECT_EQ(FirstHolding(*device, 5, "stale nordic"), -1);
    // Both requests come from the earlier fetch for product 35.
    EXPECT_EQ(client.Requests().size(), 2) << "the receiver's run fetched nothing";
}

} // namespace
} // namespace plexo
