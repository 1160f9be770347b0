#pragma once
// The model binders: free functions that join a device record's properties with the device object's when
// the session chains a record, and the unbinders that take the joins apart again when it unchains it.
//
// A join makes the device property the source and the record property its mirror (Property_Base::Bind): the
// record first takes the device's value, then a change on either side follows the other. A change made on the
// record reaches the device property through ForceSet, so the object's setter sends it even when the value is
// the same; a value read by a poll reaches the record through Set and its echo is ignored by the object while
// it polls. A one-way join only lets device values into the record.
//
// Unjoining removes only what the binder made: the pair's slots, and the rules it attached to the record
// (kept in the record's binderLinks). Views, mirrors and reactions that others attached to the record stay
// attached and follow it again as soon as the device is back.
//
// The binders are templates over the device classes: they name the device properties and nothing else.

#include "core/Property.h"
#include "devices/session/SessionInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace plexo::binding {

/** Both ways: the record takes the device's value, then each follows the other. */
template <typename T>
void Join(Property<T>& record, Property<T>& device)
{
    Property<T>::Bind(device, record);
}

/** Device to record only; the record takes the device's value first. */
template <typename T>
void JoinOneWay(Property<T>& record, Property<T>& device)
{
    record.Set(device.Get());
    device.Changed.connect(&Property<T>::ForceSet, &record);
}

/** Removes the pair's slots (both ways, and a one-way slot); other slots on either property stay. */
template <typename T>
void Unjoin(Property<T>& record, Property<T>& device)
{
    Property<T>::Unbind(device, record);
    device.Changed.disconnect(&Property<T>::ForceSet, &record);
}

/** Attaches a rule of the binder to a record signal; the record's binderLinks own it until the unchain. */
template <typename Signal, typename Slot>
void AttachRule(SessionInfo& record, Signal& signal, Slot&& slot)
{
    record.wireless.binderLinks.emplace_back(signal.connect(std::forward<Slot>(slot)));
}

/** Drops every rule the binders attached to the record, and nothing else. */
inline void DropRules(SessionInfo& record) { record.wireless.binderLinks.clear(); }

/** Applies a join or an unjoin to each pair the binders name. */
struct JoinBoth
{
    template <typename T>
    void operator()(Property<T>& record, Property<T>& device) const { Join(record, device); }
};
struct UnjoinBoth
{
    template <typename T>
    void operator()(Property<T>& record, Property<T>& device) const { Unjoin(record, device); }
};
inline constexpr UnjoinBoth kUnjoin {};

/** Forwards a record's request signal to the device's, keeping one forward only: a live link is cut first. */
inline void Forward(sigslot::signal_st<>& recordSignal, sigslot::signal_st<>* deviceSignal,
                    sigslot::scoped_connection& link)
{
    link.disconnect();
    if (deviceSignal != nullptr)
        link = recordSignal.connect([deviceSignal] { (*deviceSignal)(); });
}

/** Transmitters whose button mode the transmitter keeps on its own (no coupling, no comparison). */
inline bool HasOwnButtonMode(std::uint16_t product) { return product == 86 || product == 95 || product == 99; }

/** Transmitters of the first family, whose button mode 3 goes with recording mode 3. */
inline bool CouplesButtonAndRecMode(std::uint16_t product) { return product == 30 || product == 41 || product == 45; }

/** Sets the list property when the new list differs from the stored one (length or any element, in order). */
inline void StoreMismatches(Property<std::vector<BaseSessionInfo::UID>>& list, const std::vector<BaseSessionInfo::UID>& value)
{
    if (list.Get().size() == value.size() && std::equal(value.begin(), value.end(), list.Get().begin()))
        return;
    list.Set(value);
}

/** Whether a transmitter record holds the transmitter's recording mode, button mode and switch byte. */
template <typename Tx>
bool TransmitterInSync(SessionInfo& record, Tx& tx)
{
    const auto& w = record.wireless;
    return w.recMode.Get() == tx.recordingMode.Get()
           && (HasOwnButtonMode(w.transmitterProduct.Get()) || w.buttonMode.Get() == tx.buttonMode.Get())
           && w.recordSwitch.Get() == tx.command6Value.Get();
}

/** While the recording mode is 1 or 3 the record switch is held at 1. */
inline void ApplyRecordingModeRule(SessionInfo& record)
{
    const int mode = int(record.wireless.recMode.Get());
    if (mode == 1 || mode == 3)
        record.wireless.recordSwitch.Set(1);
}

// The join lists, each in its binder's order: op(record property, device property).

template <typename D, typename Op>
void VisitReceiverPart(SessionInfo& r, D& d, Op&& op)
{
    auto& w = r.wireless;
    op(w.outputGainMode, d.outputGainMode);
    op(w.coarseGain, d.coarseGain);
    op(w.outputFineGain, d.fineGain);
    op(w.outputPresetGain, d.presetGain);
    op(w.receiverSwitch, d.command6Value);
}

template <typename D, typename Op>
void VisitTransmitterPart(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.recordSwitch, d.command6Value);
    op(r.wireless.identify, d.command7Switch);
}

template <typename D, typename Op>
void VisitWexo2Rx(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.buttonMode, d.buttonMode);
    op(r.wireless.backLight, d.backLight);
    op(r.wireless.safetyChannel, d.safetyChannel);
}

/** Wexo2Tx after its recording mode. */
template <typename D, typename Op>
void VisitWexo2Tx(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.buttonMode, d.buttonMode);
    op(r.wireless.lavGain, d.lavGain);
    op(r.wireless.ledsBrightness, d.ledsBrightness);
}

template <typename D, typename Op>
void VisitTrimwiseAndLeds(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.trimwiseMode, d.trimwiseMode);
    op(r.wireless.trimwiseLevel, d.trimwiseLevel);
    op(r.wireless.ledsBrightness, d.ledsBrightness);
}

template <typename D, typename Op>
void VisitMirvexRx(SessionInfo& r, D& d, Op&& op)
{
    VisitTrimwiseAndLeds(r, d, op);
    op(r.wireless.pairingState, d.pairingState1);
    op(r.wireless.pairingState2, d.pairingState2);
    op(r.wireless.mirvexReceiverByte, d.option18);
    op(r.wireless.mirvexReceiverFlag, d.pairingComplete);
}

template <typename D, typename Op>
void VisitProvaRx(SessionInfo& r, D& d, Op&& op)
{
    auto& w = r.wireless;
    op(w.pairingState, d.pairingState1);
    op(w.pairingState2, d.pairingState2);
    op(w.backLight, d.backLight);
    op(w.trimwiseMode, d.trimwiseMode);
    op(w.trimwiseLevel, d.trimwiseLevel);
    op(w.inChargeCase, d.inCase);
    op(w.chargeCaseSerial, d.caseId);
    op(w.buttonMode, d.buttonMode);
    op(w.routing, d.routing);
    op(w.gainA, d.gainMode4);
    op(w.gainB, d.gainMode3);
    op(w.provaFlag39, d.outputMaskOn);
    op(w.frameRate, d.frameRate);
    op(w.provaFlag40, d.frameRateFlag);
    op(w.provaValue40, d.frameRateValue);
    op(w.provaByte39, d.outputMask);
    op(w.provaFlag36, d.option36);
}

/** ProvaTx: the fields before its recording mode, then those after. */
template <typename D, typename Op>
void VisitProvaTxAfterRecMode(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.inChargeCase, d.inCase);
    op(r.wireless.chargeCaseSerial, d.caseId);
    op(r.wireless.dropoutEnabled, d.dropoutEnabled);
    op(r.wireless.buttonMode, d.buttonMode);
    op(r.wireless.timeoutEnabled, d.option35);
}

template <typename D, typename Op>
void VisitQuizoAfterRecMode(SessionInfo& r, D& d, Op&& op)
{
    op(r.wireless.dropoutEnabled, d.dropoutEnabled);
    op(r.wireless.buttonMode, d.buttonMode);
    op(r.wireless.timeoutEnabled, d.option35);
    op(r.wireless.lockMute, d.option4);
}

/** The both-ways joins of a transmitter reached through a receiver. */
template <typename D, typename Op>
void VisitTxThru(SessionInfo& r, D& d, Op&& op)
{
    auto& w = r.wireless;
    op(w.clock, d.settingsWord);
    op(r.name, d.name);
    op(w.lavGain, d.lavGain);
    op(w.transmitterProduct, d.productId);
    op(w.trimwiseMode, d.trimwiseMode);
    op(w.trimwiseLevel, d.trimwiseLevel);
    op(w.ledsBrightness, d.ledsBrightness);
    op(w.timeoutEnabled, d.timeoutEnabled);
    op(w.lockMute, d.lockMute);
}

template <typename D, typename Op>
void VisitDepthSparklePunch(records::DepthSparklePunchInfo& r, D& d, Op&& op)
{
    op(r.depth, d.depth);
    op(r.sparkle, d.sparkle);
    op(r.punch, d.punch);
    op(r.advancedProcessing, d.advancedProcessing);
    op(r.bypassProcessing, d.bypassProcessing);
}

} // namespace plexo::binding

// ---- Wireless binders ----------------------------------------------------------------------------------

template <typename D>
void ChainWirelessDevice(SessionInfo& r, D& d)
{
    using namespace plexo::binding;
    JoinOneWay(r.wireless.batteryLevel, d.batteryLevel);
    Join(r.wireless.clock, d.settingsWord);
    Join(r.name, d.name);
    Join(r.wireless.updaterFlag, d.updaterOption);
}

template <typename D>
void UnchainWirelessDevice(SessionInfo& r, D& d)
{
    using namespace plexo::binding;
    Unjoin(r.wireless.batteryLevel, d.batteryLevel);
    Unjoin(r.wireless.clock, d.settingsWord);
    Unjoin(r.name, d.name);
    Unjoin(r.wireless.updaterFlag, d.updaterOption);
}

template <typename D>
void ChainWirelessRx(SessionInfo& r, D& d)
{
    ChainWirelessDevice(r, d);
    plexo::binding::VisitReceiverPart(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void UnchainWirelessRx(SessionInfo& r, D& d)
{
    UnchainWirelessDevice(r, d);
    plexo::binding::VisitReceiverPart(r, d, plexo::binding::kUnjoin);
}

template <typename D>
void ChainWirelessTx(SessionInfo& r, D& d)
{
    ChainWirelessDevice(r, d);
    plexo::binding::VisitTransmitterPart(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void UnchainWirelessTx(SessionInfo& r, D& d)
{
    UnchainWirelessDevice(r, d);
    plexo::binding::VisitTransmitterPart(r, d, plexo::binding::kUnjoin);
    plexo::binding::DropRules(r);
}

/** The recording-mode rule, then the join of the recording mode (so the join's first Set already applies it). */
template <typename RecMode>
void ChainWirelessRecMode(SessionInfo& r, RecMode& d)
{
    using plexo::binding::AttachRule;
    AttachRule(r, r.wireless.recMode.Changed, [&r](const auto&) { plexo::binding::ApplyRecordingModeRule(r); });
    AttachRule(r, r.wireless.recordSwitch.Changed, [&r](const auto&) { plexo::binding::ApplyRecordingModeRule(r); });
    plexo::binding::Join(r.wireless.recMode, d.recordingMode);
}

template <typename D>
void ChainWexo2Rx(SessionInfo& r, D& d)
{
    ChainWirelessRx(r, d);
    plexo::binding::VisitWexo2Rx(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void ChainWexo2Tx(SessionInfo& r, D& d)
{
    ChainWirelessTx(r, d);
    ChainWirelessRecMode(r, d);
    plexo::binding::VisitWexo2Tx(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void ChainMirvexRx(SessionInfo& r, D& d)
{
    ChainWirelessRx(r, d);
    plexo::binding::VisitMirvexRx(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void ChainMirvexTx(SessionInfo& r, D& d)
{
    ChainWirelessTx(r, d);
    plexo::binding::VisitTrimwiseAndLeds(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void ChainProvaRx(SessionInfo& r, D& d)
{
    ChainWirelessRx(r, d);
    plexo::binding::VisitProvaRx(r, d, plexo::binding::JoinBoth {});
    plexo::binding::Forward(r.wireless.requestSignal, &d.resendFrameRate, r.wireless.requestLink);
}

template <typename D>
void UnchainProvaRx(SessionInfo& r, D& d)
{
    UnchainWirelessRx(r, d);
    plexo::binding::VisitProvaRx(r, d, plexo::binding::kUnjoin);
    r.wireless.requestLink.disconnect();
}

template <typename D>
void ChainProvaTx(SessionInfo& r, D& d)
{
    ChainWirelessTx(r, d);
    plexo::binding::VisitTrimwiseAndLeds(r, d, plexo::binding::JoinBoth {});
    ChainWirelessRecMode(r, d);
    plexo::binding::VisitProvaTxAfterRecMode(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void UnchainProvaTx(SessionInfo& r, D& d)
{
    using namespace plexo::binding;
    UnchainWirelessTx(r, d);
    VisitTrimwiseAndLeds(r, d, kUnjoin);
    Unjoin(r.wireless.recMode, d.recordingMode);
    VisitProvaTxAfterRecMode(r, d, kUnjoin);
}

template <typename D>
void ChainQuizo(SessionInfo& r, D& d)
{
    ChainWirelessTx(r, d);
    plexo::binding::VisitTrimwiseAndLeds(r, d, plexo::binding::JoinBoth {});
    ChainWirelessRecMode(r, d);
    plexo::binding::VisitQuizoAfterRecMode(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void ChainTindrelRx(SessionInfo& r, D& d)
{
    ChainWirelessRx(r, d);
}

template <typename D>
void ChainTindrelTx(SessionInfo& r, D& d)
{
    ChainWirelessTx(r, d);
}

/** Brings the transmitter's own values into the record, without joining anything. */
template <typename Tx>
void SyncWirelessTxThru(SessionInfo& r, Tx& tx)
{
    auto& w = r.wireless;
    r.name.Set(tx.name.Get());
    w.batteryLevel.Set(tx.batteryLevel.Get());
    w.clock.Set(tx.settingsWord.Get());
    w.recordSwitch.Set(tx.command6Value.Get());
    w.ledsBrightness.Set(tx.ledsBrightness.Get());
    w.lavGain.Set(tx.lavGain.Get());
    w.transmitterProduct.Set(tx.productId.Get());
    w.trimwiseMode.Set(tx.trimwiseMode.Get());
    w.buttonMode.Set(tx.buttonMode.Get());
    w.recMode.Set(tx.recordingMode.Get());
    w.lockMute.Set(tx.lockMute.Get());
}

/** Keeps the record's uid in the mismatch list exactly while the record and the transmitter differ. */
template <typename Tx>
void UpdateTransmitterMismatch(SessionInfo& r, Tx& tx, Property<std::vector<BaseSessionInfo::UID>>& mismatches)
{
    using namespace plexo::binding;
    if (HasOwnButtonMode(r.wireless.transmitterProduct.Get()))
        tx.buttonMode.Set(r.wireless.buttonMode.Get());
    if (tx.command30Switch.Get())
        return; // the transmitter is busy: its values say nothing now

    auto list = mismatches.Get();
    const auto found = std::find(list.begin(), list.end(), r.uid);
    const bool inSync = TransmitterInSync(r, tx);
    if (found != list.end() && inSync)
        list.erase(found);
    else if (found == list.end() && !inSync)
        list.push_back(r.uid);
    StoreMismatches(mismatches, list);
}

template <typename Tx>
void ChainWirelessTxThru(SessionInfo& r, Tx& tx, Property<std::vector<BaseSessionInfo::UID>>& mismatches)
{
    using namespace plexo::binding;
    using Rec = plexo::records::RecordingModeType;
    using Button = plexo::records::ButtonModeType;
    auto& w = r.wireless;

    SyncWirelessTxThru(r, tx);
    JoinOneWay(w.batteryLevel, tx.batteryLevel);
    VisitTxThru(r, tx, JoinBoth {});

    auto* list = &mismatches;
    AttachRule(r, w.recMode.Changed, [&r, &tx, list](const Rec& v) {
        UpdateTransmitterMismatch(r, tx, *list);
        ApplyRecordingModeRule(r);
        if (!CouplesButtonAndRecMode(r.wireless.transmitterProduct.Get()))
            return;
        if (int(v) == 3)
            r.wireless.buttonMode.Set(Button(3));
        else if (int(r.wireless.buttonMode.Get()) == 3)
            r.wireless.buttonMode.Set(Button(0));
    });
    AttachRule(r, w.buttonMode.Changed, [&r, &tx, list](const Button& v) {
        UpdateTransmitterMismatch(r, tx, *list);
        ApplyRecordingModeRule(r);
        if (!CouplesButtonAndRecMode(r.wireless.transmitterProduct.Get()))
            return;
        if (int(v) == 3)
            r.wireless.recMode.Set(Rec(3));
        else if (int(r.wireless.recMode.Get()) == 3)
            r.wireless.recMode.Set(Rec(0));
    });
    AttachRule(r, w.recordSwitch.Changed, [&r, &tx, list](const std::uint8_t&) {
        UpdateTransmitterMismatch(r, tx, *list);
        ApplyRecordingModeRule(r);
    });

    JoinOneWay(w.recMode, tx.recordingMode);
    JoinOneWay(w.buttonMode, tx.buttonMode);
    JoinOneWay(w.recordSwitch, tx.command6Value);
}

/** Takes apart what ChainWirelessTxThru joined and the rules it attached; other listeners stay. */
template <typename Tx>
void UnchainWirelessTxThru(SessionInfo& r, Tx& tx)
{
    using namespace plexo::binding;
    auto& w = r.wireless;
    tx.batteryLevel.Changed.disconnect(&Property<std::uint8_t>::ForceSet, &w.batteryLevel);
    VisitTxThru(r, tx, [](auto& record, auto& device) {
        std::remove_reference_t<decltype(record)>::Unbind(device, record);
    });
    DropRules(r);
    tx.recordingMode.Changed.disconnect(&Property<plexo::records::RecordingModeType>::ForceSet, &w.recMode);
    tx.buttonMode.Changed.disconnect(&Property<plexo::records::ButtonModeType>::ForceSet, &w.buttonMode);
    tx.command6Value.Changed.disconnect(&Property<std::uint8_t>::ForceSet, &w.recordSwitch);
}

// ---- Microphone binders --------------------------------------------------------------------------------

/** The record's processing block and the device's four processing properties and restore request. */
inline void ChainBrisaFx(AllAudioFxParams& r, Property<CompressorParams>& compressor,
                         Property<NoiseGateParams>& noiseGate, Property<SheenexParams>& sheenex,
                         Property<BassoloParams>& bassolo, sigslot::signal_st<>* restoreDefaults)
{
    using namespace plexo::binding;
    r.compressor.Set(compressor.Get());
    r.noiseGate.Set(noiseGate.Get());
    r.sheenex.Set(sheenex.Get());
    r.bassolo.Set(bassolo.Get());
    Join(r.compressor, compressor);
    Join(r.noiseGate, noiseGate);
    Join(r.sheenex, sheenex);
    Join(r.bassolo, bassolo);
    Forward(r.restoreDefaults, restoreDefaults, r.restoreLink);
}

inline void UnchainBrisaFx(AllAudioFxParams& r, Property<CompressorParams>& compressor,
                           Property<NoiseGateParams>& noiseGate, Property<SheenexParams>& sheenex,
                           Property<BassoloParams>& bassolo)
{
    using namespace plexo::binding;
    Unjoin(r.compressor, compressor);
    Unjoin(r.noiseGate, noiseGate);
    Unjoin(r.sheenex, sheenex);
    Unjoin(r.bassolo, bassolo);
    r.restoreLink.disconnect();
}

inline void ChainInputControl(InputControlInfo& r, Property<bool>& levelSwitch, Property<std::uint8_t>& level)
{
    plexo::binding::Join(r.levelEnabled, levelSwitch);
    plexo::binding::Join(r.level, level);
}

inline void UnchainInputControl(InputControlInfo& r, Property<bool>& levelSwitch, Property<std::uint8_t>& level)
{
    plexo::binding::Unjoin(r.levelEnabled, levelSwitch);
    plexo::binding::Unjoin(r.level, level);
}

template <typename D>
void ChainDepthSparklePunch(plexo::records::DepthSparklePunchInfo& r, D& d)
{
    plexo::binding::VisitDepthSparklePunch(r, d, plexo::binding::JoinBoth {});
}

template <typename D>
void UnchainDepthSparklePunch(plexo::records::DepthSparklePunchInfo& r, D& d)
{
    plexo::binding::VisitDepthSparklePunch(r, d, plexo::binding::kUnjoin);
}

inline void UnchainHpf(Property<HighPassFiltrable>& r, Property<HighPassFiltrable>& device)
{
    plexo::binding::Unjoin(r, device);
}

/** The flags of a microphone model: each record flag first takes the device's value, then each is joined. */
template <typename... Pairs>
void ChainFlags(Pairs... pairs)
{
    (pairs.first->Set(pairs.second->Get()), ...);
    (plexo::binding::Join(*pairs.first, *pairs.second), ...);
}

template <typename... Pairs>
void UnchainFlags(Pairs... pairs)
{
    (plexo::binding::Unjoin(*pairs.first, *pairs.second), ...);
}

template <typename R, typename D>
std::pair<Property<R>*, Property<R>*> Flag(Property<R>& record, Property<R>& device)
{
    return { &record, &device };
}

// The record's `identify` of a microphone is the device's command-5 switch (`unreportedSwitch`).

template <typename D> void ChainViskoLite2(ViskoLite2SessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.pad, d.pad), Flag<bool, D>(r.hfBoost, d.hfBoost), Flag<bool, D>(r.identify, d.unreportedSwitch)); }
template <typename D> void ChainViskoStilo(ViskoStiloSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.pad, d.pad), Flag<bool, D>(r.hfBoost, d.hfBoost), Flag<bool, D>(r.identify, d.unreportedSwitch)); }
template <typename D> void ChainOrlaBasso(OrlaBassoSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.inputMute, d.inputMute), Flag<bool, D>(r.identify, d.unreportedSwitch)); }
template <typename D> void ChainOrlaAlto(OrlaAltoSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.inputMute, d.inputMute), Flag<bool, D>(r.identify, d.unreportedSwitch)); }
template <typename D> void ChainOrlaTenor(OrlaTenorSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.hfBoost, d.hfBoost), Flag<bool, D>(r.identify, d.unreportedSwitch)); }
template <typename D> void ChainCardino(CardinoSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.identify, d.unreportedSwitch), Flag<bool, D>(r.inputMute, d.inputMute)); }
/** The TolvaUsb's status flag is its command-5 switch as the device reports it. */
template <typename D> void ChainTolvaUsb(TolvaUsbSessionInfo& r, D& d)
{ ChainFlags(Flag<bool, D>(r.statusFlag, d.unreportedSwitch), Flag<bool, D>(r.inputMute, d.inputMute)); }
template <typename D> void ChainCardova(CardovaSessionInfo& r, D& d)
{
    ChainFlags(Flag<bool, D>(r.hfBoost, d.hfBoost), Flag<bool, D>(r.identify, d.unreportedSwitch));
    plexo::binding::Forward(r.requestSignal, &d.RestoreDefaults, r.requestLink);
}
