/*
 * Checks the HID product catalogue and the helpers that work from product ids: the supported list
 * and its lookup, session types and packed uids, the transmitter test and the order of firmware
 * versions. The supported list is shared state that starts as the whole table and is replaced by a
 * rebuild. The order and lookup tests therefore rebuild it first, and the fixture resets it after
 * each test.
 */
#include "HidTestSupport.h"

#include "devices/hid/FirmwareVersion.h"
#include "devices/hid/KnownProducts.h"

#include <map>

namespace {

class KnownProducts : public ::testing::Test
{
protected:
    // Without this reset, the 23 rows left by a rebuild would outlive their test, and the check
    // for 39 rows could fail depending on test order.
    void TearDown() override { plexo::ResetSupportedDevices(); }
};

TEST_F(KnownProducts, TheSupportedListStartsAsTheWholeTable)
{
    const auto& table = plexo::KnownProducts();
    ASSERT_EQ(table.size(), 39u);
    EXPECT_EQ(plexo::SupportedDevices().size(), 39u);
    EXPECT_EQ(table.front().productId, 8);
    EXPECT_EQ(table.front().name, "Halvex");
    EXPECT_EQ(table.back().productId, 101);
    EXPECT_EQ(table.back().updateProductId, 103);
    EXPECT_EQ(table.back().name, "TALO Hub");
    for (const auto& row : table)
        EXPECT_EQ(row.vendorId, 61605);
}

TEST_F(KnownProducts, RebuildKeepsCatalogueOrder)
{
    plexo::RebuildSupportedDevices(plexo::test::CatalogueProducts());
    const auto& list = plexo::SupportedDevices();
    // Stops on a wrong size, because the loop below uses positions in list to index the 23
    // expected rows.
    ASSERT_EQ(list.size(), 23u);
    struct Row
    {
        std::uint16_t product;
        std::int16_t update;
        const char* name;
    };
    const Row expected[] = {
        {21, 22, "Cardino"},   {31, -1, "Wexo II"},  {30, -1, "Wexo II"},     {46, -1, "Wexo II"},   {45, -1, "Wexo II"},
        {42, -1, "Wexo II"},   {41, -1, "Wexo II"},  {28, 29, "ViskoLite II"}, {26, 27, "Visko Stilo"}, {35, -1, "Embrelo"},
        {8, 9, "Halvex"},      {53, 54, "Cardova"},  {74, 75, "Tolva USB"},   {76, 77, "Farovin"},   {84, 77, "Farovin"},
        {70, -1, "Mirvex"},    {68, -1, "Mirvex"},   {88, -1, "Prova"},       {86, -1, "Prova"},     {99, -1, "Quizo"},
        {51, 52, "OrlaBasso"}, {58, 59, "OrlaTenor"}, {62, 63, "OrlaAlto"},
    };
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].productId, expected[i].product) << i;
        EXPECT_EQ(list[i].updateProductId, expected[i].update) << i;
        EXPECT_EQ(list[i].name, expected[i].name) << i;
    }
}

TEST_F(KnownProducts, MatchingTakesTheFirstRowByProductOrUpdateModeId)
{
    plexo::RebuildSupportedDevices(plexo::test::CatalogueProducts());
    // Rows 76 and 84 share update-mode id 77, so the answer rests on catalogue order: moving 84
    // ahead of 76 would change it.
    const auto* row77 = plexo::FindSupportedDevice(61605, 77);
    ASSERT_NE(row77, nullptr);
    EXPECT_EQ(row77->productId, 76) << "the first of the two rows with update-mode id 77";
    EXPECT_EQ(plexo::FindSupportedDevice(61605, 22)->productId, 21);
    for (const std::uint16_t unsupported : {95, 97, 105, 106, 90, 34})
        EXPECT_EQ(plexo::FindSupportedDevice(61605, unsupported), nullptr) << unsupported;
    EXPECT_EQ(plexo::FindSupportedDevice(0x046D, 21), nullptr);
}

TEST_F(KnownProducts, SessionUidOfEveryProductId)
{
    const std::map<int, int> types = {
        {21, 22}, {22, 22}, {26, 21}, {27, 21}, {28, 16}, {29, 16}, {30, 2},  {41, 2},  {45, 2},  {31, 1},
        {42, 1},  {46, 1},  {35, 15}, {51, 17}, {52, 17}, {53, 18}, {54, 18}, {58, 19}, {59, 19}, {62, 20},
        {63, 20}, {68, 4},  {70, 3},  {74, 23}, {75, 23}, {76, 24}, {77, 24}, {84, 24}, {86, 7},  {88, 6},
        {90, 5},  {91, 5},  {95, 8},  {97, 9},  {99, 10}, {105, 12}, {106, 11},
    };
    // Walks the whole range so that gaps count too: 23 has no entry and must give type 0, while 21
    // and its update-mode id 22 both give 22.
    for (int product = 21; product <= 106; ++product)
    {
        const auto it = types.find(product);
        const auto uid = GetSessionUID(std::uint16_t(product), 4242);
        EXPECT_EQ(uid.commsUID, 4242);
        EXPECT_EQ(uid.type, it != types.end() ? it->second : 0) << product;
    }
    // 20 and 107 border the range walked above. Product 8 is in the supported list, yet it also
    // gets type 0.
    for (const std::uint16_t outside : {8, 20, 107})
        EXPECT_EQ(GetSessionUID(outside, 7), (BaseSessionInfo::UID{7, 0})) << outside;
}

TEST_F(KnownProducts, UidPacksCommsUidLowAndTypeHigh)
{
    const BaseSessionInfo::UID uid{-2, BaseSessionInfo::Farovin};
    // As 32 bits, -2 is 0xFFFFFFFE. It must be widened without its sign, or the extra ones would
    // overwrite type 24 in the upper half.
    EXPECT_EQ(uid.Packed(), (std::uint64_t(24) << 32) | 0xFFFFFFFEu);
    EXPECT_EQ(BaseSessionInfo::UID::FromPacked(uid.Packed()), uid);
    EXPECT_EQ(BaseSessionInfo::UID{}, (BaseSessionInfo::UID{-1, 0}));
}

TEST_F(KnownProducts, ExactlyTheEightTransmittersAreWirelessTransmitters)
{
    // A shared name decides nothing: 30 and 31 are both Wexo II, but only 30 is expected here.
    const std::vector<int> transmitters = {30, 41, 45, 68, 86, 95, 99, 105};
    for (int product = 0; product <= 200; ++product)
        EXPECT_EQ(IsWirelessTransmitterProduct(std::uint16_t(product)),
                  std::find(transmitters.begin(), transmitters.end(), product) != transmitters.end())
            << product;
}

TEST(FirmwareVersionOrder, ComparesAsOneNumber)
{
    // Each part takes one hex digit, so 0x0123 gives 1, 2 and 3.
    EXPECT_EQ(FirmwareVersion::FromVersionNumber(0x0123), (FirmwareVersion{1, 2, 3}));
    EXPECT_FALSE(FirmwareVersion{}.IsKnown());
    EXPECT_LT((FirmwareVersion{1, 1, 9}), (FirmwareVersion{1, 2, 0}));
    EXPECT_LT((FirmwareVersion{2, 0, 3}), (FirmwareVersion{2, 0, 4}));
    EXPECT_GE((FirmwareVersion{2, 0, 4}), (FirmwareVersion{2, 0, 4}));
    // An unknown version ranks above even 254.255.255, so it does not compare as older than an
    // ordinary version.
    EXPECT_GT(FirmwareVersion::Unknown(), (FirmwareVersion{254, 255, 255}));
}

} // namespace
