#pragma once
// The JUCE parameter type of the effect processors: a named value whose change runs a callback.
//
// setValue(v) stores v and then calls onChange(v) when it is set; JUCE's parameter listeners are not told.
// The callback runs on the thread that sets the value (the audio thread when a Property_Reader feeds it), so
// it must be real-time safe. Parameters are built at processor construction and added with addParameter.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace plexo {
/** A parameter name cut to at most maximumLength characters; empty for a maximum of 0 or less. */
juce::String TruncatedParameterName(const juce::String& name, int maximumLength);
} // namespace plexo

class FxParameter : public juce::AudioProcessorParameter
{
public:
    FxParameter(juce::String name, std::function<void(float)> onChange);

    float getValue() const override { return value; }
    void setValue(float newValue) override;
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String&) const override { return 0.0f; }

    const juce::String name;
    const std::function<void(float)> onChange;
    float value = 0.0f;
};
