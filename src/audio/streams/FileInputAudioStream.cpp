#include "audio/streams/FileInputAudioStream.h"

#include "audio/streams/ClockSetWake.h"
#include "core/PathBytes.h"
#include "core/ThreadPriority.h"

#include "audio/formats/SafeWavAudioFormat.h"

#include <array>
#include <chrono>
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

} // namespace

FileInputAudioStream::FileInputAudioStream(juce::TimeSliceThread& t, juce::AudioFormatManager& f, bool imm)
    : immediate(imm), thread(t), formats(f)
{
    pathsConnection = paths.Changed.connect([this](const juce::StringArray& p) { OnPathsChanged(p); });
    rateConnection = sampleRate.Changed.connect([this](const double&) { Prepare(); });
    sizeConnection = bufferSize.Changed.connect([this](const uint64_t&) { Prepare(); });
    aheadConnection = readAheadMs.Changed.connect([this](const int&) { Prepare(); });
    thread.addListener(this);
    ClockSetWake::Add(thread, *this);
}

FileInputAudioStream::~FileInputAudioStream()
{
    ClockSetWake::Remove(*this);
    LeaveThread();
    thread.removeTimeSliceClient(this);
    thread.removeListener(this);
}

void FileInputAudioStream::LeaveThread()
{
    leaving = true;
    wakeEvent.signal();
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
        return RateRatio::Of(from, to).ToOutput(total);
    return static_cast<uint64_t>(static_cast<double>(total) / ratio);
}

double FileInputAudioStream::GetFileSampleRate() const
{
    return firstFileRate.load(); // no lock: the window asks while a read-ahead may be inside a slow read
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
        firstFileRate = readers.empty() ? 0.0 : readers.front().reader->sampleRate;
        totalLength = opened ? static_cast<uint64_t>(total) : 0;
        openFailed = !opened && newPaths.joinIntoString({}).isNotEmpty();

        // Whatever happened, the stream starts over: nothing stale in the ring and nothing pending.
        std::lock_guard<std::mutex> ringGuard(ringLock);
        RewindLocked();
    }

    if (opened)
        Prepare();

    if (opened && !newPaths.isEmpty())
    {
        thread.addTimeSliceClient(this, 0);
        Wake();
    }
    else
    {
        // A step waiting for a wake ends now, and none waits again until the stream is off the thread.
        LeaveThread();
        thread.removeTimeSliceClient(this);
        leaving = false;
    }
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
        // Steps hand half the four-block ring over at a time; a read-ahead makes the ring longer, in whole blocks.
        const int out = RingCapacityFor(b) / 2;
        const int ahead = juce::jlimit(0, 10000, readAheadMs.Get());
        const auto aheadSamples = static_cast<uint64_t>(std::ceil(r * ahead / 1000.0));
        const int cap = juce::jmax(RingCapacityFor(b), static_cast<int>((aheadSamples + b - 1) / b * b));
        const RateRatio exact = RateRatio::Of(first.sampleRate, r);
        const bool converts = !exact.IsUnity();
        const double size = converts ? std::round(out * ratio) : out;
        if (k <= 0 || !(size <= maxReadSize) || !exact.IsValid())
            return;

        // The reading goes on from the output sample the consumer has reached, so a change of block size or
        // rate loses no sound. At the same rates what the old ring holds is still the sound that follows: it
        // moves into the new ring (as much as fits), so the consumer finds it there at its next block; a change
        // of rate drops it and reads it again at the new rate.
        const uint64_t consumed = ConsumedOutputSample();
        auto* old = ring.load();
        const bool sameRates = old != nullptr && outputRate.load() == r && fileRate.load() == first.sampleRate
                               && readBuffer.getNumChannels() == k;
        const uint64_t resumeAtFile = sameRates || outputRate.load() <= 0.0 || fileRate.load() <= 0.0
                                          ? 0
                                          : RateRatio::Of(fileRate.load(), outputRate.load()).ToSource(consumed);
        blockMs = static_cast<int>(static_cast<double>(b) * 1000.0 / r);
        rateRatio = ratio;
        fileRate = first.sampleRate;
        outputRate = r;
        capacity = cap;
        // A start waits for startLeadMs, or what the ring holds once full (a step may wait for room).
        startLead = ahead > 0 ? juce::jmin(cap - out, static_cast<int>(std::ceil(r * startLeadMs / 1000.0))) : 0;

        // A down-mix of the ring into fewer channels keeps the bound the files are read with.
        auto fresh = std::make_unique<CircularAudioBuffer>(cap, k, plexo::maxSampleMagnitude);
        uint64_t kept = 0;
        if (sameRates)
        {
            const int carried = static_cast<int>(juce::jmin<int64_t>(old->GetNumReady(), cap - 1));
            if (carried > 0)
            {
                juce::AudioBuffer<float> moving(k, carried);
                old->Read(moving);
                fresh->Write(moving);
                kept = static_cast<uint64_t>(carried);
            }
        }
        ring.store(fresh.get(), std::memory_order_release);
        ringStore = std::move(fresh);

        interpolators.clear();
        outBlock = out;
        int largestRead = static_cast<int>(size);
        if (converts)
        {
            const auto kernel = RateConverter::MakeKernel(exact.Value()); // one table for all channels
            for (int ch = 0; ch < k; ++ch)
                interpolators.push_back(std::make_unique<RateConverter>(exact, out, kernel));
            SizeBuffer(resampledBuffer, k, out);
            // A step reads what its outputs need: readSize or one sample either side, and after a rewind or
            // a seek also the filter's history and look-ahead.
            largestRead = interpolators.front()->MaxInputFor(out);
        }
        readSize = static_cast<int>(size);
        SizeBuffer(readBuffer, k, largestRead);
        // The stream goes on after what the ring holds, as a seek there with a flush would.
        const uint64_t length = GetLength();
        uint64_t resumeAt = sameRates ? consumed + kept : exact.ToOutput(resumeAtFile);
        if (looping.load() && length > 0)
            resumeAt %= length;
        resumeAt = juce::jmin(resumeAt, length);
        readPosition = static_cast<int64_t>(juce::jmin<uint64_t>(exact.ToSource(resumeAt), totalLength.load()));
        needRead = true;
        restart.pending = false; // a seek not taken yet is where the consumer is: resumeAt
        StartConversionAt(resumeAt);
        writtenTo = resumeAt;
        endReached = !looping.load() && AllRead();
        registered = thread.contains(this);
    }
    if (registered)
        thread.moveToFrontOfQueue(this);
}

uint64_t FileInputAudioStream::ConsumedOutputSample() const
{
    auto* r = ring.load();
    const auto held = r != nullptr ? static_cast<uint64_t>(r->GetNumReady()) : 0u;
    const uint64_t length = GetLength();
    if (held <= writtenTo)
        return juce::jmin(writtenTo - held, length);
    // The ring holds the end of one cycle of a loop and the start of the next.
    const uint64_t back = held - writtenTo;
    return length > 0 ? length - (back % length == 0 ? length : back % length) : 0;
}

void FileInputAudioStream::RewindLocked()
{
    restart.pending = false;
    readPosition = 0;
    needRead = true;
    endReached = false;
    readBuffer.clear();
    if (auto* r = ring.load())
        r->Reset();
    StartConversionAt(0);
    writtenTo = 0;
}

void FileInputAudioStream::StartNextCycle()
{
    readPosition = 0;
    needRead = true;
    endReached = false;
    StartConversionAt(0);
    writtenTo = 0;
}

bool FileInputAudioStream::SetLooping(bool on)
{
    std::lock_guard<std::mutex> ringGuard(ringLock);
    looping = on;
    // The end went into the ring as the end (with the silence after it): a cycle can no longer follow it there.
    return on && endReached.load();
}

void FileInputAudioStream::StartConversionAt(uint64_t outputSample)
{
    pendingHistory = 0;
    convertedTo = outputSample;
    if (interpolators.empty())
        return;
    // Output sample s stands for the source instant s x from / to: the file is read again from the
    // filter's history before it, so a start there sounds as a continuous conversion does.
    const auto& exact = interpolators.front()->GetRatio();
    const uint64_t whole = exact.ToSource(outputSample), remainder = exact.SourceRemainder(outputSample);
    const auto total = totalLength.load();
    const bool atEnd = outputSample >= GetLength(); // nothing left to read
    readPosition = static_cast<int64_t>(atEnd ? total : juce::jmin(whole, total));
    if (!atEnd)
        pendingHistory = static_cast<int>(juce::jmin<uint64_t>(whole, (uint64_t) interpolators.front()->HistoryWanted()));
    for (auto& interpolator : interpolators)
        interpolator->Reset(remainder, pendingHistory);
}

void FileInputAudioStream::Reset()
{
    RequestRestart(0, true);
    // A failed read-ahead has left its thread, so reopening waits for no read.
    if (readError)
        OnPathsChanged(juce::StringArray(paths.Get()));
    Wake();
}

void FileInputAudioStream::SetPosition(uint64_t outputSample, bool flush)
{
    if (flush)
        RequestRestart(outputSample, false);
    else
        SeekLocked(outputSample, false);
    Wake();
}

void FileInputAudioStream::RequestRestart(uint64_t outputSample, bool rewind)
{
    // Only ringLock, which no read holds: the ring empties now and the read-ahead takes the new place at its
    // next step.
    std::lock_guard<std::mutex> ringGuard(ringLock);
    const uint64_t at = juce::jmin(outputSample, GetLength());
    if (auto* r = ring.load())
        r->Reset();
    endReached = false;
    writtenTo = at;
    restart = { at, rewind || (restart.pending && restart.rewind), true }; // a rewind still to come stays one
    readPosition = static_cast<int64_t>(FileSampleOf(at));
}

uint64_t FileInputAudioStream::FileSampleOf(uint64_t outputSample) const noexcept
{
    const auto total = totalLength.load();
    if (outputSample >= GetLength())
        return total; // the end: nothing left to read
    const double from = fileRate.load(), to = outputRate.load();
    const uint64_t source = from > 0.0 && to > 0.0 ? RateRatio::Of(from, to).ToSource(outputSample) : outputSample;
    return juce::jmin<uint64_t>(source, total);
}

void FileInputAudioStream::TakeRequest()
{
    if (!restart.pending)
        return;
    restart.pending = false;
    needRead = true; // a block read for the old place goes
    endReached = false;
    if (restart.rewind)
        readBuffer.clear();
    readPosition = static_cast<int64_t>(FileSampleOf(restart.at));
    StartConversionAt(restart.at);
    writtenTo = restart.at;
}

void FileInputAudioStream::SeekLocked(uint64_t outputSample, bool flush)
{
    std::lock_guard<std::mutex> guard(readerLock);
    const double from = fileRate.load(), to = outputRate.load();
    const uint64_t target = from > 0.0 && to > 0.0
                                ? RateRatio::Of(from, to).ToSource(outputSample)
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
    StartConversionAt(juce::jmin(outputSample, GetLength()));
    if (flush)
        writtenTo = juce::jmin(outputSample, GetLength());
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

namespace {

int64_t NowUs() noexcept
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void KeepLongest(std::atomic<int64_t>& longest, int64_t value) noexcept
{
    for (int64_t seen = longest.load(std::memory_order_relaxed);
         value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed);)
    {
    }
}

} // namespace

void FileInputAudioStream::ClearStepTimes() noexcept
{
    stepTimes.longestStepUs = 0;
    stepTimes.longestLockWaitUs = 0;
    stepTimes.longestGapUs = 0;
}

int FileInputAudioStream::useTimeSlice()
{
    const int64_t began = NowUs();
    if (consumerActive.load())
    {
        if (lastActiveStepUs >= 0)
            KeepLongest(stepTimes.longestGapUs, began - lastActiveStepUs);
        lastActiveStepUs = began;
    }
    else
        lastActiveStepUs = -1;
    const int answer = ReadAhead();
    if (lastActiveStepUs >= 0)
        KeepLongest(stepTimes.longestStepUs, NowUs() - began);
    // A thread that reads for this stream alone waits here, where a Wake reaches it even when it comes during
    // the step; the thread itself would keep the step's answer however it was woken. The thread is known by its
    // id: the toolkit finds the current thread's object under a process-wide spin lock, which a thread of
    // normal priority may hold when this one (real-time) wakes on its core, and a real-time thread spinning
    // there keeps the holder off the processor until the system throttles real-time threads, near a second.
    const bool alone = juce::Thread::getCurrentThreadId() == thread.getThreadId() && thread.getNumClients() == 1;
    if (answer <= 0 || !alone || leaving.load() || thread.threadShouldExit())
        return answer;
    wakeEvent.wait(answer);
    return 0;
}

int FileInputAudioStream::ReadAhead()
{
    const int64_t asked = NowUs();
    std::lock_guard<std::mutex> guard(readerLock);
    if (consumerActive.load())
        KeepLongest(stepTimes.longestLockWaitUs, NowUs() - asked);
    const bool ahead = startLead.load() > 0;
    const int wait = immediate ? 0 : ahead ? leadPollMs : juce::jmin(blockMs.load() / 2, 10);
    if (readers.empty() || readBuffer.getNumChannels() == 0 || readBuffer.getNumSamples() == 0)
        return 100;

    // A consumer that takes from the ring gets it filled to the top at each step, so the read-ahead runs
    // ahead of it by the whole ring however late the thread comes back; a ring nobody takes from is filled
    // a block per step, each step yielding to the streams that play, and then left alone until woken.
    const int capacitySteps = capacity.load() / juce::jmax(1, outBlock.load()) + 1;
    for (int step = 0;; ++step)
    {
        const bool active = consumerActive.load();
        switch (ReadAndOffer())
        {
        case Step::failed:
            return -1;
        case Step::moved:
            if (step + 1 >= capacitySteps)
                return 0;
            break;
        case Step::allRead:
            // Only a rewind or a seek (which wake the stream) gives more to do.
            return immediate ? 100 : idleWaitMs;
        case Step::noRoom:
            return immediate || active ? wait : idleWaitMs;
        case Step::wrote:
            if (!ahead || !active || step + 1 >= capacitySteps)
                return ahead && !active ? 1 : wait;
            break;
        }
    }
}

FileInputAudioStream::Step FileInputAudioStream::ReadAndOffer()
{
    {
        std::lock_guard<std::mutex> ringGuard(ringLock);
        TakeRequest();
    }
    const auto total = static_cast<int64_t>(totalLength.load());
    const int64_t position = readPosition.load();
    if (!AllRead() && needRead)
    {
        // Converting, a step reads what its outputs need (the fraction of a sample carried from step to
        // step), from the filter's history on after a rewind or seek; past the last file sample it reads
        // silence, which brings out the end.
        const int out = outBlock.load();
        const int size = interpolators.empty() ? readSize.load()
                                               : juce::jmin(interpolators.front()->InputFor(out), readBuffer.getNumSamples());
        const int64_t from = position - pendingHistory;
        const int64_t remaining = total - from;
        const int n = static_cast<int>(juce::jlimit<int64_t>(0, size, remaining));
        if (n < size)
            readBuffer.clear(); // the tail after the last file sample is silent
        if (SourcesFailed() || !ReadJoined(from, n))
        {
            readError = true;
            return Step::failed;
        }
        readPosition = from + n;
        pendingHistory = 0;
        pendingValid = juce::jmax(0, n - static_cast<int>(position - from));
        if (!interpolators.empty())
        {
            for (size_t ch = 0; ch < interpolators.size(); ++ch)
                interpolators[ch]->Process(readBuffer.getReadPointer((int) ch), size,
                                           resampledBuffer.getWritePointer((int) ch), out);
            convertedTo += static_cast<uint64_t>(out);
            const uint64_t length = GetLength();
            pendingValid = convertedTo <= length ? out
                                                 : static_cast<int>(juce::jmax<int64_t>(0, out - static_cast<int64_t>(convertedTo - length)));
            // An interpolator overshoots between samples at the bound; what it gives is bounded as the files are.
            plexo::BoundSamples(resampledBuffer.getArrayOfWritePointers(), resampledBuffer.getNumChannels(), out);
        }
        needRead = false;
    }
    else if (AllRead() && needRead)
    {
        return Step::allRead;
    }

    // The ring write also holds readerLock, so a seek cannot slip between the write and endReached; a rewind
    // or a seek asked for while the block was read makes it the old place's, and it goes.
    std::lock_guard<std::mutex> ringGuard(ringLock);
    if (restart.pending)
    {
        needRead = true;
        return Step::moved;
    }
    const auto& pending = interpolators.empty() ? readBuffer : resampledBuffer;
    // A loop's last block goes in without the silence after the end, and the next cycle follows it at once.
    const bool endsCycle = looping.load() && AllRead() && GetLength() > 0;
    const int count = endsCycle ? juce::jmin(pendingValid, pending.getNumSamples()) : pending.getNumSamples();
    auto* r = ring.load();
    if (r == nullptr || r->GetFreeSpace() < count)
        return Step::noRoom;
    if (count == pending.getNumSamples())
        r->Write(pending);
    else if (count > 0)
    {
        const juce::AudioBuffer<float> part(const_cast<float* const*>(pending.getArrayOfReadPointers()),
                                            pending.getNumChannels(), count);
        r->Write(part);
    }
    writtenTo += static_cast<uint64_t>(count);
    needRead = true;
    if (endsCycle)
        StartNextCycle();
    else
        endReached = AllRead();
    return Step::wrote;
}

bool FileInputAudioStream::AllRead() const
{
    if (interpolators.empty())
        return readPosition.load() >= static_cast<int64_t>(totalLength.load());
    return convertedTo >= GetLength();
}

void FileInputAudioStream::StartReadAheadThread(juce::TimeSliceThread& t)
{
    // The thread's first slice goes to a client due before every stream's step: the thread gives itself its
    // role there, so no step runs at the priority the thread started with.
    struct TakeRole : juce::TimeSliceClient
    {
        juce::WaitableEvent taken;
        int useTimeSlice() override
        {
            plexo::ThreadPriority::ApplyToThisThread(plexo::ThreadPriority::Role::Feed);
            taken.signal();
            return -1; // called once
        }
    } role;
    if (t.isThreadRunning())
    {
        plexo::ThreadPriority::Apply(reinterpret_cast<pthread_t>(t.getThreadId()), plexo::ThreadPriority::Role::Feed);
        return;
    }
    t.addTimeSliceClient(&role, -3600 * 1000);
    if (t.startThread(juce::Thread::Priority::normal))
        role.taken.wait();
    t.removeTimeSliceClient(&role); // waits for its slice to return, if it is still under way
}

void FileInputAudioStream::Wake()
{
    // Neither takes a lock a step holds: the step's own wait ends, or the thread calls it next.
    wakeEvent.signal();
    if (thread.contains(this))
        thread.moveToFrontOfQueue(this);
}

void FileInputAudioStream::SetConsumerActive(bool active) noexcept
{
    if (consumerActive.exchange(active) != active && active)
        Wake();
}

bool FileInputAudioStream::ReadyToStart(int n) noexcept
{
    const int64_t ready = GetNumReady();
    return endReached.load() || ready >= juce::jmax<int64_t>(startLead.load(), n);
}
