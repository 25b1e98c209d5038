// The oscilloscope, channel, trigger and generator operations: one library call each.
#include <algorithm>

#include "core/sweep/vk7hardware.h"
#include "core/sweep/vk7hardware_calls.h"

// Get sends the scope handle, stores the library's answer in modes and returns the status check.
// If the function is missing, modes keeps its old value.
bool TVK7Hardware::GetMeasureModes(std::uint32_t& modes) {
    return Get(LIBMARLIX_BOUND(ScpGetMeasureModes), modes, scopeHandle_);
}
bool TVK7Hardware::GetSampleFrequencyMax(double& hertz) {
    return Get(LIBMARLIX_BOUND(ScpGetSampleFrequencyMax), hertz, scopeHandle_);
}
// The limit for SetRecordLength; it says nothing about the caller's buffers, which GetData2Ch
// takes into account separately.
bool TVK7Hardware::GetRecordLengthMax(std::uint64_t& samples) {
    return Get(LIBMARLIX_BOUND(ScpGetRecordLengthMax), samples, scopeHandle_);
}
// Trigger inputs are asked of the oscilloscope device, so the scope handle is used although the
// function belongs to the Dev group.
bool TVK7Hardware::GetTriggerInputCount(std::uint16_t& count) {
    return Get(LIBMARLIX_BOUND(DevTrGetInputCount), count, scopeHandle_);
}
// The index found here is what SetTriggerInputEnabled and GetTriggerInputEnabled take as input;
// the id itself is not accepted there.
bool TVK7Hardware::GetTriggerInputIndexById(std::uint32_t id, std::uint16_t& index) {
    return Get(LIBMARLIX_BOUND(DevTrGetInputIndexById), index, scopeHandle_, id);
}
// The channel number is passed on unchecked, here and in the other channel operations; a bad one
// shows up through the library's status.
bool TVK7Hardware::GetChannelImpedance(std::uint8_t channel, double& ohms) {
    return Get(LIBMARLIX_BOUND(ScpChGetImpedance), ohms, scopeHandle_, channel);
}
// Calls Invoke directly because the buffer pointer and length should stay out of the call text; a
// pointer given to callText would print as "True". Callers must not read list up to count: with 2
// slots and 4 resolutions, count is 4 but 2 entries are written.
bool TVK7Hardware::GetResolutions(std::uint32_t& count, std::span<std::uint8_t> list) {
    // The library takes a 32-bit length, so a larger span is capped instead of wrapping to a small
    // number.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(list.size(), UINT32_MAX));
    const std::string text = vk7hardware::callText("ScpGetResolutions", scopeHandle_);
    const auto returned = Invoke(LIBMARLIX_BOUND(ScpGetResolutions), text, scopeHandle_, list.data(), length);
    if (!returned)
        return false;
    count = *returned;
    return CheckStatus(text);
}
// The answer is a mask of couplings, whereas SetChannelCoupling takes a single bit of it.
bool TVK7Hardware::GetChannelCouplings(std::uint8_t channel, std::uint32_t& couplings) {
    return Get(LIBMARLIX_BOUND(ScpChGetCouplings), couplings, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelTriggerKinds(std::uint8_t channel, std::uint32_t& kinds) {
    return Get(LIBMARLIX_BOUND(ScpChTrGetKinds), kinds, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelTriggerLevelCount(std::uint8_t channel, std::uint32_t& count) {
    return Get(LIBMARLIX_BOUND(ScpChTrGetLevelCount), count, scopeHandle_, channel);
}
// With 14 requested and 12 accepted, bits is 12 on return and the result is still true, so the
// caller has to compare.
bool TVK7Hardware::SetResolution(std::uint8_t& bits) {
    return Set(LIBMARLIX_BOUND(ScpSetResolution), TExpected::Requested, bits, scopeHandle_);
}
bool TVK7Hardware::GetResolution(std::uint8_t& bits) {
    return Get(LIBMARLIX_BOUND(ScpGetResolution), bits, scopeHandle_);
}
// The mode is a mask bit, so no expected value is logged. A changed mode still gives a warning and
// comes back in mode.
bool TVK7Hardware::SetMeasureMode(std::uint8_t& mode) {
    return Set(LIBMARLIX_BOUND(ScpSetMeasureMode), TExpected::None, mode, scopeHandle_);
}
bool TVK7Hardware::GetMeasureMode(std::uint8_t& mode) {
    return Get(LIBMARLIX_BOUND(ScpGetMeasureMode), mode, scopeHandle_);
}
bool TVK7Hardware::SetSampleFrequency(double& hertz) {
    return Set(LIBMARLIX_BOUND(ScpSetSampleFrequency), TExpected::Requested, hertz, scopeHandle_);
}
bool TVK7Hardware::GetSampleFrequency(double& hertz) {
    return Get(LIBMARLIX_BOUND(ScpGetSampleFrequency), hertz, scopeHandle_);
}
// The accepted length replaces samples; buffers sized from the requested length may no longer
// match it.
bool TVK7Hardware::SetRecordLength(std::uint64_t& samples) {
    return Set(LIBMARLIX_BOUND(ScpSetRecordLength), TExpected::Requested, samples, scopeHandle_);
}
bool TVK7Hardware::GetRecordLength(std::uint64_t& samples) {
    return Get(LIBMARLIX_BOUND(ScpGetRecordLength), samples, scopeHandle_);
}
bool TVK7Hardware::SetPreSampleRatio(double& ratio) {
    return Set(LIBMARLIX_BOUND(ScpSetPreSampleRatio), TExpected::Requested, ratio, scopeHandle_);
}
bool TVK7Hardware::GetPreSampleRatio(double& ratio) {
    return Get(LIBMARLIX_BOUND(ScpGetPreSampleRatio), ratio, scopeHandle_);
}
// The library's argument order is handle, input, value: Set appends the value after the arguments
// given here.
bool TVK7Hardware::SetTriggerInputEnabled(std::uint32_t input, bool& enabled) {
    return Set(LIBMARLIX_BOUND(DevTrInSetEnabled), TExpected::None, enabled, scopeHandle_, input);
}
bool TVK7Hardware::GetTriggerInputEnabled(std::uint32_t input, bool& enabled) {
    return Get(LIBMARLIX_BOUND(DevTrInGetEnabled), enabled, scopeHandle_, input);
}
// Seconds go to the library without conversion, and the value it accepted comes back in the same
// unit.
bool TVK7Hardware::SetTriggerTimeOut(double& seconds) {
    return Set(LIBMARLIX_BOUND(ScpSetTriggerTimeOut), TExpected::Requested, seconds, scopeHandle_);
}
bool TVK7Hardware::GetTriggerTimeOut(double& seconds) {
    return Get(LIBMARLIX_BOUND(ScpGetTriggerTimeOut), seconds, scopeHandle_);
}
bool TVK7Hardware::SetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) {
    return Set(LIBMARLIX_BOUND(ScpChSetCoupling), TExpected::None, coupling, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) {
    return Get(LIBMARLIX_BOUND(ScpChGetCoupling), coupling, scopeHandle_, channel);
}
// The flag returned is the library's answer, so true from the method with enabled false means the
// call worked but the channel is off.
bool TVK7Hardware::SetChannelEnabled(std::uint8_t channel, bool& enabled) {
    return Set(LIBMARLIX_BOUND(ScpChSetEnabled), TExpected::None, enabled, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelEnabled(std::uint8_t channel, bool& enabled) {
    return Get(LIBMARLIX_BOUND(ScpChGetEnabled), enabled, scopeHandle_, channel);
}
bool TVK7Hardware::SetChannelProbeGain(std::uint8_t channel, double& gain) {
    return Set(LIBMARLIX_BOUND(ScpChSetProbeGain), TExpected::Requested, gain, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelProbeGain(std::uint8_t channel, double& gain) {
    return Get(LIBMARLIX_BOUND(ScpChGetProbeGain), gain, scopeHandle_, channel);
}
bool TVK7Hardware::SetChannelProbeOffset(std::uint8_t channel, double& offset) {
    return Set(LIBMARLIX_BOUND(ScpChSetProbeOffset), TExpected::Requested, offset, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelProbeOffset(std::uint8_t channel, double& offset) {
    return Get(LIBMARLIX_BOUND(ScpChGetProbeOffset), offset, scopeHandle_, channel);
}
// A flag setter, logged without an expected value; on holds the state the library reports back.
bool TVK7Hardware::SetChannelAutoRanging(std::uint8_t channel, bool& on) {
    return Set(LIBMARLIX_BOUND(ScpChSetAutoRanging), TExpected::None, on, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelAutoRanging(std::uint8_t channel, bool& on) {
    return Get(LIBMARLIX_BOUND(ScpChGetAutoRanging), on, scopeHandle_, channel);
}
// The accepted range may differ from the one asked for, and trigger levels are relative to its
// span, so the value handed back is the one to calculate with.
bool TVK7Hardware::SetChannelRange(std::uint8_t channel, double& volts) {
    return Set(LIBMARLIX_BOUND(ScpChSetRange), TExpected::Requested, volts, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelRange(std::uint8_t channel, double& volts) {
    return Get(LIBMARLIX_BOUND(ScpChGetRange), volts, scopeHandle_, channel);
}
bool TVK7Hardware::SetChannelTriggerEnabled(std::uint8_t channel, bool& on) {
    return Set(LIBMARLIX_BOUND(ScpChTrSetEnabled), TExpected::None, on, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelTriggerEnabled(std::uint8_t channel, bool& on) {
    return Get(LIBMARLIX_BOUND(ScpChTrGetEnabled), on, scopeHandle_, channel);
}
// Takes one kind as a 16-bit value, while GetChannelTriggerKinds delivers the 32-bit mask of those
// available.
bool TVK7Hardware::SetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) {
    return Set(LIBMARLIX_BOUND(ScpChTrSetKind), TExpected::None, kind, scopeHandle_, channel);
}
bool TVK7Hardware::GetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) {
    return Get(LIBMARLIX_BOUND(ScpChTrGetKind), kind, scopeHandle_, channel);
}
// The level index follows the channel and the level comes last, matching the library's order. A
// level of 0.5 means the middle of the range span, not 0.5 volts.
bool TVK7Hardware::SetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) {
    return Set(LIBMARLIX_BOUND(ScpChTrSetLevel), TExpected::Requested, level, scopeHandle_, channel, levelIndex);
}
bool TVK7Hardware::GetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) {
    return Get(LIBMARLIX_BOUND(ScpChTrGetLevel), level, scopeHandle_, channel, levelIndex);
}
// True means the start was accepted, not that samples exist; IsDataReady answers that.
bool TVK7Hardware::ScopeStart() {
    return Act(LIBMARLIX_BOUND(ScpStart), scopeHandle_);
}
bool TVK7Hardware::ScopeStop() {
    return Act(LIBMARLIX_BOUND(ScpStop), scopeHandle_);
}
bool TVK7Hardware::ForceTrigger() {
    return Act(LIBMARLIX_BOUND(ScpForceTrigger), scopeHandle_);
}
// Two separate answers: the result tells whether the question could be asked, ready whether a
// record is waiting. Look at ready after a true result.
bool TVK7Hardware::IsDataReady(bool& ready) {
    return Get(LIBMARLIX_BOUND(ScpIsDataReady), ready, scopeHandle_);
}
// Uses Invoke directly, since the two buffer pointers and the start index do not belong in the
// call text. On return count may be lower than requested, and samples beyond it are not part of
// the record.
bool TVK7Hardware::GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) {
    // With count 10000 and buffers of 8192 and 4096 samples, 4096 are requested. The explicit type
    // lets min compare the 64-bit count with the span sizes, whose type can differ by platform.
    const std::uint64_t wanted = std::min<std::uint64_t>({count, channel0.size(), channel1.size()});
    const auto delivered = Invoke(LIBMARLIX_BOUND(ScpGetData2Ch), vk7hardware::callText("ScpGetData2Ch", scopeHandle_, wanted),
                                  scopeHandle_, channel0.data(), channel1.data(), std::uint64_t{0}, wanted);
    if (!delivered)
        return false;
    // If the function is missing, count still holds the caller's request, so it is meaningful only
    // after a true result.
    count = *delivered;
    // The text is built again with the delivered number: 4096 wanted and 4000 delivered logs 4000.
    return CheckStatus(vk7hardware::callText("ScpGetData2Ch", scopeHandle_, count));
}
// Generator operations use generatorHandle_, which differs from the scope handle even though both
// belong to one instrument.
bool TVK7Hardware::IsGeneratorControllable(bool& controllable) {
    return Get(LIBMARLIX_BOUND(GenIsControllable), controllable, generatorHandle_);
}
bool TVK7Hardware::GetGeneratorImpedance(double& ohms) {
    return Get(LIBMARLIX_BOUND(GenGetImpedance), ohms, generatorHandle_);
}
bool TVK7Hardware::GetGeneratorResolution(std::uint8_t& bits) {
    return Get(LIBMARLIX_BOUND(GenGetResolution), bits, generatorHandle_);
}
bool TVK7Hardware::GetOutputValueMin(double& volts) {
    return Get(LIBMARLIX_BOUND(GenGetOutputValueMin), volts, generatorHandle_);
}
bool TVK7Hardware::GetOutputValueMax(double& volts) {
    return Get(LIBMARLIX_BOUND(GenGetOutputValueMax), volts, generatorHandle_);
}
bool TVK7Hardware::GetGeneratorModes(std::uint32_t& modes) {
    return Get(LIBMARLIX_BOUND(GenGetModes), modes, generatorHandle_);
}
bool TVK7Hardware::GetSignalTypes(std::uint32_t& types) {
    return Get(LIBMARLIX_BOUND(GenGetSignalTypes), types, generatorHandle_);
}
// Takes a single 16-bit mode, where GetGeneratorModes returns a 32-bit mask. No expected value is
// logged for it.
bool TVK7Hardware::SetGeneratorMode(std::uint16_t& mode) {
    return Set(LIBMARLIX_BOUND(GenSetMode), TExpected::None, mode, generatorHandle_);
}
bool TVK7Hardware::GetGeneratorMode(std::uint16_t& mode) {
    return Get(LIBMARLIX_BOUND(GenGetMode), mode, generatorHandle_);
}
bool TVK7Hardware::SetSignalType(std::uint8_t& type) {
    return Set(LIBMARLIX_BOUND(GenSetSignalType), TExpected::None, type, generatorHandle_);
}
bool TVK7Hardware::GetSignalType(std::uint8_t& type) {
    return Get(LIBMARLIX_BOUND(GenGetSignalType), type, generatorHandle_);
}
// The program's amplitude is peak to peak; the library's is the peak.
bool TVK7Hardware::SetAmplitude(double& volts) {
    // 2.0 V peak to peak is sent as 1.0. The call text and the expected value in the log are
    // therefore peak values, half of what the caller passed.
    double peak = volts / 2.0;
    const bool ok = Set(LIBMARLIX_BOUND(GenSetAmplitude), TExpected::Requested, peak, generatorHandle_);
    // Runs after a failure too. If the function is missing, peak was not changed and volts comes
    // back as it was; otherwise it is twice what the library returned.
    volts = peak * 2.0;
    return ok;
}
bool TVK7Hardware::GetAmplitude(double& volts) {
    // Starting from the caller's value keeps volts unchanged when the function is missing, as Get
    // then leaves peak alone.
    double peak = volts / 2.0;
    const bool ok = Get(LIBMARLIX_BOUND(GenGetAmplitude), peak, generatorHandle_);
    volts = peak * 2.0;
    return ok;
}
// hertz comes back as the frequency really generated; calculations on the measured signal should
// use it instead of the requested one.
bool TVK7Hardware::SetFrequency(double& hertz) {
    return Set(LIBMARLIX_BOUND(GenSetFrequency), TExpected::Requested, hertz, generatorHandle_);
}
bool TVK7Hardware::GetFrequency(double& hertz) {
    return Get(LIBMARLIX_BOUND(GenGetFrequency), hertz, generatorHandle_);
}
// Unlike the amplitude, the offset is passed through without scaling.
bool TVK7Hardware::SetOffset(double& volts) {
    return Set(LIBMARLIX_BOUND(GenSetOffset), TExpected::Requested, volts, generatorHandle_);
}
bool TVK7Hardware::GetOffset(double& volts) {
    return Get(LIBMARLIX_BOUND(GenGetOffset), volts, generatorHandle_);
}
bool TVK7Hardware::SetSymmetry(double& fraction) {
    return Set(LIBMARLIX_BOUND(GenSetSymmetry), TExpected::Requested, fraction, generatorHandle_);
}
bool TVK7Hardware::GetSymmetry(double& fraction) {
    return Get(LIBMARLIX_BOUND(GenGetSymmetry), fraction, generatorHandle_);
}
// The phase goes through in the library's own unit; nothing is converted here.
bool TVK7Hardware::SetPhase(double& phase) {
    return Set(LIBMARLIX_BOUND(GenSetPhase), TExpected::Requested, phase, generatorHandle_);
}
bool TVK7Hardware::GetPhase(double& phase) {
    return Get(LIBMARLIX_BOUND(GenGetPhase), phase, generatorHandle_);
}
// Switching the output and starting the generator are separate library calls; this one does not
// call GenStart or GenStop.
bool TVK7Hardware::SetOutputOn(bool& on) {
    return Set(LIBMARLIX_BOUND(GenSetOutputOn), TExpected::None, on, generatorHandle_);
}
bool TVK7Hardware::GetOutputOn(bool& on) {
    return Get(LIBMARLIX_BOUND(GenGetOutputOn), on, generatorHandle_);
}
bool TVK7Hardware::GeneratorStart() {
    return Act(LIBMARLIX_BOUND(GenStart), generatorHandle_);
}
// Sends just the stop call; the output switch and the handle stay as they are on this side, so
// GeneratorStart can be called again without reopening.
bool TVK7Hardware::GeneratorStop() {
    return Act(LIBMARLIX_BOUND(GenStop), generatorHandle_);
}
