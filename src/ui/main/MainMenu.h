#pragma once
// The main menu: the three-bar button at the right of the top bar and the list of actions it opens in a
// call-out box (channel assignment, preferences, available firmware, about). Choosing a row closes the box,
// releases the pads held by keyboard shortcuts and emits the row's option on the main-menu signal.
// Message thread only.

#include "app/TaloPlexoKeyListener.h"
#include "core/Signals.h"
#include "ui/toolkit/KeyboardFocus.h"
#include "ui/toolkit/MainMenuOption.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Alpha 1 when the component and all its parents are enabled, 0.5 otherwise; repaints only on a change. */
void FollowEnablementAlpha(juce::Component& component);

class MainMenuPopover : public juce::Component
{
public:
    class Item : public plexo::Keyless<juce::Button>
    {
    public:
        explicit Item(MainMenuOption option);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        const MainMenuOption option;
        const juce::String text;
        std::unique_ptr<juce::Drawable> icon;
        std::unique_ptr<juce::Drawable> highlightedIcon;
    };

    MainMenuPopover(TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& mainMenu);
    void resized() override;

    static constexpr int rowHeight = 40;
    static constexpr int width = 298;

    sigslot::signal_st<> Dismiss;
    std::vector<std::unique_ptr<Item>> items;

private:
    void OnDismiss();
    sigslot::scoped_connection dismissConnection;
};

class MainMenuButton : public plexo::Keyless<juce::Button>
{
public:
    MainMenuButton(TaloPlexoKeyListener& keyListener, sigslot::signal_st<MainMenuOption>& mainMenu);
    void enablementChanged() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    /** Closes a menu that is open, then opens the menu in a call-out box pointing at the button. */
    void OpenMenu();

    MainMenuPopover popover;
};
