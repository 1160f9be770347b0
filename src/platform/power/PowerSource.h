#pragma once
// The system's sleep and wake notifications, shaped after the power-management registration the
// application uses: one registration delivers message types to a callback on the message thread, and a
// "can sleep" question is answered with AllowPowerChange. Sleep is never delayed by this process.

#include <cstdint>
#include <functional>

namespace plexo {

class PowerSource
{
public:
    /** Message types delivered to the callback. */
    enum MessageType : uint32_t
    {
        canSystemSleep = 0xE0000270,     // the system asks whether it may sleep
        systemWillSleep = 0xE0000280,    // the system is going to sleep
        systemHasPoweredOn = 0xE0000300, // the system has woken up
    };

    /** Called on the message thread with the message type and an argument for AllowPowerChange. */
    using Callback = std::function<void(uint32_t messageType, intptr_t argument)>;

    virtual ~PowerSource() = default;

    /** Starts delivering notifications to the callback. Returns a non-zero registration, or 0 when no
        notification can be delivered (nothing else happens then). Registering again replaces the
        previous registration. */
    virtual uint32_t Register(Callback callback) = 0;

    /** Stops delivering notifications; nothing arrives after it returns. Harmless when not registered. */
    virtual void Deregister() = 0;

    /** Lets a power change the system asked or told about go on. */
    virtual void AllowPowerChange(intptr_t argument) = 0;
};

} // namespace plexo
