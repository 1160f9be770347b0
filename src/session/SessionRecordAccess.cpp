// Lookups and pushes into the device session's records. A lookup that finds nothing returns a shared empty
// object, put back to its defaults (without signals) first, so a write through an earlier failed lookup
// never shows in a later one.

#include "session/RecordValues.h"
#include "session/TaloPlexoSession.h"

namespace {

// Both the comms UID and the type must match, so two entries with one comms UID but different
// types count as different devices.
bool SameUID(const BaseSessionInfo::UID& a, const BaseSessionInfo::UID& b)
{
    return a.commsUID == b.commsUID && a.type == b.type;
}

/** The shared empty record of one lookup, back at its defaults (no signals). Nothing is joined to it. */
template <int Kind>
Session::Device& EmptyRecord()
{
    // Each Kind gets its own static record, so a failed lookup of one sort leaves alone the
    // reference that a failed lookup of another sort handed out. A second failure of the same sort
    // resets the object that the first caller may still hold.
    static Session::Device record;
    plexo::RestoreDefaultsSilently(record);
    record.uid = {};
    return record;
}

template <typename Value, typename Record>
void StoreAndAnnounce(Property<Record>& target, const Value& value)
{
    target.ForceSet(plexo::ToRecord(value));
}

} // namespace

// Returns the first match and never null. Callers that must tell a missing device apart test
// IsFree() on the result, as OnHeadphoneIndexChanged does. A found reference points into the
// devices vector, so it must not be kept across a change that moves or removes its elements.
const Session::Device& TaloPlexoSession::FindDevice(BaseSessionInfo::UID uid)
{
    for (auto& record : devices)
        if (SameUID(record.uid, uid))
            return record;
    return EmptyRecord<0>();
}

namespace {
// Gives null where FindDevice gives the empty record, so a push can drop its value when the device
// is absent.
Session::Device* FindRecord(std::vector<Session::Device>& devices, BaseSessionInfo::UID uid)
{
    for (auto& record : devices)
        if (SameUID(record.uid, uid))
            return &record;
    return nullptr;
}
} // namespace

WirelessSessionInfo& TaloPlexoSession::GetModelInfo(BaseSessionInfo::UID uid)
{
    if (auto* r = FindRecord(devices, uid))
        return r->wireless;
    return EmptyRecord<1>().wireless;
}

ViskoStiloSessionInfo& TaloPlexoSession::GetViskoStiloInfo(BaseSessionInfo::UID uid)
{
    if (auto* r = FindRecord(devices, uid))
        return r->viskoStilo;
    return EmptyRecord<2>().viskoStilo;
}

ViskoLite2SessionInfo& TaloPlexoSession::GetViskoLite2Info(BaseSessionInfo::UID uid)
{
    if (auto* r = FindRecord(devices, uid))
        return r->viskoLite2;
    return EmptyRecord<3>().viskoLite2;
}

OrlaTenorSessionInfo& TaloPlexoSession::GetOrlaTenorInfo(BaseSessionInfo::UID uid)
{
    if (auto* r = FindRecord(devices, uid))
        return r->orlaTenor;
    return EmptyRecord<4>().orlaTenor;
}

// The type picks the model block whose mute is returned. A type outside the four cases gets the
// shared empty property even when its device has a record, so a write there reaches no device.
Property<bool>& TaloPlexoSession::GetInputMuteProperty(BaseSessionInfo::UID uid)
{
    if (auto* r = FindRecord(devices, uid))
    {
        switch (uid.type)
        {
            case 17: return r->orlaBasso.inputMute;
            case 20: return r->orlaAlto.inputMute;
            case 22: return r->cardino.inputMute;
            case 23: return r->tolvaUsb.inputMute;
            default: break;
        }
    }
    return EmptyRecord<5>().tolvaUsb.inputMute;
}

namespace {

/** The processing block a push lands in, or null. */
AllAudioFxParams* FxTarget(std::vector<Session::Device>& devices, BaseSessionInfo::UID uid, std::uint32_t bitmap)
{
    // Only types 15 to 24 have a target here: type 14 gives null, and so does type 18 with bitmap
    // 24.
    if (uid.type < 15 || uid.type > 24 || bitmap == 24)
        return nullptr;
    // An Embrelo keeps separate processing for its second input: bitmap 2 lands in audioFx2, while
    // bitmap 1 goes on to audioFx below.
    if (uid.type == BaseSessionInfo::Embrelo && bitmap == 2)
    {
        auto* r = FindRecord(devices, { uid.commsUID, BaseSessionInfo::Embrelo });
        return r != nullptr ? &r->audioFx2 : nullptr;
    }
    auto* r = FindRecord(devices, uid);
    return r != nullptr ? &r->audioFx : nullptr;
}

} // namespace

// The four processing pushes share one pattern: FxTarget picks the block, and a null target drops
// the value without a report.
void TaloPlexoSession::PushCompressorParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const CompressorParams& p)
{
    if (auto* fx = FxTarget(devices, uid, bitmap))
        StoreAndAnnounce(fx->compressor, p);
}

void TaloPlexoSession::PushNoiseGateParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const NoiseGateParams& p)
{
    if (auto* fx = FxTarget(devices, uid, bitmap))
        StoreAndAnnounce(fx->noiseGate, p);
}

void TaloPlexoSession::PushSheenexParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const SheenexParams& p)
{
    if (auto* fx = FxTarget(devices, uid, bitmap))
        StoreAndAnnounce(fx->sheenex, p);
}

void TaloPlexoSession::PushBassoloParams(BaseSessionInfo::UID uid, std::uint32_t bitmap, const BassoloParams& p)
{
    if (auto* fx = FxTarget(devices, uid, bitmap))
        StoreAndAnnounce(fx->bassolo, p);
}

// Types 21 and 16 alone take a pad value; for another type the call does nothing. OnPadChanged
// holds syncingDeviceSetting up during this call, so the record's answer is not pushed back.
void TaloPlexoSession::PushPad(BaseSessionInfo::UID uid, bool value)
{
    auto* r = FindRecord(devices, uid);
    if (r == nullptr)
        return;
    if (uid.type == 21)
        r->viskoStilo.pad.ForceSet(value);
    else if (uid.type == 16)
        r->viskoLite2.pad.ForceSet(value);
}

// Serves the two types PushPad does and also type 19; other types are ignored.
void TaloPlexoSession::PushHfBoost(BaseSessionInfo::UID uid, bool value)
{
    auto* r = FindRecord(devices, uid);
    if (r == nullptr)
        return;
    if (uid.type == 21)
        r->viskoStilo.hfBoost.ForceSet(value);
    else if (uid.type == 19)
        r->orlaTenor.hfBoost.ForceSet(value);
    else if (uid.type == 16)
        r->viskoLite2.hfBoost.ForceSet(value);
}
