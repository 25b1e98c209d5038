// The tests' stand-in for the instrument library, built from the binding's own table of names so
// that it exports each with its signature. Built once as is and once without ScpStart.
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "core/sweep/libmarlixfunctions.h"
#include "core/sweep/tests/standin/standin_control.h"

namespace {

// Zero and the positive statuses count as success and negative ones as failure; openDevice and
// STANDIN_ACTION test the sign only.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kUnsuccessful = -1;
constexpr std::int32_t kInvalidHandle = -3;
constexpr std::int32_t kInvalidValue = -4;
constexpr std::int32_t kInvalidDeviceIndex = -8;
// The one way of naming a device that listEntry accepts; with another kind the call ends in
// kInvalidValue.
constexpr std::uint32_t kIdKindListIndex = 2;
constexpr std::uint32_t kDeviceRemovedMessage = 2364;

// Indexed by status + 31; the library has no name for -28 and -27.
constexpr std::array<const char*, 34> kStatusNames = {
    "MEASUREMENT_RUNNING", "INVALID_VK78_COMBINED_DEVICE", "SYNCHRONIZATION_FAILED", nullptr, nullptr,
    "NO_TRIGGER_ENABLED", "LIBRARY_NOT_INITIALIZED", "INITIALIZATION_FAILED", "INVALID_EEPROM", "INVALID_INDEX",
    "INVALID_FIRMWARE", "NOT_AVAILABLE", "INVALID_DRIVER", "INVALID_OUTPUT", "INVALID_INPUT",
    "INVALID_CONTAINED_DEVICE_SERIALNUMBER", "NO_ACKNOWLEDGE", "BIT_ERROR", "NOT_CONTROLLABLE", "INTERNAL_ADDRESS",
    "OBJECT_GONE", "INVALID_DEVICE_SERIALNUMBER", "INVALID_PRODUCT_ID", "INVALID_DEVICE_INDEX",
    "INVALID_DEVICE_TYPE", "INVALID_TRIGGER_SOURCE", "INVALID_CHANNEL", "INVALID_VALUE", "INVALID_HANDLE",
    "NOT_SUPPORTED", "UNSUCCESSFUL", "SUCCESS", "VALUE_CLIPPED", "VALUE_MODIFIED"};

// Kept per calling thread, as the library keeps it.
thread_local std::int32_t lastStatus = kSuccess;

// One instance for the whole library, constructed on the first call. Its mutex is not recursive,
// so an exported function locks once and the helpers marked "with the state locked" must not lock
// again.
TStandInState& state() {
    static TStandInState instance;
    return instance;
}

// Lets one macro body serve functions of whatever return type: zero or null for a value, and no
// return statement at all for void.
template <typename R>
R failureValue() {
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// "Set" or "Get" dropped, so a setter and its getter share the setting: "ScpChRange/0".
std::string settingKey(std::string function, std::uint32_t channel) {
    // The search is case sensitive, so "GenGetOffset" loses "Get" and keeps its "set", ending as
    // "GenOffset/0", the same key as "GenSetOffset". A name with neither verb stays whole:
    // "ScpStart/0".
    for (const char* verb : {"Set", "Get"})
        if (const auto at = function.find(verb); at != std::string::npos) {
            function.erase(at, 3);
            break;
        }
    return function + "/" + std::to_string(channel);
}

// Called with the state locked: sets the function's scripted status and gives its answer.
TStandInAnswer answer(const std::string& function) {
    // Looked up with find, since operator[] would add an entry to the test's script. A function
    // without an entry gets status 0 and no value.
    const auto& answers = state().Script.Answers;
    const auto found = answers.find(function);
    const TStandInAnswer scripted = found == answers.end() ? TStandInAnswer{} : found->second;
    // Overwritten on each call, so a success clears the failure an earlier call left on this
    // thread. A helper that finds an error must therefore set its status after answer().
    lastStatus = scripted.Status;
    return scripted;
}

// Returns the value taken, which is the scripted one if there is one, so a test can play an
// instrument that adjusts a request. What is stored is the taken value, as a double, and it is
// stored even when the scripted status is a failure. Integers stay exact up to 2^53.
template <typename T>
T scriptedSet(const char* function, std::uint32_t channel, T requested) {
    const std::lock_guard lock(state().Mutex);
    const TStandInAnswer scripted = answer(function);
    const T taken = scripted.Value ? static_cast<T>(*scripted.Value) : requested;
    state().Record.Settings[settingKey(function, channel)] = static_cast<double>(taken);
    return taken;
}

// The getter's own scripted value wins, then what the matching setter took, then zero. If
// ScpSetSampleFrequency is scripted to take 5e5, ScpGetSampleFrequency reports 5e5 without a
// script entry of its own.
template <typename T>
T scriptedGet(const char* function, std::uint32_t channel = 0) {
    const std::lock_guard lock(state().Mutex);
    const TStandInAnswer scripted = answer(function);
    if (scripted.Value)
        return static_cast<T>(*scripted.Value);
    const auto& settings = state().Record.Settings;
    const auto found = settings.find(settingKey(function, channel));
    return found == settings.end() ? T{} : static_cast<T>(found->second);
}

// Called with the state locked: the device-list entry, or null with INVALID_DEVICE_INDEX.
TStandInDevice* listEntry(std::uint32_t idKind, std::uint32_t index) {
    // The pointer returned points into the script's vector, so it may be used only while the lock
    // is held: a test that changes Devices can move the entries.
    auto& devices = state().Script.Devices;
    if (idKind != kIdKindListIndex) {
        lastStatus = kInvalidValue;
        return nullptr;
    }
    if (index >= devices.size()) {
        lastStatus = kInvalidDeviceIndex;
        return nullptr;
    }
    return &devices[index];
}

// Called with the state locked: the entry a device handle belongs to, or null with INVALID_HANDLE.
TStandInDevice* handleEntry(LmHandle handle) {
    // Handle 0 is what a failed open returns, so it must not match, not even an entry whose handle
    // was scripted as 0.
    for (TStandInDevice& device : state().Script.Devices)
        if (handle != 0 && (device.ScopeHandle == handle || device.GeneratorHandle == handle))
            return &device;
    lastStatus = kInvalidHandle;
    return nullptr;
}

// Called with the state locked.
bool isOpen(LmHandle handle) {
    const auto& open = state().Record.OpenHandles;
    return std::find(open.begin(), open.end(), handle) != open.end();
}

// Type is the device-type bit, 1 for the oscilloscope and 2 for the generator; it is tested
// against OpenableTypes and also picks the handle. The order matters: answer() sets the scripted
// status first, and listEntry then replaces it if the index or the kind is wrong.
template <std::uint32_t Type>
LmHandle openDevice(const char* function, LmU32 idKind, LmU32 index) {
    const std::lock_guard lock(state().Mutex);
    answer(function);
    TStandInDevice* device = listEntry(idKind, index);
    if (!device)
        return 0;
    // A scripted failure stops the open even for a good entry, and its status is kept. Otherwise
    // the type is what was refused: an entry with OpenableTypes 1 opened as generator gives 1 & 2
    // = 0 and kInvalidValue.
    if (lastStatus < 0 || !(device->OpenableTypes & Type)) {
        lastStatus = lastStatus < 0 ? lastStatus : kInvalidValue;
        return 0;
    }
    const LmHandle handle = Type == 1 ? device->ScopeHandle : device->GeneratorHandle;
    state().Record.OpenHandles.push_back(handle);
    return handle;
}

// Reached by the tests through TStandInState::Unplug. It takes the lock itself, so the caller must
// not hold it, and at() throws for an entry that is not in the list.
void unplug(std::size_t entry) {
    std::int32_t window = 0;
    std::array<std::uint32_t, 3> message{};
    {
        const std::lock_guard lock(state().Mutex);
        const TStandInDevice& device = state().Script.Devices.at(entry);
        state().Record.RemovedHandles.push_back(device.ScopeHandle);
        state().Record.RemovedHandles.push_back(device.GeneratorHandle);
        window = state().Record.RemovedNotifyWindow;
        message = {kDeviceRemovedMessage, device.OpenableTypes, device.SerialNumber};
    }
    // Sent after the lock is released, from copies made under it, so a receiver that calls back
    // into the library is not blocked. The window number serves as a socket descriptor, with 0 for
    // none registered, and MSG_DONTWAIT keeps a full socket from stalling the test. The default
    // entry sends {2364, 3, 0}.
    if (window != 0)
        ::send(window, message.data(), sizeof message, MSG_DONTWAIT);
}

// The source (second buffer) and the receiver (first buffer) sines of the simulated instrument, at
// the generator's frequency and amplitude (its peak) and the oscilloscope's sample frequency.
void fillRecords(float* receiver, float* source, std::uint64_t count) {
    const auto& settings = state().Record.Settings;
    // A setting that was never made reads as 0. Without a generator frequency the division below
    // then gives infinity or NaN, hasSignal is false and both records are filled with zeros.
    const auto setting = [&](const char* key) {
        const auto found = settings.find(key);
        return found == settings.end() ? 0.0 : found->second;
    };
    const double amplitude = setting("GenAmplitude/0");
    const double samplesPerPeriod = setting("ScpSampleFrequency/0") / setting("GenFrequency/0");
    const bool hasSignal = std::isfinite(samplesPerPeriod) && samplesPerPeriod > 0;
    const TStandInScript& script = state().Script;
    for (std::uint64_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        // Whole periods are taken off before the scaling, which keeps the angle below one turn and
        // the sine accurate in long records. With 200 samples per period, sample 450 becomes 450 −
        // 2 · 200 = 50, a quarter turn.
        const double theta =
            hasSignal ? (x - std::trunc(x / samplesPerPeriod) * samplesPerPeriod) * 2 * std::numbers::pi /
                            samplesPerPeriod
                      : 0.0;
        // Each buffer may be null on its own and is then skipped. At amplitude 10 the default
        // script gives a source peak of 10 and a receiver peak of 10 · 0.1 = 1, lagging by 0.25
        // rad.
        if (source)
            source[i] = hasSignal ? static_cast<float>(amplitude * std::sin(theta)) : 0.0f;
        if (receiver)
            receiver[i] = hasSignal ? static_cast<float>(amplitude * script.ReceiverGain *
                                                         std::sin(theta + script.ReceiverPhase))
                                    : 0.0f;
    }
}

}  // namespace

extern "C" {

// Exported with C linkage so that dlsym finds it by its plain name. The function pointer is set on
// each call, because unplug itself has internal linkage and cannot be looked up.
TStandInState* StandInControl() {
    state().Unplug = unplug;
    return &state();
}

// Bound and never called by the program: no answer of their own.
#define STANDIN_UNSUCCESSFUL(R, name, params) \
    R name params {                           \
        lastStatus = kUnsuccessful;           \
        return failureValue<R>();             \
    }
// The binding's table expands to one definition for each name, so a function added to that list is
// exported here without further work. No lock is needed, as only the thread's own status is
// written.
LIBMARLIX_OTHER_FUNCTIONS(STANDIN_UNSUCCESSFUL)
#undef STANDIN_UNSUCCESSFUL

void LibInit() {
    const std::lock_guard lock(state().Mutex);
    ++state().Record.LibInitCalls;
}
void LibExit() {
    const std::lock_guard lock(state().Mutex);
    ++state().Record.LibExitCalls;
}
// This and the version come straight from the script without answer(), so they leave the last
// status as the preceding call set it.
LmBool LibIsInitialized() {
    const std::lock_guard lock(state().Mutex);
    return state().Script.Initialized;
}
LmU64 LibGetVersion() {
    const std::lock_guard lock(state().Mutex);
    return state().Script.Version;
}
// Must not go through answer(), which would replace the very status being asked for.
LmI32 LibGetLastStatus() {
    return lastStatus;
}
LmText LibGetLastStatusStr() {
    // The range test keeps the index within the 34 names: −31 gives 0, 0 gives 31 (SUCCESS) and 2
    // gives 33. Outside it, and for the two statuses without a name, the text is null.
    return lastStatus >= -31 && lastStatus <= 2 ? kStatusNames[static_cast<std::size_t>(lastStatus + 31)] : nullptr;
}

void LstUpdate() {
    const std::lock_guard lock(state().Mutex);
    answer("LstUpdate");
}
LmU32 LstGetCount() {
    const std::lock_guard lock(state().Mutex);
    answer("LstGetCount");
    // The count is the length of the scripted list; a scripted value for this function has no
    // effect, only its status.
    return static_cast<LmU32>(state().Script.Devices.size());
}
LmU32 LstDevGetProductId(LmU32 idKind, LmU32 index) {
    const std::lock_guard lock(state().Mutex);
    answer("LstDevGetProductId");
    const TStandInDevice* device = listEntry(idKind, index);
    return device ? device->ProductId : 0;
}
LmBool LstDevCanOpen(LmU32 idKind, LmU32 index, LmU32 deviceType) {
    const std::lock_guard lock(state().Mutex);
    answer("LstDevCanOpen");
    const TStandInDevice* device = listEntry(idKind, index);
    if (!device)
        return 0;
    const LmHandle handle = deviceType == 1 ? device->ScopeHandle : device->GeneratorHandle;
    // An open handle makes only its own half unavailable: with the oscilloscope open, the
    // generator of the same entry can still be opened.
    return (device->OpenableTypes & deviceType) != 0 && !isOpen(handle);
}
LmHandle LstOpenOscilloscope(LmU32 idKind, LmU32 index) {
    return openDevice<1>("LstOpenOscilloscope", idKind, index);
}
LmHandle LstOpenGenerator(LmU32 idKind, LmU32 index) {
    return openDevice<2>("LstOpenGenerator", idKind, index);
}
void LstSetMessageDeviceRemoved(LmWindow window) {
    const std::lock_guard lock(state().Mutex);
    answer("LstSetMessageDeviceRemoved");
    // Replaces the window registered before; registering 0 ends the notification, as unplug then
    // sends nothing.
    state().Record.RemovedNotifyWindow = window;
}

void DevClose(LmHandle handle) {
    const std::lock_guard lock(state().Mutex);
    answer("DevClose");
    // An unknown handle leaves INVALID_HANDLE as the status and nothing in the record, so
    // ClosedHandles lists only handles that belong to a scripted device.
    if (!handleEntry(handle))
        return;
    auto& open = state().Record.OpenHandles;
    open.erase(std::remove(open.begin(), open.end(), handle), open.end());
    state().Record.ClosedHandles.push_back(handle);
}
LmBool DevIsRemoved(LmHandle handle) {
    const std::lock_guard lock(state().Mutex);
    answer("DevIsRemoved");
    // Unknown handles answer false, the same as a device still plugged in; only the status tells
    // the two apart.
    if (!handleEntry(handle))
        return 0;
    const auto& removed = state().Record.RemovedHandles;
    return std::find(removed.begin(), removed.end(), handle) != removed.end();
}
LmU32 DevGetCalibrationDate(LmHandle handle) {
    const std::lock_guard lock(state().Mutex);
    answer("DevGetCalibrationDate");
    const TStandInDevice* device = handleEntry(handle);
    return device ? device->CalibrationDate : 0;
}
LmU32 DevGetSerialNumber(LmHandle handle) {
    const std::lock_guard lock(state().Mutex);
    answer("DevGetSerialNumber");
    const TStandInDevice* device = handleEntry(handle);
    return device ? device->SerialNumber : 0;
}

// The macros below turn the function's own name into the key for its script entry and its setting.
// The handle is ignored, so all devices in the list share one set of settings.
#define STANDIN_GETTER(R, name) \
    R name(LmHandle) { return scriptedGet<R>(#name); }
#define STANDIN_SETTER(R, name) \
    R name(LmHandle, R value) { return scriptedSet<R>(#name, 0, value); }
// The channel becomes part of the setting's key, but a scripted answer goes by function name alone
// and holds for every channel.
#define STANDIN_CHANNEL_GETTER(R, name) \
    R name(LmHandle, LmU16 channel) { return scriptedGet<R>(#name, channel); }
#define STANDIN_CHANNEL_SETTER(R, name) \
    R name(LmHandle, LmU16 channel, R value) { return scriptedSet<R>(#name, channel, value); }
// Nothing stores a setting for an action, so without a scripted value the left side is 0 and the
// status decides: true from 0 up, false below. The left side has to run first, because it sets the
// lastStatus that the right side reads. A scripted nonzero value gives true even with a failure
// status.
#define STANDIN_ACTION(name) \
    LmBool name(LmHandle) { return scriptedGet<LmBool>(#name) || lastStatus >= 0; }

STANDIN_GETTER(LmU16, DevTrGetInputCount)
LmU16 DevTrGetInputIndexById(LmHandle, LmU32 id) {
    // The id takes the channel's place in the key. No setter writes that key, so the answer is 0
    // unless the test scripts a value.
    return scriptedGet<LmU16>("DevTrGetInputIndexById", id);
}
STANDIN_CHANNEL_GETTER(LmBool, DevTrInGetEnabled)
STANDIN_CHANNEL_SETTER(LmBool, DevTrInSetEnabled)

STANDIN_GETTER(LmU32, ScpGetMeasureModes)
STANDIN_GETTER(LmU32, ScpGetMeasureMode)
STANDIN_SETTER(LmU32, ScpSetMeasureMode)
LmU32 ScpGetResolutions(LmHandle, LmU8* list, LmU32 length) {
    // The return value is the full count whatever the buffer holds, so a caller can ask for the
    // size first with a null list. With length 2 it copies 8 and 12 and still returns 4.
    constexpr std::array<LmU8, 4> kResolutions = {8, 12, 14, 16};
    const std::lock_guard lock(state().Mutex);
    answer("ScpGetResolutions");
    if (list)
        std::copy_n(kResolutions.begin(), std::min<std::size_t>(length, kResolutions.size()), list);
    return static_cast<LmU32>(kResolutions.size());
}
// The sample frequency set here also shapes the records: fillRecords reads it under the key
// "ScpSampleFrequency/0".
STANDIN_GETTER(LmU8, ScpGetResolution)
STANDIN_SETTER(LmU8, ScpSetResolution)
STANDIN_GETTER(double, ScpGetSampleFrequencyMax)
STANDIN_GETTER(double, ScpGetSampleFrequency)
STANDIN_SETTER(double, ScpSetSampleFrequency)
STANDIN_GETTER(LmU64, ScpGetRecordLengthMax)
STANDIN_GETTER(LmU64, ScpGetRecordLength)
STANDIN_SETTER(LmU64, ScpSetRecordLength)
STANDIN_GETTER(double, ScpGetPreSampleRatio)
STANDIN_SETTER(double, ScpSetPreSampleRatio)
STANDIN_GETTER(double, ScpGetTriggerTimeOut)
STANDIN_SETTER(double, ScpSetTriggerTimeOut)
#ifndef STANDIN_WITHOUT_SCPSTART
STANDIN_ACTION(ScpStart)
#endif
STANDIN_ACTION(ScpStop)
STANDIN_ACTION(ScpForceTrigger)
LmBool ScpIsDataReady(LmHandle) {
    // Taken from DataReady in the script and not from a scripted value, so a test can hold back
    // the data of a running measurement by changing one flag.
    const std::lock_guard lock(state().Mutex);
    answer("ScpIsDataReady");
    return state().Script.DataReady;
}
// Each call starts the sines at phase zero, whatever start index is passed, and reports the full
// requested length as delivered. The lock is held while the buffers are filled, because
// fillRecords reads both the settings and the script.
LmU64 ScpGetData2Ch(LmHandle, float* receiver, float* source, LmU64, LmU64 length) {
    const std::lock_guard lock(state().Mutex);
    answer("ScpGetData2Ch");
    fillRecords(receiver, source, length);
    return length;
}

// Getters without a setter, such as the impedance or the couplings on offer, answer 0 until a test
// scripts them.
STANDIN_CHANNEL_GETTER(double, ScpChGetImpedance)
STANDIN_CHANNEL_GETTER(LmU64, ScpChGetCouplings)
STANDIN_CHANNEL_GETTER(LmU64, ScpChGetCoupling)
STANDIN_CHANNEL_SETTER(LmU64, ScpChSetCoupling)
STANDIN_CHANNEL_GETTER(LmBool, ScpChGetEnabled)
STANDIN_CHANNEL_SETTER(LmBool, ScpChSetEnabled)
STANDIN_CHANNEL_GETTER(double, ScpChGetProbeGain)
STANDIN_CHANNEL_SETTER(double, ScpChSetProbeGain)
STANDIN_CHANNEL_GETTER(double, ScpChGetProbeOffset)
STANDIN_CHANNEL_SETTER(double, ScpChSetProbeOffset)
STANDIN_CHANNEL_GETTER(LmBool, ScpChGetAutoRanging)
STANDIN_CHANNEL_SETTER(LmBool, ScpChSetAutoRanging)
STANDIN_CHANNEL_GETTER(double, ScpChGetRange)
STANDIN_CHANNEL_SETTER(double, ScpChSetRange)
STANDIN_CHANNEL_GETTER(LmU64, ScpChTrGetKinds)
STANDIN_CHANNEL_GETTER(LmU32, ScpChTrGetLevelCount)
STANDIN_CHANNEL_GETTER(LmBool, ScpChTrGetEnabled)
STANDIN_CHANNEL_SETTER(LmBool, ScpChTrSetEnabled)
STANDIN_CHANNEL_GETTER(LmU64, ScpChTrGetKind)
STANDIN_CHANNEL_SETTER(LmU64, ScpChTrSetKind)
// Levels share one setting per channel.
double ScpChTrGetLevel(LmHandle, LmU16 channel, LmU32) {
    // The level index is dropped, so a level set at one index is read back at every other index of
    // that channel.
    return scriptedGet<double>("ScpChTrGetLevel", channel);
}
double ScpChTrSetLevel(LmHandle, LmU16 channel, LmU32, double level) {
    return scriptedSet<double>("ScpChTrSetLevel", channel, level);
}

// GenSetAmplitude and GenSetFrequency feed fillRecords through "GenAmplitude/0" and
// "GenFrequency/0"; those keys come from the names in this list and have to stay in step with it.
STANDIN_GETTER(LmBool, GenIsControllable)
STANDIN_GETTER(double, GenGetImpedance)
STANDIN_GETTER(LmU8, GenGetResolution)
STANDIN_GETTER(double, GenGetOutputValueMin)
STANDIN_GETTER(double, GenGetOutputValueMax)
STANDIN_GETTER(LmU64, GenGetModes)
STANDIN_GETTER(LmU32, GenGetSignalTypes)
STANDIN_GETTER(LmU64, GenGetMode)
STANDIN_SETTER(LmU64, GenSetMode)
STANDIN_GETTER(LmU32, GenGetSignalType)
STANDIN_SETTER(LmU32, GenSetSignalType)
STANDIN_GETTER(double, GenGetAmplitude)
STANDIN_SETTER(double, GenSetAmplitude)
STANDIN_GETTER(double, GenGetFrequency)
STANDIN_SETTER(double, GenSetFrequency)
STANDIN_GETTER(double, GenGetOffset)
STANDIN_SETTER(double, GenSetOffset)
STANDIN_GETTER(double, GenGetSymmetry)
STANDIN_SETTER(double, GenSetSymmetry)
STANDIN_GETTER(double, GenGetPhase)
STANDIN_SETTER(double, GenSetPhase)
STANDIN_GETTER(LmBool, GenGetOutputOn)
STANDIN_SETTER(LmBool, GenSetOutputOn)
STANDIN_ACTION(GenStart)
STANDIN_ACTION(GenStop)

}  // extern "C"
