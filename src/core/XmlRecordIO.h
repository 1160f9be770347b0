#pragma once
// The two sides of our XML record files. Each record is described once, as a function template over a
// "visitor"; XmlRecordWriter turns the description into cereal's XML output archive (whose bytes the files
// keep), XmlRecordReader walks a parsed document by the same description. Children are found by name, so
// their order in a file does not matter and unknown elements are ignored; list items are taken in document
// order whatever their names. Every reading fault is thrown as RecordReadError, which the file boundary turns
// into "not read".

#include "core/BoundedXml.h"

#include <cereal/archives/xml.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace plexo {

/** A stored record that cannot be read: malformed text, a missing element, a value of the wrong form. */
class RecordReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class XmlRecordWriter
{
public:
    explicit XmlRecordWriter(cereal::XMLOutputArchive& archive) : ar(archive) {}

    void Field(const char* name, int32_t value) { Leaf(name, value); }
    void Field(const char* name, uint32_t value) { Leaf(name, value); }
    void Field(const char* name, int64_t value) { Leaf(name, value); }
    void Field(const char* name, uint16_t value) { Leaf(name, static_cast<uint32_t>(value)); }
    void Field(const char* name, uint8_t value) { Leaf(name, static_cast<uint32_t>(value)); }
    void Field(const char* name, float value) { Leaf(name, value); }
    void Field(const char* name, bool value) { Leaf(name, value); }
    void Field(const char* name, const std::string& value) { Leaf(name, value); }

    /** A field that may be missing when read; the writer always writes it. */
    template <typename T>
    void OptionalField(const char* name, const T& value, const T& /*whenMissing*/)
    {
        Field(name, value);
    }

    /** An 8-bit switch stored as a bool. */
    void Switch(const char* name, uint8_t value) { Field(name, value != 0); }

    template <typename Body>
    void Object(const char* name, Body&& body)
    {
        Open(name);
        body(*this);
        ar.finishNode();
    }

    /** A fixed number of items, written without a size attribute. */
    template <typename Container, typename Item>
    void FixedList(const char* name, const Container& items, Item&& item)
    {
        Open(name);
        WriteItems(items, item);
        ar.finishNode();
    }

    /** A variable number of items, marked size="dynamic". */
    template <typename Container, typename Item>
    void DynamicList(const char* name, const Container& items, Item&& item)
    {
        Open(name);
        ar.appendAttribute("size", "dynamic");
        WriteItems(items, item);
        ar.finishNode();
    }

    /** A map written as items of "key" and "value"; its reader keeps what it read before a fault. */
    template <typename Map, typename Item>
    void TolerantMap(const char* name, const Map& entries, Item&& item)
    {
        DynamicList(name, entries, [&](XmlRecordWriter& w, const auto& entry) { item(w, entry.first, entry.second); });
    }

private:
    void Open(const char* name)
    {
        if (name != nullptr)
            ar.setNextName(name);
        ar.startNode();
    }

    template <typename T>
    void Leaf(const char* name, const T& value)
    {
        Open(name);
        ar.saveValue(value);
        ar.finishNode();
    }

    template <typename Container, typename Item>
    void WriteItems(const Container& items, Item& item)
    {
        for (const auto& element : items)
        {
            ar.startNode(); // unnamed: value0, value1, ...
            item(*this, element);
            ar.finishNode();
        }
    }

    cereal::XMLOutputArchive& ar;
};

class XmlRecordReader
{
public:
    using Node = const BoundedXmlNode;

    explicit XmlRecordReader(Node* element) : node(element) {}

    // A number that cannot be read or does not fit leaves the field as it is (the fresh record's default),
    // so one bad value costs that value only; a missing element is still an error.
    void Field(const char* name, int32_t& value) { Number(name, value, &ParseSigned32); }
    void Field(const char* name, uint32_t& value) { Number(name, value, &ParseUnsigned); }
    void Field(const char* name, uint16_t& value) { Number(name, value, &ParseUnsigned); }
    void Field(const char* name, uint8_t& value) { Number(name, value, &ParseUnsigned); }
    void Field(const char* name, float& value) { Number(name, value, &ParseFloat); }
    void Field(const char* name, bool& value) { value = ParseBool(Text(Child(name))); }
    void Field(const char* name, std::string& value) { value = Text(Child(name)); }

    template <typename T>
    void OptionalField(const char* name, T& value, const T& whenMissing)
    {
        if (Find(name) == nullptr)
            value = whenMissing;
        else
            Field(name, value);
    }

    void Switch(const char* name, uint8_t& value)
    {
        bool on = false;
        Field(name, on);
        value = on ? 1 : 0;
    }

    template <typename Body>
    void Object(const char* name, Body&& body)
    {
        XmlRecordReader inner(Child(name));
        body(inner);
    }

    /** Reads the first items.size() children of the named element; fewer children is an error. */
    template <typename Container, typename Item>
    void FixedList(const char* name, Container& items, Item&& item)
    {
        XmlRecordReader(Child(name)).FixedItems(items, std::forward<Item>(item));
    }

    /** Reads the first items.size() children of this element, whatever their names; fewer is an error. */
    template <typename Container, typename Item>
    void FixedItems(Container& items, Item&& item)
    {
        Node* child = node->FirstElement();
        for (auto& element : items)
        {
            if (child == nullptr)
                throw RecordReadError(std::string("Too few items in ") + node->Name());
            XmlRecordReader inner(child);
            item(inner, element);
            child = child->NextElement();
        }
    }

    /** One item per child element; the list is resized first, each new item a default one. */
    template <typename T, typename Item>
    void DynamicList(const char* name, std::vector<T>& items, Item&& item)
    {
        Node* list = Child(name);
        items.clear();
        items.resize(CountChildren(list));
        Node* child = list->FirstElement();
        for (auto& element : items)
        {
            XmlRecordReader inner(child);
            item(inner, element);
            child = child->NextElement();
        }
    }

    /**
        Reads one fresh default entry per item and inserts it unless its key is already there, so the first
        of two equal keys wins. A missing map is empty; a faulty item ends the reading and the entries read
        before it stay.
    */
    template <typename Map, typename Item>
    void TolerantMap(const char* name, Map& entries, Item&& item)
    {
        entries.clear();
        Node* list = Find(name);
        if (list == nullptr)
            return;
        for (Node* child = list->FirstElement(); child != nullptr; child = child->NextElement())
        {
            typename Map::key_type key{};
            typename Map::mapped_type value{};
            try
            {
                XmlRecordReader inner(child);
                item(inner, key, value);
            }
            catch (const std::exception&)
            {
                return;
            }
            entries.emplace(std::move(key), std::move(value));
        }
    }

    Node* Find(const char* name) const { return node->FirstElement(name); }

    Node* Child(const char* name) const
    {
        Node* child = Find(name);
        if (child == nullptr)
            throw RecordReadError(std::string("Missing element ") + name);
        return child;
    }

    static size_t CountChildren(const Node* parent)
    {
        size_t count = 0;
        for (const Node* child = parent->FirstElement(); child != nullptr; child = child->NextElement())
            ++count;
        return count;
    }

    static std::string Text(const Node* element) { return std::string(element->Value()); }

    /** The whole text as a number; a RecordReadError when it is not one. ParseFloat refuses NaN,
        infinities and values beyond the float range. */
    static int32_t ParseSigned32(const std::string& text);
    static uint64_t ParseUnsigned(const std::string& text);
    static float ParseFloat(const std::string& text);
    static bool ParseBool(const std::string& text) { return text == "true"; }

private:
    template <typename T, typename Parsed>
    void Number(const char* name, T& value, Parsed (*parse)(const std::string&))
    {
        const std::string text = Text(Child(name));
        try
        {
            const Parsed parsed = parse(text);
            if constexpr (std::is_unsigned_v<T>)
            {
                if (parsed > std::numeric_limits<T>::max())
                    return;
            }
            value = static_cast<T>(parsed);
        }
        catch (const RecordReadError&)
        {
        }
    }

    Node* node;
};

/** The element beside the record that names the save a file belongs to (files saved as a pair share it). */
inline constexpr const char* saveGenerationElement = "saveGeneration";

/**
    Builds a document with cereal's XML archive and its default options (17 significant digits, indented with
    tabs, no type attributes, size attributes on): `body` gets an XmlRecordWriter at the root. The archive
    closes the document with an empty line; it is dropped, so the document ends with one line feed.
*/
template <typename Body>
std::string WriteXmlRecordDocument(Body&& body)
{
    std::ostringstream stream;
    {
        cereal::XMLOutputArchive archive(stream); // the document is emitted when the archive closes
        XmlRecordWriter writer(archive);
        body(writer);
    }
    std::string text = stream.str();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
        text.pop_back();
    return text;
}

/**
    A parsed XML document. The parser keeps its open elements on the heap and refuses a document nested deeper
    than maxDepth elements, so hostile input cannot run it off the stack; a malformed document and one without
    a "cereal" root element holding a child element are refused as well.
*/
class XmlRecordDocument
{
public:
    static constexpr int maxDepth = 32;

    /** Takes the text; throws RecordReadError when it cannot be used. */
    explicit XmlRecordDocument(std::string_view text, int depth = maxDepth);

    /** The root's first child element: the stored record. */
    XmlRecordReader::Node* Record() const { return record; }

    /** The save generation the root carries beside the record (saveGenerationElement), or 0 when it carries
        none or one that is not a number. Readers that know nothing of it take only the record. */
    uint64_t SaveGeneration() const;

private:
    std::unique_ptr<BoundedXmlNode> tree;
    XmlRecordReader::Node* root = nullptr;
    XmlRecordReader::Node* record = nullptr;
};

/**
    Reads the record of a document: fill(reader, record) gets a reader at the record element and a fresh
    default record. Returns true with `record` replaced by what was read, or false, with `record` reset to a
    default one, on any fault. Never throws. generation, when given, gets the document's save generation.
*/
template <typename Record, typename Fill>
bool ReadXmlRecordDocument(std::string text, Record& record, Fill&& fill, uint64_t* generation = nullptr)
{
    if (generation != nullptr)
        *generation = 0;
    try
    {
        XmlRecordDocument document(std::move(text));
        XmlRecordReader reader(document.Record());
        auto read = std::make_unique<Record>();
        fill(reader, *read);
        record = std::move(*read);
        if (generation != nullptr)
            *generation = document.SaveGeneration();
        return true;
    }
    catch (const std::exception&)
    {
        record = Record();
        return false;
    }
}

} // namespace plexo
