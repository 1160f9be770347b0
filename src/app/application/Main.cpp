// The application's entry point: a window titled "TALO Plexo".

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow(const juce::String& name)
        : DocumentWindow(name, juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar(true);
        setResizable(true, false);
        centreWithSize(990, 519);
        setVisible(true);
    }

    // The window does not delete itself: it asks the application to quit, and shutdown destroys it
    // once the message loop has ended.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class TaloPlexoShell final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "TALO Plexo"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    // With false, a second launch ends itself while the first instance keeps running.
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String&) override { window = std::make_unique<MainWindow>(getApplicationName()); }
    // The window has to go here, while JUCE's GUI is still up, not later with the application
    // object's members.
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<MainWindow> window;
};

} // namespace

START_JUCE_APPLICATION(TaloPlexoShell)
