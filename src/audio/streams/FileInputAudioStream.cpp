#include "audio/streams/FileInputAudioStream.h"
#include "core/PathBytes.h"

#include "audio/formats/SafeWavAudioFormat.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// Ring capacity for an audio block of b samples: four blocks, but at least 1024 samples in whole blocks.
int RingCapacityFor(uint64_t b)
{
    if (4 * b >= 1024)
        return static_cast<int>(4 * b);
    return static_cast<int>(((1024 + b - 1) / b) * b);
}

void SizeBuffer(juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize(channels, samples);
}

/** n samples at rate `from` counted at rate `to`, rounded down. Whole rates (all the formats give) are
    scaled exactly: n / (from / to) in doubles loses a sample whenever the quotient lands just under a
    whole number (48000 samples at 48 kHz came out as 44099 at 44.1 kHz). */
uint64_t ScaleSamples(uint64_t n, double from, double to) noexcept
{
    if (n == 0 || !(from > 0.0) || !(to > 0.0))
        return 0;
    constexpr double wholeLimit = 4294967296.0;
    if (from == std::floor(from) && to == std::floor(to) && from < wholeLimit && to < wholeLimit)
    {
        const auto f = static_cast<uint64_t>(from), t = static_cast<uint64_t>(to);
        const uint64_t whole = n / f, rest = n % f;
        if (whole <= std::numeric_limits<uint64_t>::max() / t)
            return whole * t + rest * t / f;
    }
    const double scaled = std::floor(static_cast<double>(n) * (to / from));
    return scaled >= 18446744073709549568.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(scaled);
}

} // namespace

FileInputAudioStream::FileInputAudioStream(juce::TimeSliceThread& t, juce::AudioFormatManager& f, bool imm)
    : immediate(imm), thread(t), formats(f)
{
    pathsConnection = paths.Changed.connect([this](const juce::StringArray& p) { OnPathsChanged(p); });
    rateConnection = sampleRate.Changed.connect([this](const double&) { Prepare(); });
    sizeConnection = bufferSize.Changed.connect([this](const uint64_t&) { Prepare(); });
}

FileInputAudioStream::~FileInputAudioStream()
{
    thread.removeTimeSliceClient(this);
}

int64_t FileInputAudioStream::GetNumReady()
{
    auto* r = ring.load(std::memory_order_acquire);
    return r != nullptr ? r->GetNumReady() : 0;
}

void FileInputAudioStream::Read(juce::AudioBuffer<float>& block)
{
    if (auto* r = ring.load(std::memory_order_acquire))
        r->Read(block);
}

bool FileInputAudioStream::ReadAdding(juce::AudioBuffer<float>& output, float gain) noexcept
{
    auto* r = ring.load(std::memory_order_acquire);
    return r != nullptr && r->ReadAdding(output, gain);
}

uint64_t FileInputAudioStream::GetLength() const noexcept
{
    const double ratio = rateRatio.load();
    const uint64_t total = totalLength.load();
    if (total == 0 || !(ratio > 0.0))
        return 0;
    const double from = fileRate.load(), to = outputRate.load();
    if (from > 0.0 && to > 0.0)
        return ScaleSamples(total, from, to);
    return static_cast<uint64_t>(static_cast<double>(total) / ratio);
}

double FileInputAudioStream::GetFileSampleRate() const
{
    return GetFileFormat().sampleRate;
}

FileInputAudioStream::FileFormat FileInputAudioStream::GetFileFormat() const
{
    std::lock_guard<std::mutex> guard(readerLock);
    FileFormat f;
    if (readers.empty())
        return f;
    const auto& first = *readers.front().reader;
    f.sampleRate = first.sampleRate;
    f.numChannels = static_cast<int>(first.numChannels);
    f.bitsPerSample = static_cast<int>(first.bitsPerSample);
    f.floatingPoint = first.usesFloatingPointData;
    return f;
}

FileInputAudioStream::OpenProblem FileInputAudioStream::GetOpenProblem() const
{
    std::lock_guard<std::mutex> guard(readerLock);
    return openProblem;
}

void FileInputAudioStream::ReadMarkers(RecordingMarkers& markers) const
{
    std::lock_guard<std::mutex> guard(readerLock); // the read-ahead does not move the streams meanwhile
    std::vector<OpenedSoundFile> opened;
    opened.reserve(readers.size());
    for (const auto& s : readers)
        opened.push_back({ s.file, *s.reader });
    ReadRecordingMarkers(opened, markers);
}

void FileInputAudioStream::OnPathsChanged(const juce::StringArray& newPaths)
{
    bool opened = true;
    {
        std::lock_guard<std::mutex> guard(readerLock);
        readError = false;
        readers.clear();

        std::vector<Source> built;
        int64_t total = 0;
        openProblem = {};
        for (int index = 0; index < newPaths.size(); ++index)
        {
            const auto& path = newPaths[index];
            const juce::File file = plexo::FileOfStoredPath(path);
            if (path.isEmpty() || !file.existsAsFile())
            {
                opened = false;
                openProblem = { index, file == juce::File() || !file.exists() };
                break;
            }
            auto reader = plexo::OpenPlayableSound(formats, file);
            if (reader == nullptr)
            {
                opened = false;
                openProblem = { index, false };
                break;
            }
            Source s;
            s.start = total;
            s.length = reader->lengthInSamples;
            s.file = file;
            s.reader = std::move(reader);
            total += s.length;
            built.push_back(std::move(s));
        }

        if (opened)
            readers = std::move(built);
        totalLength = opened ? static_cast<uint64_t>(total) : 0;
        openFailed = !opened && newPaths.joinIntoString({}).isNotEmpty();

        // Whatever happened, the stream starts over: nothing stale in the ring and nothing pending.
        std::lock_guard<std::mutex> ringGuard(ringLock);
        RewindLocked();
    }

    if (opened)
        Prepare();

    if (opened && !newPaths.isEmpty())
        thread.addTimeSliceClient(this, 0);
    else
        thread.removeTimeSliceClient(this);
}

void FileInputAudioStream::Reopen()
{
    const juce::StringArray named(paths.Get());
    // Nothing playable is open: the file may have come back, or been written again with sound in it.
    if (named.joinIntoString({}).isNotEmpty() && (openFailed.load() || GetLength() == 0))
        OnPathsChanged(named);
}

void FileInputAudioStream::Prepare()
{
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard(readerLock);
        std::lock_guard<std::mutex> ringGuard(ringLock);

        const uint64_t b = bufferSize.Get();
        const double r = sampleRate.Get();
        if (readers.empty() || b == 0 || b > maxBufferSize || !(r > 0.0) || !std::isfinite(r))
            return;
        auto& first = *readers.front().reader;
        const int k = static_cast<int>(first.numChannels);
        const double ratio = first.sampleRate / r;
        const int cap = RingCapacityFor(b);
        const int out = cap / 2;
        const int size = ratio != 1.0 ? static_cast<int>(std::round(out * ratio)) : out;
        if (k <= 0 || size > maxReadSize)
            return;

        blockMs = static_cast<int>(static_cast<double>(b) * 1000.0 / r);
        rateRatio = ratio;
        fileRate = first.sampleRate;
        outputRate = r;
        capacity = cap;

        // A down-mix of the ring into fewer channels keeps the bound the files are read with.
        auto fresh = std::make_unique<CircularAudioBuffer>(cap, k, plexo::maxSampleMagnitude);
        ring.store(fresh.get(), std::memory_order_release);
        ringStore = std::move(fresh);

        interpolators.clear();
        outBlock = out;
        if (ratio != 1.0)
        {
            const auto kernel = RateConverter::MakeKernel(ratio); // one table for all channels
            for (int ch = 0; ch < k; ++ch)
                interpolators.push_back(std::make_unique<RateConverter>(ratio, size, kernel));
            SizeBuffer(resampledBuffer, k, out);
        }
        readSize = size;
        SizeBuffer(readBuffer, k, size);
        registered = thread.contains(this);
    }
    if (registered)
        thread.moveToFrontOfQueue(this);
}

void FileInputAudioStream::RewindLocked()
{
    readPosition = 0;
    needRead = true;
    endReached = false;
    readBuffer.clear();
    if (auto* r = ring.load())
        r->Reset();
    for (auto& interpolator : interpolators)
        interpolator->Reset();
}

void FileInputAudioStream::Reset()
{
    {
        std::lock_guard<std::mutex> guard(readerLock);
        std::lock_guard<std::mutex> ringGuard(ringLock);
        RewindLocked();
    }
    if (readError)
        OnPathsChanged(juce::StringArray(paths.Get()));
    Wake();
}

void FileInputAudioStream::SetPosition(uint64_t outputSample, bool flush)
{
    SeekLocked(outputSample, flush);
    Wake();
}

void FileInputAudioStream::SeekLocked(uint64_t outputSample, bool flush)
{
    std::lock_guard<std::mutex> guard(readerLock);
    const double from = fileRate.load(), to = outputRate.load();
    const uint64_t target = from > 0.0 && to > 0.0
                                ? ScaleSamples(outputSample, to, from)
                                : static_cast<uint64_t>(std::trunc(static_cast<double>(outputSample) * rateRatio.load()));
    const auto total = static_cast<int64_t>(totalLength.load());
    readPosition = target >= static_cast<uint64_t>(total) ? total : static_cast<int64_t>(target);
    if (flush)
    {
        std::lock_guard<std::mutex> ringGuard(ringLock);
        needRead = true;
        if (auto* r = ring.load())
            r->Reset();
    }
    endReached = false;
    for (auto& interpolator : interpolators)
        interpolator->Reset();
}

bool FileInputAudioStream::SourcesFailed() const
{
    for (const auto& s : readers)
    {
        if (plexo::ReaderSourceFailed(*s.reader))
            return true;
        // An open file that was deleted or moved away still reads on this system; treat it as lost.
        if (s.file != juce::File() && !s.file.existsAsFile())
            return true;
    }
    return false;
}

bool FileInputAudioStream::ReadJoined(int64_t from, int numSamples)
{
    const int k = readBuffer.getNumChannels();
    std::array<float*, maxChannels> dest {};
    int64_t p = from;
    int offset = 0;
    int wanted = numSamples;
    for (auto& s : readers)
    {
        if (wanted <= 0)
            break;
        if (p < s.start || p >= s.start + s.length)
            continue;
        const int count = static_cast<int>(juce::jmin<int64_t>(s.start + s.length - p, wanted));
        for (int ch = 0; ch < k; ++ch)
            dest[(size_t) ch] = readBuffer.getWritePointer(ch) + offset;
        if (!s.reader->read(dest.data(), k, p - s.start, count))
            return false;
        // Whatever the format or its decoder gives: no NaN, no infinity, nothing beyond +20 dBFS.
        plexo::BoundSamples(dest.data(), k, count);
        p += count;
        offset += count;
        wanted -= count;
    }
    return true;
}

int FileInputAudioStream::useTimeSlice()
{
    std::lock_guard<std::mutex> guard(readerLock);
    const int wait = immediate ? 0 : juce::jmin(blockMs.load() / 2, 10);
    if (readers.empty() || readBuffer.getNumChannels() == 0 || readBuffer.getNumSamples() == 0)
        return 100;

    const auto total = static_cast<int64_t>(totalLength.load());
    const int64_t position = readPosition.load();
    if (position != total && needRead)
    {
        const int size = readSize.load();
        const int64_t remaining = total - position;
        const int n = static_cast<int>(juce::jmin<int64_t>(remaining, size));
        if (remaining < size)
            readBuffer.clear(); // the tail after the last file sample is silent
        if (SourcesFailed() || !ReadJoined(position, n))
        {
            readError = true;
            return -1;
        }
        readPosition = position + n;
        if (!interpolators.empty())
        {
            const int out = outBlock.load();
            for (size_t ch = 0; ch < interpolators.size(); ++ch)
                interpolators[ch]->Process(readBuffer.getReadPointer((int) ch), size,
                                           resampledBuffer.getWritePointer((int) ch), out);
            // An interpolator overshoots between samples at the bound; what it gives is bounded as the files are.
            plexo::BoundSamples(resampledBuffer.getArrayOfWritePointers(), resampledBuffer.getNumChannels(), out);
        }
        needRead = false;
    }
    else if (position == total && needRead)
    {
        // Everything is read: only a rewind or a seek (which wake the stream) gives more to do.
        return immediate ? 100 : idleWaitMs;
    }

    // The ring write also holds readerLock, so a seek cannot slip between the write and endReached.
    std::lock_guard<std::mutex> ringGuard(ringLock);
    const auto& pending = interpolators.empty() ? readBuffer : resampledBuffer;
    auto* r = ring.load();
    if (r != nullptr && r->GetFreeSpace() >= pending.getNumSamples())
    {
        r->Write(pending);
        needRead = true;
        endReached = readPosition.load() >= total;
        unconsumedMs = 0;
    }
    else if (!immediate && r != nullptr)
    {
        // A full ring nobody reads from (a loaded pad that is not playing) is not polled at the block pace.
        const int64_t free = r->GetFreeSpace();
        if (free != lastFreeSpace)
        {
            lastFreeSpace = free;
            unconsumedMs = 0;
        }
        else if (unconsumedMs.fetch_add(juce::jmax(wait, 1)) + juce::jmax(wait, 1) >= idleAfterMs)
        {
            return idleWaitMs;
        }
    }
    return wait;
}

void FileInputAudioStream::Wake()
{
    unconsumedMs = 0;
    thread.moveToFrontOfQueue(this);
}
