/*
 * Maps a numeric device type to a concrete class in three matching switches: one builds the
 * object, one joins its properties to a session record and one undoes those links. The type isn't
 * stored here, so the caller must pass Join and Unjoin the number the object was built with, and
 * Unjoin the same record as Join. Wireless types are handled in the switches themselves, and other
 * numbers go on to a microphone counterpart. Methods without a type number test the object's
 * runtime class instead and have a neutral result for objects of other classes.
 */
#pragma once
// Builds the device object of each device type and joins it with its record, over a set of device classes.
//
// `Models` names the classes: the wireless bases and models (WirelessDevice, WirelessRxDevice, WirelessTxDevice,
// WirelessTxThruDevice, Wexo2Rx, Wexo2Tx, MirvexRx, MirvexTx, ProvaRx, ProvaTx, Quizo, TindrelRx, TindrelTx),
// and, when `kHasMicrophones` is true, the USB microphones (their base UsbMicrophone, OrlaSeries, OrlaBasso,
// OrlaTenor, OrlaAlto, ViskoLite2, ViskoStilo, Cardova, Cardino, TolvaUsb, Farovin, Embrelo) with their `FxEnable` option and three
// hooks the classes leave to the set: `ProcessingRestore(object)` (the restore request of an input's processing,
// or null), `JoinSecondInput(record, embrelo)` and `UnjoinSecondInput(record, embrelo)`.

#include "devices/session/ModelBinders.h"
#include "devices/session/SessionServices.h"

#include <memory>

namespace plexo {

template <typename Models>
class DeviceModelKit : public DeviceObjectAccess
{
public:
    using Mismatches = Property<std::vector<BaseSessionInfo::UID>>;

    // Also true for a transmitter reached through its receiver, because that class derives from
    // the transmitter base.
    bool IsWirelessTransmitter(CommsTargeteable& object) override { return AsTx(object) != nullptr; }

    void SetMassStorage(CommsTargeteable& object, bool on) override
    {
        // An object of another class is left alone. For a transmitter the call also stops its poll
        // timer before the request goes out.
        if (auto* tx = AsTx(object))
            tx->SetMassStorage(on);
    }

    // Gives the value stored by the last successful info poll and sends nothing to the device. An
    // empty optional means the object isn't a transmitter, which differs from a transmitter whose
    // value is still 0.
    std::optional<std::uint32_t> GetStorageIdentifier(CommsTargeteable& object) override
    {
        if (auto* tx = AsTx(object))
            return tx->report15Value.Get();
        return std::nullopt;
    }

    CommsTargeteable* GetTransmitter(CommsTargeteable& receiver, int index) override
    {
        auto* rx = dynamic_cast<typename Models::WirelessRxDevice*>(&receiver);
        if (rx == nullptr)
            return nullptr;
        // The pointer is borrowed: the receiver keeps ownership, so it mustn't be used after the
        // receiver is gone. An index other than 0 or 1 gives null.
        return index == 0 ? rx->transmitter1.get() : index == 1 ? rx->transmitter2.get() : nullptr;
    }

    // A snapshot of stored properties, without device traffic. An empty slot still yields a
    // report, with its present flag false, while an empty optional means the object is of another
    // class.
    std::optional<TransmitterReport> ReadTransmitter(CommsTargeteable& transmitter) override
    {
        auto* tx = AsThru(transmitter);
        if (tx == nullptr)
            return std::nullopt;
        return TransmitterReport { tx->present.Get(), tx->productId.Get(), tx->firmwareVersion.Get(),
                                   tx->serialNumber.Get() };
    }

    // The result tells whether the request was taken: only the Orla series has the flag, and for
    // other objects nothing is changed.
    bool RequestRestoreOnAttach(CommsTargeteable& object) override
    {
        // The condition depends on the template argument, so for a set without microphones this
        // block is dropped and its class names needn't exist.
        if constexpr (Models::kHasMicrophones)
        {
            if (auto* series = dynamic_cast<typename Models::OrlaSeries*>(&object))
            {
                series->restoreOnAttach.Set(true);
                return true;
            }
        }
        return false;
    }

    // The caller owns the result, and null means that the type is unknown. For example, type 5
    // matches no case here or in BuildMicrophone.
    std::unique_ptr<CommsTargeteable> Build(int type, HidDevices& hid, int hostCode) override
    {
        const bool receiverOption = hostCode == 3 || hostCode == 4;
        switch (type)
        {
            case 1: return std::make_unique<typename Models::Wexo2Rx>(hid, receiverOption);
            case 2: return std::make_unique<typename Models::Wexo2Tx>(hid);
            case 3: return std::make_unique<typename Models::MirvexRx>(hid, receiverOption);
            case 4: return std::make_unique<typename Models::MirvexTx>(hid);
            // Types 6 and 9 share a class, as do 7 and 8 below. The number still matters
            // afterwards, because only 6 and 7 have their high-pass filter joined.
            case 6: case 9: return std::make_unique<typename Models::ProvaRx>(hid, receiverOption);
            case 7: case 8: return std::make_unique<typename Models::ProvaTx>(hid);
            case 10: return std::make_unique<typename Models::Quizo>(hid);
            case 11: return std::make_unique<typename Models::TindrelRx>(hid, receiverOption);
            case 12: return std::make_unique<typename Models::TindrelTx>(hid);
            default: return BuildMicrophone(type, hid, hostCode);
        }
    }

    // Both bases are tried, since the object alone doesn't say which family it belongs to; one
    // that has neither base is left as it is.
    void StartPolling(CommsTargeteable& object) override
    {
        if (auto* wireless = dynamic_cast<typename Models::WirelessDevice*>(&object))
            wireless->polling.Set(true);
        if constexpr (Models::kHasMicrophones)
        {
            if (auto* microphone = dynamic_cast<typename Models::UsbMicrophone*>(&object))
                microphone->polling.Set(true);
        }
    }

    // The counterpart of StartPolling, with the same two casts, so whatever was switched on there
    // can be switched off here.
    void StopPolling(CommsTargeteable& object) override
    {
        if (auto* wireless = dynamic_cast<typename Models::WirelessDevice*>(&object))
            wireless->polling.Set(false);
        if constexpr (Models::kHasMicrophones)
        {
            if (auto* microphone = dynamic_cast<typename Models::UsbMicrophone*>(&object))
                microphone->polling.Set(false);
        }
    }

    // Links record and object for as long as both exist or until Unjoin. The type must fit the
    // object's class: type 1 with a Wexo2Tx, for instance, throws std::bad_cast from the reference
    // cast.
    void Join(int type, SessionInfo& r, CommsTargeteable& object) override
    {
        switch (type)
        {
            case 1: ChainWexo2Rx(r, As<typename Models::Wexo2Rx>(object)); break;
            case 2: ChainWexo2Tx(r, As<typename Models::Wexo2Tx>(object)); break;
            case 3: ChainMirvexRx(r, As<typename Models::MirvexRx>(object)); break;
            case 4: ChainMirvexTx(r, As<typename Models::MirvexTx>(object)); break;
            case 6: case 9:
            {
                auto& rx = As<typename Models::ProvaRx>(object);
                ChainProvaRx(r, rx);
                // Type 9 goes without this link, and Unjoin repeats the same test. Change both
                // together.
                if (type == 6)
                    binding::Join(r.hpf, rx.hpf);
                break;
            }
            case 7: case 8:
            {
                auto& tx = As<typename Models::ProvaTx>(object);
                ChainProvaTx(r, tx);
                // Same split as for the receivers: type 7 has the filter link, type 8 doesn't.
                if (type == 7)
                    binding::Join(r.hpf, tx.hpf);
                break;
            }
            case 10:
                ChainQuizo(r, As<typename Models::Quizo>(object));
                binding::Join(r.hpf, As<typename Models::Quizo>(object).hpf);
                break;
            case 11: ChainTindrelRx(r, As<typename Models::TindrelRx>(object)); break;
            case 12: ChainTindrelTx(r, As<typename Models::TindrelTx>(object)); break;
            // Numbers not listed above reach the microphone switch, which ignores those it doesn't
            // know either.
            default: JoinMicrophone(type, r, object); break;
        }
    }

    // Has to undo every link that Join makes for the same type, so a property added to one switch
    // or its binders needs its counterpart here. A link left behind would keep passing changes
    // between a record and an object that no longer belong together.
    void Unjoin(int type, SessionInfo& r, CommsTargeteable& object) override
    {
        using namespace binding;
        switch (type)
        {
            case 1:
            {
                auto& d = As<typename Models::Wexo2Rx>(object);
                UnchainWirelessRx(r, d);
                // The visitor walks the model's own pairs, and `kUnjoin` selects the undoing
                // action for each of them.
                VisitWexo2Rx(r, d, kUnjoin);
                break;
            }
            case 2:
            {
                auto& d = As<typename Models::Wexo2Tx>(object);
                UnchainWirelessTx(r, d);
                // The recording mode isn't covered by the shared transmitter part, so it's undone
                // by name, here and for the Quizo.
                binding::Unjoin(r.wireless.recMode, d.recordingMode);
                VisitWexo2Tx(r, d, kUnjoin);
                break;
            }
            case 3:
            {
                auto& d = As<typename Models::MirvexRx>(object);
                UnchainWirelessRx(r, d);
                VisitMirvexRx(r, d, kUnjoin);
                break;
            }
            case 4:
            {
                auto& d = As<typename Models::MirvexTx>(object);
                UnchainWirelessTx(r, d);
                VisitTrimwiseAndLeds(r, d, kUnjoin);
                break;
            }
            case 6: case 9:
            {
                auto& d = As<typename Models::ProvaRx>(object);
                UnchainProvaRx(r, d);
                // Mirrors the condition in Join; type 9 has no filter link to undo.
                if (type == 6)
                    UnchainHpf(r.hpf, d.hpf);
                break;
            }
            case 7: case 8:
            {
                auto& d = As<typename Models::ProvaTx>(object);
                UnchainProvaTx(r, d);
                // Mirrors Join again: only type 7 has this link.
                if (type == 7)
                    UnchainHpf(r.hpf, d.hpf);
                break;
            }
            case 10:
            {
                auto& d = As<typename Models::Quizo>(object);
                UnchainWirelessTx(r, d);
                VisitTrimwiseAndLeds(r, d, kUnjoin);
                binding::Unjoin(r.wireless.recMode, d.recordingMode);
                VisitQuizoAfterRecMode(r, d, kUnjoin);
                UnchainHpf(r.hpf, d.hpf);
                break;
            }
            case 11: UnchainWirelessRx(r, As<typename Models::TindrelRx>(object)); break;
            case 12: UnchainWirelessTx(r, As<typename Models::TindrelTx>(object)); break;
            default: UnjoinMicrophone(type, r, object); break;
        }
    }

    // Joins a relayed transmitter to its own record. The filter is linked whatever the product,
    // unlike the directly plugged types, because the product is known only from a later status.
    // Other objects are ignored.
    void JoinTransmitter(SessionInfo& r, CommsTargeteable& object, Mismatches& mismatches) override
    {
        if (auto* tx = AsThru(object))
        {
            ChainWirelessTxThru(r, *tx, mismatches);
            binding::Join(r.hpf, tx->hpf);
        }
    }

    // Undoes both parts of JoinTransmitter and needs the same record; an object of another class
    // is ignored there as well as here.
    void UnjoinTransmitter(SessionInfo& r, CommsTargeteable& object) override
    {
        if (auto* tx = AsThru(object))
        {
            UnchainWirelessTxThru(r, *tx);
            UnchainHpf(r.hpf, tx->hpf);
        }
    }

    // Points into the transmitter itself, so it's valid only while that object lives. Null means
    // the object isn't a relayed transmitter.
    Property<bool>* TransmitterPresent(CommsTargeteable& object) override
    {
        auto* tx = AsThru(object);
        return tx != nullptr ? &tx->present : nullptr;
    }

    bool TransmitterInSync(SessionInfo& r, CommsTargeteable& object) override
    {
        auto* tx = AsThru(object);
        // An object without a relayed transmitter has nothing to compare and counts as in sync, so
        // a caller waiting for agreement isn't held up by it.
        return tx == nullptr || binding::TransmitterInSync(r, *tx);
    }

    // Types other than 23 and 24 have no table and keep their settings.
    void ApplyPostUpdateDefaults(int type, CommsTargeteable& object) override
    {
        if constexpr (Models::kHasMicrophones)
        {
            if (type == 23)
                RestoreProcessing(As<typename Models::TolvaUsb>(object), kTolvaDefaults);
            else if (type == 24)
                RestoreProcessing(As<typename Models::Farovin>(object), kFarovinDefaults);
        }
    }

private:
    // The reference form throws std::bad_cast on a wrong class, so it's used where the type number
    // already fixes the class. The pointer helpers below return null instead and serve as the
    // class test.
    template <typename T>
    static T& As(CommsTargeteable& object) { return dynamic_cast<T&>(object); }
    static typename Models::WirelessTxDevice* AsTx(CommsTargeteable& o) { return dynamic_cast<typename Models::WirelessTxDevice*>(&o); }
    static typename Models::WirelessTxThruDevice* AsThru(CommsTargeteable& o) { return dynamic_cast<typename Models::WirelessTxThruDevice*>(&o); }

    /** What a microphone's processing is put back to after an update; a missing entry keeps the device's value. */
    struct PostUpdateDefaults
    {
        // Read by position in RestoreProcessing: threshold, attack, hold, release, range,
        // hysteresis.
        float gate[6];
        // Whether a compressor in mode 1 is restored too; mode 2 is restored regardless.
        bool gen1Restored;
        // Drive, tune and extra, in that order.
        float bassolo[3];
        // Harmonics, tune and extra, in that order.
        float sheenex[3];
        // True switches the gate off; false leaves its switch as found, it doesn't switch it on.
        bool gateSwitchedOff;
        // Depth, sparkle and punch, in that order.
        std::uint8_t macro[3];
        // Unlike the gate switch, this is written in both cases, so false actively clears the
        // bypass.
        bool bypass;
    };
    static constexpr PostUpdateDefaults kTolvaDefaults { { -38.0f, 0.3f, 0.05f, 0.2f, -9.0f, 0.2f }, true,
                                                          { 65.0f, 90.0f, 110.0f }, { 70.0f, 3500.0f, 200.0f },
                                                          true, { 75, 80, 70 }, true };
    static constexpr PostUpdateDefaults kFarovinDefaults { { -38.0f, 30.0f, 0.05f, 0.2f, -9.0f, 0.2f }, false,
                                                            { 63.0f, 90.0f, 110.0f }, { 66.6f, 3500.0f, 200.0f },
                                                            false, { 70, 74, 70 }, false };

    /** Sets each value on the (attached) object, which sends it: high-pass, gate, compressor block of its
        generation, enhancer, exciter, gate switch, then the macro. Switches the table leaves alone stay. */
    template <typename Mic>
    static void RestoreProcessing(Mic& mic, const PostUpdateDefaults& v)
    {
        mic.hpf.Set(HighPassFiltrable { 0 });

        // Works on a copy and sets it once, so the six values go out together and fields not
        // listed, such as `enabled`, keep their current state.
        auto gate = mic.noiseGate.Get();
        gate.threshold = v.gate[0];
        gate.attack = v.gate[1];
        gate.hold = v.gate[2];
        gate.release = v.gate[3];
        gate.range = v.gate[4];
        gate.hysteresis = v.gate[5];
        mic.noiseGate.Set(gate);

        auto compressor = mic.compressor.Get();
        // Only the block of the active generation is replaced. In mode 1 the Tolva table restores
        // gen1 and the Farovin table doesn't; in any other mode the copy goes back unchanged.
        if (compressor.mode == 2)
            compressor.gen2 = { -25.0f, 2.0f, 0.7f, 21.0f, 2.0f };
        else if (compressor.mode == 1 && v.gen1Restored)
            compressor.gen1 = { -25.0f, 2.0f, 0.7f, 0.21f, 0.21f, 2.0f, 0 };
        mic.compressor.Set(compressor);

        auto bassolo = mic.bassolo.Get();
        bassolo.drive = v.bassolo[0];
        bassolo.tune = v.bassolo[1];
        bassolo.extra = v.bassolo[2];
        mic.bassolo.Set(bassolo);

        auto sheenex = mic.sheenex.Get();
        sheenex.harmonics = v.sheenex[0];
        sheenex.tune = v.sheenex[1];
        sheenex.extra = v.sheenex[2];
        mic.sheenex.Set(sheenex);

        if (v.gateSwitchedOff)
        {
            // Fetches the gate afresh, so this second set carries the values stored above and
            // changes only the switch.
            auto off = mic.noiseGate.Get();
            off.enabled = 0;
            mic.noiseGate.Set(off);
        }

        // A reference, not a copy: each macro property is set by itself, unlike the blocks above.
        // With the Tolva table this gives 75, 80, 70 and bypass on, with the Farovin table 70, 74,
        // 70 and bypass off.
        auto& macro = mic.depthSparklePunch;
        macro.advancedProcessing.Set(false);
        macro.depth.Set(v.macro[0]);
        macro.sparkle.Set(v.macro[1]);
        macro.punch.Set(v.macro[2]);
        macro.bypassProcessing.Set(v.bypass);
    }

    std::unique_ptr<CommsTargeteable> BuildMicrophone(int type, HidDevices& hid, int h)
    {
        if constexpr (Models::kHasMicrophones)
        {
            using Fx = typename Models::FxEnable;
            // Host codes 3 and 4 turn the option on and give a periodic argument of 0; other codes
            // give off and -1. `below5` is wider: code 0 has `fx` off but `below5` on, and code 7
            // has both off.
            const bool micFlag = h == 3 || h == 4;
            const int periodic = (h == 3 || h == 4) ? 0 : -1;
            const Fx fx = Fx(micFlag ? 1 : 0);
            const Fx below5 = Fx(h < 5 ? 1 : 0);
            switch (type)
            {
                case 15: return std::make_unique<typename Models::Embrelo>(hid, fx, periodic);
                case 16: return std::make_unique<typename Models::ViskoLite2>(hid, fx, periodic);
                case 17: return std::make_unique<typename Models::OrlaBasso>(hid, fx, periodic);
                // Takes three values from the host code: 3 gives 1 and true, 4 gives 0 and false,
                // and another code such as 0 gives -1 and true.
                case 18: return std::make_unique<typename Models::Cardova>(hid, below5, h == 3 ? 1 : h == 4 ? 0 : -1, h != 4);
                case 19: return std::make_unique<typename Models::OrlaTenor>(hid, fx, periodic);
                case 20: return std::make_unique<typename Models::OrlaAlto>(hid, fx, periodic);
                case 21: return std::make_unique<typename Models::ViskoStilo>(hid, fx, periodic);
                case 22: return std::make_unique<typename Models::Cardino>(hid, fx, periodic);
                case 23: return std::make_unique<typename Models::TolvaUsb>(hid, below5, periodic);
                // On for every code under 5 except 2, so neither `fx` nor `below5` fits here.
                case 24: return std::make_unique<typename Models::Farovin>(hid, Fx((h < 2 || h == 3 || h == 4) ? 1 : 0));
                default: break;
            }
        }
        (void) type, (void) hid, (void) h;
        // Reached for an unknown type, and for every type when the set has no microphones.
        return nullptr;
    }

    // The restore hook is chosen by overload on the static type `Mic`, so callers must pass the
    // concrete class, not a base reference.
    template <typename Mic>
    static void JoinFx(AllAudioFxParams& r, Mic& mic)
    {
        ChainBrisaFx(r, mic.compressor, mic.noiseGate, mic.sheenex, mic.bassolo, Models::ProcessingRestore(mic));
    }
    // Takes no restore request, unlike the join; the four processing properties identify what is
    // to be undone.
    template <typename Mic>
    static void UnjoinFx(AllAudioFxParams& r, Mic& mic)
    {
        UnchainBrisaFx(r, mic.compressor, mic.noiseGate, mic.sheenex, mic.bassolo);
    }

    /** Types 16 to 22: the model part, the input control, the processing block, the high-pass filter. */
    template <typename Mic, typename Member, typename Chain>
    static void JoinSeries(SessionInfo& r, CommsTargeteable& object, Member& member, Chain chain)
    {
        auto& mic = As<Mic>(object);
        // The record member's type picks the model binder, so the member passed in must belong to
        // the same model as `Mic`.
        chain(member, mic);
        ChainInputControl(r.inputControl, mic.levelSwitch, mic.level);
        JoinFx(r.audioFx, mic);
        binding::Join(r.hpf, mic.hpf);
    }

    // Each case joins the model's own properties and then the blocks it shares with other
    // microphones. UnjoinMicrophone has to cover the same set per type.
    void JoinMicrophone(int type, SessionInfo& r, CommsTargeteable& object)
    {
        if constexpr (Models::kHasMicrophones)
        {
            using M = Models;
            // The lambda wraps an overload set, which can't be passed as a function argument by
            // its name alone.
            auto chain = [](auto& member, auto& mic) { ChainMicrophoneModel(member, mic); };
            switch (type)
            {
                case 15:
                {
                    // Two inputs means two of each shared block: the first goes to the plain
                    // record members, the second to those ending in 2. Crossing them would let one
                    // input's changes drive the other's.
                    auto& e = As<typename M::Embrelo>(object);
                    binding::Join(r.embrelo.channelMode, e.channelMode);
                    ChainInputControl(r.inputControl, e.firstSwitch, e.firstLevel);
                    ChainInputControl(r.inputControl2, e.secondSwitch, e.secondLevel);
                    JoinFx(r.audioFx, e);
                    M::JoinSecondInput(r.audioFx2, e);
                    binding::Join(r.hpf, e.firstHighPass);
                    binding::Join(r.hpf2, e.secondHighPass);
                    break;
                }
                case 16: JoinSeries<typename M::ViskoLite2>(r, object, r.viskoLite2, chain); break;
                case 17: JoinSeries<typename M::OrlaBasso>(r, object, r.orlaBasso, chain); break;
                case 18: JoinSeries<typename M::Cardova>(r, object, r.cardova, chain); break;
                case 19: JoinSeries<typename M::OrlaTenor>(r, object, r.orlaTenor, chain); break;
                case 20: JoinSeries<typename M::OrlaAlto>(r, object, r.orlaAlto, chain); break;
                case 21: JoinSeries<typename M::ViskoStilo>(r, object, r.viskoStilo, chain); break;
                case 22: JoinSeries<typename M::Cardino>(r, object, r.cardino, chain); break;
                case 23:
                {
                    auto& t = As<typename M::TolvaUsb>(object);
                    // Written out instead of using JoinSeries, because this model also has the
                    // macro block.
                    ChainTolvaUsb(r.tolvaUsb, t);
                    JoinFx(r.audioFx, t);
                    binding::Join(r.hpf, t.hpf);
                    ChainInputControl(r.inputControl, t.levelSwitch, t.level);
                    ChainDepthSparklePunch(r.depthSparklePunch, t.depthSparklePunch);
                    break;
                }
                case 24:
                {
                    // This model has no input control link, so its unjoin has none either.
                    auto& f = As<typename M::Farovin>(object);
                    binding::Join(r.farovin.statusFlag, f.statusFlag);
                    JoinFx(r.audioFx, f);
                    binding::Join(r.hpf, f.hpf);
                    ChainDepthSparklePunch(r.depthSparklePunch, f.depthSparklePunch);
                    break;
                }
                default: break;
            }
        }
        (void) type, (void) r, (void) object;
    }

    // Undoes what JoinSeries adds after the model part; the caller must undo the model's own flags
    // itself. The switch only moves the input control before or after the other two blocks: types
    // 16 to 20 pass true, 21 and 22 pass false.
    template <typename Mic>
    static void UnjoinSeriesTail(SessionInfo& r, Mic& mic, bool inputControlFirst)
    {
        if (inputControlFirst)
            UnchainInputControl(r.inputControl, mic.levelSwitch, mic.level);
        UnjoinFx(r.audioFx, mic);
        UnchainHpf(r.hpf, mic.hpf);
        if (!inputControlFirst)
            UnchainInputControl(r.inputControl, mic.levelSwitch, mic.level);
    }

    // Undoes JoinMicrophone case by case. The flag links are named one by one here, so a flag
    // added to a model's binder also needs an entry in its case.
    void UnjoinMicrophone(int type, SessionInfo& r, CommsTargeteable& object)
    {
        if constexpr (Models::kHasMicrophones)
        {
            using M = Models;
            // Takes its arguments by non-const reference, which temporaries can't bind to. That's
            // why each case stores its flags in named variables first.
            auto unflags = [](auto&... pairs) { UnchainFlags(pairs...); };
            switch (type)
            {
                case 15:
                {
                    auto& e = As<typename M::Embrelo>(object);
                    binding::Unjoin(r.embrelo.channelMode, e.channelMode);
                    UnjoinFx(r.audioFx, e);
                    M::UnjoinSecondInput(r.audioFx2, e);
                    UnchainHpf(r.hpf, e.firstHighPass);
                    UnchainHpf(r.hpf2, e.secondHighPass);
                    UnchainInputControl(r.inputControl, e.firstSwitch, e.firstLevel);
                    UnchainInputControl(r.inputControl2, e.secondSwitch, e.secondLevel);
                    break;
                }
                case 16:
                {
                    auto& m = As<typename M::ViskoLite2>(object);
                    auto a = Flag<bool, int>(r.viskoLite2.pad, m.pad), b = Flag<bool, int>(r.viskoLite2.hfBoost, m.hfBoost),
                         c = Flag<bool, int>(r.viskoLite2.identify, m.unreportedSwitch);
                    unflags(a, b, c);
                    UnjoinSeriesTail(r, m, true);
                    break;
                }
                case 17: case 20:
                {
                    // Types 17 and 20 share this path and differ only in the record: 17 uses
                    // `orlaBasso`, 20 uses `orlaAlto`. Both branches must have the same type for
                    // the result to refer to the record's member and not to a copy.
                    auto& member = type == 17 ? r.orlaBasso.inputMute : r.orlaAlto.inputMute;
                    auto& identify = type == 17 ? r.orlaBasso.identify : r.orlaAlto.identify;
                    auto& m = As<typename M::OrlaSeries>(object);
                    // The mute sits in a different class from the rest of the series, so it's
                    // reached by a second cast from the same object.
                    auto& mute = dynamic_cast<typename M::OrlaSeriesWithInputMute&>(object).inputMute;
                    auto a = Flag<bool, int>(member, mute), b = Flag<bool, int>(identify, m.unreportedSwitch);
                    unflags(a, b);
                    UnjoinSeriesTail(r, m, true);
                    break;
                }
                case 18:
                {
                    auto& m = As<typename M::Cardova>(object);
                    auto a = Flag<bool, int>(r.cardova.hfBoost, m.hfBoost), b = Flag<bool, int>(r.cardova.identify, m.unreportedSwitch);
                    unflags(a, b);
                    // A separate connection kept in the record; undoing the flags doesn't cut it.
                    r.cardova.requestLink.disconnect();
                    UnjoinSeriesTail(r, m, true);
                    break;
                }
                case 19:
                {
                    auto& m = As<typename M::OrlaTenor>(object);
                    auto a = Flag<bool, int>(r.orlaTenor.hfBoost, m.hfBoost), b = Flag<bool, int>(r.orlaTenor.identify, m.unreportedSwitch);
                    unflags(a, b);
                    UnjoinSeriesTail(r, m, true);
                    break;
                }
                case 21:
                {
                    auto& m = As<typename M::ViskoStilo>(object);
                    auto a = Flag<bool, int>(r.viskoStilo.pad, m.pad), b = Flag<bool, int>(r.viskoStilo.hfBoost, m.hfBoost),
                         c = Flag<bool, int>(r.viskoStilo.identify, m.unreportedSwitch);
                    unflags(a, b, c);
                    UnjoinSeriesTail(r, m, false);
                    break;
                }
                case 22:
                {
                    auto& m = As<typename M::Cardino>(object);
                    auto a = Flag<bool, int>(r.cardino.identify, m.unreportedSwitch), b = Flag<bool, int>(r.cardino.inputMute, m.inputMute);
                    unflags(a, b);
                    UnjoinSeriesTail(r, m, false);
                    break;
                }
                case 23:
                {
                    auto& t = As<typename M::TolvaUsb>(object);
                    auto a = Flag<bool, int>(r.tolvaUsb.statusFlag, t.unreportedSwitch), b = Flag<bool, int>(r.tolvaUsb.inputMute, t.inputMute);
                    unflags(a, b);
                    // Spelled out like the join, since UnjoinSeriesTail doesn't cover the macro
                    // block.
                    UnjoinFx(r.audioFx, t);
                    UnchainHpf(r.hpf, t.hpf);
                    UnchainDepthSparklePunch(r.depthSparklePunch, t.depthSparklePunch);
                    UnchainInputControl(r.inputControl, t.levelSwitch, t.level);
                    break;
                }
                case 24:
                {
                    auto& f = As<typename M::Farovin>(object);
                    binding::Unjoin(r.farovin.statusFlag, f.statusFlag);
                    UnjoinFx(r.audioFx, f);
                    UnchainHpf(r.hpf, f.hpf);
                    UnchainDepthSparklePunch(r.depthSparklePunch, f.depthSparklePunch);
                    break;
                }
                default: break;
            }
        }
        (void) type, (void) r, (void) object;
    }

    // The model binders by record member.
    template <typename D> static void ChainMicrophoneModel(ViskoLite2SessionInfo& r, D& d) { ChainViskoLite2(r, d); }
    // The overloads differ only in the record type, so a new model needs its own one here before
    // JoinSeries can accept its record member.
    template <typename D> static void ChainMicrophoneModel(OrlaBassoSessionInfo& r, D& d) { ChainOrlaBasso(r, d); }
    template <typename D> static void ChainMicrophoneModel(CardovaSessionInfo& r, D& d) { ChainCardova(r, d); }
    template <typename D> static void ChainMicrophoneModel(OrlaTenorSessionInfo& r, D& d) { ChainOrlaTenor(r, d); }
    template <typename D> static void ChainMicrophoneModel(OrlaAltoSessionInfo& r, D& d) { ChainOrlaAlto(r, d); }
    template <typename D> static void ChainMicrophoneModel(ViskoStiloSessionInfo& r, D& d) { ChainViskoStilo(r, d); }
    template <typename D> static void ChainMicrophoneModel(CardinoSessionInfo& r, D& d) { ChainCardino(r, d); }
};

/** The device classes this program ships: the wireless models and the USB microphones. */
struct ShippedModels;

/** The kit over the shipped classes. */
std::unique_ptr<DeviceObjectAccess> MakeShippedDeviceModels();

} // namespace plexo
