// The network functions: this build finds no network instruments. They keep their C++ names, the
// only exports that do.
#include "api/library.h"
#include "api/status.h"
#include "libmarlix.h"

namespace {

uint8_t notSupported() noexcept {
    if (Marlix::Api::checkInitialized())
        Marlix::Api::setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return 0;
}

}  // namespace

MARLIX_API uint8_t NetGetAutoDetectEnabled() {
    return notSupported();
}

MARLIX_API uint8_t NetSetAutoDetectEnabled(uint8_t /*enable*/) {
    return notSupported();
}
