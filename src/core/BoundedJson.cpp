#include "core/BoundedJson.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <utility>

namespace plexo {

const JsonValue* JsonValue::Member(std::string_view name) const noexcept
{
    if (kind != Kind::object)
        return nullptr;
    for (auto i = names.size(); i-- > 0;)
        if (names[i] == name)
            return &items[i];
    return nullptr;
}

/** Builds the tree as the parser reports it, with an explicit stack of the open objects and arrays. */
class JsonTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTreeBuilder>
{
public:
    JsonTreeBuilder(int depth, std::size_t values) : maxDepth(depth), maxValues(values) {}

    bool Null() { return Add(Leaf(JsonValue::Kind::null, {})); }
    bool Bool(bool b) { return Add(Leaf(JsonValue::Kind::boolean, b ? "true" : "false")); }
    bool RawNumber(const char* s, rapidjson::SizeType length, bool)
    {
        return Add(Leaf(JsonValue::Kind::number, std::string(s, length)));
    }
    bool String(const char* s, rapidjson::SizeType length, bool)
    {
        return Add(Leaf(JsonValue::Kind::string, std::string(s, length)));
    }
    bool Key(const char* s, rapidjson::SizeType length, bool)
    {
        key.assign(s, length);
        return !key.empty(); // a member needs a name
    }
    bool StartObject() { return Open(JsonValue::Kind::object); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(JsonValue::Kind::array); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    JsonValue root;

private:
    struct Frame
    {
        JsonValue value;
        std::string key; // the member the value is stored as, in the enclosing object
    };

    static JsonValue Leaf(JsonValue::Kind kind, std::string text)
    {
        JsonValue v;
        v.kind = kind;
        v.text = std::move(text);
        return v;
    }

    bool Open(JsonValue::Kind kind)
    {
        if (static_cast<int>(stack.size()) >= maxDepth)
            return false;
        JsonValue v;
        v.kind = kind;
        stack.push_back({ std::move(v), std::move(key) });
        key.clear();
        return true;
    }

    bool Close()
    {
        auto done = std::move(stack.back());
        stack.pop_back();
        key = std::move(done.key);
        return Add(std::move(done.value));
    }

    bool Add(JsonValue value)
    {
        if (++values > maxValues)
            return false;
        if (stack.empty())
        {
            root = std::move(value);
            return true;
        }
        auto& top = stack.back().value;
        if (top.kind == JsonValue::Kind::object)
            top.names.push_back(std::move(key));
        top.items.push_back(std::move(value));
        key.clear();
        return true;
    }

    const int maxDepth;
    const std::size_t maxValues;
    std::size_t values = 0;
    std::vector<Frame> stack;
    std::string key;
};

std::optional<JsonValue> ParseJsonBounded(const char* text, std::size_t size, int maxDepth, std::size_t maxValues)
{
    JsonTreeBuilder builder(maxDepth, maxValues);
    rapidjson::Reader reader;
    rapidjson::MemoryStream memory(text, size);
    // Iterative parsing keeps the parser's own state on the heap; the builder bounds the depth and the values.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<flags>(memory, builder).IsError())
        return std::nullopt;
    return std::move(builder.root);
}

} // namespace plexo
