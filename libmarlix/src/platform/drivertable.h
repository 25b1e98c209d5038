#ifndef MARLIX_DRIVERTABLE_H
#define MARLIX_DRIVERTABLE_H
/* The C functions through which a driver back end loaded as a module serves the driver port. No C++
   type crosses this boundary: paths are UTF-8 texts, class GUIDs 16 bytes, handles 64-bit numbers. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MARLIX_DRIVER_TABLE_VERSION 1u
#define MARLIX_DRIVER_INVALID_HANDLE (-1)
#define MARLIX_DRIVER_ENTRY_POINT "marlix_emulator_create_driver"

/* Posts one arrival (0x8000) or removal (0x8004) notice to the target given at registration. */
typedef void (*MarlixDeviceNoticeFunction)(void* target, uint32_t event, const uint8_t* classGuid,
                                           const char* path);

typedef struct MarlixDriverTable {
    uint32_t version;
    void* context;
    /* Ends the back end; the table is not used afterwards. */
    void (*destroy)(void* context);
    /* Writes the interface paths of one class, each followed by a 0 byte, as far as they fit;
       returns the bytes all of them need. */
    uint32_t (*listInterfaces)(void* context, const uint8_t* classGuid, char* buffer, uint32_t size);
    int64_t (*open)(void* context, const char* path);
    /* Non-zero on success; *returned receives the bytes written to the output. */
    int32_t (*ioControl)(void* context, int64_t handle, uint32_t code, const void* input,
                         uint32_t inputLength, void* output, uint32_t outputLength, uint32_t* returned);
    void (*close)(void* context, int64_t handle);
    /* Null when the registration failed. */
    void* (*registerNotification)(void* context, const uint8_t* classGuid, MarlixDeviceNoticeFunction notice,
                                  void* target);
    /* Returns once no notice of this registration is being posted any more. */
    void (*unregisterNotification)(void* context, void* registration);
    /* Base of the stream ring that the offsets of the lock replies on this handle refer to. */
    uint8_t* (*streamRingBase)(void* context, int64_t handle);
} MarlixDriverTable;

/* The one export of a driver module: fills the table for the scenario, or returns 0 with the reason
   in error (a 0-terminated text cut to errorSize). */
typedef int32_t (*MarlixCreateDriverFunction)(const char* scenarioPath, MarlixDriverTable* table, char* error,
                                              uint32_t errorSize);

#ifdef __cplusplus
}
#endif

#endif
