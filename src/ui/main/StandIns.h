#pragma once
// Stand-ins for the views and windows of the main window that are not built yet. Each takes its own
// constructor arguments and offers the members the main component and start-up use; windows come out of
// their constructor on the desktop but hidden, as juce::DocumentWindow does.

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "app/TaloPlexoKeyListener.h"
#include "core/MixerNumbering.h"
#include "core/Property.h"
#include "mixer/Meter.h"
#include "ui/main/MainMenuOption.h"
#include "ui/toolkit/FillComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

class Strip;

namespace plexo::standin {

/** A view that paints its name on the main window's background. */
class NamedView : public juce::Component
{
public:
    explicit NamedView(const juce::String& name);
    void paint(juce::Graphics& g) override;
};

} // namespace plexo::standin
