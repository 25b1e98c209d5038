/*
 * Takes each record the device thread hands over through a chain of WM_POINT_DATA messages, so the
 * steps run as separate passes through HandleMessage. ScopeData carries the samples from the
 * copying step to the transform, and runMode_, kept from the latest WM_THREAD_STATE, decides at
 * the end where the finished point goes. The data-pending flag paces the chain: it is cleared once
 * a step no longer needs the device thread to wait.
 */
#include "core/sweep/pointhandlers.h"

#include <string>

#include "core/sweep/dataprocessing.h"
#include "core/sweep/devicethread.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/sweep/runmode.h"
#include "core/base/topics.h"
#include "core/sweep/transform.h"

TScopeData ScopeData;

namespace {

// States and modes travel in the low byte.
std::uint8_t lowByte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}

// Without these a record cannot be processed. The data-pending flag then stays set, so the
// device thread ends the run with its hand-over time-out instead of measuring into nothing.
bool present(const char* step, bool everythingThere) {
    if (!everythingThere)
        LogError(std::string("TSweepMessageHandler.") + step +
                 "() -> no device thread, transform or data processing");
    return everythingThere;
}

void releaseDeviceThread() {
    DevThread->SetDataPending(false);
}

}  // namespace

void TSweepMessageHandler::HandleMessage(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
    switch (topic) {
        case WM_THREAD_STATE:
            WMThreadState(wparam, lparam);
            break;
        case WM_THREAD_DATA:
            WMThreadData(wparam);
            break;
        case WM_POINT_DATA:
            WMPointData(wparam);
            break;
        default:
            break;
    }
}

// The state message has to arrive before the first finished point, because runMode_ starts at 0,
// which is none of the three modes. Higher bits are dropped, so an lparam of 0x0103 gives mode 3.
void TSweepMessageHandler::WMThreadState(std::uint32_t wparam, std::uint32_t lparam) {
    threadState_ = lowByte(wparam);
    runMode_ = lowByte(lparam);
}

void TSweepMessageHandler::WMThreadData(std::uint32_t wparam) {
    if (wparam == kPresamplingRecord || wparam == kRepetitionRecord) {
        if (!present("WMThreadData", DevThread != nullptr))
            return;
        // The message posted next carries only the sub-command, so the samples must already be in
        // ScopeData when WMPointData handles it.
        DevThread->GetScopeData(ScopeData);
        BroadcastMessage(WM_POINT_DATA, wparam, 0);
    } else if (wparam == kPointComplete) {
        BroadcastMessage(WM_POINT_DATA, kPointComplete, 0);
    }
}

void TSweepMessageHandler::WMPointData(std::uint32_t wparam) {
    switch (wparam) {
        case kPresamplingRecord:
            if (!present("WMPointData", DevThread && Transform))
                return;
            Transform->Calculate(ScopeData);
            Transform->CalcMeanAmplitudes();
            releaseDeviceThread();
            break;
        case kRepetitionRecord:
            if (!present("WMPointData", DevThread && Transform))
                return;
            Transform->Calculate(ScopeData);
            Transform->CalcRepetition();
            // When this message comes back to WMPointData it falls into the default case, so it
            // neither starts another step nor clears the flag a second time.
            BroadcastMessage(WM_POINT_DATA, kRepetitionDone, 0);
            releaseDeviceThread();
            break;
        case kPointComplete:
            if (!present("WMPointData", DevThread && Transform))
                return;
            // The point is finished first because PassMinAmplitude reads its result from the
            // transform. The value goes back while the flag is still set, so the thread has it
            // before it plans the averages of the next point.
            Transform->FinishPoint();
            PassMinAmplitude();
            BroadcastMessage(WM_POINT_DATA, kPointReady, 0);
            break;
        case kPointReady:
            if (!present("WMPointData", DevThread && DataProcessing))
                return;
            // A mode other than these three stores nothing, but the flag is still cleared and the
            // run goes on.
            if (runMode_ == kRunFactoryCalibration)
                DataProcessing->AddFactoryCalibrationPoint();
            else if (runMode_ == kRunZeroCalibration)
                DataProcessing->AddZeroCalibrationPoint();
            else if (runMode_ == kRunMeasurement)
                DataProcessing->AddMeasurementPoint();
            releaseDeviceThread();
            break;
        default:
            break;
    }
}

void TSweepMessageHandler::PassMinAmplitude() {
    if (!present("PassMinAmplitude", DevThread && Transform))
        return;
    const double minAmplitude = Transform->GetMinAmplitude();
    // NaN compares false, so only a positive number goes back.
    if (minAmplitude > 0)
        DevThread->SetLastAmplitude(minAmplitude);
}
