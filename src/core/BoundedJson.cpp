#include "core/BoundedJson.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <limits>
#include <vector>

namespace plexo {
namespace {

/** Builds the var as the parser reports it, with an explicit stack of the open objects and arrays. */
class VarBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VarBuilder>
{
public:
    explicit VarBuilder(int limit) : maxDepth(limit) {}

    bool Null() { return Add(juce::var()); }
    bool Bool(bool b) { return Add(juce::var(b)); }
    bool Int(int i) { return Add(juce::var(i)); }
    bool Uint(unsigned u)
    {
        return Add(u <= unsigned(std::numeric_limits<int>::max()) ? juce::var(int(u)) : juce::var(juce::int64(u)));
    }
    bool Int64(std::int64_t i) { return Add(juce::var(juce::int64(i))); }
    bool Uint64(std::uint64_t u)
    {
        return Add(u <= std::uint64_t(std::numeric_limits<juce::int64>::max()) ? juce::var(juce::int64(u))
                                                                               : juce::var(double(u)));
    }
    bool Double(double d) { return Add(juce::var(d)); }
    bool String(const char* s, rapidjson::SizeType length, bool) { return Add(Text(s, length)); }

    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        key = Text(s, length);
        return key.isNotEmpty(); // a property needs a name
    }

    bool StartObject() { return Open(juce::var(new juce::DynamicObject()), true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(juce::var(juce::Array<juce::var>()), false); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    juce::var root;

private:
    struct Frame
    {
        juce::var value;
        bool isObject;
        juce::String key; // the member the value is stored as, in the enclosing object
    };

    static juce::String Text(const char* s, rapidjson::SizeType length)
    {
        return juce::String::fromUTF8(s, static_cast<int>(length));
    }

    bool Open(juce::var value, bool isObject)
    {
        if (static_cast<int>(stack.size()) >= maxDepth)
            return false;
        stack.push_back({ std::move(value), isObject, key });
        return true;
    }

    bool Close()
    {
        auto done = std::move(stack.back());
        stack.pop_back();
        key = done.key;
        return Add(std::move(done.value));
    }

    bool Add(juce::var value)
    {
        if (stack.empty())
        {
            root = std::move(value);
            return true;
        }
        auto& top = stack.back();
        if (top.isObject)
            top.value.getDynamicObject()->setProperty(juce::Identifier(key), std::move(value));
        else
            top.value.getArray()->add(std::move(value));
        return true;
    }

    const int maxDepth;
    std::vector<Frame> stack;
    juce::String key;
};

} // namespace

std::optional<juce::var> ParseJsonBounded(const char* text, std::size_t size, int maxDepth)
{
    VarBuilder builder(maxDepth);
    rapidjson::Reader reader;
    rapidjson::MemoryStream memory(text, size);
    // Iterative parsing keeps the parser's own state on the heap; the builder bounds the document's depth.
    if (reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(memory, builder).IsError())
        return std::nullopt;
    return builder.root;
}

} // namespace plexo
