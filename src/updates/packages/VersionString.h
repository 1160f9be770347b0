#pragma once
// Version texts "major.minor.patch" packed as major | minor << 8 | patch << 16, one byte each.

#include "core/BoundedJson.h"
#include "core/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <string_view>

#include <cstdint>

namespace plexo {

/** The application's own version. */
inline constexpr const char* kApplicationVersion = "1.3.39";

/** Splits at "."; with at least three parts packs the first three (a fourth and later are not looked at).
    0 when there are fewer, or when one of the three is anything but plain decimal digits of a value up to
    255: a part out of range is refused with its whole version, never cut to a byte. */
std::uint32_t ParseVersionString(const juce::String& text);

/** Compares two packed versions as major, then minor, then patch: negative, 0 or positive. */
int CompareVersions(std::uint32_t a, std::uint32_t b) noexcept;

/**
    A manifest text as parsed once, when it was fetched: every reading walks the parsed tree, never the text.
    Copies share the tree. Void when the text is empty, too long, not a JSON object, nested deeper than
    kMaxManifestDepth or holding more values than any manifest does. A member that cannot be used (a number
    too large for any type, a string or a member name that is no valid text) voids that member only: it reads
    as missing. The parser keeps its nesting off the stack
    and its work grows with the text's length, whatever names the text holds.
*/
class Manifest
{
public:
    Manifest() = default;
    /** Parses the text (implicit: a text stands for its manifest wherever one is taken). */
    Manifest(const juce::String& text); // NOLINT(google-explicit-constructor)
    Manifest(const char* text) : Manifest(StringFromBytes(text != nullptr ? text : "")) {} // NOLINT(google-explicit-constructor)
    /** Parses the bytes as fetched, before any text is made of them: bytes that are no UTF-8 void only the
        member that holds them. */
    static Manifest FromBytes(std::string_view bytes);

    bool IsObject() const noexcept { return root != nullptr; }
    /** Whether a text was fetched at all, whether or not it parsed. */
    bool WasFetched() const noexcept { return fetched; }
    /** The string at the path of member names; empty when a member is missing or not a string. */
    juce::String Text(std::initializer_list<const char*> path) const;

private:
    void Parse(std::string_view bytes);

    std::shared_ptr<const JsonValue> root;
    bool fetched = false;
};

/** Parses a manifest text (see Manifest). */
Manifest ParseManifest(const juce::String& text);

/** The manifest's string at the path of member names; empty when a member is missing or not a string. */
juce::String ReadManifestText(const Manifest& manifest, std::initializer_list<const char*> path);

inline constexpr std::size_t kMaxManifestBytes = 1u << 20;
/** Objects and arrays in a manifest nest three deep; the bound leaves room and refuses nothing real. */
inline constexpr int kMaxManifestDepth = 64;

} // namespace plexo
