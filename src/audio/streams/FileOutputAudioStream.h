#pragma once
// An audio file written off the caller's thread: Write queues, a worker writes to disk.

#include "audio/streams/AudioStream.h"
#include "audio/streams/CircularAudioBuffer.h"
#include "core/Property.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

/**
    Setting `path` opens the file (format by extension, parameters from the other properties, which are set
    first); Reset writes out everything queued, completes the header and closes it.

    Write may run on the audio thread: it takes no lock, allocates nothing and signals nobody. It copies the
    block, channel for channel, into a preallocated ring of fifoSize samples and returns; a block that does
    not fit is dropped whole but still counted in samplesSubmitted, so positions taken from it stay on the
    caller's timeline. The stream's own time slice on the given thread drains the ring into the format writer
    (polling every 10 ms while idle) and flushes the writer after every sampleRate samples, so a crash keeps
    the audio up to the last flush.

    The open file is published to Write through an atomic pointer; opening and closing withdraw it and wait
    for Write's in-use flag to clear before they touch it.

    An existing non-empty file is never opened: writing would append a second file after its end.
*/
class FileOutputAudioStream : public AudioStream, private juce::TimeSliceClient
{
public:
    static constexpr int minFifoSize = 131072;
    static constexpr int maxChannels = 64;
    static constexpr uint64_t maxBufferSize = 1u << 20;

    FileOutputAudioStream(juce::TimeSliceThread& thread, juce::AudioFormatManager& formats);
    ~FileOutputAudioStream() override;

    int64_t GetFreeSpace() override { return freeSpace.load(); }
    void Write(const juce::AudioBuffer<float>& block) override;
    int64_t GetNumReady() override { return 0; }
    void Read(juce::AudioBuffer<float>&) override {}

    /** Writes out what is queued, completes and closes the file, and clears the counters and the path. */
    void Reset() override;

    /** The drain step on the disk thread (public so a caller without a running thread can drive it). */
    int useTimeSlice() override;

    bool IsOpen() const noexcept { return open.load() != nullptr; }
    /** True once the format writer refused a block since the file was opened (disk full, I/O error). */
    bool HasWriteError() const noexcept { return writeError.load(); }
    int64_t GetSamplesWritten() const noexcept { return samplesWritten.load(); }

    Property<juce::String> path;
    Property<double> sampleRate { 0.0 };
    Property<uint64_t> numChannels { 0 };
    Property<uint64_t> bufferSize { 0 };
    Property<juce::StringPairArray> metadata; // keys compared ignoring case
    Property<int32_t> bitsPerSample { 24 };
    Property<int32_t> qualityOptionIndex { 0 };

    std::atomic<int64_t> samplesSubmitted { 0 };
    std::atomic<int32_t> fifoSize { 0 };
    std::atomic<int32_t> freeSpace { 0 };

private:
    struct OpenFile
    {
        std::unique_ptr<juce::AudioFormatWriter> writer;
        std::unique_ptr<CircularAudioBuffer> fifo;
        juce::AudioBuffer<float> drain;
        int channels = 0;
        int64_t flushInterval = 0;
        int64_t sinceFlush = 0;
        juce::File target;
        bool floatWave = false; // completed after the writer closes it
    };

    void OnPathChanged(const juce::String& newPath);
    void Close();                  // withdraws, drains and deletes the open file; caller holds fileLock
    bool Drain(OpenFile& file);    // moves what is queued to the writer; false when nothing was queued
    void Withdraw();               // unpublishes the open file and waits until no Write uses it

    juce::TimeSliceThread& thread;
    juce::AudioFormatManager& formats;

    std::mutex fileLock;              // open, close and the drain; never taken by Write
    std::unique_ptr<OpenFile> file;   // owned under fileLock
    std::atomic<OpenFile*> open { nullptr };
    std::atomic<bool> inUse { false };
    std::atomic<int64_t> samplesWritten { 0 };
    std::atomic<bool> writeError { false };
    bool closing = false;

    sigslot::scoped_connection pathConnection;
};
