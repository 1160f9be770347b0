#pragma once
// A firmware updater that runs nothing: it counts the starts it is asked for and leaves Target, StateChanged,
// Progress and Finished to the test, which plays the updater's side.

#include "updates/engines/FirmwareUpdater.h"

namespace plexo::test {

class ScriptedFirmwareUpdater final : public FirmwareUpdater
{
public:
    using FirmwareUpdater::FirmwareUpdater;
    void Start() override { ++starts; }
    void Load(int) override {}
    int starts = 0;
};

} // namespace plexo::test
