// The Lib family: start-up, shut-down, version and the last status. None of them sets the status.
#include <algorithm>
#include <array>
#include <cstring>

#include "api/guard.h"
#include "api/library.h"
#include "api/status.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;

// Nobody interprets the block; it names the library and its interface version, little-endian.
constexpr std::array<uint8_t, 21> kConfigBlock = {
    'l', 'i', 'b', 'm', 'a', 'r', 'l', 'i', 'x', 0,  // name
    1,                                               // block layout
    0, 0, 7, 0, 2, 0, 2, 0,                          // version fields, major first
    0, 0,                                            // reserved
};

}  // namespace

extern "C" {

MARLIX_API void LibInit(void) {
    initLibrary();
}

MARLIX_API void LibExit(void) {
    exitLibrary();
}

MARLIX_API uint8_t LibIsInitialized(void) {
    return isLibraryInitialized() ? 1 : 0;
}

MARLIX_API uint64_t LibGetVersion(void) {
    return MARLIX_LIBRARY_VERSION;
}

MARLIX_API const char* LibGetVersionExtra(void) {
    return "-quorvel0";
}

MARLIX_API uint32_t LibGetConfig(uint8_t* buffer, uint32_t length) {
    return silentlyGuarded(static_cast<uint32_t>(kConfigBlock.size()), [&] {
        if (buffer != nullptr && length != 0)
            std::memcpy(buffer, kConfigBlock.data(), std::min<std::size_t>(length, kConfigBlock.size()));
        return static_cast<uint32_t>(kConfigBlock.size());
    });
}

MARLIX_API int32_t LibGetLastStatus(void) {
    return lastStatus();
}

MARLIX_API const char* LibGetLastStatusStr(void) {
    return getLastStatusName();
}

}  // extern "C"
