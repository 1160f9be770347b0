/*
 * Turns a PlateArt value into a drawable read from data linked into the program. A macro declares
 * the bytes and size of each artwork, and a table in MakePlateArt pairs them up in the order of
 * the enumerators. A new artwork needs an enumerator, a declaration and a table entry, the first
 * and last at the same position.
 */
#include "ui/plates/PlateArtwork.h"

#include <cstddef>

namespace plexo::plateArt {
// PLEXO_PLATE_ART(Nut) declares Nut and NutSize; the embedded data must define both names in this
// namespace or linking fails.
#define PLEXO_PLATE_ART(name)                                                                                          \
    extern const char name[];                                                                                          \
    extern const std::size_t name##Size;
PLEXO_PLATE_ART(Nut)
PLEXO_PLATE_ART(LeverUp)
PLEXO_PLATE_ART(LeverDown)
PLEXO_PLATE_ART(ReverbKnobSmall)
PLEXO_PLATE_ART(ReverbKnob)
PLEXO_PLATE_ART(ReverbTitle)
PLEXO_PLATE_ART(EchoKnob)
PLEXO_PLATE_ART(EchoTitle)
PLEXO_PLATE_ART(RobotTitle)
PLEXO_PLATE_ART(RobotDisc)
PLEXO_PLATE_ART(RobotCap)
PLEXO_PLATE_ART(RobotVoice0)
PLEXO_PLATE_ART(RobotVoice1)
PLEXO_PLATE_ART(RobotVoice2)
PLEXO_PLATE_ART(RobotBar)
PLEXO_PLATE_ART(RobotRing)
PLEXO_PLATE_ART(MegaphoneKnob)
PLEXO_PLATE_ART(MegaphonePicture)
PLEXO_PLATE_ART(MegaphoneTitle)
PLEXO_PLATE_ART(PitchKnob)
PLEXO_PLATE_ART(PitchTitle)
PLEXO_PLATE_ART(VoiceGrille)
PLEXO_PLATE_ART(VoiceDisguise)
PLEXO_PLATE_ART(VoiceTitle)
#undef PLEXO_PLATE_ART
} // namespace plexo::plateArt

namespace plexo {

std::unique_ptr<juce::Drawable> MakePlateArt(PlateArt art)
{
    using namespace plateArt;
    struct Document
    {
        const char* data;
        std::size_t size;
    };
#define PLEXO_DOC(name) Document{ name, name##Size }
    static const Document documents[] = {
        PLEXO_DOC(Nut),           PLEXO_DOC(LeverUp),          PLEXO_DOC(LeverDown),      PLEXO_DOC(ReverbKnobSmall),
        PLEXO_DOC(ReverbKnob),    PLEXO_DOC(ReverbTitle),      PLEXO_DOC(EchoKnob),       PLEXO_DOC(EchoTitle),
        PLEXO_DOC(RobotTitle),    PLEXO_DOC(RobotDisc),        PLEXO_DOC(RobotCap),       PLEXO_DOC(RobotVoice0),
        PLEXO_DOC(RobotVoice1),   PLEXO_DOC(RobotVoice2),      PLEXO_DOC(RobotBar),       PLEXO_DOC(RobotRing),
        PLEXO_DOC(MegaphoneKnob), PLEXO_DOC(MegaphonePicture), PLEXO_DOC(MegaphoneTitle), PLEXO_DOC(PitchKnob),
        PLEXO_DOC(PitchTitle),    PLEXO_DOC(VoiceGrille),      PLEXO_DOC(VoiceDisguise),  PLEXO_DOC(VoiceTitle),
    };
#undef PLEXO_DOC
    // The enumerator is the index: leverDown is 2 and picks the third entry. Reordering either
    // list alone would hand out the wrong pictures.
    const auto& doc = documents[static_cast<int>(art)];
    // JUCE returns null for data it cannot read as an image, which is why the painting code tests
    // its drawables.
    return juce::Drawable::createFromImageData(doc.data, doc.size);
}

} // namespace plexo
