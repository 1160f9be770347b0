/*
 * Ties a pop-up to its owner with a heap-allocated listener on both, which frees itself when the
 * first of them is deleted.
 */
#include "ui/toolkit/PopupOwner.h"

namespace plexo {
namespace {

class OwnerWatch final : public juce::ComponentListener
{
public:
    OwnerWatch(juce::Component& p, juce::Component& o) : popup(p), owner(o)
    {
        popup.addComponentListener(this);
        owner.addComponentListener(this);
    }

    void componentBeingDeleted(juce::Component& gone) override
    {
        popup.removeComponentListener(this);
        owner.removeComponentListener(this);
        // Chosen before `delete this` ends the references; the pop-up is deleted last, when this
        // watch no longer listens to it.
        juce::Component* const orphan = &gone == &owner ? &popup : nullptr;
        delete this;
        delete orphan;
    }

private:
    juce::Component& popup;
    juce::Component& owner;
};

} // namespace

void DeleteWithOwner(juce::Component& popup, juce::Component& owner)
{
    new OwnerWatch(popup, owner); // deletes itself with the first of the two
}

} // namespace plexo
