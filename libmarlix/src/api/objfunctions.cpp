// The Obj functions that work on any handle, and their Dev names.
#include <cstring>
#include <optional>

#include "api/copyout.h"
#include "api/deviceopen.h"
#include "api/frame.h"
#include "api/guard.h"
#include "api/handlecall.h"
#include "api/library.h"
#include "core/abstractdevice.h"
#include "core/eventlist.h"
#include "core/handletable.h"
#include "hardware/hardwareio.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// Refuses an inconsistent call before a command sees it. Output and its length pointer go
// together, both null or both set, and a length that is given must not start at 0, since it
// carries the buffer's capacity in. No output at all passes here and is left to the command to
// judge.
bool ioArgumentsConsistent(const void* input, uint32_t inputLength, const void* output,
                           const uint32_t* outputLength) noexcept {
    if (!bufferPairConsistent(input, inputLength))
        return false;
    if ((output == nullptr) != (outputLength == nullptr))
        return false;
    return outputLength == nullptr || *outputLength != 0;
}

// Handle 0 has one command: open an oscilloscope by serial number. The input is exactly the four
// bytes of a nonzero number, and the output takes the four bytes of the new handle. Any other
// command is IO_NOT_SUPPORTED, whatever its buffers hold.
uint32_t ioWithoutHandle(uint32_t command, const void* input, uint32_t inputLength, void* output,
                         uint32_t* outputLength) {
    if (command != MARLIX_IO_OPEN_OSCILLOSCOPE)
        return IO_NOT_SUPPORTED;
    uint32_t serialNumber = 0;
    if (input == nullptr || inputLength != sizeof serialNumber)
        return IO_INVALID_ARGUMENT;
    // Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
    std::memcpy(&serialNumber, input, sizeof serialNumber);
    if (serialNumber == 0)
        return IO_INVALID_ARGUMENT;
    uint32_t handle = 0;
    // Checked before the open, so that no device is opened whose handle could not be handed back.
    // A larger buffer will do: a length of 8 comes back as 4.
    if (output == nullptr || outputLength == nullptr || *outputLength < sizeof handle)
        return IO_BUFFER_TOO_SMALL;
    const ListItemRef item = findDeviceListItem(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
    if (!item || !item->hasType(kDeviceTypeOscilloscope))
        return IO_FAILED;
    handle = openDeviceOfItem(*item, kDeviceTypeOscilloscope, true);
    // Written even when the open gave no handle: the caller then finds 0 in the output along with
    // the failure.
    std::memcpy(output, &handle, sizeof handle);
    *outputLength = sizeof handle;
    return handle != 0 ? IO_OK : IO_FAILED;
}

// Once its last handle is gone the caller can neither await nor cancel an oscilloscope's fetch, so
// the close cancels it before the buffers go back to the caller.
void beforeHandleFreed(uint32_t handle, Marlix::AbstractRefCountObject* object) {
    // The cast gives null for any other kind of object, which then goes straight on to dropping
    // its deliveries.
    if (auto* scope = dynamic_cast<Marlix::Oscilloscope*>(object))
        scope->cancelGetDataAsync();
    Marlix::dropObjectDeliveries(handle, object);
}

// Among the request answers that mean a bad argument, though no layer gives it today.
constexpr uint32_t kIoInvalidRequest = 3;

// True for 0; every other answer with its status.
bool reportIoResult(uint32_t result) noexcept {
    // IO_OK sets no status, so the one already in place stands. An answer without a case of its
    // own ends as UNSUCCESSFUL.
    switch (result) {
        case IO_OK:
            return true;
        case IO_NOT_SUPPORTED:
            setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
            return false;
        case kIoInvalidRequest:
        case IO_INVALID_ARGUMENT:
        case IO_BUFFER_TOO_SMALL:
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return false;
        default:
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
            return false;
    }
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;

// Cleans up in two stages: the callback stops fetches and drops deliveries while the table is
// closing the handle, and the wait for deliveries already under way follows once close has
// returned.
MARLIX_API void ObjClose(uint32_t handle) {
    guarded([handle] {
        if (!checkInitialized())
            return;
        bool freed = false;
        // Stays empty unless the callback meets a device, so closing another kind of object waits
        // for nothing.
        std::optional<Marlix::AbstractDevice::EventsInFlight> deliveries;
        const bool closed = Marlix::HandleTable::instance().close(
            handle, freed, [&](uint32_t freedHandle, Marlix::AbstractRefCountObject* object) {
                beforeHandleFreed(freedHandle, object);
                // What the wait needs is taken here, while the object is at hand; the pointer is
                // not used after close returns.
                if (const auto* device = dynamic_cast<const Marlix::AbstractDevice*>(object))
                    deliveries.emplace(*device);
            });
        // After the table has let go: a delivery in flight may hold the last reference.
        if (deliveries)
            deliveries->wait();
        // Set last, so that the caller reads the outcome of the close and not a status left by the
        // steps before it.
        setLastStatus(closed ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_HANDLE);
    });
}
// The alias is a second symbol for the same function. It names the target by its symbol, which
// matches the plain name only because of the C linkage.
MARLIX_API void DevClose(uint32_t handle) __attribute__((alias("ObjClose")));

// 1 means an open handle whose object is gone. 0 stands for a present object but also for a failed
// call, so the caller tells them apart by the last status.
MARLIX_API uint8_t ObjIsRemoved(uint32_t handle) {
    return guarded(uint8_t{0}, [handle]() -> uint8_t {
        if (!checkInitialized())
            return 0;
        // Not through pinnedObject: a removed object is this function's answer, not a failure.
        const Marlix::HandleTable::Pin pin(Marlix::HandleTable::instance(), handle);
        // Asked before the object is looked at, since a null object counts as removed only for a
        // handle that is open.
        if (!pin.open()) {
            setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
            return 0;
        }
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return pin.object() != nullptr ? 0 : 1;
    });
}
MARLIX_API uint8_t DevIsRemoved(uint32_t handle) __attribute__((alias("ObjIsRemoved")));

// Each cast is tried on its own, so one object can answer with several bits. 0 is the failure
// value as well as the answer for an object with none of these interfaces.
MARLIX_API uint64_t ObjGetInterfaces(uint32_t handle) {
    return withHandle(handle, uint64_t{0}, anyObject, [](Marlix::AbstractRefCountObject& target) -> uint64_t {
        uint64_t interfaces = 0;
        if (dynamic_cast<Marlix::AbstractDevice*>(&target) != nullptr)
            interfaces |= MARLIX_INTERFACE_DEVICE;
        if (dynamic_cast<Marlix::Oscilloscope*>(&target) != nullptr)
            interfaces |= MARLIX_INTERFACE_OSCILLOSCOPE;
        if (dynamic_cast<Marlix::Generator*>(&target) != nullptr)
            interfaces |= MARLIX_INTERFACE_GENERATOR;
        if (dynamic_cast<Marlix::I2CHost*>(&target) != nullptr)
            interfaces |= MARLIX_INTERFACE_I2CHOST;
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return interfaces;
    });
}

MARLIX_API uint8_t ObjIO(uint32_t handle, uint32_t command, const void* input, uint32_t inputLength, void* output,
                         uint32_t* outputLength) {
    return guarded(uint8_t{0}, [=]() -> uint8_t {
        // Comes before the handle is looked up, so inconsistent buffers give INVALID_VALUE even
        // with a bad handle.
        if (!ioArgumentsConsistent(input, inputLength, output, outputLength)) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return 0;
        }
        // Handle 0 must branch off here, as it names no object that withHandle could pass on.
        if (handle == 0)
            return reportIoResult(ioWithoutHandle(command, input, inputLength, output, outputLength)) ? 1 : 0;
        return withHandle(handle, uint8_t{0}, asAbstractDevice, [=](Marlix::AbstractDevice& device) -> uint8_t {
            return reportIoResult(device.io(command, input, inputLength, output, outputLength)) ? 1 : 0;
        });
    });
}
MARLIX_API uint8_t DevIO(uint32_t handle, uint32_t command, const void* input, uint32_t inputLength, void* output,
                         uint32_t* outputLength) __attribute__((alias("ObjIO")));

}  // extern "C"
