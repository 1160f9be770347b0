#pragma once
// JSON text from outside read by a parser of our own that keeps its nesting on the heap, with the depth and the
// number of values bounded as the document is built: no input can make it recurse, and the work and memory
// grow with the text's length, whatever names it holds (nothing goes into JUCE's name pool). One value that
// cannot be used costs that value only: a number is kept as written, whatever its size (its reader judges
// it), and a string that is no valid text is kept as unusable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plexo {

/** One parsed JSON value. Numbers keep their text as written. */
class JsonValue
{
public:
    /** `unusable`: a string that is no valid text (bytes that are no UTF-8, an escaped surrogate without its
        pair, or U+0000): it is there, but nothing may read it as a string. */
    enum class Kind { null, boolean, number, string, array, object, unusable };

    Kind GetKind() const noexcept { return kind; }
    bool IsObject() const noexcept { return kind == Kind::object; }
    bool IsString() const noexcept { return kind == Kind::string; }
    /** A string's characters (valid UTF-8, no U+0000), a number's text as written, or "true"/"false"; for an
        unusable string what could be decoded of it; empty otherwise. */
    const std::string& Text() const noexcept { return text; }
    /** An array's items, or an object's member values in document order. */
    const std::vector<JsonValue>& Items() const noexcept { return items; }
    /** An object's member names, beside Items(). A member whose name is no valid text (bytes that are no
        UTF-8, an escaped surrogate without its pair, or U+0000) is void: it is not among them. */
    const std::vector<std::string>& Names() const noexcept { return names; }
    /** An object's member of that name (the last one when the name is repeated: a later member replaces an
        earlier one, as JavaScript reads them); null when there is none or this is no object. */
    const JsonValue* Member(std::string_view name) const noexcept;

private:
    friend class JsonTreeBuilder;
    Kind kind = Kind::null;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::string> names;
};

/** Default bound on the values of one document: far beyond any real manifest, small enough to hold in memory. */
inline constexpr std::size_t kMaxJsonValues = std::size_t{ 1 } << 18;

/** Parses one JSON value (RFC 8259: double-quoted strings, no comments). Nothing when the text is not JSON,
    nests objects and arrays deeper than maxDepth (the outermost counts 1) or holds more than maxValues values.
    A number of any size is JSON, and so is a string that is no valid text (kept as Kind::unusable). */
std::optional<JsonValue> ParseJsonBounded(const char* text, std::size_t size, int maxDepth,
                                          std::size_t maxValues = kMaxJsonValues);

} // namespace plexo
