// The instrument set-up at the start of a run: channels, triggers, ranges and generator.
#include <cmath>

#include "core/sweep/devicethread.h"
#include "core/sweep/devicethread_log.h"

namespace {

constexpr std::uint8_t kCouplingDc = 1;  // the library's coupling of bit 0
constexpr std::uint16_t kTriggerRisingEdge = 1;
constexpr std::uint16_t kGeneratorModeContinuous = 1;  // the library's generator mode of bit 0
constexpr std::uint8_t kSignalSine = 1;
constexpr double kTriggerLevel = 0.5;
constexpr double kTriggerTimeOut = 0.1;  // s

template <typename T>
bool equal(T requested, T inEffect) {
    // Used where a near value would be a different setting: switches, codes, and the settings
    // requested as exactly 0, such as offset and phase.
    return requested == inEffect;
}

// For a requested 0 the tolerance is 0.
bool withinOnePercent(double requested, double inEffect) {
    // A level of 0.5 may come back as 0.495 to 0.505, and a frequency of 1000 as 990 to 1010. A
    // NaN fails the comparison and is rejected.
    return std::fabs(inEffect - requested) <= 0.01 * std::fabs(requested);
}

// One set-up call, made only while ok; ok stays only when the call succeeded and accept takes
// the value the instrument came back with.
template <typename T, typename Call, typename Accept>
void setChecked(bool& ok, T requested, Call call, Accept accept) {
    // After the first failure the remaining checked calls do nothing, so the long list below needs
    // no tests between them and no later success can hide the failure.
    if (!ok)
        return;
    // The call works on a copy that it may overwrite with the value in effect, which keeps the
    // request for the comparison.
    T value = requested;
    ok = call(value) && accept(requested, value);
}

}  // namespace

// Needs work_.Frequency, which PrepareMeasurement takes from the planner beforehand.
// PrepareMeasurement switches the output on and starts the generator only if ok_ is still true
// afterwards, and passes the serial number on with WM_DEVICE_READY.
void TDeviceThread::InitInstrument(std::uint32_t& serialNumber) {
    const TStepLog log("InitInstrument");
    TVK7Abstract& vk7 = *instrument_;
    const TSamplingValues& para = para_;
    const std::uint8_t channels[] = {kSourceChannel, kReceiverChannel};

    ok_ = vk7.Open();
    if (!ok_) {
        // Set only when opening fails, which becomes kResultNotConnected and is not logged as an
        // instrument error by FinishMeasurement. A later step that fails sets no flag and ends as
        // kResultRemoved or kResultDeviceError.
        failures_.SetupFailed = true;
        return;
    }
    std::uint32_t generatorSerial = 0;
    ok_ = vk7.GetSerialNumber(serialNumber, generatorSerial);

    for (std::uint8_t ch : channels)
        setChecked(
            ok_, true, [&](bool& v) { return vk7.SetChannelEnabled(ch, v); }, equal<bool>);
    for (std::uint8_t ch : channels)
        setChecked(
            ok_, kCouplingDc, [&](std::uint8_t& v) { return vk7.SetChannelCoupling(ch, v); },
            equal<std::uint8_t>);

    std::uint16_t inputs = 0;
    if (ok_)
        ok_ = vk7.GetTriggerInputCount(inputs);
    // With a count of 0 there is nothing to switch off, and a failure in one turn ends the loop.
    for (std::uint32_t input = 0; ok_ && input < inputs; ++input)
        setChecked(
            ok_, false, [&](bool& v) { return vk7.SetTriggerInputEnabled(input, v); }, equal<bool>);

    // Triggering is left to the source channel alone: the trigger inputs were switched off above
    // and the receiver channel follows next. Edge and level are still set on both channels.
    setChecked(
        ok_, true, [&](bool& v) { return vk7.SetChannelTriggerEnabled(kSourceChannel, v); }, equal<bool>);
    setChecked(
        ok_, false, [&](bool& v) { return vk7.SetChannelTriggerEnabled(kReceiverChannel, v); }, equal<bool>);
    for (std::uint8_t ch : channels)
        setChecked(
            ok_, kTriggerRisingEdge, [&](std::uint16_t& v) { return vk7.SetChannelTriggerKind(ch, v); },
            equal<std::uint16_t>);
    for (std::uint8_t ch : channels) {
        std::uint32_t levels = 0;
        if (ok_)
            ok_ = vk7.GetChannelTriggerLevelCount(ch, levels);
        // The number of levels is asked for per channel, and each one gets the same value, so none
        // keeps a setting from earlier use.
        for (std::uint32_t level = 0; ok_ && level < levels; ++level)
            setChecked(
                ok_, kTriggerLevel, [&](double& v) { return vk7.SetChannelTriggerLevel(ch, level, v); },
                withinOnePercent);
    }

    setChecked(
        ok_, kTriggerTimeOut, [&](double& v) { return vk7.SetTriggerTimeOut(v); }, withinOnePercent);
    setChecked(
        ok_, 0.0, [&](double& v) { return vk7.SetPreSampleRatio(v); }, equal<double>);
    for (std::uint8_t ch : channels)
        setChecked(
            ok_, 1.0, [&](double& v) { return vk7.SetChannelProbeGain(ch, v); }, withinOnePercent);
    for (std::uint8_t ch : channels)
        setChecked(
            ok_, 0.0, [&](double& v) { return vk7.SetChannelProbeOffset(ch, v); }, equal<double>);
    // Both ranges come from the run's copy of the parameters. An instrument that settles on a
    // range more than one percent away from the request ends the set-up.
    setChecked(
        ok_, para.SensSrc, [&](double& v) { return vk7.SetChannelRange(kSourceChannel, v); },
        withinOnePercent);
    setChecked(
        ok_, para.SensRcv, [&](double& v) { return vk7.SetChannelRange(kReceiverChannel, v); },
        withinOnePercent);
    setChecked(
        ok_, para.AutoRangSrc, [&](bool& v) { return vk7.SetChannelAutoRanging(kSourceChannel, v); },
        equal<bool>);
    setChecked(
        ok_, para.AutoRangRcv, [&](bool& v) { return vk7.SetChannelAutoRanging(kReceiverChannel, v); },
        equal<bool>);

    // The value also goes into the header of each record handed over. Unlike its neighbours, this
    // step checks only that the call succeeded.
    work_.Resolution = para.Use12bOnly ? 12 : 16;
    if (ok_)
        ok_ = vk7.SetResolution(work_.Resolution);

    setChecked(
        ok_, kGeneratorModeContinuous, [&](std::uint16_t& v) { return vk7.SetGeneratorMode(v); },
        equal<std::uint16_t>);
    setChecked(
        ok_, kSignalSine, [&](std::uint8_t& v) { return vk7.SetSignalType(v); }, equal<std::uint8_t>);
    setChecked(
        ok_, 0.0, [&](double& v) { return vk7.SetOffset(v); }, equal<double>);
    setChecked(
        ok_, 0.5, [&](double& v) { return vk7.SetSymmetry(v); }, withinOnePercent);
    setChecked(
        ok_, 0.0, [&](double& v) { return vk7.SetPhase(v); }, equal<double>);
    // The output is switched on after this set-up, so the generator starts at zero amplitude.
    setChecked(
        ok_, 0.0, [&](double& v) { return vk7.SetAmplitude(v); }, equal<double>);
    // This is the planner's start frequency, so the generator already stands at the beginning of
    // the sweep when it is started.
    setChecked(
        ok_, work_.Frequency, [&](double& v) { return vk7.SetFrequency(v); }, withinOnePercent);
}
