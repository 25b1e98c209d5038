// The connection test: which inputs have something connected.
#include <algorithm>

#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// The start, completion and data calls below pass this gate before they touch the test.
// ScpHasConnectionTest asks the oscilloscope directly instead, since there a plain no is the
// answer and not a refusal.
bool hasConnectionTest(const Oscilloscope& scope) noexcept {
    return supported(scope.hasConnectionTest());
}

// Turns the outcome of a start into 1 or 0. The return value of start is ignored, so it has to
// throw to signal failure; anything not derived from std::exception passes through.
template <class Start>
uint8_t startConnectionTest(Start&& start) {
    try {
        start();
        return 1;
    } catch (const std::exception&) {
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return 0;
    }
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;

MARLIX_API uint8_t ScpHasConnectionTest(uint32_t handle) {
    return withScope(handle, uint8_t{0},
                     [](const Oscilloscope& scope) -> uint8_t { return scope.hasConnectionTest(); });
}

MARLIX_API uint8_t ScpIsConnectionTestCompleted(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](const Oscilloscope& scope) -> uint8_t {
        return hasConnectionTest(scope) && scope.isConnectionTestCompleted();
    });
}

MARLIX_API uint8_t ScpStartConnectionTest(uint32_t handle) {
    return withScope(handle, uint8_t{0}, [](Oscilloscope& scope) -> uint8_t {
        if (!hasConnectionTest(scope))
            return 0;
        return startConnectionTest([&] { scope.startConnectionTest(); });
    });
}

MARLIX_API uint8_t ScpStartConnectionTestEx(uint32_t handle, const uint8_t* channels, uint16_t count) {
    return withScope(handle, uint8_t{0}, [=](Oscilloscope& scope) -> uint8_t {
        if (!hasConnectionTest(scope) || !valid(bufferGiven(channels, count)))
            return 0;
        // The conversion reads channels, so it has to follow the buffer check. It also runs before
        // startConnectionTest, which means that its exceptions are not caught there.
        const std::vector<bool> selected = boolArrayToBitVector(scope.getChannelCount(), channels, count);
        return startConnectionTest([&] { scope.startConnectionTestFor(selected); });
    });
}

MARLIX_API uint16_t ScpGetConnectionTestData(uint32_t handle, uint8_t* results, uint16_t count) {
    return withScope(handle, uint16_t{0}, [=](Oscilloscope& scope) -> uint16_t {
        if (!hasConnectionTest(scope) || !valid(bufferGiven(results, count)))
            return 0;
        const auto& data = scope.getConnectionTestData();
        // The minimum is taken in 32 bits and cannot exceed count, so the cast loses nothing. With
        // room for 8 and 4 results, 4 are written and the other entries stay as they were.
        const auto written = static_cast<uint16_t>(std::min<uint32_t>(count, data.count()));
        // Nothing to write counts as a failure, whether the caller gave no room or there are no
        // results.
        if (written == 0)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        for (uint16_t i = 0; i < written; ++i)
            results[i] = triStateValue(static_cast<int32_t>(data[i]));
        return written;
    });
}

}  // extern "C"
