// Fetching measured data, at once or on the oscilloscope's fetch thread.
#include <array>
#include <vector>

#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// A null array with a count would be read as if it held pointers.
bool pointerArrayConsistent(const void* buffers, uint16_t count) noexcept {
    // Only the array itself is checked. Null entries inside it go on to the oscilloscope as given,
    // and a null array with count 0 passes.
    return valid(buffers != nullptr || count == 0);
}

// Sets the status from the number of samples fetched. For a length of 1000, 0 fetched is
// UNSUCCESSFUL, 600 is VALUE_CLIPPED, and 1000 leaves the status alone. The zero test comes first,
// so a fetch of 0 is never reported as merely clipped.
uint64_t reportFetched(uint64_t fetched, uint64_t length) noexcept {
    if (fetched == 0)
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
    else if (fetched < length)
        setLastStatus(MARLIX_STATUS_VALUE_CLIPPED);
    return fetched;
}

// Common body of the fetches that finish before they return. Sample selects the path: float for
// getDataIfReady, and void, the other type used here, for getDataRawIfReady.
template <class Sample>
uint64_t getData(uint32_t handle, Sample* const* buffers, uint16_t count, uint64_t start, uint64_t length) {
    // The capture copies the pointers and numbers, not the samples, so the data lands in the
    // caller's own buffers.
    return withScope(handle, uint64_t{0}, [=](Oscilloscope& scope) -> uint64_t {
        if (!pointerArrayConsistent(buffers, count))
            return 0;
        // The choice has to be made at compile time, because the two calls take different pointer
        // types and only the matching one may be compiled for a given Sample.
        if constexpr (std::is_same_v<Sample, float>)
            return reportFetched(scope.getDataIfReady(buffers, count, start, length), length);
        else
            return reportFetched(scope.getDataRawIfReady(buffers, count, start, length), length);
    });
}

// The 1Ch to 4Ch variants: their pointers, in argument order, as the array of the general form.
template <class Sample, class... Buffers>
uint64_t getDataOf(uint32_t handle, uint64_t start, uint64_t length, Buffers... buffers) {
    // The array lives on this stack frame, which is enough because getData is done with it when it
    // returns. Two arguments give two pointers and a count of 2, with ch1 at index 0.
    const std::array<Sample*, sizeof...(Buffers)> array{buffers...};
    return getData<Sample>(handle, array.data(), static_cast<uint16_t>(array.size()), start, length);
}

// Common body of the asynchronous starts. A result of 1 means only that the fetch was started;
// ScpIsGetDataAsyncCompleted tells when it is done.
template <class Sample>
uint8_t startGetDataAsync(uint32_t handle, Sample* const* buffers, uint16_t count, uint64_t start,
                          uint64_t length) {
    return withScope(handle, uint8_t{0}, [=](Oscilloscope& scope) -> uint8_t {
        if (!pointerArrayConsistent(buffers, count))
            return 0;
        // A float pointer array does not convert to a void pointer array, so the pointers are
        // copied one by one. This list is gone once the lambda returns, so the oscilloscope cannot
        // keep its address for the fetch thread. The sample buffers are not copied and remain the
        // caller's.
        const std::vector<void*> targets(buffers, buffers + count);
        // The first argument is the raw flag: false for float, true for void. It is needed because
        // the type is lost once the pointers are void.
        const bool started =
            scope.startGetDataAsync(!std::is_same_v<Sample, float>, targets.data(), count, start, length);
        if (!started)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return started;
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

// channelCount is the number of entries read from buffers, so the array must hold at least that
// many.
MARLIX_API uint64_t ScpGetData(uint32_t handle, float** buffers, uint16_t channelCount, uint64_t start,
                               uint64_t length) {
    return getData<float>(handle, buffers, channelCount, start, length);
}
// The fixed-count variants need no array from the caller. A null channel pointer is still counted,
// so the channels after it keep their index.
MARLIX_API uint64_t ScpGetData1Ch(uint32_t handle, float* ch1, uint64_t start, uint64_t length) {
    return getDataOf<float>(handle, start, length, ch1);
}
MARLIX_API uint64_t ScpGetData2Ch(uint32_t handle, float* ch1, float* ch2, uint64_t start, uint64_t length) {
    return getDataOf<float>(handle, start, length, ch1, ch2);
}
MARLIX_API uint64_t ScpGetData3Ch(uint32_t handle, float* ch1, float* ch2, float* ch3, uint64_t start,
                                  uint64_t length) {
    return getDataOf<float>(handle, start, length, ch1, ch2, ch3);
}
MARLIX_API uint64_t ScpGetData4Ch(uint32_t handle, float* ch1, float* ch2, float* ch3, float* ch4, uint64_t start,
                                  uint64_t length) {
    return getDataOf<float>(handle, start, length, ch1, ch2, ch3, ch4);
}

// The buffers are untyped here and in the other raw calls, so nothing in the signature checks
// their element type or size.
MARLIX_API uint64_t ScpGetDataRaw(uint32_t handle, void** buffers, uint16_t channelCount, uint64_t start,
                                  uint64_t length) {
    return getData<void>(handle, buffers, channelCount, start, length);
}
MARLIX_API uint64_t ScpGetDataRaw1Ch(uint32_t handle, void* ch1, uint64_t start, uint64_t length) {
    return getDataOf<void>(handle, start, length, ch1);
}
MARLIX_API uint64_t ScpGetDataRaw2Ch(uint32_t handle, void* ch1, void* ch2, uint64_t start, uint64_t length) {
    return getDataOf<void>(handle, start, length, ch1, ch2);
}
MARLIX_API uint64_t ScpGetDataRaw3Ch(uint32_t handle, void* ch1, void* ch2, void* ch3, uint64_t start,
                                     uint64_t length) {
    return getDataOf<void>(handle, start, length, ch1, ch2, ch3);
}
MARLIX_API uint64_t ScpGetDataRaw4Ch(uint32_t handle, void* ch1, void* ch2, void* ch3, void* ch4, uint64_t start,
                                     uint64_t length) {
    return getDataOf<void>(handle, start, length, ch1, ch2, ch3, ch4);
}

// The buffers have to outlive this call, since the fetch writes to them after it has returned.
MARLIX_API uint8_t ScpStartGetDataAsync(uint32_t handle, float** buffers, uint16_t channelCount, uint64_t start,
                                        uint64_t length) {
    return startGetDataAsync<float>(handle, buffers, channelCount, start, length);
}
MARLIX_API uint8_t ScpStartGetDataAsyncRaw(uint32_t handle, void** buffers, uint16_t channelCount, uint64_t start,
                                           uint64_t length) {
    return startGetDataAsync<void>(handle, buffers, channelCount, start, length);
}

// A fetch that is not finished is an ordinary 0 here, with no status set for it, so this can be
// polled.
MARLIX_API uint8_t ScpIsGetDataAsyncCompleted(uint32_t handle) {
    return withScope(handle, uint8_t{0},
                     [](Oscilloscope& scope) -> uint8_t { return scope.isGetDataAsyncCompleted(); });
}

// The answer of the oscilloscope is passed on as 1 or 0. Unlike a failed start, a 0 sets no
// UNSUCCESSFUL here.
MARLIX_API uint8_t ScpCancelGetDataAsync(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](Oscilloscope& scope) -> uint8_t { return scope.cancelGetDataAsync(); });
}

}  // extern "C"
