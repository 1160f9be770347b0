#include "ui/toolkit/AlertOwner.h"

namespace plexo {
namespace {

/** Listens to both the owner and the alert; whichever goes first ends the tie, and the owner takes the
    alert with it. Deletes itself. */
class AlertTie final : private juce::ComponentListener
{
public:
    AlertTie(juce::Component& o, juce::Component& a) : owner(&o), alert(&a)
    {
        owner->addComponentListener(this);
        alert->addComponentListener(this);
    }

private:
    void componentBeingDeleted(juce::Component& going) override
    {
        juce::Component* const o = owner;
        juce::Component* const a = alert;
        owner = alert = nullptr;
        o->removeComponentListener(this);
        a->removeComponentListener(this);
        if (&going == o)
            delete a; // the modal manager lets a deleted box go without deleting it again
        delete this;
    }

    juce::Component* owner;
    juce::Component* alert;
};

} // namespace

void CloseAlertWithOwner(juce::Component& owner)
{
    if (auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()))
        new AlertTie(owner, *alert);
}

} // namespace plexo
