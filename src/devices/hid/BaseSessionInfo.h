#pragma once
// The device identifier shared by the device session, the mixer session and the views: the HID target id
// and the device type. The device session's per-device record members belong to this struct too; they are
// added beside the identifier by the device-session layer's record definition.

#include <cstdint>
#include <functional>

struct BaseSessionInfo
{
    /** Device types. */
    enum Type : std::int32_t
    {
        None = 0,
        Wexo2Rx = 1,
        Wexo2Tx = 2,
        MirvexRx = 3,
        MirvexTx = 4,
        ProvaChargeCase = 5,
        ProvaRx = 6,
        ProvaTx = 7,
        Wexo3Tx = 8,
        Wexo3Rx = 9,
        Quizo = 10,
        TindrelRx = 11,
        TindrelTx = 12,
        Transmitter1 = 13, // first transmitter reached through a receiver (commsUID is the receiver's)
        Transmitter2 = 14, // second transmitter reached through a receiver
        Embrelo = 15,
        ViskoLite2 = 16,
        OrlaBasso = 17,
        Cardova = 18,
        OrlaTenor = 19,
        OrlaAlto = 20,
        ViskoStilo = 21,
        Cardino = 22,
        TolvaUsb = 23,
        Farovin = 24,
    };

    /** {HID target id, device type}; {-1, 0} is no device. */
    struct UID
    {
        std::int32_t commsUID = -1;
        std::int32_t type = None;

        /** commsUID in the low half, type in the high half. */
        constexpr std::uint64_t Packed() const noexcept
        {
            return std::uint64_t(std::uint32_t(commsUID)) | (std::uint64_t(std::uint32_t(type)) << 32);
        }
        static constexpr UID FromPacked(std::uint64_t packed) noexcept
        {
            return {std::int32_t(std::uint32_t(packed & 0xFFFFFFFFu)), std::int32_t(std::uint32_t(packed >> 32))};
        }

        friend constexpr bool operator==(const UID& a, const UID& b) noexcept
        {
            return a.commsUID == b.commsUID && a.type == b.type;
        }
        friend constexpr bool operator!=(const UID& a, const UID& b) noexcept { return !(a == b); }
    };
};

template <>
struct std::hash<BaseSessionInfo::UID>
{
    std::size_t operator()(const BaseSessionInfo::UID& uid) const noexcept { return std::hash<std::uint64_t>{}(uid.Packed()); }
};
