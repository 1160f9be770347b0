/*
 * Holds a named parameter value that reports each set to an optional callback, even when the value
 * is unchanged.
 */
#include "audio/dsp/FxParameter.h"

#include <utility>

juce::String plexo::TruncatedParameterName(const juce::String& name, int maximumLength)
{
    if (maximumLength <= 0)
        return {};
    return name.substring(0, maximumLength);
}

FxParameter::FxParameter(juce::String n, std::function<void(float)> change) : name(std::move(n)), onChange(std::move(change)) {}

void FxParameter::setValue(float newValue)
{
    // Stored before the callback, so code it reaches finds the new value.
    value = newValue;
    if (onChange)
        onChange(newValue);
}

juce::String FxParameter::getName(int maximumStringLength) const
{
    return plexo::TruncatedParameterName(name, maximumStringLength);
}
