/* LstRemoveDevice on a plugged USB instrument (the emulated VK7): only combined instruments can be
 * removed, so the call answers NOT_SUPPORTED, the list keeps the instrument and no removal is
 * raised. Linked against the shipped library through its header. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <time.h>

#include "libmarlix.h"

enum { kSerialNumber = 27001 };

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static int removals;

static void onRemoved(void* data, uint32_t wParam, uint32_t lParam) {
    (void)data;
    (void)wParam;
    (void)lParam;
    pthread_mutex_lock(&mutex);
    ++removals;
    pthread_mutex_unlock(&mutex);
}

int main(void) {
    LibInit();
    LstSetCallbackDeviceRemoved(onRemoved, NULL);
    LstUpdate();
    const uint32_t before = LstGetCount();
    LstRemoveDevice(kSerialNumber);
    const int32_t status = LibGetLastStatus();
    const uint32_t after = LstGetCount();
    /* A removal would be raised by the list's worker at once; give it a moment to show. */
    const struct timespec moment = {0, 300 * 1000 * 1000};
    nanosleep(&moment, NULL);
    LstSetCallbackDeviceRemoved(NULL, NULL);
    pthread_mutex_lock(&mutex);
    const int raised = removals;
    pthread_mutex_unlock(&mutex);
    LibExit();
    printf("before=%u status=%d after=%u removals=%d\n", (unsigned)before, (int)status, (unsigned)after, raised);
    return before == 1 && status == MARLIX_STATUS_NOT_SUPPORTED && after == 1 && raised == 0 ? 0 : 1;
}
