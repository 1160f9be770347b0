#pragma once
// An updater that starts nothing: it records the starts it is asked for. Its Target is set by the tests.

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
