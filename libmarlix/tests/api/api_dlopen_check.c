/* Opens the built library the way the program does, by file name from a folder, resolves every
 * name of the export list and calls a few functions through the resolved pointers: among them the
 * two with C++ names, and a pointer array left for the unload to free. When the library
 * finds an instrument (the test build with LIBMARLIX_FAKE_DEVICES set), the first one is announced,
 * identified, opened twice, measured once and fetched twice, and closed twice, all through the
 * resolved pointers. When the list holds two or more VK1 or VK2 instruments, their oscilloscopes are
 * combined into one and the combined item removed again. Last it counts the threads left once the
 * library is unloaded.
 *
 * api_dlopen_check DIR */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <dlfcn.h>
#include <inttypes.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static const char* const exportNames[] = {
#include "marlix_export_names.inc"
};
enum { exportCount = sizeof exportNames / sizeof exportNames[0] };

typedef void (*VoidFunction)(void);
typedef uint8_t (*Bool8Function)(void);
typedef uint32_t (*Uint32Function)(void);
typedef uint64_t (*Uint64Function)(void);
typedef int32_t (*StatusFunction)(void);
typedef const char* (*TextFunction)(void);
typedef uint32_t (*ConfigFunction)(uint8_t* buffer, uint32_t length);
typedef void (*RegisterFunction)(int32_t descriptor);
typedef uint32_t (*ItemValueFunction)(uint32_t idKind, uint32_t id);
typedef uint8_t (*CanOpenFunction)(uint32_t idKind, uint32_t id, uint32_t deviceType);
typedef uint64_t (*InterfacesFunction)(uint32_t handle);
typedef void (*CloseFunction)(uint32_t handle);
typedef uint64_t (*RecordLengthFunction)(uint32_t handle, uint64_t length);
typedef uint8_t (*ScopeFlagFunction)(uint32_t handle);
typedef uint64_t (*GetData2ChFunction)(uint32_t handle, float* ch1, float* ch2, uint64_t start, uint64_t length);
typedef uint8_t (*NetSetFunction)(uint8_t enable);
typedef void** (*PointerArrayNewFunction)(uint32_t count);
typedef uint32_t (*CombineFunction)(const uint32_t* handles, uint32_t count);
typedef void (*RemoveFunction)(uint32_t serialNumber);

/* A watchdog, not a speed bound: the library's default measurement (largest rate, a trigger that
   may never come, its time-out) makes an emulated instrument compute millions of samples, which a
   sanitized build on a busy machine takes many seconds for. */
enum { idKindIndex = 2, deviceTypeOscilloscope = 1, deadlineMs = 60000 };
/* The product ids of the VK1, the VK2 and the VK2D, whose oscilloscopes combine. */
enum { productVK1 = 13, productVK2 = 15, productVK2D = 20, combinedMax = 8 };

struct Library {
    VoidFunction init;
    VoidFunction exit;
    Uint64Function version;
    TextFunction versionExtra;
    ConfigFunction config;
    StatusFunction lastStatus;
    TextFunction lastStatusText;
    VoidFunction update;
    Uint32Function count;
};

struct Instrument {
    RegisterFunction setMessageDeviceAdded;
    RegisterFunction setEventDeviceAdded;
    ItemValueFunction productId;
    ItemValueFunction serialNumber;
    CanOpenFunction canOpen;
    ItemValueFunction openOscilloscope;
    InterfacesFunction interfaces;
    CloseFunction close; /* null while the library lacks it */
    RecordLengthFunction setRecordLength; /* the measurement's, all null while the library lacks them */
    ScopeFlagFunction start;
    ScopeFlagFunction isDataReady;
    GetData2ChFunction getData2Ch;
};

/* The caller's ends of the added notification: a datagram socket pair posing as a window and an
 * eventfd posing as an event. */
struct AddedNotices {
    int window;
    int reader;
    int event;
};

/* dlsym hands out functions as object pointers; POSIX guarantees the round trip. */
static void* resolve(void* handle, const char* name) {
    return dlsym(handle, name);
}

static const char* textOrNull(const char* text) {
    return text != NULL ? text : "(null)";
}

static int waitReadable(int descriptor) {
    struct pollfd ready;
    ready.fd = descriptor;
    ready.events = POLLIN;
    ready.revents = 0;
    return poll(&ready, 1, deadlineMs) == 1;
}

static int openAddedNotices(struct AddedNotices* notices) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) != 0)
        return 0;
    notices->window = ends[0];
    notices->reader = ends[1];
    notices->event = eventfd(0, EFD_NONBLOCK);
    return notices->event >= 0;
}

static void closeAddedNotices(const struct AddedNotices* notices) {
    close(notices->window);
    close(notices->reader);
    if (notices->event >= 0)
        close(notices->event);
}

/* The {message, wParam, lParam} record and the event's count; 0 when either did not come. */
static int reportAdded(const struct AddedNotices* notices) {
    uint32_t record[3];
    uint64_t signalled = 0;
    if (!waitReadable(notices->reader) || recv(notices->reader, record, sizeof record, 0) != (ssize_t)sizeof record) {
        printf("added-message=none\n");
        return 0;
    }
    if (!waitReadable(notices->event) || read(notices->event, &signalled, sizeof signalled) != (ssize_t)sizeof signalled) {
        printf("added-event=none\n");
        return 0;
    }
    printf("added-message=%" PRIu32 " types=%" PRIu32 " serial=%" PRIu32 " added-event=%" PRIu64 "\n", record[0],
           record[1], record[2], signalled);
    return 1;
}

static int resolveInstrument(void* handle, struct Instrument* instrument) {
    *(void**)&instrument->setMessageDeviceAdded = resolve(handle, "LstSetMessageDeviceAdded");
    *(void**)&instrument->setEventDeviceAdded = resolve(handle, "LstSetEventDeviceAdded");
    *(void**)&instrument->productId = resolve(handle, "LstDevGetProductId");
    *(void**)&instrument->serialNumber = resolve(handle, "LstDevGetSerialNumber");
    *(void**)&instrument->canOpen = resolve(handle, "LstDevCanOpen");
    *(void**)&instrument->openOscilloscope = resolve(handle, "LstOpenOscilloscope");
    *(void**)&instrument->interfaces = resolve(handle, "ObjGetInterfaces");
    *(void**)&instrument->close = resolve(handle, "ObjClose");
    *(void**)&instrument->setRecordLength = resolve(handle, "ScpSetRecordLength");
    *(void**)&instrument->start = resolve(handle, "ScpStart");
    *(void**)&instrument->isDataReady = resolve(handle, "ScpIsDataReady");
    *(void**)&instrument->getData2Ch = resolve(handle, "ScpGetData2Ch");
    return instrument->setMessageDeviceAdded != NULL && instrument->setEventDeviceAdded != NULL &&
           instrument->productId != NULL && instrument->serialNumber != NULL && instrument->canOpen != NULL &&
           instrument->openOscilloscope != NULL && instrument->interfaces != NULL;
}

static int64_t monotonicMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* One block measurement of 5000 samples, fetched twice: the second fetch finds nothing. */
static int measure(const struct Library* library, const struct Instrument* instrument, uint32_t handle) {
    enum { record = 5000 };
    static float first[record];
    static float second[record];
    const int64_t deadline = monotonicMs() + deadlineMs;
    const struct timespec pause = {0, 1000000};
    uint64_t fetched;
    if (instrument->setRecordLength(handle, record) != record || instrument->start(handle) == 0) {
        printf("start status=%" PRId32 "\n", library->lastStatus());
        return 0;
    }
    while (instrument->isDataReady(handle) == 0) {
        if (monotonicMs() > deadline) {
            printf("data-ready=timeout\n");
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    fetched = instrument->getData2Ch(handle, first, second, 0, record);
    printf("record=%" PRIu64 " status=%" PRId32 "\n", fetched, library->lastStatus());
    fetched = instrument->getData2Ch(handle, first, second, 0, record);
    printf("again=%" PRIu64 " status=%" PRId32 "\n", fetched, library->lastStatus());
    return 1;
}

/* Identifies and opens the first instrument of the list; 0 when a step did not do what it must. */
static int checkFirstInstrument(const struct Library* library, const struct Instrument* instrument) {
    const uint32_t productId = instrument->productId(idKindIndex, 0);
    const uint32_t serialNumber = instrument->serialNumber(idKindIndex, 0);
    const uint8_t canOpen = instrument->canOpen(idKindIndex, 0, deviceTypeOscilloscope);
    uint32_t handle;
    uint32_t second;
    int32_t status;
    printf("product=%" PRIu32 " serial=%" PRIu32 " canopen=%u\n", productId, serialNumber, (unsigned)canOpen);

    handle = instrument->openOscilloscope(idKindIndex, 0);
    if (handle == 0) {
        printf("open=0 status=%" PRId32 "\n", library->lastStatus());
        return 0;
    }
    printf("interfaces=%" PRIu64 "\n", instrument->interfaces(handle));
    printf("canopen-after-open=%u status=%" PRId32 "\n",
           (unsigned)instrument->canOpen(idKindIndex, 0, deviceTypeOscilloscope), library->lastStatus());
    second = instrument->openOscilloscope(idKindIndex, 0);
    printf("second-open=%" PRIu32 " status=%" PRId32 "\n", second, library->lastStatus());
    if (instrument->getData2Ch != NULL && !measure(library, instrument, handle))
        return 0;

    if (instrument->close == NULL) {
        printf("close=missing\n");
        return 1;
    }
    instrument->close(handle);
    status = library->lastStatus();
    instrument->close(handle);
    printf("close-status=%" PRId32 " close-again-status=%" PRId32 "\n", status, library->lastStatus());
    return 1;
}

/* Combines the oscilloscopes of the VK1 and VK2 instruments of the list, when there are two or
 * more, prints the combined serial number and removes the combined item again; 0 when a step
 * failed. */
static int checkCombining(void* handle, const struct Library* library, const struct Instrument* instrument,
                          uint32_t count) {
    CombineFunction combine;
    RemoveFunction remove;
    uint32_t handles[combinedMax];
    uint32_t members = 0;
    uint32_t serialNumber;
    uint32_t i;
    *(void**)&combine = resolve(handle, "LstCreateCombinedDevice");
    *(void**)&remove = resolve(handle, "LstRemoveDevice");
    for (i = 0; i < count && members < combinedMax; ++i) {
        const uint32_t productId = instrument->productId(idKindIndex, i);
        if (productId == productVK1 || productId == productVK2 || productId == productVK2D)
            handles[members++] = instrument->openOscilloscope(idKindIndex, i);
    }
    if (members < 2)
        return 1;
    serialNumber = combine(handles, members);
    printf("combined=%" PRIu32 " status=%" PRId32 "\n", serialNumber, library->lastStatus());
    if (instrument->close != NULL) {
        for (i = 0; i < members; ++i)
            instrument->close(handles[i]);
    }
    if (serialNumber == 0)
        return 0;
    remove(serialNumber);
    printf("removed status=%" PRId32 "\n", library->lastStatus());
    return library->lastStatus() == 0;
}

/* Both network functions through their decorated names: false, and the status each left. */
static void reportNetwork(void* handle, const struct Library* library) {
    Bool8Function get;
    NetSetFunction set;
    uint8_t got;
    int32_t getStatus;
    uint8_t setTo;
    *(void**)&get = resolve(handle, "_Z23NetGetAutoDetectEnabledv");
    *(void**)&set = resolve(handle, "_Z23NetSetAutoDetectEnabledh");
    got = get();
    getStatus = library->lastStatus();
    setTo = set(1);
    printf("network-get=%u status=%" PRId32 " network-set=%u status=%" PRId32 "\n", (unsigned)got, getStatus,
           (unsigned)setTo, library->lastStatus());
}

/* Not deleted: the unload frees it, which the sanitizer builds check. */
static void leavePointerArray(void* handle, const struct Library* library) {
    PointerArrayNewFunction create;
    void** array;
    *(void**)&create = resolve(handle, "HlpPointerArrayNew");
    array = create(3);
    printf("pointer-array=%s status=%" PRId32 "\n", array != NULL && array[2] == NULL ? "zeroed" : "none",
           library->lastStatus());
}

/* The threads of this process; -1 when they cannot be listed. */
static int countThreads(void) {
    DIR* tasks = opendir("/proc/self/task");
    struct dirent* entry;
    int count = 0;
    if (tasks == NULL)
        return -1;
    while ((entry = readdir(tasks)) != NULL) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

/* A joined thread's task can stay listed for a moment after the join returns: the count is taken
   again for up to two seconds until it is back at the baseline. */
static int threadsLeftAfter(int baseline) {
    const struct timespec pause = {0, 10 * 1000 * 1000};
    int left = countThreads() - baseline;
    for (int i = 0; i < 200 && left > 0; ++i) {
        nanosleep(&pause, NULL);
        left = countThreads() - baseline;
    }
    return left;
}

enum { taskNameSize = 64 };

/* Leaves the thread's own task, "<pid>/task/<tid>", in the buffer given; empty when unknown. */
static void* nameOwnTask(void* argument) {
    char* name = (char*)argument;
    const ssize_t length = readlink("/proc/thread-self", name, taskNameSize - 1);
    name[length > 0 ? length : 0] = '\0';
    return NULL;
}

/* A joined thread's task can stay listed for a moment after the join returns; the baseline must not
   count it. Waits up to two seconds. */
static void waitUntilTaskGone(const char* name) {
    const struct timespec pause = {0, 10 * 1000 * 1000};
    char path[taskNameSize + 8];
    if (name[0] == '\0')
        return;
    snprintf(path, sizeof path, "/proc/%s", name);
    for (int i = 0; i < 200 && access(path, F_OK) == 0; ++i)
        nanosleep(&pause, NULL);
}

static void* reportFreshThreadStatus(void* argument) {
    const struct Library* library = (const struct Library*)argument;
    const int32_t status = library->lastStatus();
    printf("status=%" PRId32 " %s\n", status, textOrNull(library->lastStatusText()));
    return NULL;
}

int main(int argc, char** argv) {
    char path[4096];
    void* handle;
    int missing = 0;
    int i;
    struct Library library;
    struct Instrument instrument;
    struct AddedNotices notices;
    pthread_t thread;
    uint32_t count;
    int32_t status;
    int instrumentChecked = 1;
    int threadsBefore;
    char firstTask[taskNameSize];

    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    if (snprintf(path, sizeof path, "%s/libmarlix.so", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "folder name too long\n");
        return 2;
    }
    /* A sanitizer starts its own thread along with the program's first one. */
    if (pthread_create(&thread, NULL, nameOwnTask, firstTask) != 0 || pthread_join(thread, NULL) != 0) {
        fprintf(stderr, "could not run a thread\n");
        return 1;
    }
    waitUntilTaskGone(firstTask);
    threadsBefore = countThreads();
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "dlopen %s: %s\n", path, dlerror());
        return 1;
    }
    for (i = 0; i < exportCount; ++i) {
        if (resolve(handle, exportNames[i]) == NULL) {
            fprintf(stderr, "missing: %s\n", exportNames[i]);
            ++missing;
        }
    }
    printf("symbols=%d missing=%d\n", (int)exportCount, missing);
    if (missing != 0)
        return 1;

    *(void**)&library.init = resolve(handle, "LibInit");
    *(void**)&library.exit = resolve(handle, "LibExit");
    *(void**)&library.version = resolve(handle, "LibGetVersion");
    *(void**)&library.versionExtra = resolve(handle, "LibGetVersionExtra");
    *(void**)&library.config = resolve(handle, "LibGetConfig");
    *(void**)&library.lastStatus = resolve(handle, "LibGetLastStatus");
    *(void**)&library.lastStatusText = resolve(handle, "LibGetLastStatusStr");
    *(void**)&library.update = resolve(handle, "LstUpdate");
    *(void**)&library.count = resolve(handle, "LstGetCount");

    printf("version=0x%016" PRIx64 " extra=%s config=%" PRIu32 "\n", library.version(),
           textOrNull(library.versionExtra()), library.config(NULL, 0));

    if (pthread_create(&thread, NULL, reportFreshThreadStatus, &library) != 0 ||
        pthread_join(thread, NULL) != 0) {
        fprintf(stderr, "could not run a fresh thread\n");
        return 1;
    }

    count = library.count();
    status = library.lastStatus();
    printf("uninitialised=%" PRId32 " %s\n", status, textOrNull(library.lastStatusText()));
    if (count != 0)
        return 1;
    reportNetwork(handle, &library);

    if (!resolveInstrument(handle, &instrument) || !openAddedNotices(&notices)) {
        fprintf(stderr, "could not prepare the instrument pass\n");
        return 1;
    }
    library.init();
    reportNetwork(handle, &library);
    leavePointerArray(handle, &library);
    instrument.setMessageDeviceAdded(notices.window);
    instrument.setEventDeviceAdded(notices.event);
    library.update();
    count = library.count();
    status = library.lastStatus();
    printf("devices=%" PRIu32 "\n", count);
    if (count != 0)
        instrumentChecked = reportAdded(&notices) && checkFirstInstrument(&library, &instrument) &&
                            checkCombining(handle, &library, &instrument, count);
    /* Unregistered before the descriptors go. */
    instrument.setMessageDeviceAdded(0);
    instrument.setEventDeviceAdded(0);
    closeAddedNotices(&notices);
    library.exit();
    if (dlclose(handle) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        return 1;
    }
    printf("threads-after-unload=%d\n", threadsLeftAfter(threadsBefore));
    return status == 0 && instrumentChecked ? 0 : 1;
}
