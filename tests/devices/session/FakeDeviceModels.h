/*
 * Turns what is done to a device object into an ordered list of text entries such as "Tx1:
 * lavGain=3", so a test can check both content and order. Watch ties a property's Changed signal
 * to Say, Say appends to the list behind the global pointer, and Poll stores a value without
 * leaving an entry. Properties that no constructor watches can still be read and joined, but
 * changes to them don't appear. FakeModels, at the end, is the type that hands these classes and a
 * few helpers to the kit.
 */
#pragma once
// Device objects with the device classes' names and properties, each logging to a shared list every property
// change its setter would send (silent while `updating`, as the real setters are) and every command.
// DeviceModelKit<FakeModels> builds and joins them exactly as it does the real classes.

#include "devices/audio/CommsTargeteable.h"
#include "devices/session/DeviceModelKit.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plexo::fakes {

// Null turns logging off. The list isn't owned: it must outlive the last object, or the pointer
// must be cleared first, because the destructor writes an entry too. Being inline, it is one
// variable for all source files that include this header.
inline std::vector<std::string>* log = nullptr;

// Numbers and enums go through long long, so a std::uint8_t of 20 gives "20" and not a character,
// and a fraction is cut off: 1.5 gives "1". A type without a branch gives "{}", so the log shows
// that such a property changed but not its new value.
template <typename T>
std::string Text(const T& v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v ? "1" : "0";
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return std::to_string(static_cast<long long>(v));
    else if constexpr (std::is_same_v<T, juce::String>)
        return v.toStdString();
    else if constexpr (std::is_same_v<T, HighPassFiltrable>)
        return std::to_string(v.value);
    else
        return "{}";
}

// The slots capture `this`, so an object has to stay where it was built. The scoped connections it
// holds can't be copied, which rules out copies of the object as well.
class Object : public CommsTargeteable
{
public:
    // Watching the target here makes attaching and detaching visible for each derived fake, for
    // example as "Cardino: target=-1".
    Object(HidDevices& hid, std::string label) : CommsTargeteable(&hid), label(std::move(label)) { Watch("target", target); }
    // Runs after the members of the derived classes are gone, so this is the last entry an object
    // makes.
    ~Object() override { Say("deleted"); }

    // Reads the label at each call, so an object that is relabelled logs under its new name, even
    // through watches made earlier.
    void Say(const std::string& entry)
    {
        if (log != nullptr)
            log->push_back(label + ": " + entry);
    }
    template <typename T>
    void Watch(const std::string& name, Property<T>& p)
    {
        // The name is captured by value because the caller's string is gone by the time the signal
        // fires. The connection has to be stored: a scoped connection that is dropped disconnects
        // at once.
        connections.emplace_back(p.Changed.connect([this, name](const T& v) {
            if (!updating)
                Say(name + "=" + Text(v));
        }));
    }
    /** A value read from the device: stored with `updating` set. */
    template <typename T>
    void Poll(Property<T>& p, const T& v)
    {
        // The slots run inside Set, so the flag is needed just for this call. Whatever a slot
        // writes to this same object meanwhile is silent too. The flag is cleared and not put back
        // to its old value, so one Poll shouldn't run inside another.
        updating = true;
        p.Set(v);
        updating = false;
    }

    std::string label;
    bool updating = false;
    std::vector<sigslot::scoped_connection> connections;
};

using WD = ::WirelessDevice;

// Hides the real class of the same name within this namespace. WD still names the real one, whose
// value types the fakes use.
class WirelessDevice : public Object
{
public:
    WirelessDevice(HidDevices& hid, std::string label) : Object(hid, std::move(label))
    {
        Watch("polling", polling);
        Watch("name", name);
        Watch("settingsWord", settingsWord);
        Watch("updaterOption", updaterOption);
    }
    Property<bool> polling { false };
    Property<juce::String> name;
    // Has no watch, so a write to it leaves no entry. The same holds for properties further down
    // that their constructors don't name: an empty log says nothing about them.
    Property<std::uint8_t> batteryLevel { 0 };
    Property<std::uint32_t> settingsWord { 0 };
    Property<bool> updaterOption { false };
};

class WirelessTxDevice : public WirelessDevice
{
public:
    WirelessTxDevice(HidDevices& hid, std::string label) : WirelessDevice(hid, std::move(label))
    {
        Watch("command7Switch", command7Switch);
        Watch("command6Value", command6Value);
    }
    // Logs the call itself, so the entry appears even while `updating` is set and even if the mode
    // was already on or off. It reports success each time.
    virtual bool SetMassStorage(bool on)
    {
        Say(std::string("SetMassStorage(") + (on ? "true" : "false") + ")");
        return true;
    }
    Property<bool> command7Switch { false };
    Property<std::uint8_t> command6Value { 0 };
    Property<std::uint32_t> report15Value { 0 };
};

class WirelessTxThruDevice : public WirelessTxDevice
{
public:
    // Labels count from 1, so index 0 logs as "Tx1". They don't name the receiver: with two
    // receivers in one test, their transmitters' entries look alike.
    WirelessTxThruDevice(HidDevices& hid, int index) : WirelessTxDevice(hid, "Tx" + std::to_string(index + 1))
    {
        Watch("recordingMode", recordingMode);
        Watch("buttonMode", buttonMode);
        Watch("lavGain", lavGain);
        Watch("command30Switch", command30Switch);
    }
    Property<::WirelessTxDevice::RecordingModeType> recordingMode { ::WirelessTxDevice::RecordingModeType(0) };
    Property<WD::ButtonModeType> buttonMode { WD::ButtonModeType(0) };
    Property<bool> lockMute { false };
    Property<WD::TrimwiseMode> trimwiseMode { WD::TrimwiseMode(2) };
    Property<std::uint8_t> trimwiseLevel { 20 };
    Property<WD::LEDsBrightnessType> ledsBrightness { WD::LEDsBrightnessType(0xDF) };
    Property<std::uint8_t> lavGain { 0 };
    Property<HighPassFiltrable> hpf;
    Property<bool> timeoutEnabled { false };
    // The transmitter objects exist as soon as their receiver is built, so this flag, and not a
    // null pointer, tells whether a transmitter is there.
    Property<bool> present { false };
    Property<juce::String> serialNumber;
    Property<FirmwareVersion> firmwareVersion { FirmwareVersion::Unknown() };
    Property<bool> command30Switch { false };
    Property<std::uint16_t> productId { 0 };
};

using RecordingMode = ::WirelessTxDevice::RecordingModeType;

class WirelessRxDevice : public WirelessDevice
{
public:
    WirelessRxDevice(HidDevices& hid, bool command20Hold, std::string label)
        : WirelessDevice(hid, std::move(label)), command20Hold(command20Hold),
          transmitter1(std::make_unique<WirelessTxThruDevice>(hid, 0)),
          transmitter2(std::make_unique<WirelessTxThruDevice>(hid, 1))
    {
        Watch("command6Value", command6Value);
        Property<std::int32_t>::Bind(gainMode3, gainMode4);
    }
    // Public and const, so a test can read which value the object was built with.
    const bool command20Hold;
    Property<WD::OutputGainMode> outputGainMode { WD::OutputGainMode(0) };
    Property<WD::CoarseGain> coarseGain { WD::CoarseGain(0) };
    Property<WD::OutputFineGain> fineGain { WD::OutputFineGain(10) };
    Property<WD::OutputPresetGain> presetGain { WD::OutputPresetGain(0) };
    Property<std::int32_t> gainMode3 { 0 };
    Property<std::int32_t> gainMode4 { 0 };
    Property<std::uint8_t> command6Value { 0 };
    // Destroyed in reverse order and before the receiver's own last entry, so the log of a Wexo2Rx
    // ends with "Tx2: deleted", "Tx1: deleted", "Wexo2Rx: deleted".
    std::unique_ptr<WirelessTxThruDevice> transmitter1, transmitter2;
};

// Not derived from Object, so it has no Watch of its own, and the classes that mix it in add none
// for these three. The starting values 2, 20 and 0xDF (223) equal those the tests expect in a
// fresh session record.
struct Trimwise
{
    Property<WD::TrimwiseMode> trimwiseMode { WD::TrimwiseMode(2) };
    Property<std::uint8_t> trimwiseLevel { 20 };
    Property<WD::LEDsBrightnessType> ledsBrightness { WD::LEDsBrightnessType(0xDF) };
};

class Wexo2Rx : public WirelessRxDevice
{
public:
    Wexo2Rx(HidDevices& hid, bool hold) : WirelessRxDevice(hid, hold, "Wexo2Rx") {}
    Property<WD::ButtonModeType> buttonMode { WD::ButtonModeType(0) };
    Property<std::uint8_t> backLight { 0 }, safetyChannel { 0 };
};

class Wexo2Tx : public WirelessTxDevice
{
public:
    // The label is a parameter so that a derived fake such as ProvaTx can log under its own name.
    explicit Wexo2Tx(HidDevices& hid, std::string label = "Wexo2Tx") : WirelessTxDevice(hid, std::move(label))
    {
        Watch("recordingMode", recordingMode);
        Watch("buttonMode", buttonMode);
    }
    Property<RecordingMode> recordingMode { RecordingMode(0) };
    Property<WD::ButtonModeType> buttonMode { WD::ButtonModeType(0) };
    // Unlike the lavGain of WirelessTxThruDevice, this one isn't watched.
    Property<std::uint8_t> lavGain { 0 };
    Property<WD::LEDsBrightnessType> ledsBrightness { WD::LEDsBrightnessType(0xDF) };
};

class MirvexRx : public WirelessRxDevice, public Trimwise
{
public:
    MirvexRx(HidDevices& hid, bool hold) : WirelessRxDevice(hid, hold, "MirvexRx") {}
    Property<WD::PairingState> pairingState1 { WD::PairingState(0) }, pairingState2 { WD::PairingState(0) };
    Property<std::uint8_t> option18 { 0 };
    Property<bool> pairingComplete { true };
};

class MirvexTx : public WirelessTxDevice, public Trimwise
{
public:
    explicit MirvexTx(HidDevices& hid) : WirelessTxDevice(hid, "MirvexTx") {}
};

class ProvaRx : public WirelessRxDevice, public Trimwise
{
public:
    ProvaRx(HidDevices& hid, bool hold) : WirelessRxDevice(hid, hold, "ProvaRx")
    {
        // A signal holds no value to compare, so each emission is logged by its bare name. It goes
        // straight to Say and therefore shows up even while `updating` is set.
        resendLog = resendFrameRate.connect([this] { Say("resendFrameRate"); });
    }
    Property<WD::PairingState> pairingState1 { WD::PairingState(0) }, pairingState2 { WD::PairingState(0) };
    Property<std::uint8_t> backLight { 0 }, safetyChannel { 0 };
    Property<bool> inCase { false };
    Property<juce::String> caseId;
    Property<WD::ButtonModeType> buttonMode { WD::ButtonModeType(0) };
    Property<::ProvaRx::RoutingType> routing { ::ProvaRx::RoutingType(0) };
    Property<bool> outputMaskOn { false };
    Property<::ProvaRx::FrameRate> frameRate { ::ProvaRx::FrameRate(0) };
    Property<bool> frameRateFlag { false };
    Property<std::uint32_t> frameRateValue { 0 };
    Property<std::uint8_t> outputMask { 0 };
    Property<bool> option36 { false };
    Property<HighPassFiltrable> hpf;
    sigslot::signal_st<> resendFrameRate;
    sigslot::scoped_connection resendLog;
};

// Both bases have a ledsBrightness. The using-declaration picks the one from Trimwise, as the
// plain name would otherwise be ambiguous and not compile. Code that holds the object as a
// Wexo2Tx& still reaches the other one, and nothing here links the two.
class ProvaTx : public Wexo2Tx, public Trimwise
{
public:
    explicit ProvaTx(HidDevices& hid) : Wexo2Tx(hid, "ProvaTx") {}
    using Trimwise::ledsBrightness;
    Property<bool> inCase { false };
    Property<juce::String> caseId;
    Property<bool> dropoutEnabled { false };
    Property<HighPassFiltrable> hpf;
    Property<bool> option35 { false };
};

class Quizo : public ProvaTx
{
public:
    // ProvaTx takes no label, so the name is replaced after its constructor has run. A Quizo also
    // passes as a ProvaTx and a Wexo2Tx, so code that tests for types has to ask for Quizo first.
    explicit Quizo(HidDevices& hid) : ProvaTx(hid) { label = "Quizo"; }
    Property<bool> option4 { false };
};

class TindrelRx : public WirelessRxDevice
{
public:
    TindrelRx(HidDevices& hid, bool hold) : WirelessRxDevice(hid, hold, "TindrelRx") {}
};

class TindrelTx : public WirelessTxDevice
{
public:
    explicit TindrelTx(HidDevices& hid) : WirelessTxDevice(hid, "TindrelTx") {}
};

// ---- USB microphones ----

enum FxEnable : std::int32_t { FxOff = 0, FxOn = 1 };

// A member and not a base class, so TolvaUsb and Farovin can each hold one and pass it to the same
// WatchMacro.
struct DepthSparklePunch
{
    Property<std::uint8_t> depth { 0 }, sparkle { 0 }, punch { 0 };
    Property<bool> advancedProcessing { false }, bypassProcessing { false };
};

class Microphone : public Object
{
public:
    Microphone(HidDevices& hid, std::string label) : Object(hid, std::move(label))
    {
        Watch("polling", polling);
        Watch("hpf", hpf);
        Watch("unreportedSwitch", unreportedSwitch);
        Watch("levelSwitch", levelSwitch);
        Watch("level", level);
        // This and the next three hold parameter structs, which Text can't spell out, so their
        // entries read like "compressor={}".
        Watch("compressor", compressor);
        Watch("noiseGate", noiseGate);
        Watch("sheenex", sheenex);
        Watch("bassolo", bassolo);
        restoreLog = processingRestore.connect([this] { Say("processingRestore"); });
    }
    Property<HighPassFiltrable> hpf;
    Property<bool> unreportedSwitch { false }, levelSwitch { false };
    Property<std::uint8_t> level { 0 };
    Property<bool> polling { false };
    Property<CompressorParams> compressor;
    Property<NoiseGateParams> noiseGate;
    Property<SheenexParams> sheenex;
    Property<BassoloParams> bassolo;
    sigslot::signal_st<> processingRestore;
    sigslot::scoped_connection restoreLog;
};

class OrlaSeries : public Microphone
{
public:
    // The unnamed parameters are there so the fake can be constructed with the same arguments as
    // the real class. Their values are ignored here and in the other microphones.
    OrlaSeries(HidDevices& hid, FxEnable, int, std::string label = "OrlaSeries") : Microphone(hid, std::move(label))
    {
        Watch("restoreOnAttach", restoreOnAttach);
    }
    // Emitting this leaves no entry, as no slot here logs it. Cardova's signal of the same name
    // does log.
    sigslot::signal_st<> RestoreDefaults;
    Property<bool> restoreOnAttach { false };
};

// OrlaBasso and OrlaAlto derive from this, OrlaTenor directly from OrlaSeries, so code that takes
// this type can't be given an OrlaTenor.
class OrlaSeriesWithInputMute : public OrlaSeries
{
public:
    OrlaSeriesWithInputMute(HidDevices& hid, FxEnable fx, int p, std::string label) : OrlaSeries(hid, fx, p, std::move(label)) {}
    Property<bool> inputMute { false };
};

class OrlaBasso : public OrlaSeriesWithInputMute
{
public:
    OrlaBasso(HidDevices& hid, FxEnable fx, int p) : OrlaSeriesWithInputMute(hid, fx, p, "OrlaBasso") {}
};

class OrlaAlto : public OrlaSeriesWithInputMute
{
public:
    OrlaAlto(HidDevices& hid, FxEnable fx, int p) : OrlaSeriesWithInputMute(hid, fx, p, "OrlaAlto") {}
};

class OrlaTenor : public OrlaSeries
{
public:
    OrlaTenor(HidDevices& hid, FxEnable fx, int p) : OrlaSeries(hid, fx, p, "OrlaTenor") {}
    Property<bool> hfBoost { false };
};

class ViskoLite2 : public Microphone
{
public:
    ViskoLite2(HidDevices& hid, FxEnable, int, std::string label = "ViskoLite2") : Microphone(hid, std::move(label)) {}
    Property<bool> pad { false }, hfBoost { false };
};

// Also matches a cast to ViskoLite2, so a chain of type tests has to try ViskoStilo first.
class ViskoStilo : public ViskoLite2
{
public:
    ViskoStilo(HidDevices& hid, FxEnable fx, int p) : ViskoLite2(hid, fx, p, "ViskoStilo") {}
};

class Cardova : public Microphone
{
public:
    Cardova(HidDevices& hid, FxEnable, int, bool) : Microphone(hid, "Cardova")
    {
        // Separate from the inherited processingRestore. Both are logged, under different names,
        // so a test can tell which one was fired.
        requestLog = RestoreDefaults.connect([this] { Say("RestoreDefaults"); });
    }
    Property<bool> hfBoost { false };
    sigslot::signal_st<> RestoreDefaults;
    sigslot::scoped_connection requestLog;
};

class Cardino : public Microphone
{
public:
    Cardino(HidDevices& hid, FxEnable, int) : Microphone(hid, "Cardino") {}
    Property<bool> inputMute { false };
};

class TolvaUsb : public Microphone
{
public:
    // Called in the constructor's body because depthSparklePunch must already exist when its
    // properties are connected.
    TolvaUsb(HidDevices& hid, FxEnable, int) : Microphone(hid, "TolvaUsb") { WatchMacro(*this, depthSparklePunch); }
    // A template because Farovin uses it as well and isn't a TolvaUsb. The entries carry no prefix
    // for the block: a depth of 5 logs as "depth=5".
    template <typename M>
    static void WatchMacro(M& m, DepthSparklePunch& d)
    {
        m.Watch("advancedProcessing", d.advancedProcessing);
        m.Watch("depth", d.depth);
        m.Watch("sparkle", d.sparkle);
        m.Watch("punch", d.punch);
        m.Watch("bypassProcessing", d.bypassProcessing);
    }
    Property<bool> inputMute { false };
    DepthSparklePunch depthSparklePunch;
};

class Farovin : public Microphone
{
public:
    Farovin(HidDevices& hid, FxEnable) : Microphone(hid, "Farovin") { TolvaUsb::WatchMacro(*this, depthSparklePunch); }
    Property<bool> statusFlag { false };
    DepthSparklePunch depthSparklePunch;
};

// Derives from Object and not from Microphone, so it has no polling or processingRestore, and by
// itself it logs only target changes and its deletion. The effects exist twice, once for each
// input.
class Embrelo : public Object
{
public:
    Embrelo(HidDevices& hid, FxEnable, int) : Object(hid, "Embrelo") {}
    Property<records::ChannelModeType> channelMode { records::ChannelModeType {} };
    Property<HighPassFiltrable> firstHighPass, secondHighPass;
    Property<CompressorParams> compressor, compressor2;
    Property<NoiseGateParams> noiseGate, noiseGate2;
    Property<SheenexParams> sheenex, sheenex2;
    Property<BassoloParams> bassolo, bassolo2;
    Property<bool> firstSwitch { false }, secondSwitch { false };
    Property<std::uint8_t> firstLevel { 0 }, secondLevel { 0 };
};

// The kit finds the classes through these aliases, so an alias must keep the name the kit asks for
// even if the fake behind it is renamed. UsbMicrophone is the one whose name differs from its
// class.
struct FakeModels
{
    using WirelessDevice = fakes::WirelessDevice;
    using WirelessRxDevice = fakes::WirelessRxDevice;
    using WirelessTxDevice = fakes::WirelessTxDevice;
    using WirelessTxThruDevice = fakes::WirelessTxThruDevice;
    using Wexo2Rx = fakes::Wexo2Rx;
    using Wexo2Tx = fakes::Wexo2Tx;
    using MirvexRx = fakes::MirvexRx;
    using MirvexTx = fakes::MirvexTx;
    using ProvaRx = fakes::ProvaRx;
    using ProvaTx = fakes::ProvaTx;
    using Quizo = fakes::Quizo;
    using TindrelRx = fakes::TindrelRx;
    using TindrelTx = fakes::TindrelTx;

    static constexpr bool kHasMicrophones = true;
    using FxEnable = fakes::FxEnable;
    using UsbMicrophone = fakes::Microphone;
    using OrlaSeries = fakes::OrlaSeries;
    using OrlaSeriesWithInputMute = fakes::OrlaSeriesWithInputMute;
    using OrlaBasso = fakes::OrlaBasso;
    using OrlaTenor = fakes::OrlaTenor;
    using OrlaAlto = fakes::OrlaAlto;
    using ViskoLite2 = fakes::ViskoLite2;
    using ViskoStilo = fakes::ViskoStilo;
    using Cardova = fakes::Cardova;
    using Cardino = fakes::Cardino;
    using TolvaUsb = fakes::TolvaUsb;
    using Farovin = fakes::Farovin;
    using Embrelo = fakes::Embrelo;

    // The static type of the argument picks the overload. An OrlaBasso& lands here, as OrlaSeries
    // is its nearer base, and gives RestoreDefaults. The same object passed as a Microphone& gives
    // processingRestore instead. A Cardova& also gives processingRestore, despite having a
    // RestoreDefaults of its own.
    static sigslot::signal_st<>* ProcessingRestore(OrlaSeries& m) { return &m.RestoreDefaults; }
    static sigslot::signal_st<>* ProcessingRestore(Microphone& m) { return &m.processingRestore; }
    // Null says that there is no such signal, so the caller has to check before using the result.
    // Without this overload an Embrelo would match neither of the others.
    static sigslot::signal_st<>* ProcessingRestore(Embrelo&) { return nullptr; }
    static void JoinSecondInput(AllAudioFxParams& r, Embrelo& e)
    {
        // Takes only the properties ending in 2, so r has to be the effects record of the second
        // input.
        ChainBrisaFx(r, e.compressor2, e.noiseGate2, e.sheenex2, e.bassolo2, nullptr);
    }
    static void UnjoinSecondInput(AllAudioFxParams& r, Embrelo& e)
    {
        // Names the same four properties as the join. One left out would stay tied to the record
        // after the others were released.
        UnchainBrisaFx(r, e.compressor2, e.noiseGate2, e.sheenex2, e.bassolo2);
    }
};

} // namespace plexo::fakes
