#include "core/XmlRecordIO.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace plexo {

namespace {

[[noreturn]] void BadNumber(const std::string& text)
{
    throw RecordReadError("Not a number: \"" + text.substr(0, 32) + "\"");
}

/** Start of the digits: one leading '+' is accepted, as the C library's conversions do. */
const char* NumberStart(const std::string& text)
{
    const char* first = text.data();
    if (!text.empty() && text[0] == '+' && text.size() > 1 && text[1] != '-' && text[1] != '+')
        ++first;
    return first;
}

/** The whole text as one number of type T, or an archive error. */
template <typename T>
T ParseWhole(const std::string& text)
{
    const char* last = text.data() + text.size();
    T value{};
    const auto [end, error] = std::from_chars(NumberStart(text), last, value);
    if (error != std::errc() || end != last)
        BadNumber(text);
    return value;
}

} // namespace

int32_t XmlRecordReader::ParseSigned32(const std::string& text) { return ParseWhole<int32_t>(text); }

uint64_t XmlRecordReader::ParseUnsigned(const std::string& text) { return ParseWhole<uint64_t>(text); }

float XmlRecordReader::ParseFloat(const std::string& text)
{
    // Read as a double and narrow: the writer prints the float widened to double with 17 digits, so this
    // gives back the exact float, subnormals included. NaN and infinities are no setting's value.
    const double value = ParseWhole<double>(text);
    if (!std::isfinite(value) || value > std::numeric_limits<float>::max()
        || value < -std::numeric_limits<float>::max())
        BadNumber(text);
    return static_cast<float>(value);
}

XmlRecordDocument::XmlRecordDocument(std::string_view text, int depth) : tree(ParseXmlBounded(text, depth))
{
    if (tree == nullptr)
        throw RecordReadError("XML parsing failed");
    if (tree->Name() != "cereal")
        throw RecordReadError("No cereal root element");
    root = tree.get();
    record = root->FirstElement();
    if (record == nullptr)
        throw RecordReadError("The root holds no record");
}

uint64_t XmlRecordDocument::SaveGeneration() const
{
    const auto* element = root->FirstElement(saveGenerationElement);
    if (element == nullptr)
        return 0;
    try
    {
        return XmlRecordReader::ParseUnsigned(XmlRecordReader::Text(element));
    }
    catch (const RecordReadError&)
    {
        return 0;
    }
}

} // namespace plexo
