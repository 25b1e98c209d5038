/* Calls LibExit from inside one kind of library callback, round after round, as a C program that
 * loads the shipped library would: each round loads the library afresh (so the emulated bus starts
 * its scenario again), finds the instrument, makes the callback come, and in it calls LibExit.
 * LibExit must return there, the callback end, and afterwards LibInit and LstUpdate must find the
 * instrument again (for an unplug: in the next round). A hang is ended by the alarm, which fails.
 *
 * api_exit_in_callback DIR KIND ROUNDS
 *   KIND: added, removed, can-open, dev-removed, data-ready, triggered, object-event */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "libmarlix.h"

enum { kSerialNumber = 27001, kSecondsPerRound = 60 };

struct Api {
    void (*LibInit)(void);
    void (*LibExit)(void);
    uint8_t (*LibIsInitialized)(void);
    void (*LstUpdate)(void);
    uint32_t (*LstGetCount)(void);
    uint32_t (*LstDevGetSerialNumber)(uint32_t, uint32_t);
    uint32_t (*LstOpenOscilloscope)(uint32_t, uint32_t);
    void (*LstSetCallbackDeviceAdded)(MarlixListCallback, void*);
    void (*LstSetCallbackDeviceRemoved)(MarlixListCallback, void*);
    void (*LstSetCallbackDeviceCanOpenChanged)(MarlixListCallback, void*);
    void (*DevSetCallbackRemoved)(uint32_t, MarlixObjectCallback, void*);
    void (*ScpSetCallbackDataReady)(uint32_t, MarlixObjectCallback, void*);
    void (*ScpSetCallbackTriggered)(uint32_t, MarlixObjectCallback, void*);
    void (*ObjSetEventCallback)(uint32_t, MarlixObjectEventCallback, void*);
    uint8_t (*ObjIsRemoved)(uint32_t);
    void (*ObjClose)(uint32_t);
    uint64_t (*ScpSetRecordLength)(uint32_t, uint64_t);
    uint8_t (*ScpStart)(uint32_t);
};

/* Where the current round is, told by the alarm when a round hangs. */
static volatile sig_atomic_t phase;
static const char* const phaseNames[] = {"load",   "start",          "provoke", "wait for the callback",
                                         "again", "exit and unload"};

static void onAlarm(int number) {
    (void)number;
    static const char prefix[] = "hang in phase: ";
    const char* const name = phaseNames[phase];
    ssize_t ignored = write(STDOUT_FILENO, prefix, sizeof prefix - 1);
    ignored = write(STDOUT_FILENO, name, strlen(name));
    ignored = write(STDOUT_FILENO, "\n", 1);
    (void)ignored;
    _exit(3);
}

enum Kind { ADDED, REMOVED, CAN_OPEN, DEV_REMOVED, DATA_READY, TRIGGERED, OBJECT_EVENT };
static const char* const kindNames[] = {"added",      "removed",   "can-open",    "dev-removed",
                                        "data-ready", "triggered", "object-event"};

/* What the callback saw and did, waited for by the round. */
struct Callback {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    const struct Api* api;
    int calls;
    int returned;
    uint8_t initializedAfterExit;
    int addedSeen;
};

static struct Callback seen = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, 0, 1, 0};

static void exitInCallback(void) {
    pthread_mutex_lock(&seen.mutex);
    const int first = seen.calls++ == 0;
    pthread_mutex_unlock(&seen.mutex);
    if (!first)
        return;
    seen.api->LibExit();
    const uint8_t initialized = seen.api->LibIsInitialized();
    pthread_mutex_lock(&seen.mutex);
    seen.initializedAfterExit = initialized;
    seen.returned = 1;
    pthread_cond_broadcast(&seen.changed);
    pthread_mutex_unlock(&seen.mutex);
}

static void onList(void* data, uint32_t wParam, uint32_t lParam) {
    (void)data;
    (void)wParam;
    (void)lParam;
    exitInCallback();
}

/* The list reports changes by comparing itself with what its worker saw last: an instrument that
 * arrives and leaves before the worker looks is reported neither added nor removed. */
static void onAddedSeen(void* data, uint32_t wParam, uint32_t lParam) {
    (void)data;
    (void)wParam;
    (void)lParam;
    pthread_mutex_lock(&seen.mutex);
    seen.addedSeen = 1;
    pthread_mutex_unlock(&seen.mutex);
}

static int addedWasSeen(void) {
    pthread_mutex_lock(&seen.mutex);
    const int added = seen.addedSeen;
    pthread_mutex_unlock(&seen.mutex);
    return added;
}

static void onObject(void* data) {
    (void)data;
    exitInCallback();
}

static void onObjectEvent(void* data, uint32_t eventId, uint32_t value) {
    (void)data;
    (void)value;
    if (eventId == EVENT_SCP_DATA_READY)
        exitInCallback();
}

static void resetSeen(const struct Api* api) {
    pthread_mutex_lock(&seen.mutex);
    seen.api = api;
    seen.calls = 0;
    seen.returned = 0;
    seen.initializedAfterExit = 1;
    seen.addedSeen = 0;
    pthread_mutex_unlock(&seen.mutex);
}

/* 1 once the callback has returned from its LibExit, 0 when it did not within the time. */
static int waitForCallback(int seconds) {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    pthread_mutex_lock(&seen.mutex);
    int result = 0;
    while (!seen.returned && result == 0)
        result = pthread_cond_timedwait(&seen.changed, &seen.mutex, &deadline);
    const int returned = seen.returned;
    pthread_mutex_unlock(&seen.mutex);
    return returned;
}

static int resolveApi(void* library, struct Api* api) {
#define RESOLVE(name) *(void**)&api->name = dlsym(library, #name)
    RESOLVE(LibInit);
    RESOLVE(LibExit);
    RESOLVE(LibIsInitialized);
    RESOLVE(LstUpdate);
    RESOLVE(LstGetCount);
    RESOLVE(LstDevGetSerialNumber);
    RESOLVE(LstOpenOscilloscope);
    RESOLVE(LstSetCallbackDeviceAdded);
    RESOLVE(LstSetCallbackDeviceRemoved);
    RESOLVE(LstSetCallbackDeviceCanOpenChanged);
    RESOLVE(DevSetCallbackRemoved);
    RESOLVE(ScpSetCallbackDataReady);
    RESOLVE(ScpSetCallbackTriggered);
    RESOLVE(ObjSetEventCallback);
    RESOLVE(ObjIsRemoved);
    RESOLVE(ObjClose);
    RESOLVE(ScpSetRecordLength);
    RESOLVE(ScpStart);
#undef RESOLVE
    void** const first = (void**)api;
    for (size_t i = 0; i < sizeof *api / sizeof(void*); ++i) {
        if (first[i] == NULL)
            return 0;
    }
    return 1;
}

static int foundInstrument(const struct Api* api) {
    return api->LstGetCount() == 1 && api->LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0) == kSerialNumber;
}

/* Registers the kind's callback and brings it about. 1 when the callback must come; 0 when the
 * unplug may have come before the registration, so the round proves nothing. */
static int provoke(const struct Api* api, enum Kind kind) {
    switch (kind) {
    case ADDED:
        api->LstSetCallbackDeviceAdded(onList, NULL);
        api->LstUpdate();
        return 1;
    case REMOVED:
        api->LstSetCallbackDeviceAdded(onAddedSeen, NULL);
        api->LstSetCallbackDeviceRemoved(onList, NULL);
        api->LstUpdate();
        return foundInstrument(api);
    case CAN_OPEN:
        api->LstUpdate();
        api->LstSetCallbackDeviceCanOpenChanged(onList, NULL);
        return api->LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerialNumber) != 0;
    default:
        break;
    }
    api->LstUpdate();
    const uint32_t handle = api->LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerialNumber);
    if (handle == 0)
        return kind == DEV_REMOVED ? 0 : -1;
    switch (kind) {
    case DEV_REMOVED:
        api->DevSetCallbackRemoved(handle, onObject, NULL);
        return !api->ObjIsRemoved(handle);
    case DATA_READY:
        api->ScpSetCallbackDataReady(handle, onObject, NULL);
        break;
    case TRIGGERED:
        api->ScpSetCallbackTriggered(handle, onObject, NULL);
        break;
    default:
        api->ObjSetEventCallback(handle, onObjectEvent, NULL);
        break;
    }
    api->ScpSetRecordLength(handle, 1000);
    return api->ScpStart(handle) ? 1 : -1;
}

/* 1 when the round proved the call, 0 when an unplug came too early for it, -1 on a fault. */
static int runRound(const char* path, enum Kind kind, int round) {
    phase = 0;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("round %d: %s\n", round, dlerror());
        return -1;
    }
    struct Api api;
    if (!resolveApi(library, &api)) {
        printf("round %d: a function is missing\n", round);
        return -1;
    }
    resetSeen(&api);
    phase = 1;
    api.LibInit();
    phase = 2;
    const int mustCome = provoke(&api, kind);
    int outcome = mustCome;
    phase = 3;
    if (mustCome < 0) {
        printf("round %d: the instrument did not open or measure\n", round);
    } else if (!waitForCallback(mustCome ? kSecondsPerRound : 2)) {
        if (kind == REMOVED && !addedWasSeen()) {
            outcome = 0; /* gone before the list's worker saw it arrive */
        } else if (mustCome) {
            printf("round %d: no callback\n", round);
            outcome = -1;
        }
    } else if (seen.initializedAfterExit) {
        printf("round %d: still initialised after LibExit in the callback\n", round);
        outcome = -1;
    } else {
        outcome = 1;
    }
    if (outcome == 0)
        api.LibExit();
    /* The library comes up again; an unplugged instrument returns with the next round's load. */
    phase = 4;
    api.LibInit();
    api.LstUpdate();
    if (kind != REMOVED && kind != DEV_REMOVED && !foundInstrument(&api)) {
        printf("round %d: the instrument is not found again\n", round);
        outcome = -1;
    }
    phase = 5;
    api.LibExit();
    dlclose(library);
    return outcome;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: api_exit_in_callback DIR KIND ROUNDS\n");
        return 2;
    }
    int kind = -1;
    for (int i = 0; i < (int)(sizeof kindNames / sizeof kindNames[0]); ++i) {
        if (strcmp(argv[2], kindNames[i]) == 0)
            kind = i;
    }
    const int rounds = atoi(argv[3]);
    if (kind < 0 || rounds <= 0) {
        fprintf(stderr, "unknown kind or no rounds\n");
        return 2;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/libmarlix.so", argv[1]);
    setvbuf(stdout, NULL, _IOLBF, 0);
    signal(SIGALRM, onAlarm);
    int proved = 0;
    for (int round = 0; round < rounds; ++round) {
        alarm(2 * kSecondsPerRound); /* a hang ends the program, which fails the test */
        const int outcome = runRound(path, (enum Kind)kind, round);
        if (outcome < 0)
            return 1;
        proved += outcome;
    }
    alarm(0);
    printf("kind=%s rounds=%d proved=%d\n", kindNames[kind], rounds, proved);
    return proved > 0 ? 0 : 1;
}
