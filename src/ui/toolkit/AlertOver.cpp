/*
 * Builds an alert from the options, centres it over the owner and passes both the box and the
 * answer callback to JUCE's modal manager. The overload taking a function wraps it in a callback
 * and goes through the first one.
 */
#include "ui/toolkit/AlertOver.h"

#include <memory>

namespace plexo {

void ShowAlertOver(juce::Component& owner, const juce::MessageBoxOptions& options,
                   juce::ModalComponentManager::Callback* callback)
{
    // Held from the start so that the callback is freed, uncalled, if no box is made.
    std::unique_ptr<juce::ModalComponentManager::Callback> answer(callback);
    std::unique_ptr<juce::AlertWindow> box(owner.getLookAndFeel().createAlertWindow(
        options.getTitle(), options.getMessage(), options.getButtonText(0), options.getButtonText(1),
        options.getButtonText(2), options.getIconType(), options.getNumButtons(), nullptr));
    if (box == nullptr)
        return;
    box->centreAroundComponent(&owner, box->getWidth(), box->getHeight());
    box->enterModalState(true, answer.release(), true);
    box.release(); // the modal manager deletes it when it is dismissed
}

void ShowAlertOver(juce::Component& owner, const juce::MessageBoxOptions& options, std::function<void(int)> answered)
{
    ShowAlertOver(owner, options,
                  answered ? juce::ModalCallbackFunction::create(std::move(answered)) : nullptr);
}

} // namespace plexo
