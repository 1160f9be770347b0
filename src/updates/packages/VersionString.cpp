#include "updates/packages/VersionString.h"

#include "core/BoundedJson.h"
#include "devices/session/FirmwareOffer.h"


namespace plexo {
namespace {

/** atoi's value modulo 2^32: leading blanks, a sign, then the leading decimal digits (0 when none). */
std::uint32_t LeadingNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + std::uint32_t(*p - '0');
    return negative ? 0u - value : value;
}

} // namespace

std::uint32_t ParseVersionString(const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens(text, ".", "");
    if (parts.size() < 3)
        return 0;
    const auto byte = [&](int i) { return LeadingNumber(parts[i]) & 0xFFu; };
    return byte(0) | byte(1) << 8 | byte(2) << 16;
}

int CompareVersions(std::uint32_t a, std::uint32_t b) noexcept
{
    const auto x = UnpackFirmwareVersion(a), y = UnpackFirmwareVersion(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

juce::var ParseManifest(const juce::String& text)
{
    if (text.isEmpty() || text.getNumBytesAsUTF8() > kMaxManifestBytes)
        return {};
    const auto parsed = ParseJsonBounded(text.toRawUTF8(), text.getNumBytesAsUTF8(), kMaxManifestDepth);
    if (!parsed || !parsed->isObject())
        return {};
    return *parsed;
}

juce::String ReadManifestText(const juce::var& manifest, std::initializer_list<const char*> path)
{
    juce::var node = manifest;
    for (const auto* name : path)
    {
        if (!node.isObject())
            return {};
        node = node.getProperty(juce::Identifier(name), juce::var());
    }
    return node.isString() ? node.toString() : juce::String();
}

} // namespace plexo
