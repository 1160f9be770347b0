#pragma once
// Shared pieces of the pad editor tests: the editor over a started bank with the real sound importer (its
// thread driven by the test), the engine's audio formats, a main window to open in, and clicks delivered
// through that window.

#include "MessageLoop.h"
#include "pads/AssignerTestSupport.h"
#include "ui/MixerViewRig.h"
#include "ui/pads/KadraPadPopover.h"

namespace plexo::test {

class PadEditorRig : public MixerViewRig
{
protected:
    PadEditorRig()
    {
        popover = std::make_unique<KadraPadPopover>(Session(), env.bank, env.assigner, *rig.engine->formatManager);
    }

    ~PadEditorRig() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        popover.reset();
        window.reset();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    TaloPlexoKadraPads& Pads() { return env.bank; }

    /** The application's main window stand-in: the first top-level window, on the desktop and focused. */
    juce::DocumentWindow& OpenWindow(int width = 1100, int height = 720)
    {
        window = std::make_unique<juce::DocumentWindow>("TALO Plexo", juce::Colour(0xff101010u), 0);
        window->setSize(width, height);
        window->setTopLeftPosition(0, 0);
        window->addToDesktop(0);
        window->setVisible(true);
        window->toFront(true);
        RunMessageLoopFor(20);
        return *window;
    }

    juce::CallOutBox* Box() { return popover->GetBox(); }

    /** Saves the editor in its box, or the editor alone when the box has gone. */
    void SaveEditorScreenshot(const juce::String& name)
    {
        if (auto* box = Box())
            SaveScreenshot(*box, name);
        else
            SaveScreenshot(*popover, name);
    }

    /** Call-out boxes that are children of the window. */
    int BoxesInWindow()
    {
        int n = 0;
        for (auto* child : window->getChildren())
            n += dynamic_cast<juce::CallOutBox*>(child) != nullptr ? 1 : 0;
        return n;
    }

    /** Opens the editor on pad index in the window and waits for its box. */
    juce::CallOutBox* Open(int index)
    {
        Pads().padBeingEdited.Set(index);
        RunMessageLoopFor(5);
        return Box();
    }

    /** Runs messages until the box has gone (deleted after its dismissal). */
    bool BoxGone(juce::Component::SafePointer<juce::CallOutBox> box)
    {
        return RunMessageLoopUntil([&] { return box == nullptr; });
    }

    /** Sends a press (and its release) to the window at a point of c. */
    void Click(juce::Component& c, juce::Point<int> local)
    {
        MouseAt(c, local, juce::ModifierKeys::leftButtonModifier);
        MouseAt(c, local, {});
    }

    void MouseAt(juce::Component& c, juce::Point<int> local, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        auto* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               window->getLocalPoint(&c, local).toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    /** Clicks the alert's button and waits until the box has gone. */
    static void Answer(juce::AlertWindow* alert, const juce::String& buttonText)
    {
        ASSERT_NE(alert, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        alert->triggerButtonClick(buttonText);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr; }));
    }

    /** A Sound pad with a name and a sound file stored in its own pad folder. */
    KadraPad& SoundPadWithFile(int index, const juce::String& name, const juce::String& fileName = "Applause.wav")
    {
        auto& pad = env.SoundPad(index);
        pad.soundPath.Set(env.PadFile(index + 1, "Sound", fileName));
        pad.name.Set(name);
        return pad;
    }

    AssignerEnvironment env;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<KadraPadPopover> popover;
};

} // namespace plexo::test
