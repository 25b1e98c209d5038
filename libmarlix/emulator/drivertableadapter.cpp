/*
 * Turns a C function table into calls on a C++ bus. The table's context is a heap-allocated shared
 * pointer to the bus; each function gets it back as its first argument and forwards to the bus
 * through it. Spans, status codes and packed strings are converted on the way. The context lives
 * until the table's destroy function deletes it, so no other entry may be called after that.
 */
#include "emulator/drivertableadapter.h"

#include <algorithm>
#include <cstring>

namespace Marlix::Emulator {
namespace {

Bus& busOf(void* context) {
    return **static_cast<std::shared_ptr<Bus>*>(context);
}

InterfaceClassGuid guidFrom(const uint8_t* bytes) {
    InterfaceClassGuid guid{};
    std::copy_n(bytes, guid.size(), guid.begin());
    return guid;
}

void destroy(void* context) {
    delete static_cast<std::shared_ptr<Bus>*>(context);
}

// Returns the size needed whether or not it copied, so a caller can ask with a null buffer first.
// Paths "ab" and "cde" need 7 bytes with their terminators; a buffer of 6 stays untouched and 7 is
// returned.
uint32_t listInterfaces(void* context, const uint8_t* classGuid, char* buffer, uint32_t size) {
    std::string all;
    for (const std::string& path : busOf(context).listInterfaces(guidFrom(classGuid))) {
        all += path;
        all += '\0';
    }
    if (buffer != nullptr && all.size() <= size)
        std::memcpy(buffer, all.data(), all.size());
    return static_cast<uint32_t>(all.size());
}

int64_t open(void* context, const char* path) {
    return path == nullptr ? MARLIX_DRIVER_INVALID_HANDLE : busOf(context).open(path);
}

int32_t ioControl(void* context, int64_t handle, uint32_t code, const void* input, uint32_t inputLength, void* output,
                  uint32_t outputLength, uint32_t* returned) {
    uint32_t written = 0;
    // A null pointer gives an empty span whatever length came with it.
    const std::span<const uint8_t> in(static_cast<const uint8_t*>(input), input != nullptr ? inputLength : 0);
    const std::span<uint8_t> out(static_cast<uint8_t*>(output), output != nullptr ? outputLength : 0);
    const bool ok = busOf(context).ioControl(handle, code, in, out, written);
    // The count is stored for failed requests too.
    if (returned != nullptr)
        *returned = written;
    return ok ? 1 : 0;
}

void close(void* context, int64_t handle) {
    busOf(context).close(handle);
}

void* registerNotification(void* context, const uint8_t* classGuid, MarlixDeviceNoticeFunction notice, void* target) {
    return busOf(context).registerNotification(guidFrom(classGuid), notice, target);
}

void unregisterNotification(void* context, void* registration) {
    busOf(context).unregisterNotification(registration);
}

uint8_t* streamRingBase(void* context, int64_t handle) {
    return busOf(context).streamRingBase(handle);
}

}  // namespace

MarlixDriverTable driverTableFor(std::shared_ptr<Bus> bus) {
    MarlixDriverTable table{};
    table.version = MARLIX_DRIVER_TABLE_VERSION;
    // The table owns this allocation; destroy is its counterpart.
    table.context = new std::shared_ptr<Bus>(std::move(bus));
    table.destroy = destroy;
    table.listInterfaces = listInterfaces;
    table.open = open;
    table.ioControl = ioControl;
    table.close = close;
    table.registerNotification = registerNotification;
    table.unregisterNotification = unregisterNotification;
    table.streamRingBase = streamRingBase;
    return table;
}

}  // namespace Marlix::Emulator
