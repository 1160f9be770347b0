#include "core/BoundedJson.h"

#include "core/Utf8Text.h"

#include <cstdint>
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

/**
    Reads one document with an explicit stack of the open objects and arrays, so no input makes it recurse,
    and its work grows with the text's length. The grammar is RFC 8259's, held strictly: a document that
    breaks it is refused whole. A value that keeps to the grammar but cannot be used (a string that is no
    valid text) is kept as unusable, and a member whose name is no valid text is left out, so only that
    member is lost; a number is kept as written, whatever its
    size, and judged by whoever reads it into a type.
*/
class JsonTreeBuilder
{
public:
    JsonTreeBuilder(const char* text, std::size_t size, int depth, std::size_t values)
        : p(reinterpret_cast<const unsigned char*>(text)),
          end(reinterpret_cast<const unsigned char*>(text) + size),
          maxDepth(depth),
          maxValues(values)
    {
    }

    std::optional<JsonValue> Parse()
    {
        for (;;)
        {
            const auto read = ReadValue();
            if (read == Read::refused)
                return std::nullopt;
            if (read == Read::opened)
                continue; // its first member or item is next
            // After a value: the next member or item, or the end of the containers it closes.
            for (;;)
            {
                SkipSpace();
                if (stack.empty())
                {
                    if (p != end)
                        return std::nullopt;
                    return std::move(root);
                }
                if (p == end)
                    return std::nullopt;
                const bool object = stack.back().value.kind == JsonValue::Kind::object;
                const unsigned char c = *p++;
                if (c == ',')
                {
                    if (object && !ReadKey())
                        return std::nullopt;
                    break; // the next value
                }
                if (c != (object ? '}' : ']') || !Close())
                    return std::nullopt;
            }
        }
    }

private:
    struct Frame
    {
        JsonValue value;
        std::string key;       // the member the value is stored as, in the enclosing object
        bool keyUsable = true; // false: the member is void
    };

    void SkipSpace() noexcept
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool Literal(std::string_view word) noexcept
    {
        if (std::size_t(end - p) < word.size() || std::string_view(reinterpret_cast<const char*>(p), word.size()) != word)
            return false;
        p += word.size();
        return true;
    }

    enum class Read { value, opened, refused };

    static Read Outcome(bool ok) noexcept { return ok ? Read::value : Read::refused; }

    /** One value. An object or array is opened (with its first member's name read), or closed at once when
        it is empty. */
    Read ReadValue()
    {
        SkipSpace();
        if (p == end)
            return Read::refused;
        switch (*p)
        {
            case '{':
                ++p;
                if (!Open(JsonValue::Kind::object))
                    return Read::refused;
                SkipSpace();
                if (p != end && *p == '}')
                    return ++p, Outcome(Close());
                return ReadKey() ? Read::opened : Read::refused;
            case '[':
                ++p;
                if (!Open(JsonValue::Kind::array))
                    return Read::refused;
                SkipSpace();
                if (p != end && *p == ']')
                    return ++p, Outcome(Close());
                return Read::opened;
            case '"':
            {
                std::string text;
                bool usable = true;
                if (!ReadString(text, usable))
                    return Read::refused;
                return Outcome(Add(Leaf(usable ? JsonValue::Kind::string : JsonValue::Kind::unusable, std::move(text))));
            }
            case 't': return Outcome(Literal("true") && Add(Leaf(JsonValue::Kind::boolean, "true")));
            case 'f': return Outcome(Literal("false") && Add(Leaf(JsonValue::Kind::boolean, "false")));
            case 'n': return Outcome(Literal("null") && Add(Leaf(JsonValue::Kind::null, {})));
            default: return Outcome(ReadNumber());
        }
    }

    /** A member's name and its colon. A name that is no valid text (what could be decoded of it might spell
        another member's name) voids its member: the value is read, and left out of the object. */
    bool ReadKey()
    {
        SkipSpace();
        if (p == end || *p != '"')
            return false;
        keyUsable = true;
        key.clear();
        if (!ReadString(key, keyUsable))
            return false;
        SkipSpace();
        return p != end && *p++ == ':';
    }

    static bool IsDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

    /** -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, kept as its text. */
    bool ReadNumber()
    {
        const auto* start = p;
        if (p != end && *p == '-')
            ++p;
        if (p == end || !IsDigit(*p))
            return false;
        if (*p++ != '0')
            while (p != end && IsDigit(*p))
                ++p;
        if (p != end && *p == '.')
        {
            ++p;
            if (p == end || !IsDigit(*p))
                return false;
            while (p != end && IsDigit(*p))
                ++p;
        }
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            if (p != end && (*p == '+' || *p == '-'))
                ++p;
            if (p == end || !IsDigit(*p))
                return false;
            while (p != end && IsDigit(*p))
                ++p;
        }
        return Add(Leaf(JsonValue::Kind::number, std::string(reinterpret_cast<const char*>(start), std::size_t(p - start))));
    }

    static int HexValue(unsigned char c) noexcept
    {
        return IsDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }

    /** The four hex digits after "\u". */
    bool ReadHex4(std::uint32_t& code) noexcept
    {
        if (end - p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int v = HexValue(*p++);
            if (v < 0)
                return false;
            code = code << 4 | std::uint32_t(v);
        }
        return true;
    }

    /**
        A string from its opening quote to its closing one, escapes decoded. The grammar refuses the document
        (a control character, an unknown escape, no closing quote); what only makes the text unusable clears
        `usable` and reading goes on: bytes that are no UTF-8, a surrogate escape without its pair, and U+0000,
        which no text of ours can hold.
    */
    bool ReadString(std::string& out, bool& usable)
    {
        ++p; // the opening quote
        for (;;)
        {
            if (p == end)
                return false;
            const unsigned char c = *p;
            if (c == '"')
            {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80)
            {
                const auto length = Utf8SequenceLength(p, std::size_t(end - p));
                if (length == 0)
                {
                    usable = false;
                    out += char(*p++);
                    continue;
                }
                out.append(reinterpret_cast<const char*>(p), length);
                p += length;
                continue;
            }
            ++p;
            if (c != '\\')
            {
                out += char(c);
                continue;
            }
            if (p == end)
                return false;
            switch (*p++)
            {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                {
                    std::uint32_t code = 0;
                    if (!ReadHex4(code))
                        return false;
                    if (code >= 0xD800 && code <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                    {
                        const auto* pair = p;
                        p += 2;
                        std::uint32_t low = 0;
                        if (!ReadHex4(low))
                            return false;
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        else
                            p = pair; // read on its own next
                    }
                    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0)
                        usable = false;
                    else
                        AppendUtf8(out, code);
                    break;
                }
                default: return false;
            }
        }
    }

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
        stack.push_back({ std::move(v), std::move(key), keyUsable });
        key.clear();
        keyUsable = true;
        return true;
    }

    bool Close()
    {
        auto done = std::move(stack.back());
        stack.pop_back();
        key = std::move(done.key);
        keyUsable = done.keyUsable;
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
        const bool member = top.kind == JsonValue::Kind::object;
        if (!member || keyUsable)
        {
            if (member)
                top.names.push_back(std::move(key));
            top.items.push_back(std::move(value));
        }
        key.clear();
        keyUsable = true;
        return true;
    }

    const unsigned char* p;
    const unsigned char* const end;
    const int maxDepth;
    const std::size_t maxValues;
    std::size_t values = 0;
    std::vector<Frame> stack;
    std::string key;
    bool keyUsable = true;
    JsonValue root;
};

std::optional<JsonValue> ParseJsonBounded(const char* text, std::size_t size, int maxDepth, std::size_t maxValues)
{
    if (text == nullptr)
        return std::nullopt;
    return JsonTreeBuilder(text, size, maxDepth, maxValues).Parse();
}

} // namespace plexo
