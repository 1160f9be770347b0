#include "session/XmlRecordIO.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace plexo {

namespace {

[[noreturn]] void BadNumber(const std::string& text)
{
    throw cereal::Exception("Not a number: \"" + text.substr(0, 32) + "\"");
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

int XmlRecordDocument::MeasureDepth(const std::string& text, int limit)
{
    const size_t n = text.size();
    int depth = 0;
    int deepest = 0;
    auto skipPast = [&](size_t from, const char* terminator) {
        const size_t at = text.find(terminator, from);
        return at == std::string::npos ? n : at + std::strlen(terminator);
    };

    size_t i = 0;
    while (i < n)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0)
            i = skipPast(i + 4, "-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            i = skipPast(i + 9, "]]>");
        else if (text.compare(i, 2, "<?") == 0)
            i = skipPast(i + 2, "?>");
        else if (text.compare(i, 2, "<!") == 0)
        {
            // A declaration such as DOCTYPE, possibly with a bracketed internal subset.
            int brackets = 0;
            for (i += 2; i < n; ++i)
            {
                if (text[i] == '[')
                    ++brackets;
                else if (text[i] == ']')
                    --brackets;
                else if (text[i] == '>' && brackets <= 0)
                    break;
            }
            ++i;
        }
        else if (text.compare(i, 2, "</") == 0)
        {
            depth = std::max(depth - 1, 0); // a stray end tag never buys room for deeper nesting
            i = skipPast(i + 2, ">");
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool selfClosing = j < n && j > i + 1 && text[j - 1] == '/';
            const int reached = depth + 1;
            if (reached > limit)
                return -1;
            deepest = std::max(deepest, reached);
            if (!selfClosing)
                depth = reached;
            i = j + 1;
        }
    }
    return deepest;
}

XmlRecordDocument::XmlRecordDocument(std::string text)
{
    if (MeasureDepth(text, maxDepth) < 0)
        throw cereal::Exception("XML nested too deeply");

    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    try
    {
        using namespace cereal::rapidxml;
        document.parse<parse_trim_whitespace | parse_no_data_nodes | parse_declaration_node>(buffer.data());
    }
    catch (const cereal::rapidxml::parse_error&)
    {
        throw cereal::Exception("XML parsing failed");
    }

    root = document.first_node("cereal");
    if (root == nullptr)
        throw cereal::Exception("No cereal root element");
    record = root->first_node();
    if (record == nullptr)
        throw cereal::Exception("The root holds no record");
}

uint64_t XmlRecordDocument::SaveGeneration() const
{
    const auto* element = root->first_node(saveGenerationElement);
    if (element == nullptr)
        return 0;
    try
    {
        return XmlRecordReader::ParseUnsigned(XmlRecordReader::Text(element));
    }
    catch (const cereal::Exception&)
    {
        return 0;
    }
}

} // namespace plexo
