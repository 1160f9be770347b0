#pragma once
// Stand-in for the pad editor's effects page, which is not built yet: it takes its own constructor arguments
// and shows an empty page of the editor's background colour.

#include "core/Signals.h"
#include "devices/hid/BaseSessionInfo.h"
#include "pads/TaloPlexoKadraPads.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class TaloPlexoSession;

namespace plexo::standin {

/** An empty page: fills itself with the editor's background. */
class EmptyPadPage : public juce::Component
{
public:
    EmptyPadPage() { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff171717u)); }
};

/** The effects page: follows nothing. */
class EffectsPadPanel : public EmptyPadPage
{
public:
    EffectsPadPanel(TaloPlexoSession&, TaloPlexoKadraPads&) {}
    void OnDeviceChanged(const BaseSessionInfo::UID&) {}
    void OnPadBeingEditedChanged(const std::int32_t&) {}
};

} // namespace plexo::standin
