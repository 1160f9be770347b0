/*
 * Offers scripted JUCE devices whose blocks run on demand. The type creates devices and keeps
 * plain pointers to the living ones; each device copies the script and removes itself from that
 * list when destroyed. The expected order is open, start, then DriveBlock or StartOwnThread, since
 * start first calls stop, which also ends the device's own thread. callbackLock guards the
 * callback during a block, so it can't be swapped out midway.
 */
#include "platform/audio/FakeAudioIODeviceType.h"

#include <algorithm>

namespace plexo {

FakeAudioIODeviceType::FakeAudioIODeviceType(Script s) : juce::AudioIODeviceType(kTypeName), script(std::move(s)) {}

FakeAudioIODeviceType::~FakeAudioIODeviceType()
{
    // Devices may outlive the type; clearing their back pointer makes their destructor skip the
    // list.
    for (auto* d : devices)
        d->type = nullptr;
}

juce::StringArray FakeAudioIODeviceType::getDeviceNames(bool) const { return script.deviceNames; }

int FakeAudioIODeviceType::getDefaultDeviceIndex(bool) const { return 0; }

int FakeAudioIODeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool) const
{
    return device != nullptr ? script.deviceNames.indexOf(device->getName()) : -1;
}

juce::AudioIODevice* FakeAudioIODeviceType::createDevice(const juce::String& outputName, const juce::String& inputName)
{
    const auto name = outputName.isNotEmpty() ? outputName : inputName;
    if (!script.deviceNames.contains(name))
        return nullptr;
    // The caller owns the device; the list of the type only observes it.
    return new FakeAudioIODevice(*this, name);
}

FakeAudioIODevice* FakeAudioIODeviceType::GetLastDevice() const { return devices.empty() ? nullptr : devices.back(); }

FakeAudioIODevice::FakeAudioIODevice(FakeAudioIODeviceType& t, const juce::String& name)
    : juce::AudioIODevice(name, FakeAudioIODeviceType::kTypeName), juce::Thread("Fake audio device"), type(&t),
      script(t.script)
{
    type->devices.push_back(this);
}

FakeAudioIODevice::~FakeAudioIODevice()
{
    // Stops the thread and callback while the members they use still exist.
    close();
    if (type != nullptr)
        type->devices.erase(std::remove(type->devices.begin(), type->devices.end(), this), type->devices.end());
}

juce::StringArray FakeAudioIODevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < script.numOutputChannels; ++i)
        names.add("Output " + juce::String(i + 1));
    return names;
}

juce::StringArray FakeAudioIODevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < script.numInputChannels; ++i)
        names.add("Input " + juce::String(i + 1));
    return names;
}

juce::String FakeAudioIODevice::open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                                     int size)
{
    close();
    sampleRate = script.sampleRates.contains(rate) ? rate : script.sampleRates[0];
    bufferSize = script.bufferSizes.contains(size) ? size : getDefaultBufferSize();
    activeInputs = inputs;
    // Clears requested bits beyond the scripted channels. With 2 channels and bits 0 to 3 set, the
    // range starts at 2 and covers 2 bits; with no bits set its length is 0.
    activeInputs.setRange(script.numInputChannels, std::max(0, inputs.getHighestBit() + 1 - script.numInputChannels), false);
    activeOutputs = outputs;
    activeOutputs.setRange(script.numOutputChannels, std::max(0, outputs.getHighestBit() + 1 - script.numOutputChannels), false);
    inputBuffer.setSize(std::max(1, activeInputs.countNumberOfSetBits()), bufferSize);
    outputBuffer.setSize(std::max(1, activeOutputs.countNumberOfSetBits()), bufferSize);
    inputBuffer.clear();
    opened = true;
    // Must follow setSize, which may reallocate the buffers and leave earlier pointers dangling.
    PreparePointers();
    return {};
}

void FakeAudioIODevice::close()
{
    stop();
    opened = false;
}

void FakeAudioIODevice::PreparePointers()
{
    inputPointers.clear();
    outputPointers.clear();
    // One non-empty list replaces both sides: scripting inputs alone leaves the block with no
    // output channels.
    if (!scriptedInputs.empty() || !scriptedOutputs.empty())
    {
        inputPointers = scriptedInputs;
        outputPointers = scriptedOutputs;
        return;
    }
    for (int i = 0; i < activeInputs.countNumberOfSetBits(); ++i)
        inputPointers.push_back(inputBuffer.getReadPointer(i));
    for (int i = 0; i < activeOutputs.countNumberOfSetBits(); ++i)
        outputPointers.push_back(outputBuffer.getWritePointer(i));
}

void FakeAudioIODevice::SetBlockPointers(std::vector<const float*> inputs, std::vector<float*> outputs)
{
    const juce::ScopedLock sl(callbackLock);
    scriptedInputs = std::move(inputs);
    scriptedOutputs = std::move(outputs);
    PreparePointers();
}

void FakeAudioIODevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!opened || newCallback == nullptr)
        return;
    stop();
    // Called before the callback is stored, so no block can reach it until it has been told about
    // the device.
    newCallback->audioDeviceAboutToStart(this);
    const juce::ScopedLock sl(callbackLock);
    callback = newCallback;
}

void FakeAudioIODevice::stop()
{
    // The own thread ends first, then the callback is taken out under the lock, which waits for a
    // block driven from another thread. The notification goes out after unlocking, and because the
    // pointer was swapped to null, a repeated stop doesn't send it again.
    StopOwnThread();
    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock sl(callbackLock);
        std::swap(old, callback);
    }
    if (old != nullptr)
        old->audioDeviceStopped();
}

bool FakeAudioIODevice::isPlaying()
{
    const juce::ScopedLock sl(callbackLock);
    return callback != nullptr;
}

bool FakeAudioIODevice::DriveBlock()
{
    const juce::ScopedLock sl(callbackLock);
    if (callback == nullptr)
        return false;
    const juce::AudioIODeviceCallbackContext context {};
    callback->audioDeviceIOCallbackWithContext(inputPointers.data(), (int) inputPointers.size(), outputPointers.data(),
                                               (int) outputPointers.size(), bufferSize, context);
    ++blocks;
    return true;
}

void FakeAudioIODevice::StartOwnThread() { startThread(); }

void FakeAudioIODevice::StopOwnThread() { stopThread(2000); }

void FakeAudioIODevice::run()
{
    // Runs without pacing to the sample rate; it pauses for 1 ms only when no callback is set.
    while (!threadShouldExit())
        if (!DriveBlock())
            wait(1);
}

} // namespace plexo
