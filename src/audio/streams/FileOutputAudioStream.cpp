/*
 * Blocks from an audio thread are queued in a ring, and a time slice on another thread moves them
 * into a format writer. Setting the path closes the current file under the lock, opens the new one
 * and publishes it to Write through an atomic pointer. Closing runs in a fixed order: unpublish,
 * wait for Write, drain the rest, then delete the writer. The numeric properties are read at the
 * moment the path changes, so they must be set before it.
 */
#include "audio/streams/FileOutputAudioStream.h"

#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/streams/ClockSetWake.h"

#include <cmath>
#include <thread>

namespace {
constexpr int drainChunk = 8192;
constexpr int writeBufferBytes = 32768;
constexpr int idlePollMs = 10;
} // namespace

FileOutputAudioStream::FileOutputAudioStream(juce::TimeSliceThread& t, juce::AudioFormatManager& f)
    : thread(t), formats(f)
{
    pathConnection = path.Changed.connect([this](const juce::String& p) { OnPathChanged(p); });
    ClockSetWake::Add(thread, *this);
}

FileOutputAudioStream::~FileOutputAudioStream()
{
    ClockSetWake::Remove(*this);
    Reset();
    thread.removeTimeSliceClient(this);
}

void FileOutputAudioStream::Write(const juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();
    if (n > 0)
    {
        // Raised before the pointer is loaded, while Withdraw clears the pointer before reading
        // this flag. With sequentially consistent atomics, either Write sees null or Withdraw sees
        // the flag and waits; swapping the two steps would let Close delete a ring still being
        // filled.
        inUse.store(true);
        if (auto* f = open.load())
        {
            // Channel for channel: the block must carry at least the file's channels; anything else is dropped.
            if (block.getNumChannels() >= f->channels && n <= f->fifo->getFreeSpace())
            {
                f->fifo->WriteFrom(block.getArrayOfReadPointers(), f->channels, n);
                freeSpace.fetch_sub(n);
            }
        }
        inUse.store(false);
    }
    samplesSubmitted.fetch_add(n);
}

void FileOutputAudioStream::Withdraw()
{
    open.store(nullptr);
    while (inUse.load())
        std::this_thread::yield(); // a Write holds it only for one bounded copy
}

bool FileOutputAudioStream::Drain(OpenFile& f)
{
    // Read once, so samples queued during the loop wait for a later call and a busy producer
    // cannot prolong it. With 20000 ready, the chunks are 8192, 8192 and 3616.
    int ready = f.fifo->getNumReady();
    if (ready <= 0)
        return false;
    while (ready > 0)
    {
        const int n = juce::jmin(ready, f.drain.getNumSamples());
        juce::AudioBuffer<float> chunk(f.drain.getArrayOfWritePointers(), f.channels, n);
        f.fifo->Read(chunk);
        if (!f.writer->writeFromAudioSampleBuffer(chunk, 0, n))
            writeError = true;
        samplesWritten.fetch_add(n);
        freeSpace.fetch_add(n);
        ready -= n;
        f.sinceFlush += n;
        // Checked per chunk, so a flush can come late: at 44100, full chunks reach it on the
        // sixth, at 49152 samples.
        if (f.flushInterval > 0 && f.sinceFlush >= f.flushInterval)
        {
            f.sinceFlush = 0;
            f.writer->flush();
        }
    }
    return true;
}

void FileOutputAudioStream::Close()
{
    if (file == nullptr)
        return;
    // Must precede the drain: once no Write can add samples, a single Drain empties the ring.
    Withdraw();
    Drain(*file);
    const juce::File target = file->target;
    const bool floatWave = file->floatWave;
    file.reset(); // deleting the format writer completes the header and closes the file
    freeSpace = 0;
    if (floatWave)
        (void) plexo::CompleteFloatWaveHeader(target);
}

int FileOutputAudioStream::useTimeSlice()
{
    std::lock_guard<std::mutex> guard(fileLock);
    if (file == nullptr)
        return idlePollMs;
    return Drain(*file) ? idlePollMs / 2 : idlePollMs;
}

void FileOutputAudioStream::OnPathChanged(const juce::String& newPath)
{
    // Reset clears the path itself, which may call back here; the file is already closed by then.
    if (closing)
        return;

    // No drain may run while the file changes; the thread is never called with fileLock held.
    thread.removeTimeSliceClient(this);

    bool opened = false;
    {
        std::lock_guard<std::mutex> guard(fileLock);
        Close();
        if (newPath.isEmpty())
            return;

        const uint64_t channels = numChannels.Get();
        const uint64_t block = bufferSize.Get();
        // A fractional rate is cut to whole hertz first, so 0.5 becomes 0 and is rejected below.
        const double rate = std::trunc(sampleRate.Get());
        if (!juce::File::isAbsolutePath(newPath) || channels == 0 || channels > (uint64_t) maxChannels
            || block > maxBufferSize || !(rate > 0.0) || !std::isfinite(rate))
            return;

        const juce::File target(newPath);
        if (target.isDirectory() || (target.existsAsFile() && target.getSize() > 0))
            return; // never append a second file to an existing one
        auto* format = formats.findFormatForFileExtension(target.getFileExtension());
        if (format == nullptr)
            return;

        // Noted before the stream creates the file, so a failed open deletes only a file made
        // here, not an empty one that was already there.
        const bool existed = target.existsAsFile();
        auto out = std::make_unique<juce::FileOutputStream>(target, writeBufferBytes);
        if (!out->openedOk())
            return;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(out.get(), rate, static_cast<unsigned int>(channels), bitsPerSample.Get(),
                                    metadata.Get(), qualityOptionIndex.Get()));
        if (writer == nullptr)
        {
            out.reset();
            if (!existed)
                target.deleteFile();
            return;
        }
        out.release(); // the writer owns it now

        // A block size of 512 gives the minimum of 131072 samples; 65536 gives 262144.
        const int size = static_cast<int>(juce::jmax<uint64_t>(4 * block, (uint64_t) minFifoSize));
        auto f = std::make_unique<OpenFile>();
        f->channels = static_cast<int>(channels);
        f->writer = std::move(writer);
        f->fifo = std::make_unique<CircularAudioBuffer>(size + 1, f->channels);
        f->drain.setSize(f->channels, drainChunk);
        f->flushInterval = static_cast<int64_t>(rate);
        f->target = target;
        f->floatWave = bitsPerSample.Get() == 32 && format->getFormatName() == juce::WavAudioFormat().getFormatName();

        fifoSize = size;
        freeSpace = size;
        samplesWritten = 0;
        writeError = false;
        file = std::move(f);
        // Published last: a Write arriving before the counters are set would have its subtraction
        // from freeSpace overwritten.
        open.store(file.get());
        opened = true;
    }
    if (opened)
        thread.addTimeSliceClient(this, idlePollMs);
}

void FileOutputAudioStream::Reset()
{
    const bool wasClosing = closing;
    closing = true;
    // Done before taking fileLock, because removal waits for a running time slice, which itself
    // needs that lock.
    thread.removeTimeSliceClient(this);
    {
        std::lock_guard<std::mutex> guard(fileLock);
        Close();
        samplesSubmitted = 0;
        samplesWritten = 0;
        freeSpace = 0;
        fifoSize = 0;
    }
    path.Set(juce::String());
    closing = wasClosing;
}
