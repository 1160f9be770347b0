#pragma once
// A main component over an engine on fakes (EngineRig: temporary HOME, fake audio and HID), with its own
// XDG_DATA_HOME, the application's look-and-feel and a keyboard listener on a model that records presses.

#include "app/EngineTestSupport.h"
#include "LookAndFeelTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

#include <set>

namespace plexo::test {

/** The keyboard's model: eight pads per bank, a sounds channel, every press recorded. */
class RecordingKeyModel final : public KeyListenerModel
{
public:
    std::vector<std::pair<int, bool>> presses;

    int GetPadsPerBank() const override { return 8; }
    int GetBankIndex() const override { return 0; }
    bool IsKeyboardBlocked() const override { return false; }
    void SetPadPressed(int pad, bool pressed) override { presses.emplace_back(pad, pressed); }
    bool HasSoundsChannel() const override { return true; }
    int GetViewMode() const override { return 0; }
    bool IsPlayerLoaded() const override { return false; }
    bool IsPlayerPlaying() const override { return false; }
    void StartPlayer() override {}
    void StopPlayer() override {}

    /** Whether the pad's last recorded press is a release (or it was never pressed). */
    bool Released(int pad) const
    {
        for (auto it = presses.rbegin(); it != presses.rend(); ++it)
            if (it->first == pad)
                return !it->second;
        return true;
    }
};

/** Points XDG_DATA_HOME at a folder for the lifetime of the object. */
class ScopedDataHome
{
public:
    explicit ScopedDataHome(const juce::File& folder)
    {
        if (const char* v = std::getenv("XDG_DATA_HOME"))
        {
            previous = v;
            hadPrevious = true;
        }
        ::setenv("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedDataHome()
    {
        if (hadPrevious)
            ::setenv("XDG_DATA_HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    juce::String previous;
    bool hadPrevious = false;
};

class MainComponentRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
        BeforeEngine();
        rig.Build();
        main = std::make_unique<MainComponent>(*rig.engine, rig.settings, keys, active, restart,
                                               rig.engine->deleteKeyPressed);
    }

    void TearDown() override
    {
        CloseModals();
        main.reset();
        rig.engine.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    /** Room for a test to prepare the home folder before the engine scans it. */
    virtual void BeforeEngine() {}

    /** Holds pad key 1 (Control+1) down. */
    void HoldPadKey()
    {
        down.insert('1');
        keys.keyStateChanged(true, nullptr);
        down.clear();
    }

    /** The modal alert on top, if any. */
    static juce::AlertWindow* TopAlert() { return plexo::test::TopAlert(); }

    /** The call-out boxes on the desktop. */
    static std::vector<juce::CallOutBox*> CallOutBoxes()
    {
        std::vector<juce::CallOutBox*> boxes;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::CallOutBox*>(desktop.getComponent(i)))
                boxes.push_back(box);
        return boxes;
    }

    static void CloseModals()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    }

    Property<juce::String> language;
    TaloLookAndFeel look { language };
    EngineRig rig;
    ScopedDataHome dataHome { rig.home.Get().getChildFile(".local/share") };
    RecordingKeyModel model;
    std::set<int> down;
    sigslot::signal_st<> keyDelete;
    TaloPlexoKeyListener keys { model, keyDelete,
                                TaloPlexoKeyListener::KeyState {
                                    [this](int code) { return down.count(code) > 0; },
                                    [] { return juce::ModifierKeys(juce::ModifierKeys::ctrlModifier); } } };
    Property<bool> active { false };
    sigslot::signal_st<> restart;
    std::unique_ptr<MainComponent> main;
};

} // namespace plexo::test
