#pragma once
// JSON text from outside read into a juce::var by a parser that keeps its nesting on the heap (rapidjson's
// iterative mode), with the depth bounded as the document is built: no input can make it recurse.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace plexo {

/** Parses one JSON value (RFC 8259: double-quoted strings, no comments) into a var: objects become
    DynamicObjects, arrays var arrays, integers int or int64, other numbers double. Nothing when the text is
    not JSON, holds an object member with an empty name, or nests objects and arrays deeper than maxDepth
    (the outermost counts 1). */
std::optional<juce::var> ParseJsonBounded(const char* text, std::size_t size, int maxDepth);

} // namespace plexo
