/* Opens the built library the way the program does, by file name from a folder, resolves every
 * name of the export list and calls a few functions through the resolved pointers.
 *
 * api_dlopen_check DIR */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* dlsym hands out functions as object pointers; POSIX guarantees the round trip. */
static void* resolve(void* handle, const char* name) {
    return dlsym(handle, name);
}

static const char* textOrNull(const char* text) {
    return text != NULL ? text : "(null)";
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
    pthread_t thread;
    uint32_t count;
    int32_t status;

    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    if (snprintf(path, sizeof path, "%s/libmarlix.so", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "folder name too long\n");
        return 2;
    }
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

    library.init();
    library.update();
    count = library.count();
    status = library.lastStatus();
    printf("devices=%" PRIu32 "\n", count);
    library.exit();
    if (dlclose(handle) != 0) {
        fprintf(stderr, "dlclose: %s\n", dlerror());
        return 1;
    }
    return status == 0 ? 0 : 1;
}
