#pragma once
// XML text from the user's files read by a parser of our own that keeps its open elements in a list on the
// heap and refuses a document nested deeper than asked: no input can make it recurse. Its tree is what the
// readers see, either walked directly, as a juce::XmlElement, or written back as plain XML (elements,
// attributes and text only) for a reader that takes text: that text nests exactly as deep as the tree.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plexo {

/** An element of a parsed document, or a run of text inside one. */
class BoundedXmlNode
{
public:
    bool IsText() const noexcept { return isText; }
    /** The element's name; empty for text. */
    const std::string& Name() const noexcept { return name; }
    /** A text run's characters: references decoded, CDATA sections taken as they are, and neighbouring runs
        (split only by comments, processing instructions or CDATA) joined. Empty for an element. */
    const std::string& Text() const noexcept { return text; }
    /** The element's attributes in document order, values decoded. */
    const std::vector<std::pair<std::string, std::string>>& Attributes() const noexcept { return attributes; }
    /** The element's content in document order: elements and text runs. */
    const std::vector<std::unique_ptr<BoundedXmlNode>>& Content() const noexcept { return content; }

    /** The value of the first attribute of that name, or null. */
    const std::string* Attribute(std::string_view attributeName) const;
    /** The first child element, or the first of that name; null when there is none. */
    const BoundedXmlNode* FirstElement(const char* elementName = nullptr) const;
    /** The next element beside this one in its parent, or null. */
    const BoundedXmlNode* NextElement() const;
    /** The element's value: its first text run that is not only white space, trimmed (space, tab, CR, LF);
        with the attribute xml:space="preserve", its first text run as it is. */
    std::string_view Value() const;

private:
    friend class BoundedXmlParser;
    bool isText = false;
    std::string name, text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<BoundedXmlNode>> content;
    const BoundedXmlNode* parent = nullptr;
    std::size_t index = 0; // in the parent's content
};

/** What a document may hold. Every bound refuses the whole document, so no real file may come near one. */
struct XmlBounds
{
    int maxDepth = 32;         ///< elements nested, the root counting 1
    int maxAttributes = 64;    ///< attributes of one element
    std::size_t maxNodes = std::size_t{ 1 } << 18; ///< elements, attributes and text runs in the whole document
    std::size_t maxNameBytes = 256; ///< bytes of an element's or attribute's name
};

/**
    Parses a whole document: an optional byte-order mark, an XML declaration, comments and processing
    instructions around one root element. Document types are refused (no entity is ever defined or fetched).
    The five predefined references and numeric character references are decoded; another "&name;" is kept as
    it is written. End tags must match. Text and attribute values are taken as the bytes they hold, whether or
    not they are UTF-8 (names and paths are bytes on Linux and our writers store them so); a numeric reference
    gives back the bytes JUCE's writer decoded it from, surrogates included. Refused as well: a NUL byte, a
    numeric reference that is malformed or out of range (0, or past 0x3FFFFF, however many digits it has) and
    anything past the bounds. Null when refused.
*/
std::unique_ptr<BoundedXmlNode> ParseXmlBounded(std::string_view text, const XmlBounds& bounds);
std::unique_ptr<BoundedXmlNode> ParseXmlBounded(std::string_view text, int maxDepth, int maxAttributes = 64);

/** Appends text as XML character data or, with attribute true, as an attribute value in double quotes: the
    markup characters and the line ends (and in an attribute tab and double quote) become references, every
    other byte is kept as it is, so ParseXmlBounded gives back the same bytes. */
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

/** The element with its attributes and content as XML text, without a declaration. */
void AppendBoundedXmlElement(std::string& out, const BoundedXmlNode& element);

/** The tree as XML text: a declaration, then elements, attributes and text escaped; nothing else. A reader of
    the text finds the same elements, attributes and values. */
std::string WriteBoundedXml(const BoundedXmlNode& root);

/** The tree as JUCE's parser would build it (text runs of white space only are left out, as parseXML does). */
std::unique_ptr<juce::XmlElement> ToJuceXml(const BoundedXmlNode& root);

} // namespace plexo
