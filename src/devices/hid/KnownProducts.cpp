/*
 * Holds a fixed product table and a changeable copy of it, the supported list, which the vendor
 * and product lookup walks. A rebuild narrows and reorders that copy from catalogue ids, and a
 * reset restores it, both drawing on the untouched original. A second table, filled at compile
 * time, turns a product id into a session type, while the two wireless tests use plain switches
 * and neither table. A row pointer from FindSupportedDevice points into the list's storage, so it
 * must not be kept across a rebuild or reset.
 */
#include "devices/hid/KnownProducts.h"

#include "platform/hid/HidBackend.h"

#include <algorithm>
#include <array>

namespace {

using T = BaseSessionInfo::Type;

std::vector<KnownDevice> BuildKnownProducts()
{
    struct Row
    {
        std::uint16_t product;
        std::int16_t update;
        const char* name;
    };
    // Row order decides a shared id: 76 and 84 both have update id 77, and in this order a lookup
    // of 77 finds the row of 76.
    static constexpr Row rows[] = {
        {8, 9, "Halvex"},           {10, 11, "Embra-1"},       {3, 4, "Cardo"},         {21, 22, "Cardino"},
        {26, 27, "Visko Stilo"},    {30, -1, "Wexo II"},       {31, -1, "Wexo II"},     {45, -1, "Wexo II"},
        {46, -1, "Wexo II"},        {41, -1, "Wexo II"},       {42, -1, "Wexo II"},     {68, -1, "Mirvex"},
        {70, -1, "Mirvex"},         {60, 61, "Selvo Digital"}, {86, -1, "Prova"},       {88, -1, "Prova"},
        {95, -1, "Wexo III"},       {97, -1, "Wexo III"},      {99, -1, "Quizo"},       {105, -1, "Tindrel"},
        {106, -1, "Tindrel"},       {34, -1, "Visko Pocca"},   {28, 29, "ViskoLite II"}, {35, -1, "Embrelo"},
        {51, 52, "OrlaBasso"},      {48, -1, "Vestaron"},      {55, -1, "Vestaron"},    {79, -1, "Vestalin"},
        {80, -1, "Vestalin"},       {58, 59, "OrlaTenor"},     {62, 63, "OrlaAlto"},    {53, 54, "Cardova"},
        {74, 75, "Tolva USB"},      {76, 77, "Farovin"},       {84, 77, "Farovin"},     {56, -1, "Quillon"},
        {85, -1, "Quillon"},        {90, 91, "Rozeve Vuzu (Durir)"}, {101, 103, "TALO Hub"},
    };
    std::vector<KnownDevice> table;
    table.reserve(std::size(rows));
    for (const auto& r : rows)
        table.push_back({plexo::kMakerVendorId, r.product, r.update, juce::String(r.name)});
    return table;
}

/** Types of the products 21..106, indexed by product id - 21. */
constexpr std::array<std::int32_t, 86> BuildTypeTable()
{
    // Starts out zeroed, so a product in the range without an entry below, such as 34, keeps type
    // 0.
    std::array<std::int32_t, 86> t{};
    struct Entry
    {
        std::uint16_t product;
        std::int32_t type;
    };
    constexpr Entry entries[] = {
        {21, T::Cardino},    {22, T::Cardino},    {26, T::ViskoStilo}, {27, T::ViskoStilo}, {28, T::ViskoLite2},
        {29, T::ViskoLite2}, {30, T::Wexo2Tx},    {41, T::Wexo2Tx},    {45, T::Wexo2Tx},    {31, T::Wexo2Rx},
        {42, T::Wexo2Rx},    {46, T::Wexo2Rx},    {35, T::Embrelo},    {51, T::OrlaBasso},  {52, T::OrlaBasso},
        {53, T::Cardova},    {54, T::Cardova},    {58, T::OrlaTenor},  {59, T::OrlaTenor},  {62, T::OrlaAlto},
        {63, T::OrlaAlto},   {68, T::MirvexTx},   {70, T::MirvexRx},   {74, T::TolvaUsb},   {75, T::TolvaUsb},
        {76, T::Farovin},    {77, T::Farovin},    {84, T::Farovin},    {86, T::ProvaTx},    {88, T::ProvaRx},
        {90, T::ProvaChargeCase}, {91, T::ProvaChargeCase}, {95, T::Wexo3Tx}, {97, T::Wexo3Rx}, {99, T::Quizo},
        {105, T::TindrelTx}, {106, T::TindrelRx},
    };
    // Product 21 lands at index 0 and 106 at index 85, the last one. An entry outside that range
    // would not compile, because the table is built in a constant expression.
    for (const auto& e : entries)
        t[std::size_t(e.product - 21)] = e.type;
    return t;
}

constexpr auto kTypeTable = BuildTypeTable();

std::vector<KnownDevice>& SupportedList()
{
    // Filled on first use with a copy, so clearing or reordering this list leaves the
    // known-product table intact as the source for later rebuilds.
    static std::vector<KnownDevice> list = plexo::KnownProducts();
    return list;
}

} // namespace

bool IsWirelessTransmitterProduct(std::uint16_t productId)
{
    switch (productId)
    {
        case 30: case 41: case 45: case 68: case 86: case 95: case 99: case 105: return true;
        default: return false;
    }
}

bool IsWirelessReceiverProduct(std::uint16_t productId)
{
    switch (productId)
    {
        case 31: case 42: case 46: case 70: case 88: case 97: case 106: return true;
        default: return false;
    }
}

BaseSessionInfo::UID GetSessionUID(std::uint16_t productId, int target)
{
    // The table is indexed without a bounds check below, so ids outside it must leave here.
    if (productId < 21 || productId > 106)
        return {target, BaseSessionInfo::None};
    return {target, kTypeTable[std::size_t(productId - 21)]};
}

namespace plexo {

const std::vector<KnownDevice>& KnownProducts()
{
    static const std::vector<KnownDevice> table = BuildKnownProducts();
    return table;
}

const std::vector<KnownDevice>& SupportedDevices() { return SupportedList(); }

void RebuildSupportedDevices(const std::vector<std::uint16_t>& catalogueProductIds)
{
    auto& list = SupportedList();
    list.clear();
    const auto& table = KnownProducts();
    for (const auto productId : catalogueProductIds)
    {
        // Rows are matched by normal id alone: 26 adds the Visko Stilo row, 27, its update id,
        // adds nothing. An id given twice adds its row twice.
        const auto row = std::find_if(table.begin(), table.end(), [&](const KnownDevice& d) { return d.productId == productId; });
        if (row != table.end())
            list.push_back(*row);
    }
}

void ResetSupportedDevices() { SupportedList() = KnownProducts(); }

const KnownDevice* FindSupportedDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    // The id is widened to 32 bits for the comparison, so 65535 stays 65535 and cannot match the
    // -1 of a row without an update id.
    for (const auto& row : SupportedList())
        if (row.vendorId == vendorId && (row.productId == productId || row.updateProductId == std::int32_t(productId)))
            return &row;
    return nullptr;
}

} // namespace plexo
