#include "core/BoundedXml.h"

#include "core/NumberText.h"
#include "core/Utf8Text.h"

#include <cstdint>

namespace plexo {

const BoundedXmlNode* BoundedXmlNode::FirstElement(const char* elementName) const
{
    for (const auto& node : content)
        if (!node->isText && (elementName == nullptr || node->name == elementName))
            return node.get();
    return nullptr;
}

const std::string* BoundedXmlNode::Attribute(std::string_view attributeName) const
{
    for (const auto& [n, value] : attributes)
        if (n == attributeName)
            return &value;
    return nullptr;
}

const BoundedXmlNode* BoundedXmlNode::NextElement() const
{
    if (parent == nullptr)
        return nullptr;
    for (auto i = index + 1; i < parent->content.size(); ++i)
        if (!parent->content[i]->isText)
            return parent->content[i].get();
    return nullptr;
}

namespace {

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) noexcept
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsNameStart(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) noexcept { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

/** The largest code point a four-byte sequence carries as JUCE decodes it (lead byte up to 0xFF). */
constexpr std::uint32_t maxReferencedCode = 0x3FFFFF;


} // namespace

/** One pass over the text; the open elements are a list on the heap, never the call stack. */
class BoundedXmlParser
{
public:
    BoundedXmlParser(std::string_view t, const XmlBounds& b) : s(t), bounds(b) {}

    std::unique_ptr<BoundedXmlNode> Parse()
    {
        // Text is taken as the bytes it holds, as our writers put names and paths in: a byte that is no UTF-8
        // reads back as that byte. Only NUL, which no text of ours can hold, is refused.
        if (s.find('\0') != std::string_view::npos)
            return nullptr;
        if (s.substr(0, 3) == "\xEF\xBB\xBF")
            p = 3;
        if (!SkipMisc() || !At("<"))
            return nullptr;
        auto root = std::make_unique<BoundedXmlNode>();
        bool open = false;
        Count();
        if (!StartTag(*root, open))
            return nullptr;
        std::vector<BoundedXmlNode*> stack;
        if (open)
            stack.push_back(root.get());
        while (!stack.empty())
        {
            auto& top = *stack.back();
            if (p >= s.size())
                return nullptr; // an element left open
            if (s[p] != '<')
            {
                const auto end = std::min(s.find('<', p), s.size());
                std::string decoded;
                if (!Decode(s.substr(p, end - p), decoded) || !AddText(top, decoded))
                    return nullptr;
                p = end;
            }
            else if (At("</"))
            {
                p += 2;
                const auto name = Name();
                SkipSpace();
                if (name != top.name || !At(">"))
                    return nullptr;
                ++p;
                stack.pop_back();
            }
            else if (At("<![CDATA["))
            {
                const auto end = s.find("]]>", p + 9);
                if (end == std::string_view::npos)
                    return nullptr;
                if (!AddText(top, std::string(s.substr(p + 9, end - p - 9))))
                    return nullptr;
                p = end + 3;
            }
            else if (At("<!--") || At("<?"))
            {
                if (!SkipCommentOrInstruction())
                    return nullptr;
            }
            else if (At("<!"))
                return nullptr; // a declaration inside an element
            else
            {
                if (static_cast<int>(stack.size()) >= bounds.maxDepth)
                    return nullptr;
                auto child = std::make_unique<BoundedXmlNode>();
                if (!Count() || !StartTag(*child, open))
                    return nullptr;
                auto* added = Adopt(top, std::move(child));
                if (open)
                    stack.push_back(added);
            }
        }
        if (!SkipMisc() || p != s.size())
            return nullptr;
        return root;
    }

private:
    bool At(std::string_view what) const noexcept { return s.compare(p, what.size(), what) == 0; }

    void SkipSpace() noexcept
    {
        while (p < s.size() && IsSpace(s[p]))
            ++p;
    }

    /** Past a comment or processing instruction at p. */
    bool SkipCommentOrInstruction()
    {
        const bool comment = At("<!--");
        const auto end = s.find(comment ? "-->" : "?>", p + (comment ? 4 : 2));
        if (end == std::string_view::npos)
            return false;
        p = end + (comment ? 3 : 2);
        return true;
    }

    /** White space, comments and processing instructions before or after the root; a document type is refused. */
    bool SkipMisc()
    {
        for (;;)
        {
            SkipSpace();
            if (At("<!--") || At("<?"))
            {
                if (!SkipCommentOrInstruction())
                    return false;
            }
            else
                return !At("<!");
        }
    }

    /** A name at p; empty when there is none or it is longer than the bound (which refuses the document). */
    std::string_view Name()
    {
        const auto start = p;
        if (p < s.size() && IsNameStart(static_cast<unsigned char>(s[p])))
            while (p < s.size() && IsNameChar(static_cast<unsigned char>(s[p])))
                ++p;
        if (p - start > bounds.maxNameBytes)
            return {};
        return s.substr(start, p - start);
    }

    /** Every element, attribute and text run counts against the bound, so what a document holds is bounded as well as
        its bytes: a file of nothing but empty elements is refused once it holds more than any real one. */
    bool Count() noexcept { return ++nodes <= bounds.maxNodes; }

    /** A start tag at p: its name and attributes; open is false for an empty-element tag. */
    bool StartTag(BoundedXmlNode& element, bool& open)
    {
        ++p; // '<'
        const auto name = Name();
        if (name.empty())
            return false;
        element.name = std::string(name);
        for (;;)
        {
            const auto before = p;
            SkipSpace();
            if (At("/>"))
            {
                p += 2;
                open = false;
                return true;
            }
            if (At(">"))
            {
                ++p;
                open = true;
                return true;
            }
            if (p == before || static_cast<int>(element.attributes.size()) >= bounds.maxAttributes || !Count())
                return false;
            const auto attribute = Name();
            SkipSpace();
            if (attribute.empty() || !At("="))
                return false;
            ++p;
            SkipSpace();
            if (p >= s.size() || (s[p] != '"' && s[p] != '\''))
                return false;
            const auto end = s.find(s[p], p + 1);
            if (end == std::string_view::npos)
                return false;
            std::string value;
            if (!Decode(s.substr(p + 1, end - p - 1), value))
                return false;
            element.attributes.emplace_back(std::string(attribute), std::move(value));
            p = end + 1;
        }
    }

    /** Character data with its references decoded; an unknown entity reference stays as written. A character
        reference ("&#" on) is read to the end of its digits, however many: it must end there with ";" and
        name a character our writers' libraries can write, or the text is refused. */
    static bool Decode(std::string_view in, std::string& out)
    {
        out.reserve(out.size() + in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            if (in[i] != '&')
            {
                out += in[i];
                continue;
            }
            if (in.substr(i + 1, 1) == "#")
            {
                std::uint32_t code = 0;
                const auto end = ReadCharacterReference(in, i + 2, code);
                if (end == std::string_view::npos)
                    return false;
                AppendUtf8(out, code);
                i = end;
                continue;
            }
            // An entity reference is short: the search for its end never runs on through the text.
            const auto end = in.substr(i, 14).find(';');
            const auto ref = end == std::string_view::npos ? std::string_view() : in.substr(i + 1, end - 1);
            static constexpr std::pair<std::string_view, char> named[] = {
                { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }
            };
            bool known = false;
            for (const auto& [n, c] : named)
                if (!ref.empty() && ref == n)
                    out += c, known = true;
            if (known)
                i += end;
            else
                out += in[i];
        }
        return true;
    }

    /** The character reference whose digits (after "&#") start at `from`: the position of its ";", with the
        code in `code`; npos when it has no digits, ends in anything but ";" or names no character we take
        (0, or past what JUCE's writer decodes from any bytes), however many digits it has. */
    static std::size_t ReadCharacterReference(std::string_view in, std::size_t from, std::uint32_t& code)
    {
        const bool hex = in.substr(from, 1) == "x";
        const std::size_t first = from + (hex ? 1 : 0);
        const auto isDigit = [hex](char d) {
            return (d >= '0' && d <= '9') || (hex && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F')));
        };
        std::size_t at = first;
        while (at < in.size() && isDigit(in[at]))
            ++at;
        // A character our writers' libraries put as a reference, whatever bytes it came from: JUCE writes each
        // code point it decodes from a text's bytes so, surrogates and values past U+10FFFF included, and the
        // same bytes come back.
        const auto value = UnsignedFromText(in.substr(first, at - first), hex ? 16 : 10, maxReferencedCode);
        if (!value || *value == 0 || at >= in.size() || in[at] != ';')
            return std::string_view::npos;
        code = std::uint32_t(*value);
        return at;
    }

    static BoundedXmlNode* Adopt(BoundedXmlNode& parent, std::unique_ptr<BoundedXmlNode> node)
    {
        node->parent = &parent;
        node->index = parent.content.size();
        parent.content.push_back(std::move(node));
        return parent.content.back().get();
    }

    bool AddText(BoundedXmlNode& parent, const std::string& text)
    {
        if (!parent.content.empty() && parent.content.back()->isText)
        {
            parent.content.back()->text += text;
            return true;
        }
        if (!Count())
            return false;
        auto node = std::make_unique<BoundedXmlNode>();
        node->isText = true;
        node->text = text;
        Adopt(parent, std::move(node));
        return true;
    }

    std::string_view s;
    std::size_t p = 0;
    const XmlBounds bounds;
    std::size_t nodes = 0;
};

std::string_view BoundedXmlNode::Value() const
{
    // xml:space="preserve" keeps the text as it is (cereal's archive marks strings with outer white space so).
    for (const auto& [attribute, value] : attributes)
        if (attribute == "xml:space" && value == "preserve")
        {
            for (const auto& node : content)
                if (node->isText)
                    return node->text;
            return {};
        }
    for (const auto& node : content)
        if (node->isText)
            if (const auto trimmed = Trimmed(node->text); !trimmed.empty())
                return trimmed;
    return {};
}

std::unique_ptr<BoundedXmlNode> ParseXmlBounded(std::string_view text, int maxDepth, int maxAttributes)
{
    XmlBounds bounds;
    bounds.maxDepth = maxDepth;
    bounds.maxAttributes = maxAttributes;
    return ParseXmlBounded(text, bounds);
}

std::unique_ptr<BoundedXmlNode> ParseXmlBounded(std::string_view text, const XmlBounds& bounds)
{
    return BoundedXmlParser(text, bounds).Parse();
}

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// Both walks below recurse once per level of a tree the parser built, so as deep as it allowed and no more.

void AppendBoundedXmlElement(std::string& out, const BoundedXmlNode& element)
{
    out += '<';
    out += element.Name();
    for (const auto& [name, value] : element.Attributes())
    {
        out += ' ';
        out += name;
        out += "=\"";
        AppendXmlEscaped(out, value, true);
        out += '"';
    }
    if (element.Content().empty())
    {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& node : element.Content())
    {
        if (node->IsText())
            AppendXmlEscaped(out, node->Text(), false);
        else
            AppendBoundedXmlElement(out, *node);
    }
    out += "</";
    out += element.Name();
    out += '>';
}

namespace {

juce::String Juce(const std::string& s) { return StringFromBytes(s); }

} // namespace

std::string WriteBoundedXml(const BoundedXmlNode& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    AppendBoundedXmlElement(out, root);
    out += '\n';
    return out;
}

std::unique_ptr<juce::XmlElement> ToJuceXml(const BoundedXmlNode& root)
{
    auto element = std::make_unique<juce::XmlElement>(Juce(root.Name()));
    for (const auto& [name, value] : root.Attributes())
        element->setAttribute(juce::Identifier(Juce(name)), Juce(value));
    // Prepended from the last: appending walks the whole list each time.
    const auto& content = root.Content();
    for (auto i = content.size(); i-- > 0;)
    {
        const auto& node = *content[i];
        if (!node.IsText())
            element->prependChildElement(ToJuceXml(node).release());
        else if (!Trimmed(node.Text()).empty())
            element->prependChildElement(juce::XmlElement::createTextElement(Juce(node.Text())));
    }
    return element;
}

} // namespace plexo
