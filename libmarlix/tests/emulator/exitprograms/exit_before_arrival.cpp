// A process that loads the emulator and exits before the instrument its scenario schedules has
// arrived, without ending the back end, as a program that never calls LibExit does. The arrival runs
// on the emulator's own thread while exit destroys the module's statics; an exit handler registered
// before the module was loaded runs after those destructors and waits for the arrival, so the arrival
// always meets an emulator whose statics are gone. The handler then reads the arrived device's
// driver state, which must be the emulator's default.
//
// exit_before_arrival MODULE SCENARIO    exits with 0 when all went well; a sanitizer's report ends it
// otherwise
#include <dlfcn.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/driverioctl.h"
#include "platform/drivertable.h"
#include "usb/usbinterfaceguids.h"

namespace {

constexpr auto kArrivalDeadline = std::chrono::seconds(30);

// Plain data only: nothing here may be destroyed before the last exit handler has run.
std::mutex* arrivalMutex = new std::mutex;
std::condition_variable* arrived = new std::condition_variable;
std::string* arrivedPath = new std::string;
MarlixDriverTable table{};

void onNotice(void*, uint32_t event, const uint8_t*, const char* path) {
    constexpr uint32_t kArrival = 0x8000;
    if (event != kArrival)
        return;
    {
        std::lock_guard lock(*arrivalMutex);
        *arrivedPath = path;
    }
    arrived->notify_all();
}

// Registered before the module is loaded: runs after the module's static destructors.
void awaitArrivalAtExit() {
    std::unique_lock lock(*arrivalMutex);
    if (!arrived->wait_for(lock, kArrivalDeadline, [] { return !arrivedPath->empty(); })) {
        std::fprintf(stderr, "the instrument did not arrive\n");
        std::_Exit(3);
    }
    const int64_t handle = table.open(table.context, arrivedPath->c_str());
    std::array<uint8_t, 12> state{};
    uint32_t returned = 0;
    if (handle == MARLIX_DRIVER_INVALID_HANDLE ||
        table.ioControl(table.context, handle, Marlix::IOCTL_USBIO_READ_DRIVER_STATE, nullptr, 0,
                        state.data(), state.size(), &returned) == 0) {
        std::fprintf(stderr, "the arrived instrument did not answer\n");
        std::_Exit(4);
    }
    constexpr std::array<uint8_t, 12> kDefaultState{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (returned != state.size() || state != kDefaultState) {
        std::fprintf(stderr, "the arrived instrument's driver state is not the default\n");
        std::_Exit(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE SCENARIO\n", argv[0]);
        return 2;
    }
    if (std::atexit(awaitArrivalAtExit) != 0)
        return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    auto create = reinterpret_cast<MarlixCreateDriverFunction>(dlsym(module, MARLIX_DRIVER_ENTRY_POINT));
    char error[256] = {};
    if (create == nullptr || create(argv[2], &table, error, sizeof error) == 0) {
        std::fprintf(stderr, "no driver: %s\n", error);
        return 2;
    }
    for (const Marlix::InterfaceClassGuid& guid : Marlix::usbInterfaceGuids) {
        if (table.registerNotification(table.context, guid.data(), onNotice, nullptr) == nullptr)
            return 2;
    }
    // Listed while nothing has arrived yet, as a program's first scan does.
    for (const Marlix::InterfaceClassGuid& guid : Marlix::usbInterfaceGuids)
        table.listInterfaces(table.context, guid.data(), nullptr, 0);
    std::exit(EXIT_SUCCESS);
}
