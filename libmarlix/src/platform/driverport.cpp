/*
 * Forwards device listing, opening, I/O control and notices to one driver back end, reached
 * through a table of C functions. The first call chooses that back end from the environment,
 * unless driverUseTable or driverReleaseBackend came earlier and settled the choice. A mutex
 * guards only the shared pointer to it: a call takes its own reference, drops the lock and then
 * enters the driver, so a slow request does not hold up others, and a replaced table lives until
 * its last reference goes. Without a back end the calls answer with an empty list, an invalid
 * handle, false or null.
 */
#include "platform/driverport.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "platform/messagewindow.h"

namespace Marlix {

class DriverBackend;

// Keeps the back end that made the registration, so unregistering reaches the same table even
// after another back end has taken over.
struct DeviceNotificationRegistration {
    std::shared_ptr<const DriverBackend> backend;
    void* registration = nullptr;
};

namespace {

constexpr const char* kEmulatorVariable = "LIBMARLIX_EMULATOR";
constexpr const char* kEmulatorModule = "libmarlix_emulator.so";

}  // namespace

// A back end served through a driver table. "none" has no back end at all.
class DriverBackend {
  public:
    // Takes over the context in the table: the last reference to go ends the back end through
    // destroy, so the table must have been checked by now.
    explicit DriverBackend(const MarlixDriverTable& table) : table_(table) {}
    // A copy would call destroy twice on the same context.
    DriverBackend(const DriverBackend&) = delete;
    DriverBackend& operator=(const DriverBackend&) = delete;
    ~DriverBackend() { table_.destroy(table_.context); }

    const MarlixDriverTable& table() const { return table_; }

  private:
    const MarlixDriverTable table_;
};

namespace {

struct PortState {
    std::once_flag chosen;
    // Guards the backend pointer only; the once flag orders the first choice by itself.
    std::mutex mutex;
    std::shared_ptr<const DriverBackend> backend;
};

// Never destroyed: detached event threads may still close a handle while the process exits. Built
// in static storage, so that a library unloaded without a back end leaves nothing on the heap.
PortState& portState() {
    alignas(PortState) static unsigned char storage[sizeof(PortState)];
    static PortState* const state = new (storage) PortState;
    return *state;
}

// The version is compared first, because the other fields can be relied on only in a table of our
// version. A null context is accepted.
bool tableIsComplete(const MarlixDriverTable& table) {
    return table.version == MARLIX_DRIVER_TABLE_VERSION && table.destroy && table.listInterfaces && table.open &&
           table.ioControl && table.close && table.registerNotification && table.unregisterNotification &&
           table.streamRingBase;
}

// The folder of the binary that holds this code: libmarlix.so, or a test program linking it.
std::string folderOfThisBinary() {
    Dl_info info{};
    link_map* map = nullptr;
    std::string file;
    if (::dladdr1(reinterpret_cast<void*>(&folderOfThisBinary), &info, reinterpret_cast<void**>(&map),
                  RTLD_DL_LINKMAP) != 0 &&
        map != nullptr)
        file = map->l_name;
    // The main program's entry has no name.
    if (file.empty()) {
        char exe[4096];
        // readlink writes no terminating zero, so the text is cut by the returned length. On
        // failure the name stays empty and the folder becomes a dot.
        const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        file.assign(exe, length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::shared_ptr<const DriverBackend> loadEmulator(const char* scenario, std::string& reason) {
    const std::string module = folderOfThisBinary() + "/" + kEmulatorModule;
    // The module stays loaded for the life of the process: a bus it made may still be ending on
    // one of its own threads when the back end is released.
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        reason = error != nullptr ? error : module + " cannot be loaded";
        return nullptr;
    }
    auto create = reinterpret_cast<MarlixCreateDriverFunction>(::dlsym(library, MARLIX_DRIVER_ENTRY_POINT));
    if (create == nullptr) {
        reason = module + " has no entry point " + MARLIX_DRIVER_ENTRY_POINT;
        return nullptr;
    }
    // Zeroed, so that a function the module did not fill in reads as null in the checks below.
    MarlixDriverTable table{};
    char error[512] = {};
    if (create(scenario, &table, error, sizeof error) == 0) {
        reason = error[0] != '\0' ? error : "the emulator refused the scenario";
        return nullptr;
    }
    if (!tableIsComplete(table)) {
        // The module reported success, so its context must still be ended if it gave the means.
        if (table.destroy != nullptr)
            table.destroy(table.context);
        reason = module + " returned an incomplete driver table";
        return nullptr;
    }
    return std::make_shared<const DriverBackend>(table);
}

// Runs inside call_once, so other first callers wait until the module is loaded or given up. An
// unset or empty variable leaves no back end, without a message.
void chooseFromEnvironment() {
    const char* scenario = std::getenv(kEmulatorVariable);
    if (scenario == nullptr || *scenario == '\0')
        return;
    std::string reason;
    auto backend = loadEmulator(scenario, reason);
    if (!backend) {
        std::fprintf(stderr, "libmarlix: driver emulator not used (%s=%s): %s\n", kEmulatorVariable, scenario,
                     reason.c_str());
        return;
    }
    PortState& state = portState();
    std::lock_guard lock(state.mutex);
    state.backend = std::move(backend);
}

std::shared_ptr<const DriverBackend> currentBackend() {
    PortState& state = portState();
    std::call_once(state.chosen, chooseFromEnvironment);
    std::lock_guard lock(state.mutex);
    return state.backend;
}

// The one that served before ends outside the lock, once no call holds it.
void replaceBackend(std::shared_ptr<const DriverBackend> backend) {
    PortState& state = portState();
    // Spends the once flag on nothing: a later first call would otherwise read the environment and
    // overwrite the back end set here. A choice already running is waited for.
    std::call_once(state.chosen, [] {});
    std::shared_ptr<const DriverBackend> previous;
    {
        std::lock_guard lock(state.mutex);
        previous = std::exchange(state.backend, std::move(backend));
    }
}

// The back end calls this with the window given at registration as target. GUID and path are
// copied into a shared payload, because the message may wait in the queue long after the back
// end's pointers are gone.
void postNotice(void* target, uint32_t event, const uint8_t* classGuid, const char* path) {
    auto broadcast = std::make_shared<DeviceInterfaceBroadcast>();
    std::copy(classGuid, classGuid + broadcast->classGuid.size(), broadcast->classGuid.begin());
    broadcast->name = path;
    static_cast<MessageWindow*>(target)->post(WM_DEVICECHANGE, event, std::shared_ptr<const void>(std::move(broadcast)));
}

}  // namespace

std::vector<std::string> driverListInterfaces(const InterfaceClassGuid& classGuid) {
    const auto backend = currentBackend();
    if (!backend)
        return {};
    const MarlixDriverTable& table = backend->table();
    std::vector<char> buffer;
    // A device may arrive between asking for the size and fetching the list.
    for (;;) {
        // The first pass offers no room and learns the size: two 9-character paths need 20 bytes,
        // so the buffer grows to 20 and the second pass fills it. With no device the answer 0 fits
        // at once.
        const uint32_t needed = table.listInterfaces(table.context, classGuid.data(), buffer.data(),
                                                     static_cast<uint32_t>(buffer.size()));
        if (needed <= buffer.size()) {
            // Trims what a larger earlier answer left over, so that no stale bytes are parsed as a
            // path.
            buffer.resize(needed);
            break;
        }
        buffer.resize(needed);
    }
    std::vector<std::string> paths;
    // For the five bytes a, 0, b, c, 0 the texts start at 0 and 2, and start 5 ends the loop.
    for (std::size_t start = 0; start < buffer.size();) {
        const std::string_view rest(buffer.data() + start, buffer.size() - start);
        const auto end = rest.find('\0');
        paths.emplace_back(rest.substr(0, end));
        // A last text without its 0 is taken whole.
        if (end == std::string_view::npos)
            break;
        start += end + 1;
    }
    return paths;
}

DriverHandle driverOpen(const std::string& path) {
    const auto backend = currentBackend();
    if (!backend)
        return kInvalidDriverHandle;
    const int64_t handle = backend->table().open(backend->table().context, path.c_str());
    // Folds negative handles into the one invalid value that the other calls test for.
    return handle < 0 ? kInvalidDriverHandle : handle;
}

bool driverIoControl(DriverHandle handle, uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, uint32_t* returned) {
    uint32_t written = 0;
    bool ok = false;
    if (const auto backend = currentBackend(); backend && handle != kInvalidDriverHandle) {
        ok = backend->table().ioControl(backend->table().context, handle, code, input, inputLength, output,
                                        outputLength, &written) != 0;
    }
    // A count beyond the output is no answer to this request: passed on, it would have the caller
    // read past its buffer.
    if (written > (output != nullptr ? outputLength : 0))
        ok = false;
    // The caller may pass null here. After a failure it reads 0, whatever count the back end gave.
    if (returned != nullptr)
        *returned = ok ? written : 0;
    return ok;
}

void driverClose(DriverHandle handle) {
    if (const auto backend = currentBackend(); backend && handle != kInvalidDriverHandle)
        backend->table().close(backend->table().context, handle);
}

// The back end gets the bare window pointer, so the window must live until the registration is
// undone. The caller owns the result and gives it back once, to driverUnregisterNotification,
// which frees it.
DeviceNotification driverRegisterNotification(MessageWindow* window, const InterfaceClassGuid& classGuid) {
    auto backend = currentBackend();
    if (!backend || window == nullptr)
        return nullptr;
    void* registration =
        backend->table().registerNotification(backend->table().context, classGuid.data(), postNotice, window);
    if (registration == nullptr)
        return nullptr;
    return new DeviceNotificationRegistration{std::move(backend), registration};
}

void driverUnregisterNotification(DeviceNotification registration) {
    if (registration == nullptr)
        return;
    const MarlixDriverTable& table = registration->backend->table();
    table.unregisterNotification(table.context, registration->registration);
    // Deleted last: this may drop the final reference to the back end, and with it the table used
    // above.
    delete registration;
}

// Unlike a registration, the pointer holds no reference to the back end, so the caller must be
// done with it before the back end is replaced or released.
uint8_t* driverStreamRingBase(DriverHandle handle) {
    const auto backend = currentBackend();
    if (!backend || handle == kInvalidDriverHandle)
        return nullptr;
    return backend->table().streamRingBase(backend->table().context, handle);
}

void driverUseTable(const MarlixDriverTable& table) {
    // An incomplete table leaves no back end, and the former one is dropped all the same.
    replaceBackend(tableIsComplete(table) ? std::make_shared<const DriverBackend>(table) : nullptr);
}

void driverReleaseBackend() {
    // The once flag stays spent, so a later call does not load the emulator again.
    replaceBackend(nullptr);
}

}  // namespace Marlix
