#include "app/EngineStandIns.h"

namespace plexo::standin {

GenericFirmwareUpdater::GenericFirmwareUpdater(HidDevices& hid, FirmwareDataOTA& data)
    : hidDevices(hid), firmwareData(data)
{
    thread.startThread(juce::Thread::Priority::normal);
}

GenericFirmwareUpdater::~GenericFirmwareUpdater() { thread.stopThread(2000); }

FirmwareWatcher::FirmwareWatcher(HidDevices&, TaloPlexoSession&, GenericFirmwareUpdater&) {}

SoundPadAssigner::SoundPadAssigner(KadraPads&, TaloPlexoSession&, juce::AudioFormatManager&, juce::File folder)
    : soundsFolder(std::move(folder))
{
    thread.startThread(juce::Thread::Priority::normal);
}

SoundPadAssigner::~SoundPadAssigner() { thread.stopThread(2000); }

void SoundPadAssigner::NextTask()
{
    // Without the assigner's file writer nothing can be assigned: the queue ends at once.
    tasks.clear();
    running.Set(false);
}

} // namespace plexo::standin
