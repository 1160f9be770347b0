// The pads column on the message thread.
// - One importer progress change repainted on the 8 visible 94 x 94 pad buttons: target under 10% of a 16.7 ms
//   frame.
// - The drag check of a file crossing a pad, for a 1 MB and a 100 MB MP3 without a seek-table sidecar (frames of
//   a short encoded file repeated): each under 1 ms, the 100 MB case within 2x of the 1 MB one.
// - A bank's 8 new pad buttons with their icons (what a bank, range or lock change rebuilds): under one frame.
//
// budget: BM_PadProgressRepaint time < 1.67 ms
// budget: BM_DragInterest time < 1 ms
// budget: BM_DragInterest/100000000 time <= 2 x BM_DragInterest/1000000$
// budget: BM_RefreshBank time < 16.7 ms

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "pads/SoundPadAssigner.h"
#include "pads/TaloPlexoKadraPads.h"
#include "ui/pads/KadraPadButton.h"
#include "ui/pads/SoundFileCheck.h"

#include "JuceBenchmarkMain.h"

#include <chrono>
#include <cmath>

namespace {

struct PadsRig
{
    PadsRig()
    {
        folder.createDirectory();
        formats.registerBasicFormats();
        for (int i = 0; i < 8; ++i)
        {
            auto& pad = pads.GetPad(i);
            pad.mode.Set(KadraPad::ModeType(1 + i % 4));
            pad.colour.Set(juce::Colour(0xff2f80edu).withRotatedHue(0.1f * float(i)));
            pad.name.Set("Pad " + juce::String(i + 1));
            pad.active.Set(true);
        }
    }
    ~PadsRig() { folder.deleteRecursively(); }

    std::unique_ptr<KadraPadButton> Make(int i)
    {
        auto b = std::make_unique<KadraPadButton>(pads.GetPad(i), assigner, pads.keyboardBlocked, formats, dimmed,
                                                  background, pads.deviceUID, pads.bankLocked, i);
        b->setBounds((i % 2) * 97, (i / 2) * 97, 94, 94);
        return b;
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-pads-" + juce::Uuid().toString());
    TaloPlexoKadraPads pads;
    juce::AudioFormatManager formats;
    SoundPadAssigner assigner { pads, nullptr, formats, folder };
    Property<bool> dimmed { false };
    Property<juce::Colour> background { juce::Colour(0xff171717u) };
};

/** An MP3 of about `bytes`: the frames of a short encoded tone repeated. */
juce::File RepeatedMp3(const juce::File& folder, juce::int64 bytes)
{
    juce::MemoryBlock encoded;
    {
        talo::LAMEEncoderAudioFormat mp3;
        juce::StringPairArray metadata;
        metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
        std::unique_ptr<juce::AudioFormatWriter> writer(mp3.createWriterFor(new juce::MemoryOutputStream(encoded, false), 48000.0, 1, 16, metadata, 0));
        juce::AudioBuffer<float> tone(1, 48000);
        for (int i = 0; i < 48000; ++i)
            tone.setSample(0, i, 0.5f * std::sin(0.05f * float(i)));
        writer->writeFromAudioSampleBuffer(tone, 0, 48000);
    }
    const auto file = folder.getChildFile(juce::String(bytes) + ".mp3");
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    for (juce::int64 written = 0; written < bytes; written += juce::int64(encoded.getSize()))
        out.write(encoded.getData(), encoded.getSize());
    return file;
}

} // namespace

static void BM_PadProgressRepaint(benchmark::State& state)
{
    PadsRig rig;
    juce::Component bank;
    bank.setOpaque(true);
    bank.setSize(191, 385);
    std::vector<std::unique_ptr<KadraPadButton>> buttons;
    for (int i = 0; i < 8; ++i)
    {
        buttons.push_back(rig.Make(i));
        bank.addAndMakeVisible(*buttons.back());
    }
    rig.assigner.padIndex.Set(0);
    juce::Image frame(juce::Image::ARGB, 191, 385, true);
    int round = 0;
    auto t0 = std::chrono::steady_clock::now();
    {
        juce::Graphics g(frame);
        bank.paintEntireComponent(g, false);
    }
    state.counters["first_us"] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state)
    {
        rig.assigner.progress.Set(double(++round % 100) / 100.0);
        juce::Graphics g(frame);
        bank.paintEntireComponent(g, false);
    }
}
BENCHMARK(BM_PadProgressRepaint)->Unit(benchmark::kMicrosecond);

static void BM_DragInterest(benchmark::State& state)
{
    PadsRig rig;
    const auto file = RepeatedMp3(rig.folder, state.range(0));
    for (auto _ : state)
    {
        // A new drag: the header is looked at afresh (the per-drag memory is what makes later pads free).
        juce::FileInputStream stream(file);
        benchmark::DoNotOptimize(pad_drops::HeaderMatches(".mp3", stream));
    }
    state.SetLabel(juce::String(file.getSize() / (1024 * 1024)).toStdString() + " MiB");
}
BENCHMARK(BM_DragInterest)->Arg(1000000)->Arg(100000000)->Unit(benchmark::kMicrosecond);

static void BM_RefreshBank(benchmark::State& state)
{
    PadsRig rig;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<KadraPadButton>> buttons;
        for (int i = 0; i < 8; ++i)
            buttons.push_back(rig.Make(i));
        benchmark::DoNotOptimize(buttons.data());
    }
}
BENCHMARK(BM_RefreshBank)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
