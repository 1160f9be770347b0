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

/**
    Parses a whole document: an optional byte-order mark, an XML declaration, comments and processing
    instructions around one root element. Document types are refused (no entity is ever defined or fetched).
    The five predefined references and numeric character references are decoded; another "&name;" is kept as
    it is written. End tags must match. Refused as well: elements nested deeper than maxDepth (the root counts
    1), an element with more than maxAttributes attributes, text that is not UTF-8. Null when refused.
*/
std::unique_ptr<BoundedXmlNode> ParseXmlBounded(std::string_view text, int maxDepth, int maxAttributes = 64);

/** The tree as XML text: a declaration, then elements, attributes and text escaped; nothing else. A reader of
    the text finds the same elements, attributes and values. */
std::string WriteBoundedXml(const BoundedXmlNode& root);

/** The tree as JUCE's parser would build it (text runs of white space only are left out, as parseXML does). */
std::unique_ptr<juce::XmlElement> ToJuceXml(const BoundedXmlNode& root);

} // namespace plexo
