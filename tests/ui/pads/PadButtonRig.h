#pragma once
// Shared pieces of the pads-column tests: a started bank with the real sound importer, the app's look and
// translations, pad buttons on the virtual display, and mouse events delivered through their window.

#include "ui/LookAndFeelTestSupport.h"
#include "MessageLoop.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "pads/AssignerTestSupport.h"
#include "ui/pads/KadraPadButton.h"

namespace plexo::test {

class PadButtonRig : public LookAndFeelFixture
{
protected:
    ~PadButtonRig() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(5);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    /** A 94 x 94 button for pad index, on the desktop so that it can be hovered and pressed. */
    KadraPadButton& MakeButton(int index, bool onDesktop = false)
    {
        button.reset();
        button = std::make_unique<KadraPadButton>(env.bank.GetPad(index), env.assigner, env.bank.keyboardBlocked,
                                                  env.formats, dimmed, background, env.bank.deviceUID,
                                                  env.bank.bankLocked, index);
        button->setSize(94, 94);
        if (onDesktop)
        {
            button->addToDesktop(0);
            button->setVisible(true);
        }
        return *button;
    }

    /** Sends a mouse event to the button's window at (x, y), with these buttons held. */
    void MouseAt(KadraPadButton& b, juce::Point<float> where, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        auto* peer = b.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    // Hovering also puts the display's pointer there: the face asks where the pointer really is.
    void Hover(KadraPadButton& b)
    {
        MouseAt(b, { 200.0f, 200.0f }, {});
        juce::Desktop::setMousePosition(b.localPointToGlobal(juce::Point<int>(47, 47)));
        MouseAt(b, { 47.0f, 47.0f }, {});
    }
    void Leave(KadraPadButton& b)
    {
        juce::Desktop::setMousePosition(b.localPointToGlobal(juce::Point<int>(200, 200)));
        MouseAt(b, { 200.0f, 200.0f }, {});
    }
    void Press(KadraPadButton& b, juce::ModifierKeys mods) { MouseAt(b, { 47.0f, 47.0f }, mods); }
    void Release(KadraPadButton& b) { MouseAt(b, { 47.0f, 47.0f }, {}); }

    /** The modal alert on top, if any. */
    static juce::AlertWindow* TopAlert() { return plexo::test::TopAlert(); }

    /** Clicks the alert's button and waits until the box has gone. */
    static void Answer(juce::AlertWindow* alert, const juce::String& buttonText)
    {
        ASSERT_NE(alert, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        alert->triggerButtonClick(buttonText);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr; }));
    }

    /** A short WAV in the test's folder. */
    juce::File Wav(const juce::String& name) { return WriteWav(env.folder[name], 48000, 4800, 1); }

    /** A short MP3 tone, after an ID3v2 tag of tagBytes when asked. */
    juce::File Mp3(const juce::String& name, int tagBytes = 0)
    {
        juce::MemoryBlock encoded;
        {
            talo::LAMEEncoderAudioFormat mp3;
            juce::StringPairArray metadata;
            metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
            std::unique_ptr<juce::AudioFormatWriter> writer(
                mp3.createWriterFor(new juce::MemoryOutputStream(encoded, false), 48000.0, 1, 16, metadata, 0));
            EXPECT_NE(writer, nullptr);
            juce::AudioBuffer<float> tone(1, 9600);
            for (int i = 0; i < 9600; ++i)
                tone.setSample(0, i, 0.5f * std::sin(0.05f * float(i)));
            writer->writeFromAudioSampleBuffer(tone, 0, 9600);
            writer.reset();
        }
        juce::MemoryOutputStream file;
        if (tagBytes > 0)
        {
            const juce::uint8 header[] = { 'I', 'D', '3', 4, 0, 0, juce::uint8((tagBytes >> 21) & 0x7f),
                                           juce::uint8((tagBytes >> 14) & 0x7f), juce::uint8((tagBytes >> 7) & 0x7f),
                                           juce::uint8(tagBytes & 0x7f) };
            file.write(header, sizeof(header));
            file.writeRepeatedByte(0, size_t(tagBytes));
        }
        file << encoded;
        const auto f = env.folder[name];
        f.replaceWithData(file.getData(), file.getDataSize());
        return f;
    }

    AssignerEnvironment env;
    Property<bool> dimmed { false };
    Property<juce::Colour> background { juce::Colour(0xff171717u) };
    std::unique_ptr<KadraPadButton> button;
};

} // namespace plexo::test
