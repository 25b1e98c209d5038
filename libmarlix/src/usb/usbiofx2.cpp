/*
 * Joins a command and its reply in one call; a half with a null pointer or zero length is skipped
 * and counts as success.
 */
#include "usb/usbiofx2.h"

namespace Marlix {

bool AbstractUSBIOFX2::writeRead(const void* source, uint32_t sourceLength, void* destination,
                                 uint32_t destinationLength) {
    bool ok = true;
    if (source != nullptr && sourceLength != 0)
        ok = writeCommand(source, sourceLength);
    if (destination != nullptr && destinationLength != 0)
        ok = readReply(destination, destinationLength) && ok;
    return ok;
}

}  // namespace Marlix
