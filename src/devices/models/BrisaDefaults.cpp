/*
 * Sorts USB product codes into seven groups and looks up the default numbers of four processing
 * records by group. The functions in plexo are pure: they take the current value by copy and
 * return it with the defaults filled in. The SetDefault functions wrap them, reading a property,
 * passing its value through and storing the result. A new group needs a place in the enum, a row
 * in the three row tables and a case in both compressor switches.
 */
#include "devices/models/BrisaDefaults.h"

#include <optional>

namespace {

// The order is also the row order of the tables below, which are indexed by the enum's number: A
// is row 0 and G is row 6.
enum class Group { A, B, C, D, E, F, G };

// A normal id and its update-mode id share a group, as 26 and 27 do in A. A code that is not
// listed falls to G, so an unknown product gets the defaults of G.
Group GroupOf(std::uint16_t product)
{
    switch (product)
    {
        case 26: case 27: return Group::A;
        case 28: case 29: return Group::B;
        case 35: return Group::C;
        case 51: case 52: case 53: case 54: case 58: case 59: case 62: case 63: return Group::D;
        case 60: case 61: case 76: case 77: case 84: return Group::E;
        case 74: case 75: return Group::F;
        default: return Group::G;
    }
}

using Gen1 = CompressorParams::Gen1;
using Gen2 = CompressorParams::Gen2;

std::optional<Gen1> DefaultGen1(std::uint16_t product)
{
    switch (GroupOf(product))
    {
        case Group::A:
        case Group::B: return Gen1 {-20.0f, 3.0f, 0.7f, 0.21f, 0.21f, 2.0f, 0};
        case Group::C: return Gen1 {-18.0f, 3.0f, 0.7f, 0.21f, 0.21f, 2.0f, 0};
        case Group::F: return Gen1 {-25.0f, 2.0f, 0.7f, 0.21f, 0.21f, 2.0f, 0};
        case Group::G: return Gen1 {-18.0f, 3.0f, 0.3f, 0.2f, 0.2f, 2.0f, 0};
        // D and E have no block for this mode; the empty result tells the caller to keep the block
        // it has.
        case Group::D:
        case Group::E: break;
    }
    return std::nullopt;
}

std::optional<Gen2> DefaultGen2(std::uint16_t product)
{
    switch (GroupOf(product))
    {
        case Group::B: return Gen2 {-20.0f, 3.0f, 0.7f, 21.0f, 2.0f};
        case Group::D:
            // Group D splits here: 53 gets the block starting at -25, while 58 gets the one
            // starting at -24.
            if (product >= 51 && product <= 54)
                return Gen2 {-25.0f, 2.0f, 0.7f, 21.0f, 3.0f};
            return Gen2 {-24.0f, 3.0f, 0.7f, 21.0f, 3.0f};
        case Group::E:
        case Group::F: return Gen2 {-25.0f, 2.0f, 0.7f, 21.0f, 2.0f};
        case Group::G: return Gen2 {-20.0f, 3.0f, 0.7f, 21.0f, 2.0f};
        case Group::A:
        case Group::C: break;
    }
    return std::nullopt;
}

} // namespace

namespace plexo {

CompressorParams DefaultCompressorParams(CompressorParams value, std::uint16_t product)
{
    // The block of the other mode is left alone. Product 35 in mode 2 is in group C, which has no
    // block there, so its value comes back as it was.
    if (value.mode == 1)
    {
        if (const auto block = DefaultGen1(product))
            value.gen1 = *block;
    }
    else if (value.mode == 2)
    {
        if (const auto block = DefaultGen2(product))
            value.gen2 = *block;
    }
    return value;
}

NoiseGateParams DefaultNoiseGateParams(NoiseGateParams value, std::uint16_t product)
{
    // threshold, attack, hold, release, range, hysteresis
    struct Row { float t, a, h, r, g, y; };
    static constexpr Row rows[] = {
        {-45.0f, 6.0f, 0.1f, 0.4f, -25.0f, 0.2f},   // A
        {-42.0f, 6.0f, 0.1f, 0.4f, -9.0f, 0.2f},    // B
        {-42.0f, 6.0f, 0.1f, 0.4f, -25.0f, 0.2f},   // C
        {-40.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f},  // D
        {-38.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f},  // E
        {-38.0f, 0.3f, 0.05f, 0.2f, -9.0f, 0.2f},   // F
        {-42.0f, 0.8f, 0.08f, 0.21f, -9.0f, 0.5f},  // G
    };
    // The group number is the index, with no bounds check, so the table needs one row per group in
    // enum order.
    const Row& row = rows[int(GroupOf(product))];
    // The values are matched to fields by position, so their order must follow the declaration of
    // NoiseGateParams.
    return {value.enabled, row.t, row.a, row.h, row.r, row.g, row.y};
}

SheenexParams DefaultSheenexParams(SheenexParams value, std::uint16_t product)
{
    struct Row { float harmonics, tune; };
    static constexpr Row rows[] = {{59.0f, 3705.0f}, {59.0f, 3705.0f}, {59.0f, 3360.0f}, {85.0f, 3500.0f},
                                   {66.6f, 3500.0f}, {70.0f, 3500.0f}, {49.0f, 3516.0f}};
    const Row& row = rows[int(GroupOf(product))];
    // The last value, 200, is the same for every product, so it is not in the rows.
    return {value.enabled, row.harmonics, row.tune, 200.0f};
}

BassoloParams DefaultBassoloParams(BassoloParams value, std::uint16_t product)
{
    struct Row { float drive, tune, extra; };
    static constexpr Row rows[] = {{59.0f, 158.0f, 110.0f}, {59.0f, 158.0f, 110.0f}, {59.0f, 158.0f, 110.0f},
                                   {80.0f, 90.0f, 110.0f},  {63.0f, 90.0f, 110.0f},  {65.0f, 90.0f, 110.0f},
                                   {62.0f, 131.0f, 220.0f}};
    const Row& row = rows[int(GroupOf(product))];
    return {value.enabled, row.drive, row.tune, row.extra};
}

} // namespace plexo

void SetDefaultCompressorParams(Property<CompressorParams>& property, std::uint16_t product)
{
    // The property is set even when the product has no default block and the value did not change.
    property.Set(plexo::DefaultCompressorParams(property.Get(), product));
}

void SetDefaultNoiseGateParams(Property<NoiseGateParams>& property, std::uint16_t product)
{
    property.Set(plexo::DefaultNoiseGateParams(property.Get(), product));
}

void SetDefaultSheenexParams(Property<SheenexParams>& property, std::uint16_t product)
{
    property.Set(plexo::DefaultSheenexParams(property.Get(), product));
}

void SetDefaultBassoloParams(Property<BassoloParams>& property, std::uint16_t product)
{
    property.Set(plexo::DefaultBassoloParams(property.Get(), product));
}
