#include "ui/toolkit/KeyboardFocus.h"

namespace plexo {

std::unique_ptr<juce::ComponentTraverser> AimedKeyboardFocus() { return std::make_unique<AimedFocusTraverser>(); }

PopoverHolder::PopoverHolder() { setFocusContainerType(FocusContainerType::keyboardFocusContainer); }

std::unique_ptr<juce::ComponentTraverser> PopoverHolder::createKeyboardFocusTraverser() { return AimedKeyboardFocus(); }

void TakesNoKeys(juce::Component& control) { control.setWantsKeyboardFocus(false); }

} // namespace plexo
