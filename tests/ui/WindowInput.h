#pragma once
// Input to the program's own windows as a user gives it. Two ways: through the window's peer, as JUCE hands
// on what the X server delivered (Move, Click, Press), and through the X server itself (XTEST: ClickOn,
// SendKey), so that the keyboard focus and the key's way from the focused component up to the window are the
// real ones.

#include "ApplicationEngineFixture.h"

#include "ComponentSearch.h"

#include "MessageLoop.h"
#include "support/XUser.h"

#include <vector>

namespace plexo::test {

/** A key a stray finger gives: as JUCE names it, and its X keysym. */
struct StrayKey
{
    const char* name;
    juce::KeyPress press;
    unsigned long keysym;
};

inline const StrayKey kStrayKeys[] = {
    { "Return", juce::KeyPress(juce::KeyPress::returnKey), 0xff0d },
    { "Space", juce::KeyPress(juce::KeyPress::spaceKey, {}, ' '), 0x0020 },
    { "Delete", juce::KeyPress(juce::KeyPress::deleteKey), 0xffff },
    { "Backspace", juce::KeyPress(juce::KeyPress::backspaceKey), 0xff08 },
};

class WindowInputFixture : public ApplicationEngineFixture
{
protected:
    void TearDown() override
    {
        for (auto& w : watched)
            if (w != nullptr)
            {
                w->removeKeyListener(&watch);
                w->removeMouseListener(&watch);
            }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        ApplicationEngineFixture::TearDown();
    }

    /** The pointer at a point of the window, with these buttons held, as the window's peer hands it on. */
    void Move(juce::Component& window, juce::Point<float> where, int buttons = 0)
    {
        juce::Desktop::setMousePosition(window.localPointToGlobal(where).roundToInt());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                                           juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, ++time);
    }

    /** A press at `from`, a drag to `to` and the release there. */
    void Click(juce::Component& window, juce::Point<float> from, juce::Point<float> to)
    {
        Move(window, from);
        Move(window, from, juce::ModifierKeys::leftButtonModifier);
        Move(window, to, juce::ModifierKeys::leftButtonModifier);
        Move(window, to);
    }

    /** The key as the keyboard gives it to the window: down, pressed, up; then what it posted runs. */
    static void Press(juce::Component& window, const juce::KeyPress& key)
    {
        auto* peer = window.getPeer();
        peer->handleKeyUpOrDown(true);
        peer->handleKeyPress(key);
        peer->handleKeyUpOrDown(false);
        RunMessageLoopFor(30);
    }

    /** Brings the window to the front with the keyboard focus, as a user's first click does. */
    static bool Focus(juce::Component& window)
    {
        return RunMessageLoopUntil([&] {
            if (!window.hasKeyboardFocus(true))
                window.toFront(true);
            return window.hasKeyboardFocus(true);
        });
    }

    /** From now on the window tells the fixture of every key that reaches it (before its own key listeners,
        which still get it) and of every mouse release in it. */
    void Watch(juce::Component& window)
    {
        window.addKeyListener(&watch);
        window.addMouseListener(&watch, true);
        watched.emplace_back(&window);
    }

    /** A click by the X server at a point of the component (its centre by default), once the window has
        taken the release. */
    bool ClickOn(juce::Component& component, std::optional<juce::Point<int>> local = std::nullopt)
    {
        const auto at = component.localPointToGlobal(local.value_or(component.getLocalBounds().getCentre()));
        const int before = watch.releases;
        if (!XUser::Click(at, std::chrono::milliseconds(60)))
            return false;
        const bool taken = RunMessageLoopUntil([&] { return watch.releases > before; }, 5000);
        RunMessageLoopFor(30);
        return taken;
    }

    /** A key pressed and released at the X server; true once it has reached a watched window, which a key
        that a focused control took never does. What the key set off has run. */
    bool SendKey(unsigned long keysym)
    {
        const int before = watch.keys;
        if (!XUser::PressKey(keysym, std::chrono::milliseconds(40)))
            return false;
        const bool reached = RunMessageLoopUntil([&] { return watch.keys > before; }, 3000);
        RunMessageLoopFor(50);
        return reached;
    }

    juce::int64 time = juce::Time::currentTimeMillis();

private:
    struct InputWatch : juce::KeyListener, juce::MouseListener
    {
        bool keyPressed(const juce::KeyPress&, juce::Component*) override
        {
            ++keys;
            return false;
        }
        void mouseUp(const juce::MouseEvent&) override { ++releases; }
        int keys = 0;
        int releases = 0;
    };

    InputWatch watch;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
};

} // namespace plexo::test
