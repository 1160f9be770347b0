/*
 * Hands both formats to the manager, which owns and deletes them; the order of the calls matters.
 */
#include "audio/formats/ProgramFormats.h"

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/SafeWavAudioFormat.h"

namespace plexo {

void RegisterProgramFormats(juce::AudioFormatManager& formats)
{
    formats.registerFormat(new SafeWavAudioFormat(), true);
    formats.registerFormat(new talo::LAMEEncoderAudioFormat(), true);
}

} // namespace plexo
