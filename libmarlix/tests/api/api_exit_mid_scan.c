/* A program that leaves without LibExit while the library's threads are busy: its device list's
 * thread scanning the instruments as they arrive, another thread of the program asking for scans,
 * and its main thread calling exit. Nothing the library's threads use may be destroyed under them
 * then. Each round is a child process of its own, which must end with the status it exits with;
 * under a sanitizer a report makes it end otherwise.
 *
 * api_exit_mid_scan DIR ROUNDS          runs the rounds
 * api_exit_mid_scan DIR child MICROS    one round: exits MICROS microseconds after LibInit */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kExitStatus = 7, kSecondsPerRound = 60, kMaxMicros = 40000 };

extern char** environ;

static void (*lstUpdate)(void);

static void* scanAgainAndAgain(void* unused) {
    (void)unused;
    for (;;)
        lstUpdate();
    return NULL;
}

static int child(const char* dir, long micros) {
    char path[4096];
    snprintf(path, sizeof path, "%s/libmarlix.so", dir);
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    void (*libInit)(void) = NULL;
    *(void**)&libInit = dlsym(library, "LibInit");
    *(void**)&lstUpdate = dlsym(library, "LstUpdate");
    if (libInit == NULL || lstUpdate == NULL)
        return 2;
    libInit();
    pthread_t scanner;
    if (pthread_create(&scanner, NULL, scanAgainAndAgain, NULL) != 0)
        return 2;
    const struct timespec pause = {micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&pause, NULL);
    exit(kExitStatus);
}

static int runRound(const char* self, const char* dir, long micros) {
    char microsText[32];
    snprintf(microsText, sizeof microsText, "%ld", micros);
    char* const args[] = {(char*)self, (char*)dir, (char*)"child", microsText, NULL};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, NULL, NULL, args, environ) != 0) {
        printf("spawn failed\n");
        return 0;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        printf("wait failed\n");
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitStatus)
        return 1;
    if (WIFEXITED(status))
        printf("exit after %ld us ended with status %d\n", micros, WEXITSTATUS(status));
    else
        printf("exit after %ld us ended by signal %d\n", micros, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[2], "child") == 0)
        return child(argv[1], strtol(argv[3], NULL, 10));
    if (argc != 3) {
        fprintf(stderr, "usage: %s DIR ROUNDS\n", argv[0]);
        return 2;
    }
    const int rounds = atoi(argv[2]);
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        /* A hung child hangs the wait: the alarm ends this program, which fails. */
        alarm(kSecondsPerRound);
        /* Spread over the first scans: before, while and after the instruments arrive. */
        const long micros = (long)(((unsigned long)round * 7919u) % kMaxMicros);
        failed += runRound(argv[0], argv[1], micros) ? 0 : 1;
    }
    alarm(0);
    printf("rounds=%d failed=%d\n", rounds, failed);
    return failed == 0 ? 0 : 1;
}
