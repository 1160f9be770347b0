// Pop-ups leave nothing behind: after a call-out, an alert or a menu closes over the main window, the screen
// shows the window as it was before the pop-up opened, without the pointer passing over it. The pixels are
// read back from the display server, not painted again by the program.

#include "LookAndFeelTestSupport.h"
#include "ScreenCapture.h"
#include "app/EngineTestSupport.h"
#include "ui/main/MainWindow.h"
#include "ui/main/RecordPanel.h"
#include "ui/pads/EffectsPopover.h"

namespace {

using plexo::test::CaptureScreen;
using plexo::test::RunMessageLoopFor;
using plexo::test::RunMessageLoopUntil;
using plexo::test::ScreenPixels;

class PopupTraces : public ::testing::Test
{
protected:
    /** Levels a shade may differ by where a part of the window is drawn again (gradients, edges). */
    static constexpr int shadeTolerance = 3;

    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        rig.Build();
        // A first start fills the factory pads one after another, each repainting as it gets its sound; the
        // picture taken before a pop-up is the window once that has ended, whatever the time between two pads.
        ASSERT_TRUE(RunMessageLoopUntil([this] { return !rig.engine->factorySoundsAssigner->running.Get(); }));
        window = std::make_unique<TALOPlexoApplication::MainWindow>(
            "TALO Plexo", rig.settings, *rig.engine, rig.engine->deleteKeyPressed, restart,
            TaloPlexoKeyListener::KeyState { [](int) { return false; }, [] { return juce::ModifierKeys(); } });
        // The pointer rests off the window: nothing under it changes its look by hovering.
        juce::Desktop::setMousePosition({ 0, 0 });
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    ScreenPixels Capture() const
    {
        const auto b = window->getScreenBounds();
        return CaptureScreen(b.getX(), b.getY(), b.getWidth(), b.getHeight());
    }

    /** The window's picture once two captures a little apart agree (its first paints and timers done). Each
        capture follows the window's pending repaints, so two equal captures never just mean that a busy
        machine had not painted yet. */
    ScreenPixels Settled()
    {
        ScreenPixels last;
        ScreenPixels now = Painted();
        for (int i = 0; i < 60 && (now.IsEmpty() || now != last); ++i)
        {
            RunMessageLoopFor(50);
            last = now;
            now = Painted();
        }
        return now;
    }

    /** A capture after the calls posted so far have run and the window has painted what they asked for. */
    ScreenPixels Painted()
    {
        RunMessageLoopFor(0);
        if (auto* peer = window->getPeer())
            peer->performAnyPendingRepaintsNow();
        return Capture();
    }

    static juce::CallOutBox* OpenCallOut()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
                return box;
        return nullptr;
    }

    /** Opens the pop-up, waits until the screen shows it, closes it and expects the window's picture back. */
    void Check(const char* name, const std::function<juce::Component*()>& open,
               const std::function<void(juce::Component&)>& close)
    {
        SCOPED_TRACE(name);
        const auto before = Settled();
        const auto bounds = window->getScreenBounds();
        ASSERT_FALSE(before.IsEmpty()) << "no X display to read";
        auto* popup = open();
        ASSERT_NE(popup, nullptr);
        juce::Component::SafePointer<juce::Component> gone(popup);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return Capture() != before; })) << "the pop-up never showed";
        plexo::test::SaveScreenshot(*popup, juce::String("popup_traces/") + name);
        close(*popup);
        ASSERT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr || !gone->isShowing(); }));
        // The window repaints what the pop-up covered at once; well within this bound.
        const bool back = RunMessageLoopUntil([&] { return Capture().Matches(before, shadeTolerance); });
        const auto after = Capture();
        EXPECT_TRUE(back) << after.CountDifferences(before, shadeTolerance) << " pixels still differ, within "
                          << DifferenceBounds(before, after).toString() << "; window " << bounds.toString()
                          << " then " << window->getScreenBounds().toString();
        plexo::test::SaveScreenshot(ToImage(after), juce::String("popup_traces/") + name + "_after");
        if (!back)
        {
            plexo::test::SaveScreenshot(ToImage(before), juce::String("popup_traces/") + name + "_before");
            for (int y = 0, shown = 0; y < after.height && shown < 8; ++y)
                for (int x = 0; x < after.width && shown < 8; ++x)
                    if (ScreenPixels { 1, 1, { after.rgb[size_t(y * after.width + x)] } }.CountDifferences(
                            ScreenPixels { 1, 1, { before.rgb[size_t(y * after.width + x)] } }, shadeTolerance)
                        > 0)
                    {
                        ++shown;
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << juce::String::toHexString(
                                                                              (int) before.rgb[size_t(y * after.width + x)])
                                      << " -> " << juce::String::toHexString((int) after.rgb[size_t(y * after.width + x)]);
                    }
        }
    }

    static juce::Image ToImage(const ScreenPixels& p)
    {
        juce::Image image(juce::Image::RGB, std::max(p.width, 1), std::max(p.height, 1), true);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                image.setPixelAt(x, y, juce::Colour(0xff000000u | p.rgb[size_t(y * p.width + x)]));
        return image;
    }

    static juce::Rectangle<int> DifferenceBounds(const ScreenPixels& a, const ScreenPixels& b)
    {
        juce::Rectangle<int> r;
        if (a.width != b.width || a.height != b.height)
            return { 0, 0, std::max(a.width, b.width), std::max(a.height, b.height) };
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.rgb[size_t(y * a.width + x)] != b.rgb[size_t(y * a.width + x)])
                    r = r.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : r.getUnion({ x, y, 1, 1 });
        return r;
    }

    Property<juce::String> language;
    TaloLookAndFeel look { language };
    plexo::test::EngineRig rig;
    sigslot::signal_st<> restart;
    std::unique_ptr<TALOPlexoApplication::MainWindow> window;
};

TEST_F(PopupTraces, PopupLeavesNoTrace)
{
    auto& main = window->GetContent();
    ASSERT_TRUE(window->isShowing());

    Check(
        "main_menu",
        [&]() -> juce::Component* {
            main.top->menuButton->triggerClick();
            RunMessageLoopUntil([] { return OpenCallOut() != nullptr; });
            return OpenCallOut();
        },
        [](juce::Component& c) { static_cast<juce::CallOutBox&>(c).dismiss(); });

    Check(
        "alert",
        [&]() -> juce::Component* {
            juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                             .withIconType(juce::MessageBoxIconType::NoIcon)
                                             .withTitle("Delete Morning show")
                                             .withMessage(TRANS("DELETE_CONFIRMATION"))
                                             .withButton(TRANS("CANCEL"))
                                             .withButton(TRANS("DELETE"))
                                             .withAssociatedComponent(&main),
                                         [](int) {});
            return plexo::test::TopAlert();
        },
        [](juce::Component& c) { static_cast<juce::AlertWindow&>(c).triggerButtonClick(TRANS("CANCEL")); });

    auto& addButton = *main.body->recordPanel->mixerPanel->addButton;
    ASSERT_TRUE(addButton.isShowing());
    Check(
        "add_channel",
        [&]() -> juce::Component* {
            addButton.triggerClick();
            RunMessageLoopUntil([] { return OpenCallOut() != nullptr; });
            return OpenCallOut();
        },
        [](juce::Component& c) { static_cast<juce::CallOutBox&>(c).dismiss(); });

    EffectsPopover effects(*rig.engine->kadraPads);
    Check(
        "effects",
        [&]() -> juce::Component* { return ShowEffectsPopover(effects); },
        [&](juce::Component&) { effects.doneButton.triggerClick(); });
}

} // namespace
