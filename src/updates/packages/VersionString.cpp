#include "updates/packages/VersionString.h"

#include "core/BoundedJson.h"
#include "core/NumberText.h"
#include "core/Utf8Text.h"
#include "devices/session/FirmwareOffer.h"

#include <cstring>
#include <string_view>


namespace plexo {
std::uint32_t ParseVersionString(const juce::String& text)
{
    // The bytes as stored: JUCE counts a text's bytes by decoding it, which bad bytes can throw off.
    const char* raw = text.toRawUTF8();
    std::string_view rest(raw, std::strlen(raw));
    std::uint32_t packed = 0;
    for (int i = 0; i < 3; ++i)
    {
        const auto dot = rest.find('.');
        if (i < 2 && dot == std::string_view::npos)
            return 0; // fewer than three parts
        const auto part = UnsignedFromText(rest.substr(0, dot), 10, 0xFF);
        if (!part)
            return 0; // one part out of range, signed or not a number: the whole version is refused
        packed |= *part << (8 * i);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return packed;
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
    Parse(std::string_view(raw, std::strlen(raw)));
}

Manifest Manifest::FromBytes(std::string_view bytes)
{
    Manifest manifest;
    manifest.fetched = !bytes.empty();
    manifest.Parse(bytes);
    return manifest;
}

void Manifest::Parse(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kMaxManifestBytes)
        return;
    auto parsed = ParseJsonBounded(bytes.data(), bytes.size(), kMaxManifestDepth);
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
