// One acquisition and its hand-over to the user-interface thread.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/sweep/devicethread.h"
#include "core/sweep/devicethread_log.h"

namespace {

bool sameRange(double a, double b) {
    // The tolerance is relative and only absorbs rounding: 0.2 and 0.4 differ, and so do 0 and
    // 0.2, while two zeros count as the same.
    return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

TScopeHeader handOverHeader(const TWorkingRecord& w, std::uint64_t samples) {
    TScopeHeader h;
    h.Amplitude = w.Amplitude;
    h.Frequency = w.Frequency;
    h.PointIndex = w.PointIndex;
    h.Averages = w.Averages;
    h.Repetition = w.Repetition;
    h.SamplesPerRecord = w.SamplesPerRecord;
    // The length is narrowed to 32 signed bits here; capping it first keeps a longer count from
    // turning into a wrong or negative number.
    h.RecordLength =
        static_cast<std::int32_t>(std::min<std::uint64_t>(samples, std::numeric_limits<std::int32_t>::max()));
    h.Periods = w.Periods;
    h.SamplesPerPeriod = w.SamplesPerPeriod;
    h.Resolution = w.Resolution;
    h.SampleFrequency = w.SampleFrequency;
    h.RampTime = w.RampTime;
    h.SourceRange = w.SourceRange;
    h.ReceiverRange = w.ReceiverRange;
    return h;
}

}  // namespace

// Repeats the acquisition until a pass reports the same two ranges as the pass before it. After
// preparation both last ranges are 0, so source ranges of 0.2, 0.1 and 0.1 with a steady receiver
// range end the loop at the third pass. The passes in between store their record too, but the
// caller marks and announces only the last one.
void TDeviceThread::PerformAutoRanging(std::int32_t passLimit) {
    const TStepLog log("PerformAutoRanging");
    std::int32_t pass = 0;
    bool stable = false;
    double sourceBeforeLast = lastSourceRange_;
    double receiverBeforeLast = lastReceiverRange_;
    while (ok_ && !stable && pass < passLimit) {
        PerformDataSampling();
        stable = sameRange(work_.SourceRange, lastSourceRange_) &&
                 sameRange(work_.ReceiverRange, lastReceiverRange_);
        // The comparison above needs the old values, so they are replaced only after it; what they
        // held is kept for the warning below.
        sourceBeforeLast = std::exchange(lastSourceRange_, work_.SourceRange);
        receiverBeforeLast = std::exchange(lastReceiverRange_, work_.ReceiverRange);
        ++pass;
        LogInfo(FormatLogText(
            "TDeviceThread.PerformAutoRanging() -> loop: %d;  Src.Sensitivity: %g;  Rev.Sensitivity: %g",
            static_cast<int>(pass), work_.SourceRange, work_.ReceiverRange));
    }
    // Running out of passes is no failure: ok_ stays true and the caller hands on the record of
    // the last pass.
    if (ok_ && !stable && pass >= passLimit)
        LogWarning(
            FormatLogText("TDeviceThread.PerformAutoRanging() -> max loop reached: %d;  Src.LastSens: %g;  "
                          "Src.Act.Sens: %g;  Rev.LastSens: %g;  Rev.Act.Sens: %g",
                          static_cast<int>(passLimit), sourceBeforeLast, lastSourceRange_, receiverBeforeLast,
                          lastReceiverRange_));
}

void TDeviceThread::PerformDataSampling() {
    const TStepLog log("PerformDataSampling");
    if (!ok_)
        return;
    try {
        // Sized from the planned length; whatever the instrument claims later, no more is read.
        const std::uint64_t planned =
            static_cast<std::uint64_t>(std::max<std::int64_t>(work_.RecordLength, 0));
        receiverBuffer_.resize(planned);
        sourceBuffer_.resize(planned);

        bool ready = false;
        if (instrument_->ScopeStart()) {
            const auto deadline = std::chrono::steady_clock::now() + timing_.DataReadyTimeout;
            while (instrument_->IsDataReady(ready) && !ready && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(timing_.ReadyPollWait);
        }
        // A failed start, a failed query and the deadline all end here and count as a time-out,
        // though FailureResult tests for a removed instrument first.
        if (!ready) {
            failures_.ReadyTimeout = true;
            ok_ = false;
            return;
        }

        std::uint64_t inEffect = planned;
        ok_ = instrument_->GetRecordLength(inEffect);
        if (!ok_)
            return;
        if (inEffect > planned)
            LogWarning(FormatLogText("TDeviceThread.PerformDataSampling() --- record length %" PRIu64
                                     " exceeds the %" PRIu64 " planned; %" PRIu64 " read",
                                     inEffect, planned, planned));
        std::uint64_t count = std::min(inEffect, planned);
        ok_ = instrument_->GetData2Ch(receiverBuffer_, sourceBuffer_, count);
        if (!ok_) {
            failures_.ReadError = true;
            return;
        }
        // StoreScopeData indexes both buffers up to count, so count is capped again after the
        // read. With 1000 planned and 1200 in effect, 1000 are asked for; if the read comes back
        // with 900, 900 are handed on.
        count = std::min(count, planned);
        work_.RecordLength = static_cast<std::int64_t>(count);

        ok_ = instrument_->GetChannelRange(kSourceChannel, work_.SourceRange) &&
              instrument_->GetChannelRange(kReceiverChannel, work_.ReceiverRange);
        if (!ok_)
            return;
        // Waiting only after the read lets the instrument acquire while the previous record is
        // still being processed. The store must not come earlier, as it replaces that record.
        if (!WaitDataTaken()) {
            failures_.HandOverTimeout = true;
            ok_ = false;
            return;
        }
        StoreScopeData(count);
    } catch (const std::bad_alloc&) {
        // No failure flag is set for this case, so FailureResult reports kResultDeviceError unless
        // the instrument was removed.
        LogError(FormatLogText("TDeviceThread.PerformDataSampling() --- no memory for %" PRId64 " samples",
                               work_.RecordLength));
        ok_ = false;
    }
}

// Fills the shared record but does not mark it as pending; the callers do that and post the
// message once the acquisition has succeeded.
void TDeviceThread::StoreScopeData(std::uint64_t count) {
    const TStepLog log("StoreScopeData");
    handOverBuffer_.resize(count);
    for (std::uint64_t i = 0; i < count; ++i)
        handOverBuffer_[i] = {sourceBuffer_[i], receiverBuffer_[i]};
    const TScopeHeader header = handOverHeader(work_, count);
    const std::lock_guard lock(mutex_);
    // Only the header part is assigned here. The samples follow under the same lock, so a reader
    // holding the mutex cannot get one record's header with another's samples.
    static_cast<TScopeHeader&>(shared_) = header;
    shared_.Samples.swap(handOverBuffer_);
}

bool TDeviceThread::WaitDataTaken() {
    const TStepLog log("WaitDataTaken");
    const auto start = std::chrono::steady_clock::now();
    bool taken = false;
    {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, start + timing_.HandOverTimeout,
                         [this] { return !dataPending_ || terminated_; });
        // Termination ends the wait as well, so the flag decides: a record still pending at that
        // moment gives false, just like a time-out.
        taken = !dataPending_;
    }
    // The lock is released before this call, because the total is guarded by the same
    // non-recursive mutex.
    AddWaitSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return taken;
}
