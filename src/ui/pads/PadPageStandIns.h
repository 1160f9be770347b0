#pragma once
// Stand-ins for the pad editor's mixer-action and MIDI pages, which are not built yet: each takes its
// own constructor arguments and shows an empty page of the editor's background colour.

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

/** The mixer-action page: never asks for the file chooser. */
class MixerPadPanel : public EmptyPadPage
{
public:
    MixerPadPanel(TaloPlexoKadraPads&, sigslot::signal<>&) {}
};

/** The MIDI page. */
class MidiPadPanel : public EmptyPadPage
{
public:
    explicit MidiPadPanel(TaloPlexoKadraPads&) {}
};

} // namespace plexo::standin
