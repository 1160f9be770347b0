#include "updates/packages/VersionString.h"

#include "core/BoundedJson.h"
#include "core/Utf8Text.h"
#include "devices/session/FirmwareOffer.h"

#include <cstring>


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

Manifest::Manifest(const juce::String& text) : fetched(text.isNotEmpty())
{
    // The bytes as fetched: JUCE counts a text's bytes by decoding it, which bytes that are no UTF-8 throw off.
    const char* raw = text.toRawUTF8();
    const auto size = std::strlen(raw);
    if (size == 0 || size > kMaxManifestBytes)
        return;
    auto parsed = ParseJsonBounded(raw, size, kMaxManifestDepth);
    if (parsed && parsed->IsObject())
        root = std::make_shared<const JsonValue>(std::move(*parsed));
}

juce::String Manifest::Text(std::initializer_list<const char*> path) const
{
    const JsonValue* node = root.get();
    for (const auto* name : path)
        if (node == nullptr || (node = node->Member(name)) == nullptr)
            return {};
    if (node == nullptr || !node->IsString())
        return {};
    return StringFromBytes(node->Text());
}

Manifest ParseManifest(const juce::String& text) { return Manifest(text); }

juce::String ReadManifestText(const Manifest& manifest, std::initializer_list<const char*> path)
{
    return manifest.Text(path);
}

} // namespace plexo
