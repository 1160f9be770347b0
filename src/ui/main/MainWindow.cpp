#include "ui/main/MainWindow.h"

TALOPlexoApplication::MainWindow::MainWindow(const juce::String& name, ApplicationSettings& s,
                                             TaloPlexoEngine& engine, sigslot::signal_st<>& deleteKeyPressed,
                                             sigslot::signal_st<>& restartRequested,
                                             TaloPlexoKeyListener::KeyState keyState)
    : ScalableWindow(name, juce::Colour(0x00000000u),
                     juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings(s)
{
    keyListener = std::make_unique<TaloPlexoKeyListener>(engine, deleteKeyPressed, std::move(keyState));
    content = std::make_unique<MainComponent>(engine, settings, *keyListener, Active, restartRequested,
                                              deleteKeyPressed);
    setComponentID("MainWindow");
    setUsingNativeTitleBar(false);
    content->setWantsKeyboardFocus(false);

    if (settings.windowState.Get().isNotEmpty())
    {
        const auto [w, h] = ParseWindowState(settings.windowState.Get());
        content->setBounds(0, 0, w, h);
    }

    setResizable(true, false);
    SetScaledContent(content.get());

    // The limits hold the content between 990 and 1400 wide at 519 high; the window adds its title bar
    // and its frame (JUCE's own frame on Linux has a resizable edge). They apply before centring, so the
    // window opens centred at its final size.
    const auto frame = getContentComponentBorder();
    const int height = contentHeight + frame.getTopAndBottom();
    setResizeLimits(minWidth + frame.getLeftAndRight(), height, maxWidth + frame.getLeftAndRight(), height);
    centreWithSize(getWidth(), getHeight());
    // Stored before the window reaches the display: a display lost while it appears still finds its place
    // among the settings that are saved before the program ends.
    StoreWindowState();
    addToDesktop();
    setVisible(true);
}

void TALOPlexoApplication::MainWindow::StoreWindowState()
{
    const auto b = content->getBounds();
    settings.windowState.Set(juce::String(b.getX()) + " " + juce::String(b.getY()) + " " + juce::String(b.getWidth())
                             + " " + juce::String(b.getHeight()));
}

TALOPlexoApplication::MainWindow::~MainWindow()
{
    StoreWindowState();
    removeKeyListener(keyListener.get());
    SetScaledContent(nullptr);
    content.reset();
    keyListener.reset();
}

std::pair<int, int> TALOPlexoApplication::MainWindow::ParseWindowState(const juce::String& text)
{
    const auto tokens = juce::StringArray::fromTokens(text.trimStart(), ",; \t\r\n", "");
    // getIntValue skips leading white space, reads an optional sign and the digits after it, else 0.
    return {tokens[2].getIntValue(), tokens[3].getIntValue()};
}

void TALOPlexoApplication::MainWindow::focusOfChildComponentChanged(FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || (focused != this && !isParentOf(focused)))
        keyListener->ReleaseHeldPads();
}

void TALOPlexoApplication::MainWindow::activeWindowStatusChanged()
{
    ScalableWindow::activeWindowStatusChanged();
    Active.Set(isActiveWindow());
}

void TALOPlexoApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
