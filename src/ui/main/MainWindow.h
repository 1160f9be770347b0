#pragma once
// The one main window: shows the main component, owns the keyboard listener, keeps its width between
// 990 and 1400 and its content height at 519, remembers the content size in the settings, releases
// keyboard-held pads when the focus leaves it and quits when closed.

#include "ui/main/MainComponent.h"
#include "ui/main/TALOPlexoApplication.h"
#include "ui/toolkit/ScalableWindow.h"

class TALOPlexoApplication::MainWindow : public ScalableWindow
{
public:
    static constexpr int minWidth = 990;
    static constexpr int maxWidth = 1400;
    static constexpr int contentHeight = 519;

    /** The keyboard plays the engine's pads; the delete key asks for the selected recording's deletion. */
    MainWindow(const juce::String& name, ApplicationSettings& settings, TaloPlexoEngine& engine,
               sigslot::signal_st<>& deleteKeyPressed, sigslot::signal_st<>& restartRequested, TaloPlexoKeyListener::KeyState keyState);
    ~MainWindow() override;

    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;

    /** Whether the window is the active window. */
    Property<bool> Active{false};

    /** Stores the content's place and size in the "WindowState" setting (also done when the window goes). */
    void StoreWindowState();

    TaloPlexoKeyListener& GetKeyListener() noexcept { return *keyListener; }
    MainComponent& GetContent() noexcept { return *content; }

    /** The width and height that a "WindowState" text restores (missing or non-numeric parts give 0). */
    static std::pair<int, int> ParseWindowState(const juce::String& text);

private:
    ApplicationSettings& settings;
    std::unique_ptr<TaloPlexoKeyListener> keyListener;
    std::unique_ptr<MainComponent> content;
};
