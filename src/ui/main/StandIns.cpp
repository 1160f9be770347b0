#include "ui/main/StandIns.h"

#include "ui/toolkit/BrandFonts.h"

namespace plexo::standin {

MainComponent::MainComponent(KeyListenerModel& e, ApplicationSettings&, TaloPlexoKeyListener&, Property<bool>&,
                             sigslot::signal_st<>&, sigslot::signal_st<>&)
    : engine(e)
{
    setSize(990, 519);
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(GetUIColour(10));
    g.setColour(GetUIColour(14));
    g.setFont(GetFont(0, 16.0f));
    g.drawText("TALO Plexo", getLocalBounds(), juce::Justification::centred);
}

} // namespace plexo::standin
