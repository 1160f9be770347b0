#include "ui/session_edit/DragDescription.h"

namespace plexo {

juce::String EscapeDescriptionField(const juce::String& text)
{
    return text.replace("%", "%25").replace("#", "%23");
}

juce::String UnescapeDescriptionField(const juce::String& field)
{
    juce::String out;
    for (int i = 0; i < field.length(); ++i)
    {
        const auto code = field.substring(i, i + 3);
        if (code == "%23" || code == "%25")
        {
            out << (code == "%23" ? "#" : "%");
            i += 2;
        }
        else
        {
            out << juce::String::charToString(field[i]);
        }
    }
    return out;
}

} // namespace plexo
