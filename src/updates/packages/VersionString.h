#pragma once
// Version texts "major.minor.patch" packed as major | minor << 8 | patch << 16, one byte each.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace plexo {

/** The application's own version. */
inline constexpr const char* kApplicationVersion = "1.3.39";

/** Splits at "."; with at least three parts packs their leading digits (low byte each), else 0. */
std::uint32_t ParseVersionString(const juce::String& text);

/** Compares two packed versions as major, then minor, then patch: negative, 0 or positive. */
int CompareVersions(std::uint32_t a, std::uint32_t b) noexcept;

/** A JSON text's string at the path of member names; empty when a member is missing or not a string.
    Texts over `maxBytes` are not parsed. */
juce::String ReadManifestText(const juce::var& manifest, std::initializer_list<const char*> path);

/** Parses a manifest text; void when it is empty, too long, not a JSON object or nested deeper than
    kMaxManifestDepth. The parser keeps its nesting off the stack, so no text can exhaust it. */
juce::var ParseManifest(const juce::String& text);

inline constexpr std::size_t kMaxManifestBytes = 1u << 20;
/** Objects and arrays in a manifest nest three deep; the bound leaves room and refuses nothing real. */
inline constexpr int kMaxManifestDepth = 64;

} // namespace plexo
