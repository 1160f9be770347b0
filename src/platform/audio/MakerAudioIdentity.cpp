/*
 * Answers two questions about a product id from constant tables: which audio UID its device
 * carries and how many channels to assume. Both lookups share one membership test but use separate
 * tables, so a product can appear in one and not the other. Product 99 has channel counts but no
 * UID rule, and product 10 the reverse.
 */
#include "platform/audio/MakerAudioIdentity.h"

#include <algorithm>
#include <array>

namespace plexo {
namespace {

// Up to thirteen product ids per row; unused places hold 0, which is no product.
using ProductIds = std::array<std::uint16_t, 13>;

bool Contains(const ProductIds& ids, std::uint16_t productId)
{
    // Short rows are filled with zeros, so without the first test product 0 would match the first
    // row searched.
    return productId != 0 && std::find(ids.begin(), ids.end(), productId) != ids.end();
}

struct UidRule
{
    ProductIds products;
    const char* prefix;
    const char* suffix;
};

const std::array<UidRule, 18>& UidRules()
{
    // The array size must be kept equal to the number of rows: spare places would hold null
    // prefixes and suffixes.
    static const std::array<UidRule, 18> rules { {
        { { 8 }, "AppleUSBAudioEngine:TALO Microphones:TALO Halvex v2:", ":1,2" },
        { { 10 }, "AppleUSBAudioEngine:TALO Microphones:TALO Embra-1:", ":1,2" },
        { { 21 }, "AppleUSBAudioEngine:TALO Microphones:TALO Cardino:", ":1,2" },
        { { 26 }, "AppleUSBAudioEngine:TALO Microphones:TALO Visko Stilo:", ":1,2" },
        { { 28 }, "AppleUSBAudioEngine:TALO:TALO ViskoLite II:", ":1,2" },
        { { 30, 31, 41, 42, 45, 46 }, "AppleUSBAudioEngine:TALO:Wexo II RX:", ":2" },
        { { 35 }, "AppleUSBAudioEngine:TALO:TALO Embrelo:", ":2,3" },
        { { 48 }, "AppleUSBAudioEngine:TALO:Vestaron:", ":4,5" },
        { { 51 }, "AppleUSBAudioEngine:TALO:TALO OrlaBasso:", ":1,2" },
        { { 53 }, "AppleUSBAudioEngine:TALO:TALO Cardova:", ":1,2" },
        { { 56, 85 }, "AppleUSBAudioEngine:TALO:Quillon:", ":1,2" },
        { { 58 }, "AppleUSBAudioEngine:TALO:TALO OrlaTenor:", ":1,2" },
        { { 60 }, "AppleUSBAudioEngine:TALO:TALO Selvo Digital:", ":1" },
        { { 62 }, "AppleUSBAudioEngine:TALO:TALO OrlaAlto:", ":1,2" },
        { { 68, 70 }, "AppleUSBAudioEngine:TALO:Mirvex RX:", ":2" },
        { { 74 }, "AppleUSBAudioEngine:TALO:TALO Tolva USB:", ":1,2" },
        { { 76, 84 }, "AppleUSBAudioEngine:TALO:TALO Farovin:", ":1" },
        { { 86, 88, 95, 97 }, "AppleUSBAudioEngine:TALO:Prova RX:", ":2" },
    } };
    return rules;
}

const UidRule* FindRule(std::uint16_t productId)
{
    // The returned pointer refers to the static table, so it stays valid after the call.
    for (const auto& rule : UidRules())
        if (Contains(rule.products, productId))
            return &rule;
    return nullptr;
}

struct ChannelRow
{
    ProductIds products;
    int inputs;
    int outputs;
};

} // namespace

juce::String MakerAudioDeviceUID(std::uint16_t productId, const juce::String& serialNumber)
{
    const auto* rule = FindRule(productId);
    if (rule == nullptr)
        return {};
    // Product 30 with serial "123" gives "AppleUSBAudioEngine:TALO:Wexo II RX:123:2". An empty
    // serial is not refused and leaves nothing between the two parts.
    return juce::String(rule->prefix) + serialNumber + rule->suffix;
}

bool HasMakerAudioDeviceUID(std::uint16_t productId) { return FindRule(productId) != nullptr; }

int MakerDefaultChannelCount(std::uint16_t productId, bool input)
{
    // Rows group products by channel counts and not by UID rule. Products 56 and 85 share a rule,
    // yet 56 has 2 inputs and 2 outputs while 85 has 9 and 4.
    static const std::array<ChannelRow, 6> rows { {
        { { 8, 21, 26, 28, 51, 53, 58, 62, 74 }, 1, 2 },
        { { 30, 31, 41, 42, 45, 46, 68, 70, 86, 88, 95, 97, 99 }, 2, 0 },
        { { 35, 56 }, 2, 2 },
        { { 48 }, 16, 2 },
        { { 60, 76, 84 }, 1, 0 },
        { { 85 }, 9, 4 },
    } };
    for (const auto& row : rows)
        if (Contains(row.products, productId))
            return input ? row.inputs : row.outputs;
    // A listed product can return 0 as well, as product 60 does for outputs, so 0 alone does not
    // show that the product is missing from the table.
    return 0;
}

} // namespace plexo
