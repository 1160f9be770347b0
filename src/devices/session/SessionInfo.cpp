/*
 * Returns a device record to its freshly constructed state without notifying listeners, and sorts
 * device type numbers into wireless families. One list pairs the matching properties of two
 * records and hands each pair to a callable. The reset runs that list over the live record and a
 * fresh one, storing each fresh value while the property's signals are blocked. Plain fields have
 * no signals, so they are assigned directly, and the forwarding links are cut last. The type tests
 * depend on the number alone.
 */
#include "devices/session/SessionInfo.h"

namespace {

/** Calls f(a.x, b.x) for every property of the two records, in declaration order. */
template <typename F>
void VisitProperties(SessionInfo& a, SessionInfo& b, F&& f)
{
    // A property left out of this list keeps its old value through a reset, so one added to
    // SessionInfo needs a line here too. The value types differ, so f must be generic.
    f(a.name, b.name);
    f(a.connected, b.connected);
    f(a.hpf, b.hpf);
    f(a.hpf2, b.hpf2);
    // The pairs hold addresses, so copying them into the list and into x and y still lets f work
    // on the records' own properties.
    for (auto [x, y] : { std::pair { &a.audioFx, &b.audioFx }, std::pair { &a.audioFx2, &b.audioFx2 } })
    {
        f(x->compressor, y->compressor);
        f(x->noiseGate, y->noiseGate);
        f(x->sheenex, y->sheenex);
        f(x->bassolo, y->bassolo);
    }
    for (auto [x, y] : { std::pair { &a.inputGain, &b.inputGain }, std::pair { &a.inputGain2, &b.inputGain2 } })
    {
        f(x->gainDB, y->gainDB);
        f(x->minGainDB, y->minGainDB);
        f(x->maxGainDB, y->maxGainDB);
        f(x->gainStepDB, y->gainStepDB);
        f(x->hasGainControl, y->hasGainControl);
    }
    for (auto [x, y] : { std::pair { &a.inputControl, &b.inputControl }, std::pair { &a.inputControl2, &b.inputControl2 } })
    {
        f(x->levelEnabled, y->levelEnabled);
        f(x->level, y->level);
    }
    f(a.depthSparklePunch.depth, b.depthSparklePunch.depth);
    f(a.depthSparklePunch.sparkle, b.depthSparklePunch.sparkle);
    f(a.depthSparklePunch.punch, b.depthSparklePunch.punch);
    f(a.depthSparklePunch.advancedProcessing, b.depthSparklePunch.advancedProcessing);
    f(a.depthSparklePunch.bypassProcessing, b.depthSparklePunch.bypassProcessing);

    auto& w = a.wireless;
    auto& v = b.wireless;
    f(w.batteryLevel, v.batteryLevel);
    f(w.clock, v.clock);
    f(w.backLight, v.backLight);
    f(w.outputGainMode, v.outputGainMode);
    f(w.coarseGain, v.coarseGain);
    f(w.outputFineGain, v.outputFineGain);
    f(w.outputPresetGain, v.outputPresetGain);
    f(w.receiverSwitch, v.receiverSwitch);
    f(w.safetyChannel, v.safetyChannel);
    f(w.recordSwitch, v.recordSwitch);
    f(w.ledsBrightness, v.ledsBrightness);
    f(w.lavGain, v.lavGain);
    f(w.identify, v.identify);
    f(w.massStorageState, v.massStorageState);
    f(w.massStoragePath, v.massStoragePath);
    f(w.trimwiseMode, v.trimwiseMode);
    f(w.trimwiseLevel, v.trimwiseLevel);
    f(w.mirvexReceiverByte, v.mirvexReceiverByte);
    f(w.transmitterProduct, v.transmitterProduct);
    f(w.pairingState, v.pairingState);
    f(w.pairingState2, v.pairingState2);
    f(w.mirvexReceiverFlag, v.mirvexReceiverFlag);
    f(w.updaterFlag, v.updaterFlag);
    f(w.buttonMode, v.buttonMode);
    f(w.recMode, v.recMode);
    f(w.routing, v.routing);
    f(w.gainA, v.gainA);
    f(w.gainB, v.gainB);
    f(w.provaFlag39, v.provaFlag39);
    f(w.frameRate, v.frameRate);
    f(w.provaFlag40, v.provaFlag40);
    f(w.provaValue40, v.provaValue40);
    f(w.provaByte39, v.provaByte39);
    f(w.provaFlag36, v.provaFlag36);
    f(w.inChargeCase, v.inChargeCase);
    f(w.chargeCaseSerial, v.chargeCaseSerial);
    f(w.dropoutEnabled, v.dropoutEnabled);
    f(w.timeoutEnabled, v.timeoutEnabled);
    f(w.lockMute, v.lockMute);

    // The model-specific blocks are visited without asking the device type, since every record
    // carries them all.
    f(a.embrelo.channelMode, b.embrelo.channelMode);
    f(a.viskoLite2.pad, b.viskoLite2.pad);
    f(a.viskoLite2.hfBoost, b.viskoLite2.hfBoost);
    f(a.viskoLite2.identify, b.viskoLite2.identify);
    f(a.orlaTenor.hfBoost, b.orlaTenor.hfBoost);
    f(a.orlaTenor.identify, b.orlaTenor.identify);
    f(a.orlaAlto.inputMute, b.orlaAlto.inputMute);
    f(a.orlaAlto.identify, b.orlaAlto.identify);
    f(a.orlaBasso.inputMute, b.orlaBasso.inputMute);
    f(a.orlaBasso.identify, b.orlaBasso.identify);
    f(a.cardova.hfBoost, b.cardova.hfBoost);
    f(a.cardova.identify, b.cardova.identify);
    f(a.viskoStilo.pad, b.viskoStilo.pad);
    f(a.viskoStilo.hfBoost, b.viskoStilo.hfBoost);
    f(a.viskoStilo.identify, b.viskoStilo.identify);
    f(a.cardino.identify, b.cardino.identify);
    f(a.cardino.inputMute, b.cardino.inputMute);
    f(a.tolvaUsb.statusFlag, b.tolvaUsb.statusFlag);
    f(a.tolvaUsb.inputMute, b.tolvaUsb.inputMute);
    f(a.farovin.statusFlag, b.farovin.statusFlag);
}

/** Stores a value without calling any slot (and so without reaching a bound peer). */
template <typename P>
void SetSilently(P& property, const typename P::value_type& value)
{
    // The earlier block states are kept so that a signal the caller had already blocked stays
    // blocked afterwards. If only Changed was blocked on entry, only Changing is unblocked at the
    // end.
    const bool changingBlocked = property.Changing.blocked();
    const bool changedBlocked = property.Changed.blocked();
    property.Changing.block();
    property.Changed.block();
    property.Set(value);
    if (!changingBlocked)
        property.Changing.unblock();
    if (!changedBlocked)
        property.Changed.unblock();
}

} // namespace

namespace plexo {

void RestoreDefaultsSilently(SessionInfo& info)
{
    // The defaults come from the member initialisers, so they need no second copy here:
    // trimwiseLevel returns to 20 and dropoutEnabled to true, not to zero and false.
    SessionInfo fresh;
    VisitProperties(info, fresh, [](auto& target, auto& source) { SetSilently(target, source.Get()); });
    // With the default uid back in place, IsFree() returns true for this record.
    info.uid = fresh.uid;
    info.serialNumber = fresh.serialNumber;
    info.firmwareVersion = fresh.firmwareVersion;
    info.wireless.massStorageRequested = fresh.wireless.massStorageRequested;
    // Once cut, later emissions of restoreDefaults or requestSignal no longer reach the old device
    // object. The wireless binderLinks are not touched here; unchaining drops those.
    info.audioFx.restoreLink.disconnect();
    info.audioFx2.restoreLink.disconnect();
    info.wireless.requestLink.disconnect();
    info.cardova.requestLink.disconnect();
}

bool HasWirelessResets(int type) noexcept
{
    // Types 11 and 12 are wireless too but fall outside both ranges, so they give false, as does
    // 5.
    return (type >= 1 && type <= 4) || (type >= 6 && type <= 10) || type == 13 || type == 14;
}

bool IsRecordingTransmitterType(int type) noexcept
{
    // Types 13 and 14 pass HasWirelessResets but not this test, because they are reached through a
    // receiver.
    return type == 2 || type == 4 || type == 7 || type == 8 || type == 10;
}

// Shares no type with IsRecordingTransmitterType; the two sets together with 13 and 14 make up
// exactly what HasWirelessResets accepts. Receiver type 11 gives false.
bool IsTransmitterHostType(int type) noexcept { return type == 1 || type == 3 || type == 6 || type == 9; }

} // namespace plexo
