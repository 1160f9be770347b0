// The bounded JSON and XML parsers: what they read, what they refuse, and that depth never reaches the stack.

#include "core/BoundedJson.h"
#include "core/BoundedXml.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

// The size goes along with the pointer, so the input ends where the string ends and not at a NUL.
// The nesting test relies on the default depth of 64.
std::optional<plexo::JsonValue> Json(const std::string& text, int depth = 64)
{
    return plexo::ParseJsonBounded(text.data(), text.size(), depth);
}

TEST(BoundedJson, ReadsJsonIntoATree)
{
    using Kind = plexo::JsonValue::Kind;
    const auto v = Json(R"({"s": "x\u00e9\"", "i": 7, "big": 5000000000, "d": 0.5, "t": true, "n": null,
                           "a": [1, {"k": "v"}], "s": "last wins"})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->Member("s")->Text(), "last wins");
    // Numbers are compared as the text they were written in, which 5000000000, too large for 32
    // bits, survives unchanged. Null and arrays have empty text, so only their kind tells them
    // apart.
    const std::tuple<const char*, Kind, const char*> members[] = {
        { "i", Kind::number, "7" }, { "big", Kind::number, "5000000000" }, { "d", Kind::number, "0.5" },
        { "t", Kind::boolean, "true" }, { "n", Kind::null, "" }, { "a", Kind::array, "" },
    };
    for (const auto& [name, kind, text] : members)
    {
        ASSERT_NE(v->Member(name), nullptr) << name;
        EXPECT_EQ(v->Member(name)->GetKind(), kind) << name;
        EXPECT_EQ(v->Member(name)->Text(), text) << name;
    }
    EXPECT_EQ(v->Member("missing"), nullptr);
    ASSERT_EQ(v->Member("a")->Items().size(), 2u);
    EXPECT_EQ(v->Member("a")->Items()[1].Member("k")->Text(), "v");
    EXPECT_EQ(v->Member("a")->Member("k"), nullptr) << "an array has no members";
    // The escape comes out as UTF-8: U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(Json(R"(["x\u00e9"])")->Items()[0].Text(), "x\xc3\xa9");
}

TEST(BoundedJson, AValueThatCannotBeUsedCostsOnlyItself)
{
    using Kind = plexo::JsonValue::Kind;
    // The first four values are strings without valid text: a low surrogate alone, a high
    // surrogate followed by U+0041 instead of a low one, a raw byte FF, and an escaped NUL. The
    // document around them must still parse.
    const auto v = Json("{\"low\": \"a\\udc00\", \"high\": \"\\ud800\\u0041\", \"raw\": \"\xff\", \"nul\": \"\\u0000\", "
                        "\"\": 1, \"big\": 1e400, \"long\": -" + std::string(400, '9') + ".5E-99999, \"ok\": \"\\ud83d\\ude00\"}");
    ASSERT_TRUE(v.has_value());
    // Such a member stays in the tree with its own kind, so a caller can tell it from a missing
    // one, for which Member gives nullptr.
    for (const char* name : { "low", "high", "raw", "nul" })
    {
        ASSERT_NE(v->Member(name), nullptr) << name;
        EXPECT_EQ(v->Member(name)->GetKind(), Kind::unusable) << name;
        EXPECT_FALSE(v->Member(name)->IsString()) << name;
    }
    // Both numbers lie outside what a double can hold or tell apart, so equal text shows they are
    // kept as written and not converted.
    EXPECT_EQ(v->Member("big")->Text(), "1e400");
    EXPECT_EQ(v->Member("long")->Text(), "-" + std::string(400, '9') + ".5E-99999");
    // An empty name is a valid name, unlike the undecodable names of the next test.
    EXPECT_EQ(v->Member("")->Text(), "1");
    // A proper surrogate pair is joined: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600,
    // which is F0 9F 98 80 in UTF-8.
    EXPECT_EQ(v->Member("ok")->Text(), "\xf0\x9f\x98\x80");
}

TEST(BoundedJson, AMemberWhoseNameIsNoTextIsVoidAndOverridesNothing)
{
    // What could be decoded of each bad name spells a real one; a later member of a name would replace it.
    const auto v = Json("{\"version\": \"1\", \"vers\\u0000ion\": \"2\", \"name\": \"a\", \"name\\udc00\": \"b\", "
                        "\"id\": 3, \"i\xff\": 4, \"m\": {\"k\": 1}, \"m\\ud800\": {\"k\": [9, {\"k\": 9}]}, "
                        "\"after\": true}");
    ASSERT_TRUE(v.has_value());
    // Four of the nine members have a bad name and vanish together with their values. Names and
    // Items must stay equally long, or a name would be paired with another member's value.
    EXPECT_EQ(v->Names(), (std::vector<std::string> { "version", "name", "id", "m", "after" }));
    EXPECT_EQ(v->Items().size(), v->Names().size());
    EXPECT_EQ(v->Member("version")->Text(), "1");
    EXPECT_EQ(v->Member("name")->Text(), "a");
    EXPECT_EQ(v->Member("id")->Text(), "3");
    // The void member's value is itself a tree with further "k" members. All of it has to be
    // skipped, and "after" shows that reading resumes at the right place.
    EXPECT_EQ(v->Member("m")->Member("k")->Text(), "1");
    EXPECT_EQ(v->Member("after")->Text(), "true");
    // Inside an array, nothing is named: a void member there costs only that member.
    const auto a = Json("[{\"\\u0000\": 1, \"k\": 2}, 3]");
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->Items().size(), 2u);
    EXPECT_EQ(a->Items()[0].Names(), std::vector<std::string> { "k" });
}

TEST(BoundedJson, RefusesWhatIsNotJsonAndNestingBeyondTheBound)
{
    for (const std::string text : { "{'a': 1}", "{\"a\": '\"'}", "{\"a\": 1} x", "[1,]", "/* c */ {}", "", "01", "1.",
                                    ".5", "-", "1e", "tru", "[\"\\x\"]", "[\"\\u12\"]", "[\"a\nb\"]", "{\"a\" 1}", "{,}" })
        EXPECT_FALSE(Json(text).has_value()) << text;
    // The bound is inclusive: 64 open arrays are accepted and 65 are refused.
    EXPECT_TRUE(Json(std::string(64, '[') + std::string(64, ']')).has_value());
    EXPECT_FALSE(Json(std::string(65, '[') + std::string(65, ']')).has_value());
    // Ten million brackets: refused at the bound, with no stack to run out of.
    EXPECT_FALSE(Json(std::string(10'000'000, '['), 64).has_value());
    // A depth count that toggles on each double quote would take the one between the apostrophes
    // for the start of a string. The quotes around b would then close and reopen it, and the
    // brackets would pass uncounted as string content.
    EXPECT_FALSE(Json("{\"a\": '\"', \"b\": " + std::string(900'000, '[')).has_value());
}

struct XmlCase
{
    const char* text;
    const char* written; // WriteBoundedXml's element text, or nullptr when refused
};

TEST(BoundedXml, ReadsWellFormedDocumentsAndWritesThemBackPlain)
{
    // The writer puts this line first, whatever declaration the input had, if any.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    // The expected text shows what the writer normalises: double quotes around attributes, CDATA
    // as escaped text, and no comments or processing instructions. A tab in an attribute is
    // written as &#9;, because XML readers turn a literal one into a space. An unknown entity is
    // kept as text, so its ampersand is escaped.
    const XmlCase cases[] = {
        { "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><r a='1' b=\"x&amp;y&#65;&#x42;\"/><?pi?>", "<r a=\"1\" b=\"x&amp;yAB\"/>" },
        { "<r>  one <![CDATA[<two>]]><!-- </r> --> three <e/>four</r>", "<r>  one &lt;two&gt; three <e/>four</r>" },
        { "<r x='&quot;&apos;&lt;&gt;\t'>&unknown; &#10;</r>", "<r x=\"&quot;'&lt;&gt;&#9;\">&amp;unknown; \n</r>" },
        { "<r x=\"'>'\"><a x='\"/>'></a></r>", "<r x=\"'&gt;'\"><a x=\"&quot;/&gt;\"/></r>" },
        { "<r>", nullptr },                                  // left open
        { "<r></s>", nullptr },                              // mismatched end tag
        { "<r/><r/>", nullptr },                             // two roots
        { "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", nullptr }, // no document types
        { "<r><!DOCTYPE r></r>", nullptr },
        { "<r>&#0;</r>", nullptr },
        // Bytes that are no UTF-8 are kept as they are; a reference gives back the bytes JUCE decoded it from.
        { "<r a='\xE9'>\xC0\x80 &#xD800;&#1114112;</r>", "<r a=\"\xE9\">\xC0\x80 \xED\xA0\x80\xF4\x90\x80\x80</r>" },
        { "<r a=1/>", nullptr },
        { "<r a='1'b='2'/>", nullptr },
        { "<r><!-- open</r>", nullptr },
        { "text", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto tree = plexo::ParseXmlBounded(c.text, 8);
        // Both sides must agree on refusal, so the nullptr of a refused case is never appended to
        // the declaration below.
        ASSERT_EQ(tree != nullptr, c.written != nullptr);
        if (tree == nullptr)
            continue;
        const auto written = plexo::WriteBoundedXml(*tree);
        EXPECT_EQ(written, declaration + c.written + "\n");
        // What was written reads back as the same tree.
        const auto again = plexo::ParseXmlBounded(written, 8);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(plexo::WriteBoundedXml(*again), written);
    }
}

TEST(BoundedXml, WalksElementsAndValuesAsTheRecordReadersDo)
{
    const std::string text = "<r><a>  \n</a>text<b> <!-- x -->  v  <c/> w</b><a>2</a></r>";
    const auto tree = plexo::ParseXmlBounded(text, 8);
    ASSERT_NE(tree, nullptr);
    const auto* a = tree->FirstElement();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), "a");
    EXPECT_EQ(a->Value(), "");
    // NextElement steps over the text run between the two elements.
    const auto* b = a->NextElement();
    ASSERT_NE(b, nullptr);
    // The blank run before the comment is passed over and the padding is trimmed; the " w" after
    // the child element does not count.
    EXPECT_EQ(b->Value(), "v");
    EXPECT_EQ(b->FirstElement("c")->NextElement(), nullptr);
    // The step is not limited to the same name: it goes from the first a to b and then to the
    // second a.
    EXPECT_EQ(tree->FirstElement("a")->NextElement()->NextElement()->Value(), "2");
    EXPECT_EQ(tree->FirstElement("z"), nullptr);
    // cereal marks strings with outer white space to be kept as they are.
    EXPECT_EQ(plexo::ParseXmlBounded("<p xml:space=\"preserve\"> x &amp; </p>", 8)->Value(), " x & ");
    EXPECT_EQ(plexo::ParseXmlBounded("<p xml:space=\"preserve\">  </p>", 8)->Value(), "  ");
    EXPECT_EQ(tree->NextElement(), nullptr);

    const auto xml = plexo::ToJuceXml(*tree);
    // JUCE's own parse of the same text is the yardstick; both trees are printed with one format,
    // so only their content can differ.
    EXPECT_EQ(xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              juce::parseXML(juce::String(text))
                  ->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

TEST(BoundedXml, DepthAndAttributesAreBounded)
{
    const auto nested = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "<a>";
        for (int i = 0; i < n; ++i)
            s += "</a>";
        return s;
    };
    // Each level is one open element, so 32 levels fit a bound of 32 and the 33rd is refused.
    EXPECT_NE(plexo::ParseXmlBounded(nested(32), 32), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded(nested(33), 32), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded(nested(1'000'000), 32), nullptr);

    // The names a0 to a64 are all different, so the count of 65 is the only reason for a refusal:
    // a limit of 64 refuses it, 65 accepts it.
    std::string attributes = "<r";
    for (int i = 0; i < 65; ++i)
        attributes += " a" + std::to_string(i) + "=''";
    EXPECT_EQ(plexo::ParseXmlBounded(attributes + "/>", 32, 64), nullptr);
    EXPECT_NE(plexo::ParseXmlBounded(attributes + "/>", 32, 65), nullptr);

    // What the document holds: elements, attributes and text runs together, and the length of names.
    plexo::XmlBounds few;
    // The first document uses up the four exactly: r, a, the text x and b. The attribute c or the
    // text y would be the fifth.
    few.maxNodes = 4;
    EXPECT_NE(plexo::ParseXmlBounded("<r><a/>x<b/></r>", few), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded("<r><a/>x<b c=''/></r>", few), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded("<r><a/>x<b/>y</r>", few), nullptr);
    // A name of just the permitted length is read; one more n is refused, in an element name and
    // in an attribute name alike.
    const std::string longest(plexo::XmlBounds().maxNameBytes, 'n');
    EXPECT_NE(plexo::ParseXmlBounded("<" + longest + "/>", 8), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded("<" + longest + "n/>", 8), nullptr);
    EXPECT_EQ(plexo::ParseXmlBounded("<r " + longest + "n=''/>", 8), nullptr);
    // The length of 8 is given because a plain literal would end at the NUL and leave only "<r>",
    // which is refused for being open.
    EXPECT_EQ(plexo::ParseXmlBounded(std::string("<r>\0</r>", 8), 8), nullptr) << "no text of ours holds NUL";
}

} // namespace
