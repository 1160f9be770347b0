#pragma once
// Fuzz inputs as files: the RIFF classes and the marker code work on paths.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unistd.h>

namespace plexo::fuzz {

/** A scratch file of this process, rewritten with each input. */
inline juce::File InputFile(const juce::String& name)
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("plexo-fuzz-" + juce::String(static_cast<int>(getpid())));
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile(name);
}

inline juce::File WriteInput(const juce::String& name, const std::uint8_t* data, size_t size)
{
    auto f = InputFile(name);
    f.replaceWithData(data, size);
    return f;
}

} // namespace plexo::fuzz
