#pragma once
// HID on Linux: devices are found through sysfs (class/hidraw) and spoken to through their hidraw nodes.
// RunEvents poll()s every node with an input handler and delivers its reports on the calling thread (the
// transport's "IOHIDManager" thread). Both roots are constructor arguments so tests can use a fixture tree.
//
// The user needs read/write access to the nodes: scripts/install-deps installs a udev rule that tags the
// maker's hidraw nodes "uaccess".

#include "platform/hid/HidBackend.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct pollfd;

namespace plexo {

class LinuxHidBackend final : public HidBackend
{
public:
    explicit LinuxHidBackend(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");
    ~LinuxHidBackend() override;

    bool Start() override;
    std::vector<HidDeviceProperties> CopyDevices() override;
    std::unique_ptr<HidBackendDevice> OpenDevice(const HidDeviceProperties& device) override;
    void RunEvents(int timeoutMs) override;
    void Wake() override;
    /** Opening and closing a node and shutting down wake the wait, so an idle thread sleeps. */
    int MaxEventWaitMs() const override { return 1000; }

    /** The LocationID of a USB device from its bus number and port path ("2.3"): the bus in the top byte,
        then one nibble per port; 0 when the bus is unknown. */
    static std::uint32_t LocationIdFromPortPath(unsigned busNumber, const std::string& portPath);

    struct Node; // one open hidraw node (internal)

private:
    friend class LinuxHidDevice;
    void Register(Node* node);
    void Unregister(Node* node);
    bool ReadDeviceProperties(const std::string& nodeName, const std::string& hidDirName, HidDeviceProperties& out);

    const std::string sysfsRoot;
    const std::string devRoot;
    int wakeFd = -1;

    std::mutex nodesMutex; // guards `nodes`; held while input reports are delivered
    std::vector<Node*> nodes;

    // Event thread only.
    std::vector<pollfd> pollSet;
    std::vector<std::pair<Node*, std::uint64_t>> pollNodes;

    // Scan thread only: properties by node and HID device, so an unchanged device costs one readlink.
    std::map<std::string, HidDeviceProperties> cache;
};

/** The back-end the application uses: hidraw under /sys and /dev. */
HidBackend& SystemHidBackend();

} // namespace plexo
