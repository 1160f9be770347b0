/*
 * Matches audio device names against a fixed list of product names, case-sensitively and anywhere
 * in the text.
 */
#include "devices/audio/FirmwareOfferNames.h"

namespace plexo {

const juce::StringArray& FirmwareOfferNames()
{
    static const juce::StringArray names {
        "TALO Cardino", "Wexo II RX", "", "Wexo II RX", "", "Wexo II RX", "", "TALO ViskoLite II",
        "TALO Visko Stilo", "TALO Embrelo", "TALO Halvex v2", "TALO Cardova", "TALO Tolva USB", "TALO Farovin",
        "TALO Farovin", "Mirvex RX", "", "Prova RX", "", "", "TALO OrlaBasso", "TALO OrlaTenor", "TALO OrlaAlto",
    };
    return names;
}

bool IsMakerDeviceName(const juce::String& deviceName)
{
    // Rows without a name must be skipped, because an empty text counts as contained in every
    // device name.
    for (const auto& name : FirmwareOfferNames())
        if (name.isNotEmpty() && deviceName.contains(name))
            return true;
    return false;
}

} // namespace plexo
