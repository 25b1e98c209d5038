/*
 * libmarlix: the instrument library's flat C interface.
 *
 * Status. Every function reports its outcome through the calling thread's last status
 * (LibGetLastStatus), except LibInit, LibExit, LibIsInitialized, LibGetVersion, LibGetVersionExtra,
 * LibGetConfig, LibGetLastStatus, LibGetLastStatusStr and HlpDoAdcSpurCompensation, which leave it
 * unchanged. Negative statuses are errors, 0 is success, positive ones are warnings. A function
 * that fails returns 0, false, 0.0 or a null pointer unless its comment says otherwise. A function
 * that takes a handle answers LIBRARY_NOT_INITIALIZED before LibInit and after the last LibExit,
 * INVALID_HANDLE for 0, a handle never issued or closed, or one of another kind of object, and
 * OBJECT_GONE once the object's instrument has gone (unplugged, or merged into a combined
 * instrument).
 *
 * Values. Handles are uint32_t, 0 is never valid. Booleans are one byte (0 false, 1 true). Versions
 * are four 16-bit fields in one uint64_t, major highest. Enumerated values cross as single-bit
 * masks, value i as 1 << i; the named constants below are these masks. An argument must have
 * exactly one bit set, and a function named for the plural (ScpGetMeasureModes) returns the values
 * an object offers as the OR of their bits. Strings and arrays are copied into buffers the caller
 * owns: text is cut to the buffer's length (no terminator when it fills the buffer) and the full
 * length is returned, so a null buffer or a length of 0 asks for the length only. Where a width is
 * not fixed by what it counts, it is the width of the value carried: ids and id kinds are uint32_t,
 * the length of a bool8 array of per-channel flags is uint16_t like a channel count.
 *
 * Setters return the value in effect afterwards, also when they refuse the request. They report
 * VALUE_CLIPPED when a request outside the allowed range was taken as its nearest limit,
 * VALUE_MODIFIED when a request inside the range was taken as the nearest possible value, and
 * INVALID_VALUE for a request they cannot take at all (a bad mask, NaN, 0 where only positive
 * values mean something); a family's comment names its exceptions. A Verify function answers what
 * its setter would take, with the setter's status, and changes nothing; an Ex function answers for
 * the settings given as its arguments instead of the object's present ones.
 *
 * Notifications reach the caller in three ways:
 *   - a callback, called on a library thread;
 *   - an event handle: an eventfd descriptor; the library adds 1 to it;
 *   - a window handle: one end of a Unix datagram socket pair (socketpair(AF_UNIX, SOCK_DGRAM));
 *     each message arrives at the other end as one MarlixPostedMessage record of 12 bytes. The
 *     library never blocks on it: a message that finds the socket full is dropped.
 * Descriptor 0 means none. The library checks a descriptor's kind before it writes and skips one of
 * another kind. Unregister a descriptor (register 0) before closing it.
 *
 * Threads. Any thread may call any function, but one object must not be changed from two threads
 * at once. Other threads may read an object's settings while one thread changes them: each read
 * gives the value before or after a change, never a mix of the two. Callbacks run on the
 * library's threads (the device list's, an instrument's event thread, a fetch's) or on the calling
 * thread inside the library call that raised them (a removal, say).
 * A callback holds up the thread it runs on, so keep it short. A callback may call any function of
 * the library, LibExit included: a LibExit that ends the library inside a callback returns at once,
 * and the library shuts down once the outermost callback on that thread has returned (a LibInit in
 * a callback before then keeps it running).
 *
 * Blocking. These calls wait, without a time limit, for callbacks running on another thread, so a
 * callback must never wait for a thread that is inside one of them:
 *   - setting, replacing or clearing a notification (the LstSet..., DevSet..., ScpSet... and
 *     GenSet... Callback, Event and Message functions, and ObjSetEventCallback) returns only once
 *     the registration it replaced is no longer being delivered on another thread; the caller may
 *     then free the callback's data or close the descriptor. Inside that very callback it does not
 *     wait for itself.
 *   - ObjClose and DevClose, when they give back a handle's last open count, wait in the same way
 *     for every notification of the handle and for its object's own channel; an oscilloscope's
 *     fetch under way is cancelled first, as by ScpCancelGetDataAsync.
 *   - ScpStartGetDataAsync waits until the previous fetch of the oscilloscope has delivered its
 *     completion, unless it is called from inside that delivery.
 *   - The LibExit that ends the library, inside a callback too, cancels every oscilloscope's fetch
 *     under way, as ScpCancelGetDataAsync does, before it returns.
 *   - The LibExit that ends the library outside a callback waits for the device list's thread
 *     (and a list-level callback running on it), for the hot-plug thread (and a removal it is
 *     delivering) and for list functions running on other threads. A LibInit that finds a
 *     shut-down pending from a callback finishes it first, waiting in the same way.
 * ScpCancelGetDataAsync waits, without a time limit, until the fetch under way has let go of its
 * buffers; a second cancel of the same fetch on another thread waits for the same. A cancelled
 * fetch delivers no completion, so neither waits for a callback. Other waits are named at their
 * functions.
 */
#ifndef LIBMARLIX_H
#define LIBMARLIX_H

#include <stdint.h>

#if defined(__GNUC__)
#define MARLIX_API __attribute__((visibility("default")))
#else
#define MARLIX_API
#endif

/* C++ gives the enumerations the width of the values they carry; C cannot say so. */
#ifdef __cplusplus
#define MARLIX_ENUM(name, type) enum name : type
#else
#define MARLIX_ENUM(name, type) enum name
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One enumerator a line, whatever the formatter makes of the macro. */
/* clang-format off */
MARLIX_ENUM(MarlixStatus, int32_t){
    MARLIX_STATUS_MEASUREMENT_RUNNING = -31,
    MARLIX_STATUS_INVALID_VK78_COMBINED_DEVICE = -30,
    MARLIX_STATUS_SYNCHRONIZATION_FAILED = -29,
    /* -28 and -27 are never reported and have no name. */
    MARLIX_STATUS_NO_TRIGGER_ENABLED = -26,
    MARLIX_STATUS_LIBRARY_NOT_INITIALIZED = -25,
    MARLIX_STATUS_INITIALIZATION_FAILED = -24,
    MARLIX_STATUS_INVALID_EEPROM = -23,
    MARLIX_STATUS_INVALID_INDEX = -22,
    MARLIX_STATUS_INVALID_FIRMWARE = -21,
    MARLIX_STATUS_NOT_AVAILABLE = -20,
    MARLIX_STATUS_INVALID_DRIVER = -19,
    MARLIX_STATUS_INVALID_OUTPUT = -18,
    MARLIX_STATUS_INVALID_INPUT = -17,
    MARLIX_STATUS_INVALID_CONTAINED_DEVICE_SERIALNUMBER = -16,
    MARLIX_STATUS_NO_ACKNOWLEDGE = -15,
    MARLIX_STATUS_BIT_ERROR = -14,
    MARLIX_STATUS_NOT_CONTROLLABLE = -13,
    MARLIX_STATUS_INTERNAL_ADDRESS = -12,
    MARLIX_STATUS_OBJECT_GONE = -11,
    MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER = -10,
    MARLIX_STATUS_INVALID_PRODUCT_ID = -9,
    MARLIX_STATUS_INVALID_DEVICE_INDEX = -8,
    MARLIX_STATUS_INVALID_DEVICE_TYPE = -7,
    MARLIX_STATUS_INVALID_TRIGGER_SOURCE = -6,
    MARLIX_STATUS_INVALID_CHANNEL = -5,
    MARLIX_STATUS_INVALID_VALUE = -4,
    MARLIX_STATUS_INVALID_HANDLE = -3,
    MARLIX_STATUS_NOT_SUPPORTED = -2,
    MARLIX_STATUS_UNSUCCESSFUL = -1,
    MARLIX_STATUS_SUCCESS = 0,
    MARLIX_STATUS_VALUE_CLIPPED = 1,
    MARLIX_STATUS_VALUE_MODIFIED = 2,
};

/* Event ids of a device object's own channel (ObjSetEventCallback, ObjGetEvent), with the value
 * 0 unless noted. */
MARLIX_ENUM(MarlixEventId, uint32_t){
    EVENT_DEV_REMOVED = 1,
    EVENT_SCP_DATA_READY = 2,
    EVENT_SCP_DATA_OVERFLOW = 3,
    EVENT_SCP_CONNECTION_TEST_COMPLETED = 4,
    EVENT_SCP_TRIGGERED = 5,
    EVENT_GEN_BURST_COMPLETED = 6,
    EVENT_GEN_CONTROLLABLE_CHANGED = 7,
    EVENT_SCP_SAFE_GROUND_ERROR = 9,         /* value: the channel, whose safe ground went off */
    EVENT_SCP_GET_DATA_ASYNC_COMPLETED = 10, /* value: 0 all samples fetched, 1 fewer */
};

/* The message of a posted record. Per-object messages carry the wParam and lParam given when they
 * were registered, WM_OBJ_EVENT the event id and value, the list-level ones what their callbacks
 * receive. */
MARLIX_ENUM(MarlixMessage, uint32_t){
    WM_SCP_DATA_READY = 2361,
    WM_SCP_DATA_OVERFLOW = 2362,
    WM_DEVICE_ADDED = 2363,
    WM_DEVICE_REMOVED = 2364,
    WM_DEV_REMOVED = 2365,
    WM_GEN_BURST_COMPLETED = 2366,
    WM_GEN_CONTROLLABLE_CHANGED = 2367,
    WM_SCP_CONNECTION_TEST_COMPLETED = 2368,
    WM_SCP_TRIGGERED = 2369,
    WM_DEVICE_CAN_OPEN_CHANGED = 2370,
    WM_OBJ_EVENT = 2371,
};

/* A device type as one bit; a device-types mask is the OR of these. */
MARLIX_ENUM(MarlixDeviceType, uint32_t){
    MARLIX_DEVICETYPE_OSCILLOSCOPE = 1,
    MARLIX_DEVICETYPE_GENERATOR = 2,
    MARLIX_DEVICETYPE_I2CHOST = 4,
};

/* How the list functions name an item by (id kind, id). */
MARLIX_ENUM(MarlixIdKind, uint32_t){
    MARLIX_IDKIND_PRODUCT_ID = 1,
    MARLIX_IDKIND_INDEX = 2,
    MARLIX_IDKIND_SERIAL_NUMBER = 4,
};

/* The product id of an instrument combined from several. */
MARLIX_ENUM(MarlixProductId, uint32_t){
    PRODUCT_ID_COMBINED = 2,
};

/* Oscilloscope measure modes. Triggers, pre-samples, segments and auto ranging exist in block mode
 * only. */
MARLIX_ENUM(MarlixMeasureMode, uint32_t){
    MARLIX_MEASUREMODE_STREAM = 1, /* records follow one another until ScpStop */
    MARLIX_MEASUREMODE_BLOCK = 2,  /* one record per ScpStart, placed around its trigger */
};

/* How the sample frequency chooses the resolution. */
MARLIX_ENUM(MarlixAutoResolutionMode, uint32_t){
    MARLIX_AUTORESOLUTION_DISABLED = 1,    /* the resolution stays as set */
    MARLIX_AUTORESOLUTION_NATIVE_ONLY = 2, /* among the resolutions that are not enhanced */
    MARLIX_AUTORESOLUTION_ALL = 4,         /* among all resolutions */
};

/* Where the sample clock comes from. Only the external source takes a frequency from a list
 * (ScpGetClockSourceFrequencies). */
MARLIX_ENUM(MarlixClockSource, uint32_t){
    MARLIX_CLOCKSOURCE_EXTERNAL = 1,
    MARLIX_CLOCKSOURCE_INTERNAL = 2,
};

/* What the clock output sends. Output 1 (bit 1) is numbered but has no defined meaning and no
 * name. */
MARLIX_ENUM(MarlixClockOutput, uint32_t){
    MARLIX_CLOCKOUTPUT_DISABLED = 1,
    MARLIX_CLOCKOUTPUT_FIXED = 4, /* a frequency of ScpGetClockOutputFrequencies */
};

/* Channel couplings (uint64_t masks). A bipolar coupling's range reaches from minus to plus the
 * range value, the resistance coupling's from 0 to it. Couplings 2 and 3 (bits 2 and 3) are
 * numbered but have no defined meaning and no name. */
MARLIX_ENUM(MarlixCoupling, uint64_t){
    MARLIX_COUPLING_DC_VOLTS = 1,
    MARLIX_COUPLING_AC_VOLTS = 2,
    MARLIX_COUPLING_RESISTANCE = 16,
};

/* Trigger kinds of channels and trigger inputs (uint64_t masks). Kinds 5 to 12 are numbered, but
 * what they detect is the instrument's own: no name. ScpChTrGetKinds lists a channel's kinds. */
MARLIX_ENUM(MarlixTriggerKind, uint64_t){
    MARLIX_TRIGGERKIND_RISING_EDGE = 1,
    MARLIX_TRIGGERKIND_FALLING_EDGE = 2,
    MARLIX_TRIGGERKIND_IN_WINDOW = 4,  /* the signal inside the window of the two levels */
    MARLIX_TRIGGERKIND_OUT_WINDOW = 8, /* the signal outside it */
    MARLIX_TRIGGERKIND_ANY_EDGE = 16,
};

/* How a channel trigger's levels are read and written. */
MARLIX_ENUM(MarlixTriggerLevelMode, uint32_t){
    MARLIX_TRIGGERLEVELMODE_RELATIVE = 1, /* a fraction of the range span, 0 at its minimum */
    MARLIX_TRIGGERLEVELMODE_ABSOLUTE = 2, /* a value in the channel's unit */
};

/* Time conditions of a channel trigger. Conditions 1 (one trigger time), 3 and 4 (two trigger
 * times each) are numbered, but their meaning is the instrument's own: no name. */
MARLIX_ENUM(MarlixTriggerCondition, uint32_t){
    MARLIX_TRIGGERCONDITION_NONE = 1,
    MARLIX_TRIGGERCONDITION_LONGER = 4, /* the triggering state outlasts the trigger time */
};

/* Trigger output events (uint64_t masks). Events 0 to 4 are numbered, but which instant they mark
 * is the instrument's own: no name. */
MARLIX_ENUM(MarlixTriggerOutputEvent, uint64_t){
    MARLIX_TRIGGEREVENT_MANUAL = 32, /* fired by DevTrOutTrigger */
};

/* Connector types of channels and generator outputs: types 1 to 3 cross as the bits 1, 2 and 4.
 * Types 2 and 3 are numbered but have no defined meaning and no name. */
MARLIX_ENUM(MarlixConnectorType, uint32_t){
    MARLIX_CONNECTORTYPE_BNC = 1,
};

/* How raw samples are stored (ScpChGetDataRawType, GenGetDataRawType); zero and full scale come
 * from the ...DataRawValue functions. The unsigned types have their zero at mid-scale. */
MARLIX_ENUM(MarlixDataRawType, uint32_t){
    MARLIX_DATARAWTYPE_INT8 = 1,
    MARLIX_DATARAWTYPE_INT16 = 2,
    MARLIX_DATARAWTYPE_INT32 = 4,
    MARLIX_DATARAWTYPE_INT64 = 8,
    MARLIX_DATARAWTYPE_UINT8 = 16,
    MARLIX_DATARAWTYPE_UINT16 = 32,
    MARLIX_DATARAWTYPE_UINT32 = 64,
    MARLIX_DATARAWTYPE_UINT64 = 128,
    MARLIX_DATARAWTYPE_FLOAT = 256,
    MARLIX_DATARAWTYPE_DOUBLE = 512,
};

/* A connection test's result per channel (ScpGetConnectionTestData). */
MARLIX_ENUM(MarlixTriState, uint8_t){
    MARLIX_TRISTATE_UNDEFINED = 0,
    MARLIX_TRISTATE_FALSE = 1,
    MARLIX_TRISTATE_TRUE = 2,
};

/* Generator signal types. */
MARLIX_ENUM(MarlixSignalType, uint32_t){
    MARLIX_SIGNALTYPE_SINE = 1,
    MARLIX_SIGNALTYPE_TRIANGLE = 2,
    MARLIX_SIGNALTYPE_SQUARE = 4,
    MARLIX_SIGNALTYPE_DC = 8,
    MARLIX_SIGNALTYPE_NOISE = 16,
    MARLIX_SIGNALTYPE_ARBITRARY = 32, /* the samples of GenSetData */
    MARLIX_SIGNALTYPE_PULSE = 64,
};

/* What a generator's frequency counts. */
MARLIX_ENUM(MarlixFrequencyMode, uint32_t){
    MARLIX_FREQUENCYMODE_SIGNAL = 1, /* periods of the signal per second */
    MARLIX_FREQUENCYMODE_SAMPLE = 2, /* samples of the waveform per second */
};

/* Generator modes (uint64_t masks). Modes 2 to 11 start only with a trigger input enabled
 * (DevTrInSetEnabled); modes 8 and 9 count samples per burst (GenSetBurstSampleCount), modes 10 and
 * 11 segments (GenSetBurstSegmentCount). Beyond that their behaviour is the instrument's own: no
 * name. */
MARLIX_ENUM(MarlixGeneratorMode, uint64_t){
    MARLIX_GENERATORMODE_CONTINUOUS = 1,
    MARLIX_GENERATORMODE_BURST_COUNT = 2, /* a counted burst (GenSetBurstCount), then it stops */
};
/* clang-format on */

/* ObjGetInterfaces bits. */
#define MARLIX_INTERFACE_DEVICE UINT64_C(0x0000000000000001)
#define MARLIX_INTERFACE_OSCILLOSCOPE UINT64_C(0x0000000000000002)
#define MARLIX_INTERFACE_GENERATOR UINT64_C(0x0000000000000004)
#define MARLIX_INTERFACE_I2CHOST UINT64_C(0x0000000000000008)

/* ObjIO with handle 0: opens the oscilloscope whose serial number is the 4-byte input as a second
 * object, also when it is already open, and writes its 4-byte handle. That object ignores the
 * instrument's events. */
#define MARLIX_IO_OPEN_OSCILLOSCOPE UINT32_C(80)
/* ObjIO on an oscilloscope: its highest stream data rate as an 8-byte double. */
#define MARLIX_IO_STREAM_DATA_RATE UINT32_C(81)

/* What LibGetVersion returns: 0.7.2.2. */
#define MARLIX_LIBRARY_VERSION UINT64_C(0x0000000700020002)

/* An eventfd descriptor, 0 for none. */
typedef int32_t MarlixEventHandle;
/* One end of a Unix datagram socket pair, 0 for none. */
typedef int32_t MarlixWindowHandle;

/* One posted message as it arrives at the caller's end of the socket pair. */
typedef struct MarlixPostedMessage {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
} MarlixPostedMessage;

/* List-level notifications: the two words of the matching message. */
typedef void (*MarlixListCallback)(void* data, uint32_t wParam, uint32_t lParam);
/* Per-object notifications. */
typedef void (*MarlixObjectCallback)(void* data);
/* A device object's own channel. */
typedef void (*MarlixObjectEventCallback)(void* data, uint32_t eventId, uint32_t value);

/* Library. LibInit and LibExit are counted: the library runs from the first LibInit to the LibExit
 * that matches it; extra LibExit calls do nothing. The LibExit that ends it may wait (see Blocking
 * above). Handles left open keep their objects; calls on them answer LIBRARY_NOT_INITIALIZED while
 * the library is not running. */
MARLIX_API void LibInit(void);
MARLIX_API void LibExit(void);
MARLIX_API uint8_t LibIsInitialized(void);
/* MARLIX_LIBRARY_VERSION. */
MARLIX_API uint64_t LibGetVersion(void);
/* The text that follows the version's numbers; owned by the library, never null. */
MARLIX_API const char* LibGetVersionExtra(void);
/* Copies up to length bytes of the library's configuration block; returns the block's size. */
MARLIX_API uint32_t LibGetConfig(uint8_t* buffer, uint32_t length);
/* The status of the calling thread's last call, SUCCESS before its first. */
MARLIX_API int32_t LibGetLastStatus(void);
/* The name of the last status ("SUCCESS"), null for a code without one. */
MARLIX_API const char* LibGetLastStatusStr(void);

/* Device list. Functions that name an item take an id kind (MarlixIdKind) and an id: a product id
 * names the first item with it, an index counts from 0 in list order. An item that is not found
 * answers INVALID_PRODUCT_ID, INVALID_DEVICE_INDEX or INVALID_DEVICE_SERIALNUMBER, another id kind
 * INVALID_VALUE. An item whose instrument could not be set up answers its error status
 * (INVALID_DRIVER, INVALID_FIRMWARE, INVALID_EEPROM, INITIALIZATION_FAILED, ...) where noted. */
/* Rescans the instruments and waits up to 10 s for those that were given their firmware and come
 * back as new devices; always SUCCESS once the library runs. */
MARLIX_API void LstUpdate(void);
MARLIX_API uint32_t LstGetCount(void);
/* Identity of an item; 0 (or an empty text) with NOT_SUPPORTED where the item does not know it.
 * Names come with the item's name suffix; the recommended versions are the library's own. */
MARLIX_API uint32_t LstDevGetProductId(uint32_t idKind, uint32_t id);
MARLIX_API uint32_t LstDevGetVendorId(uint32_t idKind, uint32_t id);
MARLIX_API uint32_t LstDevGetName(uint32_t idKind, uint32_t id, char* buffer, uint32_t length);
MARLIX_API uint32_t LstDevGetNameShort(uint32_t idKind, uint32_t id, char* buffer, uint32_t length);
MARLIX_API uint32_t LstDevGetNameShortest(uint32_t idKind, uint32_t id, char* buffer,
                                          uint32_t length);
MARLIX_API uint64_t LstDevGetDriverVersion(uint32_t idKind, uint32_t id);
MARLIX_API uint64_t LstDevGetRecommendedDriverVersion(uint32_t idKind, uint32_t id);
MARLIX_API uint64_t LstDevGetFirmwareVersion(uint32_t idKind, uint32_t id);
MARLIX_API uint64_t LstDevGetRecommendedFirmwareVersion(uint32_t idKind, uint32_t id);
/* year << 16 | month << 8 | day */
MARLIX_API uint32_t LstDevGetCalibrationDate(uint32_t idKind, uint32_t id);
/* 0 with the item's error status, or NOT_SUPPORTED, when it has none. */
MARLIX_API uint32_t LstDevGetSerialNumber(uint32_t idKind, uint32_t id);
/* A device-types mask; 0 with the item's error status for an instrument that could not be used. */
MARLIX_API uint32_t LstDevGetTypes(uint32_t idKind, uint32_t id);
/* deviceType is one MarlixDeviceType bit, else INVALID_DEVICE_TYPE. Each type opens once; closing
 * its handle and releasing its object makes it openable again. LstDevCanOpen answers false with
 * SUCCESS while the type is open, with the item's error status (or SUCCESS) when the item lacks
 * the type. */
MARLIX_API uint8_t LstDevCanOpen(uint32_t idKind, uint32_t id, uint32_t deviceType);
/* The new handle; 0 with INVALID_VALUE (or the item's error status) when the item lacks the type,
 * with UNSUCCESSFUL (or the item's error status) when the type is open already. */
MARLIX_API uint32_t LstOpenDevice(uint32_t idKind, uint32_t id, uint32_t deviceType);
/* LstOpenDevice of one type. */
MARLIX_API uint32_t LstOpenOscilloscope(uint32_t idKind, uint32_t id);
MARLIX_API uint32_t LstOpenGenerator(uint32_t idKind, uint32_t id);
MARLIX_API uint32_t LstOpenI2CHost(uint32_t idKind, uint32_t id);
/* List-level notifications, raised by the device list's thread after a change of the list: added
 * and removed carry {device-types mask, serial number}, can-open changed {device type bit, serial
 * number}. A new registration replaces the previous one of its kind; a null callback or a
 * descriptor of 0 removes it. Each may wait for the callback it replaces (see Blocking above). */
MARLIX_API void LstSetCallbackDeviceAdded(MarlixListCallback callback, void* data);
MARLIX_API void LstSetCallbackDeviceRemoved(MarlixListCallback callback, void* data);
MARLIX_API void LstSetCallbackDeviceCanOpenChanged(MarlixListCallback callback, void* data);
MARLIX_API void LstSetEventDeviceAdded(MarlixEventHandle event);
MARLIX_API void LstSetEventDeviceRemoved(MarlixEventHandle event);
MARLIX_API void LstSetEventDeviceCanOpenChanged(MarlixEventHandle event);
MARLIX_API void LstSetMessageDeviceAdded(MarlixWindowHandle window);
MARLIX_API void LstSetMessageDeviceRemoved(MarlixWindowHandle window);
MARLIX_API void LstSetMessageDeviceCanOpenChanged(MarlixWindowHandle window);

/* Combined instruments: one oscilloscope (product id PRODUCT_ID_COMBINED) made of two or more
 * instruments, its channels those of its members in member order. LstUpdate builds one for each
 * chain of VK7 and VK8 instruments joined by their combination cables (a mixed chain has a VK8 at
 * one end); LstCreateCombinedDevice builds one from two or more open VK1 or VK2 oscilloscopes, in
 * the order given, whose handles report OBJECT_GONE from then on. Members cannot be opened on
 * their own while the combined item lives. The master is the VK8 at a mixed chain's end, the
 * first member of a chain of VK8, else the member at index count / 2; it is started last, after
 * the others are armed, and clocks the members of a chain. VK1 and VK2 members
 * measure together through a cable joining their "EXT 1" connectors, which they keep for themselves
 * (each holds it until it is armed; an instrument on that cable outside the combination holds the
 * members' own triggers back for good). In block mode, whichever member triggers first triggers the
 * others, and every member's record arrives aligned with the others' to within a sample:
 *   - a channel or trigger-input trigger of any member: that member's trigger;
 *   - the time-out (the master's: the other members wait for ever) and ScpForceTrigger (which goes
 *     to the master), also while channel triggers that do not fire are armed on any member;
 *   - a time-out of 0: every member takes its record at once.
 * The record's flags (ScpIsTimeOutTriggered, ScpIsForceTriggered, ScpChTrIsTriggered) are those of
 * the trigger that took it. Not aligned: VK1 and VK2 members whose "EXT 1" connectors are not
 * cabled together (a member that hears no trigger waits: the master for its time-out, the others
 * until ScpStop), and triggers on channels of several VK1 or VK2 members that fire within a few
 * samples of each other. In stream mode each block holds one stretch of every member's channels:
 * the members of a chain start with the master and sample on its clock, so their samples of a block
 * are taken at the same instants; VK1 and VK2 members have no common start or clock for a stream,
 * each streams from the moment its own start reaches it (the master's last), so the offset between
 * their samples of a block is not fixed: it changes with every ScpStart. Returns the combined
 * item's serial number; 0 with INVALID_VALUE for fewer than two handles or an instrument named
 * twice, with INVALID_HANDLE for a handle that is no open VK1 or VK2 oscilloscope. */
MARLIX_API uint32_t LstCreateCombinedDevice(const uint32_t* handles, uint32_t count);
/* As LstCreateCombinedDevice, then opens its oscilloscope; 0 when either fails (a combined item
 * that was built stays in the list). */
MARLIX_API uint32_t LstCreateAndOpenCombinedDevice(const uint32_t* handles, uint32_t count);
/* Removes a combined item while none of its device types is open: UNSUCCESSFUL while one is,
 * NOT_SUPPORTED for any other item. */
MARLIX_API void LstRemoveDevice(uint32_t serialNumber);
/* The members' serial numbers in member order; returns the number of members, 0 with NOT_SUPPORTED
 * for an item that is not combined. */
MARLIX_API uint32_t LstDevGetContainedSerialNumbers(uint32_t idKind, uint32_t id,
                                                    uint32_t* serialNumbers, uint32_t count);
/* Identity of the member of a combined item with the given serial number. An item that is not found
 * or not combined gives NOT_SUPPORTED; a member that is not found
 * INVALID_CONTAINED_DEVICE_SERIALNUMBER (NOT_SUPPORTED for the vendor id, versions and date). */
MARLIX_API uint32_t LstCbDevGetProductId(uint32_t idKind, uint32_t id, uint32_t serialNumber);
MARLIX_API uint32_t LstCbDevGetVendorId(uint32_t idKind, uint32_t id, uint32_t serialNumber);
MARLIX_API uint32_t LstCbDevGetName(uint32_t idKind, uint32_t id, uint32_t serialNumber,
                                    char* buffer, uint32_t length);
MARLIX_API uint32_t LstCbDevGetNameShort(uint32_t idKind, uint32_t id, uint32_t serialNumber,
                                         char* buffer, uint32_t length);
MARLIX_API uint32_t LstCbDevGetNameShortest(uint32_t idKind, uint32_t id, uint32_t serialNumber,
                                            char* buffer, uint32_t length);
MARLIX_API uint64_t LstCbDevGetDriverVersion(uint32_t idKind, uint32_t id, uint32_t serialNumber);
MARLIX_API uint64_t LstCbDevGetFirmwareVersion(uint32_t idKind, uint32_t id, uint32_t serialNumber);
/* year << 16 | month << 8 | day */
MARLIX_API uint32_t LstCbDevGetCalibrationDate(uint32_t idKind, uint32_t id, uint32_t serialNumber);
MARLIX_API uint16_t LstCbScpGetChannelCount(uint32_t idKind, uint32_t id, uint32_t serialNumber);

/* Objects behind any handle. DevClose, DevIsRemoved and DevIO are other names of ObjClose,
 * ObjIsRemoved and ObjIO. */
/* Gives back one open count of the handle. Once the last is back, the handle's registrations and
 * the object's own channel are dropped, and the call returns only when none of them is still being
 * delivered to on another thread. Only closing frees a handle whose object has gone. */
MARLIX_API void ObjClose(uint32_t handle);
MARLIX_API void DevClose(uint32_t handle);
/* True for a valid handle whose object has gone (its instrument was unplugged), with SUCCESS. */
MARLIX_API uint8_t ObjIsRemoved(uint32_t handle);
MARLIX_API uint8_t DevIsRemoved(uint32_t handle);
/* MARLIX_INTERFACE_* bits of the object. */
MARLIX_API uint64_t ObjGetInterfaces(uint32_t handle);
/* A numbered device request. input and inputLength are both given or both 0; output and
 * outputLength are both null, or both given with the output's size in *outputLength, which
 * receives the bytes written; else INVALID_VALUE. Handle 0 takes MARLIX_IO_OPEN_OSCILLOSCOPE only.
 * False with NOT_SUPPORTED for a request the device does not know, INVALID_VALUE for bad input or
 * too small an output, UNSUCCESSFUL when it failed. */
MARLIX_API uint8_t ObjIO(uint32_t handle, uint32_t command, const void* input, uint32_t inputLength,
                         void* output, uint32_t* outputLength);
MARLIX_API uint8_t DevIO(uint32_t handle, uint32_t command, const void* input, uint32_t inputLength,
                         void* output, uint32_t* outputLength);

/* A device object's own channel: every event (MarlixEventId) reaches the callback, is queued for
 * ObjGetEvent while an event handle is set, and is posted to the window as WM_OBJ_EVENT {event id,
 * value}. Replacing the callback waits for a call of the old one on another thread (see Blocking
 * above); the event handle and window take effect at once. */
MARLIX_API void ObjSetEventCallback(uint32_t handle, MarlixObjectEventCallback callback,
                                    void* data);
/* Takes the oldest queued pair; false with SUCCESS when none is queued. value may be null. */
MARLIX_API uint8_t ObjGetEvent(uint32_t handle, uint32_t* eventId, uint32_t* value);
/* 0 switches the queue off and empties it. */
MARLIX_API void ObjSetEventEvent(uint32_t handle, MarlixEventHandle event);
MARLIX_API void ObjSetEventWindowHandle(uint32_t handle, MarlixWindowHandle window);

/* Identity of an open device; 0 (or an empty text) with NOT_SUPPORTED where it is not known. */
MARLIX_API uint64_t DevGetDriverVersion(uint32_t handle);
MARLIX_API uint64_t DevGetFirmwareVersion(uint32_t handle);
/* year << 16 | month << 8 | day */
MARLIX_API uint32_t DevGetCalibrationDate(uint32_t handle);
MARLIX_API uint32_t DevGetCalibrationToken(uint32_t handle, char* buffer, uint32_t length);
MARLIX_API uint32_t DevGetSerialNumber(uint32_t handle);
MARLIX_API uint32_t DevGetProductId(uint32_t handle);
MARLIX_API uint32_t DevGetVendorId(uint32_t handle);
/* One MarlixDeviceType bit. */
MARLIX_API uint32_t DevGetType(uint32_t handle);
/* Names as the list gives them (LstDevGetName). */
MARLIX_API uint32_t DevGetName(uint32_t handle, char* buffer, uint32_t length);
MARLIX_API uint32_t DevGetNameShort(uint32_t handle, char* buffer, uint32_t length);
MARLIX_API uint32_t DevGetNameShortest(uint32_t handle, char* buffer, uint32_t length);

/* Per-object notifications, registered under the handle until it is closed: removed (any device
 * handle), data ready, data overflow, connection test completed and triggered (oscilloscopes),
 * burst completed and controllable changed (generators; the latter also on the thread whose call
 * changed it). A new registration replaces the previous one of its kind; a null callback or a
 * descriptor of 0 removes it. Either returns only when the one it replaces is no longer being
 * delivered to on another thread. Messages carry the wParam and lParam given here. */
MARLIX_API void DevSetCallbackRemoved(uint32_t handle, MarlixObjectCallback callback, void* data);
MARLIX_API void DevSetEventRemoved(uint32_t handle, MarlixEventHandle event);
MARLIX_API void DevSetMessageRemoved(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                     uint32_t lParam);
MARLIX_API void ScpSetCallbackDataReady(uint32_t handle, MarlixObjectCallback callback, void* data);
MARLIX_API void ScpSetCallbackDataOverflow(uint32_t handle, MarlixObjectCallback callback,
                                           void* data);
MARLIX_API void ScpSetCallbackConnectionTestCompleted(uint32_t handle,
                                                      MarlixObjectCallback callback, void* data);
MARLIX_API void ScpSetCallbackTriggered(uint32_t handle, MarlixObjectCallback callback, void* data);
MARLIX_API void ScpSetEventDataReady(uint32_t handle, MarlixEventHandle event);
MARLIX_API void ScpSetEventDataOverflow(uint32_t handle, MarlixEventHandle event);
MARLIX_API void ScpSetEventConnectionTestCompleted(uint32_t handle, MarlixEventHandle event);
MARLIX_API void ScpSetEventTriggered(uint32_t handle, MarlixEventHandle event);
MARLIX_API void ScpSetMessageDataReady(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                       uint32_t lParam);
MARLIX_API void ScpSetMessageDataOverflow(uint32_t handle, MarlixWindowHandle window,
                                          uint32_t wParam, uint32_t lParam);
MARLIX_API void ScpSetMessageConnectionTestCompleted(uint32_t handle, MarlixWindowHandle window,
                                                     uint32_t wParam, uint32_t lParam);
MARLIX_API void ScpSetMessageTriggered(uint32_t handle, MarlixWindowHandle window, uint32_t wParam,
                                       uint32_t lParam);
MARLIX_API void GenSetCallbackBurstCompleted(uint32_t handle, MarlixObjectCallback callback,
                                             void* data);
MARLIX_API void GenSetCallbackControllableChanged(uint32_t handle, MarlixObjectCallback callback,
                                                  void* data);
MARLIX_API void GenSetEventBurstCompleted(uint32_t handle, MarlixEventHandle event);
MARLIX_API void GenSetEventControllableChanged(uint32_t handle, MarlixEventHandle event);
MARLIX_API void GenSetMessageBurstCompleted(uint32_t handle, MarlixWindowHandle window,
                                            uint32_t wParam, uint32_t lParam);
MARLIX_API void GenSetMessageControllableChanged(uint32_t handle, MarlixWindowHandle window,
                                                 uint32_t wParam, uint32_t lParam);

/* Generators. Signal types (MarlixSignalType), frequency modes (MarlixFrequencyMode) and generator
 * modes (MarlixGeneratorMode, 64 bits) cross as single-bit masks. A setting that does not apply to
 * the current signal type answers NOT_SUPPORTED and 0 (0.5 for symmetry). Setters and Verify
 * functions return the value taken and report VALUE_CLIPPED, VALUE_MODIFIED or NOT_CONTROLLABLE
 * when it differs from the request; a request they cannot take (NaN, a negative amplitude, width or
 * edge time, a frequency not above 0) answers INVALID_VALUE and the value in effect. A VK7's
 * generator is clocked by the chip that its oscilloscope's start sets: a start with another
 * resolution, sample frequency or set of channels than the one before may set it anew, and a
 * generator that plays then starts its signal over. */
/* False while the generator takes no changes: its instrument's oscilloscope streams. */
MARLIX_API uint8_t GenIsControllable(uint32_t handle);
MARLIX_API uint8_t GenIsRunning(uint32_t handle);
/* The run state as a bit of the instrument's own numbering; 0 with NOT_SUPPORTED for none. */
MARLIX_API uint32_t GenGetStatus(uint32_t handle);
/* False with NOT_CONTROLLABLE, with NO_TRIGGER_ENABLED (a mode that needs an enabled trigger input)
 * or with UNSUCCESSFUL. */
MARLIX_API uint8_t GenStart(uint32_t handle);
MARLIX_API uint8_t GenStop(uint32_t handle);
MARLIX_API uint8_t GenGetOutputOn(uint32_t handle);
/* Returns the flag in effect: UNSUCCESSFUL or NOT_CONTROLLABLE when it did not change. Switching
 * the output may take the instrument a few hundred milliseconds. */
MARLIX_API uint8_t GenSetOutputOn(uint32_t handle, uint8_t on);
MARLIX_API uint8_t GenHasOutputInvert(uint32_t handle);
MARLIX_API uint8_t GenGetOutputInvert(uint32_t handle);
MARLIX_API uint8_t GenSetOutputInvert(uint32_t handle, uint8_t invert);
MARLIX_API uint32_t GenGetSignalTypes(uint32_t handle);
MARLIX_API uint32_t GenGetSignalType(uint32_t handle);
MARLIX_API uint32_t GenSetSignalType(uint32_t handle, uint32_t signalType);
/* The frequency modes of the current (given) signal type; 0, with NOT_SUPPORTED from
 * GenGetFrequencyModes, for a type without them. */
MARLIX_API uint32_t GenGetFrequencyModes(uint32_t handle);
MARLIX_API uint32_t GenGetFrequencyModesEx(uint32_t handle, uint32_t signalType);
MARLIX_API uint32_t GenGetFrequencyMode(uint32_t handle);
MARLIX_API uint32_t GenSetFrequencyMode(uint32_t handle, uint32_t frequencyMode);
/* The modes allowed for the current (given) signal type and frequency mode; GenGetModesNative all
 * the instrument has. */
MARLIX_API uint64_t GenGetModes(uint32_t handle);
MARLIX_API uint64_t GenGetModesEx(uint32_t handle, uint32_t signalType, uint32_t frequencyMode);
MARLIX_API uint64_t GenGetModesNative(uint32_t handle);
MARLIX_API uint64_t GenGetMode(uint32_t handle);
MARLIX_API uint64_t GenSetMode(uint32_t handle, uint64_t generatorMode);
/* Amplitude ranges in volts (NOT_SUPPORTED without them; auto ranging needs two or more). Setting
 * a range selects the first that is at least the request (VALUE_CLIPPED above the largest) and ends
 * auto ranging. */
MARLIX_API uint8_t GenGetAmplitudeAutoRanging(uint32_t handle);
MARLIX_API uint8_t GenSetAmplitudeAutoRanging(uint32_t handle, uint8_t autoRanging);
MARLIX_API uint32_t GenGetAmplitudeRanges(uint32_t handle, double* ranges, uint32_t count);
MARLIX_API double GenGetAmplitudeRange(uint32_t handle);
MARLIX_API double GenSetAmplitudeRange(uint32_t handle, double range);
/* A MarlixConnectorType bit; 0 with NOT_SUPPORTED when unknown. */
MARLIX_API uint32_t GenGetConnectorType(uint32_t handle);
MARLIX_API uint8_t GenIsDifferential(uint32_t handle);
/* Ohms, NOT_SUPPORTED when unknown. */
MARLIX_API double GenGetImpedance(uint32_t handle);
/* Bits of the converter, 0 with NOT_SUPPORTED when unknown. */
MARLIX_API uint8_t GenGetResolution(uint32_t handle);
/* The output's limits in volts. */
MARLIX_API double GenGetOutputValueMin(uint32_t handle);
MARLIX_API double GenGetOutputValueMax(uint32_t handle);
MARLIX_API void GenGetOutputValueMinMax(uint32_t handle, double* minimum, double* maximum);

/* Waveform properties: amplitude (peak) and offset in volts, phase as a fraction of a period,
 * symmetry as a share of a period (0 to 1; a triangle rises for that share), width and edge times
 * of a pulse in seconds, frequency in Hz of the current frequency mode. GenHasX tells whether the
 * current (given) signal type has the property. The MinMax functions write each limit whose pointer
 * is not null. The Ex functions take the value first, then the settings to use in place of the
 * current ones; a range index of -1 selects auto ranging. */
MARLIX_API uint8_t GenHasAmplitude(uint32_t handle);
MARLIX_API uint8_t GenHasAmplitudeEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetAmplitudeMin(uint32_t handle);
MARLIX_API double GenGetAmplitudeMax(uint32_t handle);
MARLIX_API void GenGetAmplitudeMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                        double* maximum);
MARLIX_API double GenGetAmplitude(uint32_t handle);
MARLIX_API double GenSetAmplitude(uint32_t handle, double amplitude);
MARLIX_API double GenVerifyAmplitude(uint32_t handle, double amplitude);
MARLIX_API double GenVerifyAmplitudeEx(uint32_t handle, double amplitude, uint32_t signalType,
                                       int32_t rangeIndex, double offset);
MARLIX_API uint8_t GenHasOffset(uint32_t handle);
MARLIX_API uint8_t GenHasOffsetEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetOffsetMin(uint32_t handle);
MARLIX_API double GenGetOffsetMax(uint32_t handle);
MARLIX_API void GenGetOffsetMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                     double* maximum);
MARLIX_API double GenGetOffset(uint32_t handle);
MARLIX_API double GenSetOffset(uint32_t handle, double offset);
MARLIX_API double GenVerifyOffset(uint32_t handle, double offset);
MARLIX_API double GenVerifyOffsetEx(uint32_t handle, double offset, uint32_t signalType,
                                    double amplitude);
MARLIX_API uint8_t GenHasPhase(uint32_t handle);
MARLIX_API uint8_t GenHasPhaseEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetPhaseMin(uint32_t handle);
MARLIX_API double GenGetPhaseMax(uint32_t handle);
MARLIX_API void GenGetPhaseMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                    double* maximum);
MARLIX_API double GenGetPhase(uint32_t handle);
MARLIX_API double GenSetPhase(uint32_t handle, double phase);
MARLIX_API double GenVerifyPhase(uint32_t handle, double phase);
MARLIX_API double GenVerifyPhaseEx(uint32_t handle, double phase, uint32_t signalType);
MARLIX_API uint8_t GenHasSymmetry(uint32_t handle);
MARLIX_API uint8_t GenHasSymmetryEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetSymmetryMin(uint32_t handle);
MARLIX_API double GenGetSymmetryMax(uint32_t handle);
MARLIX_API void GenGetSymmetryMinMaxEx(uint32_t handle, uint32_t signalType, double* minimum,
                                       double* maximum);
MARLIX_API double GenGetSymmetry(uint32_t handle);
MARLIX_API double GenSetSymmetry(uint32_t handle, double symmetry);
MARLIX_API double GenVerifySymmetry(uint32_t handle, double symmetry);
MARLIX_API double GenVerifySymmetryEx(uint32_t handle, double symmetry, uint32_t signalType);
MARLIX_API uint8_t GenHasWidth(uint32_t handle);
MARLIX_API uint8_t GenHasWidthEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetWidthMin(uint32_t handle);
MARLIX_API double GenGetWidthMax(uint32_t handle);
MARLIX_API void GenGetWidthMinMaxEx(uint32_t handle, uint32_t signalType, double frequency,
                                    double* minimum, double* maximum);
MARLIX_API double GenGetWidth(uint32_t handle);
MARLIX_API double GenSetWidth(uint32_t handle, double width);
MARLIX_API double GenVerifyWidth(uint32_t handle, double width);
MARLIX_API double GenVerifyWidthEx(uint32_t handle, double width, uint32_t signalType,
                                   double frequency);
MARLIX_API uint8_t GenHasEdgeTime(uint32_t handle);
MARLIX_API uint8_t GenHasEdgeTimeEx(uint32_t handle, uint32_t signalType);
MARLIX_API double GenGetLeadingEdgeTimeMin(uint32_t handle);
MARLIX_API double GenGetLeadingEdgeTimeMax(uint32_t handle);
MARLIX_API void GenGetLeadingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType,
                                              double frequency, double symmetry, double width,
                                              double trailingEdgeTime, double* minimum,
                                              double* maximum);
MARLIX_API double GenGetLeadingEdgeTime(uint32_t handle);
MARLIX_API double GenSetLeadingEdgeTime(uint32_t handle, double edgeTime);
MARLIX_API double GenVerifyLeadingEdgeTime(uint32_t handle, double edgeTime);
MARLIX_API double GenVerifyLeadingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType,
                                             double frequency, double symmetry, double width,
                                             double trailingEdgeTime);
MARLIX_API double GenGetTrailingEdgeTimeMin(uint32_t handle);
MARLIX_API double GenGetTrailingEdgeTimeMax(uint32_t handle);
MARLIX_API void GenGetTrailingEdgeTimeMinMaxEx(uint32_t handle, uint32_t signalType,
                                               double frequency, double symmetry, double width,
                                               double leadingEdgeTime, double* minimum,
                                               double* maximum);
MARLIX_API double GenGetTrailingEdgeTime(uint32_t handle);
MARLIX_API double GenSetTrailingEdgeTime(uint32_t handle, double edgeTime);
MARLIX_API double GenVerifyTrailingEdgeTime(uint32_t handle, double edgeTime);
MARLIX_API double GenVerifyTrailingEdgeTimeEx(uint32_t handle, double edgeTime, uint32_t signalType,
                                              double frequency, double symmetry, double width,
                                              double leadingEdgeTime);
MARLIX_API uint8_t GenHasFrequency(uint32_t handle);
MARLIX_API uint8_t GenHasFrequencyEx(uint32_t handle, uint32_t frequencyMode, uint32_t signalType);
MARLIX_API void GenGetFrequencyMinMaxEx(uint32_t handle, uint32_t frequencyMode,
                                        uint32_t signalType, double* minimum, double* maximum);
MARLIX_API void GenGetFrequencyMinMax(uint32_t handle, uint32_t frequencyMode, double* minimum,
                                      double* maximum);
MARLIX_API double GenGetFrequencyMin(uint32_t handle);
MARLIX_API double GenGetFrequencyMax(uint32_t handle);
MARLIX_API double GenGetFrequency(uint32_t handle);
MARLIX_API double GenSetFrequency(uint32_t handle, double frequency);
MARLIX_API double GenVerifyFrequency(uint32_t handle, double frequency);
MARLIX_API double GenVerifyFrequencyEx2(uint32_t handle, double frequency, uint32_t frequencyMode,
                                        uint32_t signalType, uint64_t dataLength, double width);

/* Arbitrary waveforms. Samples and count come together or not at all; a load without samples sets
 * the shortest waveform at the zero code. Float samples are scaled so that the largest magnitude
 * reaches full scale (the amplitude sets the volts); raw samples are codes of GenGetDataRawType.
 * A load resamples to the length the instrument takes (VALUE_MODIFIED when it differs from count)
 * and answers UNSUCCESSFUL for more samples than GenGetDataLengthMax. The reserved word of the Ex
 * forms must be 0. */
MARLIX_API uint8_t GenHasData(uint32_t handle);
MARLIX_API uint8_t GenHasDataEx(uint32_t handle, uint32_t signalType);
/* A MarlixDataRawType bit; 0 with NOT_SUPPORTED when unknown. */
MARLIX_API uint32_t GenGetDataRawType(uint32_t handle);
MARLIX_API void GenGetDataRawValueRange(uint32_t handle, int64_t* minimum, int64_t* zero,
                                        int64_t* maximum);
MARLIX_API int64_t GenGetDataRawValueMin(uint32_t handle);
MARLIX_API int64_t GenGetDataRawValueZero(uint32_t handle);
MARLIX_API int64_t GenGetDataRawValueMax(uint32_t handle);
MARLIX_API void GenGetDataLengthMinMaxEx(uint32_t handle, uint32_t signalType, uint64_t* minimum,
                                         uint64_t* maximum);
MARLIX_API uint64_t GenGetDataLengthMin(uint32_t handle);
MARLIX_API uint64_t GenGetDataLengthMax(uint32_t handle);
MARLIX_API uint64_t GenGetDataLength(uint32_t handle);
MARLIX_API uint64_t GenVerifyDataLength(uint32_t handle, uint64_t length);
MARLIX_API uint64_t GenVerifyDataLengthEx(uint32_t handle, uint64_t length, uint32_t signalType);
MARLIX_API void GenSetData(uint32_t handle, const float* samples, uint64_t count);
MARLIX_API void GenSetDataEx(uint32_t handle, const float* samples, uint64_t count,
                             uint32_t signalType, uint32_t reserved);
MARLIX_API void GenSetDataRaw(uint32_t handle, const void* samples, uint64_t count);
MARLIX_API void GenSetDataRawEx(uint32_t handle, const void* samples, uint64_t count,
                                uint32_t signalType, uint32_t reserved);

/* Bursts: the burst count of MARLIX_GENERATORMODE_BURST_COUNT, the samples per burst of modes 8 and
 * 9, the segments of modes 10 and 11. Functions of a count that the current mode does not use
 * answer NOT_SUPPORTED and 0; a count of 0 is INVALID_VALUE. GenIsBurstActive is true from the
 * start of a burst until EVENT_GEN_BURST_COMPLETED. */
MARLIX_API uint8_t GenIsBurstActive(uint32_t handle);
MARLIX_API uint64_t GenGetBurstCount(uint32_t handle);
MARLIX_API uint64_t GenGetBurstCountMin(uint32_t handle);
MARLIX_API uint64_t GenGetBurstCountMax(uint32_t handle);
MARLIX_API void GenGetBurstCountMinMaxEx(uint32_t handle, uint64_t generatorMode, uint64_t* minimum,
                                         uint64_t* maximum);
MARLIX_API uint64_t GenSetBurstCount(uint32_t handle, uint64_t count);
MARLIX_API uint64_t GenGetBurstSampleCount(uint32_t handle);
MARLIX_API uint64_t GenGetBurstSampleCountMin(uint32_t handle);
MARLIX_API uint64_t GenGetBurstSampleCountMax(uint32_t handle);
MARLIX_API void GenGetBurstSampleCountMinMaxEx(uint32_t handle, uint64_t generatorMode,
                                               uint64_t* minimum, uint64_t* maximum);
MARLIX_API uint64_t GenSetBurstSampleCount(uint32_t handle, uint64_t count);
MARLIX_API uint64_t GenGetBurstSegmentCount(uint32_t handle);
MARLIX_API uint64_t GenGetBurstSegmentCountMin(uint32_t handle);
MARLIX_API uint64_t GenGetBurstSegmentCountMax(uint32_t handle);
MARLIX_API uint64_t GenSetBurstSegmentCount(uint32_t handle, uint64_t count);
MARLIX_API uint64_t GenVerifyBurstSegmentCount(uint32_t handle, uint64_t count);
MARLIX_API void GenGetBurstSegmentCountMinMaxEx(uint32_t handle, uint64_t generatorMode,
                                                uint32_t signalType, uint32_t frequencyMode,
                                                double frequency, uint64_t dataLength,
                                                uint64_t* minimum, uint64_t* maximum);
MARLIX_API uint64_t GenVerifyBurstSegmentCountEx(uint32_t handle, uint64_t count,
                                                 uint64_t generatorMode, uint32_t signalType,
                                                 uint32_t frequencyMode, double frequency,
                                                 uint64_t dataLength);

/* Trigger inputs of a device (input = index below DevTrGetInputCount, else INVALID_INPUT). Kinds
 * are MarlixTriggerKind bits; an input that cannot be used now (an oscilloscope's outside block
 * mode) answers NOT_AVAILABLE. The index-by-id functions return 0xFFFF when no input (output) has
 * the id, with INVALID_VALUE for id 0. An I2C host has no trigger inputs: NOT_SUPPORTED. */
MARLIX_API uint16_t DevTrGetInputCount(uint32_t handle);
MARLIX_API uint16_t DevTrGetInputIndexById(uint32_t handle, uint32_t id);
MARLIX_API uint8_t DevTrInIsAvailable(uint32_t handle, uint16_t input);
MARLIX_API uint8_t DevTrInGetEnabled(uint32_t handle, uint16_t input);
MARLIX_API uint8_t DevTrInSetEnabled(uint32_t handle, uint16_t input, uint8_t enable);
MARLIX_API uint32_t DevTrInGetId(uint32_t handle, uint16_t input);
MARLIX_API uint32_t DevTrInGetName(uint32_t handle, uint16_t input, char* buffer, uint32_t length);
MARLIX_API uint64_t DevTrInGetKinds(uint32_t handle, uint16_t input);
MARLIX_API uint64_t DevTrInGetKind(uint32_t handle, uint16_t input);
MARLIX_API uint64_t DevTrInSetKind(uint32_t handle, uint16_t input, uint64_t kind);
/* On oscilloscopes: whether the input caused the last trigger, and what it offers in a measure
 * mode (a MarlixMeasureMode bit). */
MARLIX_API uint8_t ScpTrInIsTriggered(uint32_t handle, uint16_t input);
MARLIX_API uint8_t ScpTrInIsAvailableEx(uint32_t handle, uint16_t input, uint32_t measureMode);
MARLIX_API uint64_t ScpTrInGetKindsEx(uint32_t handle, uint16_t input, uint32_t measureMode);

/* Trigger outputs of a device (output = index below DevTrGetOutputCount, else INVALID_OUTPUT);
 * events are MarlixTriggerOutputEvent bits. DevTrOutTrigger fires only an output set to
 * MARLIX_TRIGGEREVENT_MANUAL (else NOT_SUPPORTED). */
MARLIX_API uint16_t DevTrGetOutputCount(uint32_t handle);
MARLIX_API uint16_t DevTrGetOutputIndexById(uint32_t handle, uint32_t id);
MARLIX_API uint8_t DevTrOutGetEnabled(uint32_t handle, uint16_t output);
MARLIX_API uint8_t DevTrOutSetEnabled(uint32_t handle, uint16_t output, uint8_t enable);
MARLIX_API uint64_t DevTrOutGetEvents(uint32_t handle, uint16_t output);
MARLIX_API uint64_t DevTrOutGetEvent(uint32_t handle, uint16_t output);
MARLIX_API uint64_t DevTrOutSetEvent(uint32_t handle, uint16_t output, uint64_t event);
MARLIX_API uint32_t DevTrOutGetId(uint32_t handle, uint16_t output);
MARLIX_API uint32_t DevTrOutGetName(uint32_t handle, uint16_t output, char* buffer,
                                    uint32_t length);
MARLIX_API uint8_t DevTrOutTrigger(uint32_t handle, uint16_t output);

/* Transfers on the instrument's I2C bus; true when the slave took part. An address of the
 * instrument's own devices fails with INTERNAL_ADDRESS before the bus is touched; a null buffer
 * for a non-zero length fails with INVALID_VALUE. Words travel high byte first. */
MARLIX_API uint8_t I2CRead(uint32_t handle, uint16_t address, uint8_t* buffer, uint32_t length,
                           uint8_t stop);
MARLIX_API uint8_t I2CReadByte(uint32_t handle, uint16_t address, uint8_t* value);
MARLIX_API uint8_t I2CReadWord(uint32_t handle, uint16_t address, uint16_t* value);
MARLIX_API uint8_t I2CWrite(uint32_t handle, uint16_t address, const uint8_t* buffer,
                            uint32_t length, uint8_t stop);
MARLIX_API uint8_t I2CWriteByte(uint32_t handle, uint16_t address, uint8_t value);
MARLIX_API uint8_t I2CWriteByteByte(uint32_t handle, uint16_t address, uint8_t value1,
                                    uint8_t value2);
/* Sends value1, then value2's high and low byte. */
MARLIX_API uint8_t I2CWriteByteWord(uint32_t handle, uint16_t address, uint8_t value1,
                                    uint16_t value2);
MARLIX_API uint8_t I2CWriteWord(uint32_t handle, uint16_t address, uint16_t value);
MARLIX_API uint8_t I2CWriteRead(uint32_t handle, uint16_t address, const uint8_t* writeBuffer,
                                uint32_t writeLength, uint8_t* readBuffer, uint32_t readLength);
/* Bus speed in Hz; I2CGetSpeed answers 0 with UNSUCCESSFUL when the host cannot tell. */
MARLIX_API double I2CGetSpeed(uint32_t handle);
MARLIX_API double I2CGetSpeedMax(uint32_t handle);
MARLIX_API double I2CSetSpeed(uint32_t handle, double speed);
MARLIX_API double I2CVerifySpeed(uint32_t handle, double speed);
/* Addresses of the instrument's own devices on its bus, which the transfers refuse. */
MARLIX_API uint8_t I2CIsInternalAddress(uint32_t handle, uint16_t address);
MARLIX_API uint32_t I2CGetInternalAddresses(uint32_t handle, uint16_t* addresses, uint32_t count);

/* Oscilloscopes. Measure modes (MarlixMeasureMode), auto resolution modes, clock sources and clock
 * outputs cross as single-bit masks; a setter of one of them answers INVALID_VALUE and the value in
 * effect for a value the oscilloscope does not offer. The Ex functions take arrays of per-channel
 * flags with their length (channelEnables, channelCount), flags beyond it counting as off; an
 * oscilloscope Verify function that refuses its request answers 0. */
MARLIX_API uint16_t ScpGetChannelCount(uint32_t handle);
MARLIX_API uint32_t ScpGetMeasureModes(uint32_t handle);
MARLIX_API uint32_t ScpGetMeasureMode(uint32_t handle);
MARLIX_API uint32_t ScpSetMeasureMode(uint32_t handle, uint32_t mode);
/* Resolutions in bits. Setting one switches auto resolution off. */
MARLIX_API uint32_t ScpGetResolutions(uint32_t handle, uint8_t* resolutions, uint32_t count);
MARLIX_API uint8_t ScpGetResolution(uint32_t handle);
MARLIX_API uint8_t ScpSetResolution(uint32_t handle, uint8_t resolution);
MARLIX_API uint8_t ScpIsResolutionEnhanced(uint32_t handle);
MARLIX_API uint8_t ScpIsResolutionEnhancedEx(uint32_t handle, uint8_t resolution);
/* MarlixAutoResolutionMode bits; NOT_SUPPORTED and 0 for an oscilloscope that offers none. */
MARLIX_API uint32_t ScpGetAutoResolutionModes(uint32_t handle);
MARLIX_API uint32_t ScpGetAutoResolutionMode(uint32_t handle);
MARLIX_API uint32_t ScpSetAutoResolutionMode(uint32_t handle, uint32_t mode);
/* The sample clock (MarlixClockSource, MarlixClockOutput) and its frequencies in Hz. A source or an
 * output without a frequency list answers NOT_SUPPORTED and 0 for its frequency functions; a set
 * frequency is the nearest listed one. */
MARLIX_API uint32_t ScpGetClockSources(uint32_t handle);
MARLIX_API uint32_t ScpGetClockSource(uint32_t handle);
MARLIX_API uint32_t ScpSetClockSource(uint32_t handle, uint32_t source);
MARLIX_API double ScpGetClockSourceFrequency(uint32_t handle);
MARLIX_API double ScpSetClockSourceFrequency(uint32_t handle, double frequency);
MARLIX_API uint32_t ScpGetClockSourceFrequencies(uint32_t handle, double* frequencies,
                                                 uint32_t count);
MARLIX_API uint32_t ScpGetClockSourceFrequenciesEx(uint32_t handle, uint32_t source,
                                                   double* frequencies, uint32_t count);
MARLIX_API uint32_t ScpGetClockOutputs(uint32_t handle);
MARLIX_API uint32_t ScpGetClockOutput(uint32_t handle);
MARLIX_API uint32_t ScpSetClockOutput(uint32_t handle, uint32_t output);
MARLIX_API double ScpGetClockOutputFrequency(uint32_t handle);
MARLIX_API double ScpSetClockOutputFrequency(uint32_t handle, double frequency);
MARLIX_API uint32_t ScpGetClockOutputFrequencies(uint32_t handle, double* frequencies,
                                                 uint32_t count);
MARLIX_API uint32_t ScpGetClockOutputFrequenciesEx(uint32_t handle, uint32_t output,
                                                   double* frequencies, uint32_t count);
/* Record lengths in samples per channel. The resolution does not change the maximum. */
MARLIX_API uint64_t ScpGetRecordLengthMax(uint32_t handle);
MARLIX_API uint64_t ScpGetRecordLengthMaxEx(uint32_t handle, uint32_t measureMode,
                                            uint8_t resolution);
MARLIX_API uint64_t ScpGetRecordLength(uint32_t handle);
MARLIX_API uint64_t ScpSetRecordLength(uint32_t handle, uint64_t length);
MARLIX_API uint64_t ScpVerifyRecordLength(uint32_t handle, uint64_t length);
MARLIX_API uint64_t ScpVerifyRecordLengthEx(uint32_t handle, uint64_t length, uint32_t measureMode,
                                            uint8_t resolution, const uint8_t* channelEnables,
                                            uint16_t channelCount);
/* Sample frequencies in Hz, never above ScpGetSampleFrequencyMax. Under auto resolution the sample
 * frequency also sets the resolution. ScpVerifySampleFrequency answers what ScpSetSampleFrequency
 * would take in the present state, the resolution it would pick included;
 * ScpVerifySampleFrequencyEx answers at the resolution given. The Verify functions answer any
 * difference as VALUE_MODIFIED, never VALUE_CLIPPED; ScpVerifySampleFrequenciesEx replaces every
 * array entry by the frequency that would be set. */
MARLIX_API double ScpGetSampleFrequencyMax(uint32_t handle);
MARLIX_API double ScpGetSampleFrequency(uint32_t handle);
MARLIX_API double ScpSetSampleFrequency(uint32_t handle, double frequency);
MARLIX_API double ScpVerifySampleFrequency(uint32_t handle, double frequency);
MARLIX_API double ScpVerifySampleFrequencyEx(uint32_t handle, double frequency,
                                             uint32_t measureMode, uint8_t resolution,
                                             const uint8_t* channelEnables, uint16_t channelCount);
MARLIX_API void ScpVerifySampleFrequenciesEx(uint32_t handle, double* frequencies,
                                             uint32_t frequencyCount, uint32_t measureMode,
                                             uint32_t autoResolutionMode, uint8_t resolution,
                                             const uint8_t* channelEnables, uint16_t channelCount);
/* Records per start in block mode; NOT_SUPPORTED where the maximum is below 2. */
MARLIX_API uint32_t ScpGetSegmentCountMax(uint32_t handle);
MARLIX_API uint32_t ScpGetSegmentCountMaxEx(uint32_t handle, uint32_t measureMode);
MARLIX_API uint32_t ScpGetSegmentCount(uint32_t handle);
MARLIX_API uint32_t ScpSetSegmentCount(uint32_t handle, uint32_t count);
MARLIX_API uint32_t ScpVerifySegmentCount(uint32_t handle, uint32_t count);
MARLIX_API uint32_t ScpVerifySegmentCountEx2(uint32_t handle, uint32_t count, uint32_t measureMode,
                                             uint64_t recordLength, const uint8_t* channelEnables,
                                             uint16_t channelCount);
/* The share of the record before the trigger, 0 to 1 (else INVALID_VALUE); block mode only. */
MARLIX_API double ScpGetPreSampleRatio(uint32_t handle);
MARLIX_API double ScpSetPreSampleRatio(uint32_t handle, double ratio);
/* The trigger and its settings exist in block mode only; elsewhere they answer NOT_SUPPORTED. When
 * no trigger has come within the time-out (seconds), the oscilloscope triggers itself: 0 at once,
 * -1 never. Without any channel trigger the block mode a stream-only oscilloscope emulates over its
 * stream takes its record at once, whatever the time-out. The delay is in seconds; the hold-off
 * count is the samples that must pass before a trigger is taken. A time-out or delay request that
 * leaves the value unchanged although it differs answers INVALID_VALUE. */
MARLIX_API uint8_t ScpHasTrigger(uint32_t handle);
MARLIX_API uint8_t ScpHasTriggerEx(uint32_t handle, uint32_t measureMode);
MARLIX_API double ScpGetTriggerTimeOut(uint32_t handle);
MARLIX_API double ScpSetTriggerTimeOut(uint32_t handle, double timeOut);
MARLIX_API double ScpVerifyTriggerTimeOut(uint32_t handle, double timeOut);
MARLIX_API double ScpVerifyTriggerTimeOutEx(uint32_t handle, double timeOut, uint32_t measureMode,
                                            double sampleFrequency);
MARLIX_API uint8_t ScpHasTriggerDelay(uint32_t handle);
MARLIX_API uint8_t ScpHasTriggerDelayEx(uint32_t handle, uint32_t measureMode);
MARLIX_API double ScpGetTriggerDelayMax(uint32_t handle);
MARLIX_API double ScpGetTriggerDelayMaxEx(uint32_t handle, uint32_t measureMode,
                                          double sampleFrequency);
MARLIX_API double ScpGetTriggerDelay(uint32_t handle);
MARLIX_API double ScpSetTriggerDelay(uint32_t handle, double delay);
MARLIX_API double ScpVerifyTriggerDelay(uint32_t handle, double delay);
MARLIX_API double ScpVerifyTriggerDelayEx(uint32_t handle, double delay, uint32_t measureMode,
                                          double sampleFrequency);
MARLIX_API uint8_t ScpHasTriggerHoldOff(uint32_t handle);
MARLIX_API uint8_t ScpHasTriggerHoldOffEx(uint32_t handle, uint32_t measureMode);
MARLIX_API uint64_t ScpGetTriggerHoldOffCountMax(uint32_t handle);
MARLIX_API uint64_t ScpGetTriggerHoldOffCountMaxEx(uint32_t handle, uint32_t measureMode);
MARLIX_API uint64_t ScpGetTriggerHoldOffCount(uint32_t handle);
MARLIX_API uint64_t ScpSetTriggerHoldOffCount(uint32_t handle, uint64_t count);
/* Starts a measurement and returns without waiting for it: poll ScpIsDataReady or register a data
 * ready notification. False with MEASUREMENT_RUNNING while one runs, SYNCHRONIZATION_FAILED when a
 * combined instrument cannot synchronise its members, UNSUCCESSFUL otherwise (no channel enabled,
 * the instrument refused). A stream record shorter than two USB packets of the streamed channels'
 * samples is sampled a whole multiple faster and every n-th sample kept; where the instrument has
 * no such multiple of the rate within its stream rates, the start fails with UNSUCCESSFUL and a
 * record that was ready stays ready: a longer record or a lower rate starts; on a combined
 * instrument that is each member's streamed channels, and a member with no channel on runs for the
 * others' clock and streams nothing. A VK8 whose start changes its converter's set-up (another band
 * of rates, resolution or set of channels) first waits half a second for the converter, the members
 * of a chain one after another. A chain of VK8 instruments may then take a short synchronisation
 * measurement and waits up to a second for it. */
MARLIX_API uint8_t ScpStart(uint32_t handle);
/* In block mode it waits for the events of the record it ends to be delivered: up to about two
 * seconds per instrument, on a combined instrument for each member in turn and no longer. A record
 * the instrument completed before the stop took hold may be delivered so and fetched, although the
 * stop answers true. */
MARLIX_API uint8_t ScpStop(uint32_t handle);
/* Asks the instrument to trigger now and returns once it has answered, without waiting for the
 * record. False with NOT_SUPPORTED without block mode, UNSUCCESSFUL once the measurement has
 * triggered. */
MARLIX_API uint8_t ScpForceTrigger(uint32_t handle);
MARLIX_API uint8_t ScpIsDataReady(uint32_t handle);
MARLIX_API uint8_t ScpIsDataOverflow(uint32_t handle);
MARLIX_API uint8_t ScpIsRunning(uint32_t handle);
/* The same on every model, in block mode, from the trigger until the next start (fetches keep
 * them): triggered once the record's trigger point is set, whatever set it; time-out triggered when
 * the time-out set it, also at once with a time-out of 0 or without any trigger source where the
 * record is taken at once; force triggered when ScpForceTrigger set it. */
MARLIX_API uint8_t ScpIsTriggered(uint32_t handle);
MARLIX_API uint8_t ScpIsTimeOutTriggered(uint32_t handle);
MARLIX_API uint8_t ScpIsForceTriggered(uint32_t handle);
/* The samples before the trigger point that were measured; the earlier ones of a record are not
 * (float fetches write them as 0). It holds from data ready until the next start. */
MARLIX_API uint64_t ScpGetValidPreSampleCount(uint32_t handle);
/* A data fetch takes one completed measurement without waiting: a second fetch of the same one
 * answers 0 with UNSUCCESSFUL. Buffers are one per channel in channel order; a null pointer skips
 * its channel, and so does a channel that was off at the record's start (switched on since, it is
 * not in the record; switched off since, it is). Float buffers receive the channel's unit (volts,
 * after probe gain and offset); a raw buffer holds length times the size of the channel's raw type
 * (ScpChGetDataRawType). Returns the samples written per channel, VALUE_CLIPPED when fewer than
 * length. */
MARLIX_API uint64_t ScpGetData(uint32_t handle, float** buffers, uint16_t channelCount,
                               uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetData1Ch(uint32_t handle, float* ch1, uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetData2Ch(uint32_t handle, float* ch1, float* ch2, uint64_t start,
                                  uint64_t length);
MARLIX_API uint64_t ScpGetData3Ch(uint32_t handle, float* ch1, float* ch2, float* ch3,
                                  uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetData4Ch(uint32_t handle, float* ch1, float* ch2, float* ch3, float* ch4,
                                  uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetDataRaw(uint32_t handle, void** buffers, uint16_t channelCount,
                                  uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetDataRaw1Ch(uint32_t handle, void* ch1, uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetDataRaw2Ch(uint32_t handle, void* ch1, void* ch2, uint64_t start,
                                     uint64_t length);
MARLIX_API uint64_t ScpGetDataRaw3Ch(uint32_t handle, void* ch1, void* ch2, void* ch3,
                                     uint64_t start, uint64_t length);
MARLIX_API uint64_t ScpGetDataRaw4Ch(uint32_t handle, void* ch1, void* ch2, void* ch3, void* ch4,
                                     uint64_t start, uint64_t length);
/* A fetch on a library thread; its buffers stay in use until it has completed
 * (EVENT_SCP_GET_DATA_ASYNC_COMPLETED, ScpIsGetDataAsyncCompleted), or until ScpCancelGetDataAsync
 * has returned true, ObjClose has given back the handle's last open count or the LibExit that ends
 * the library has returned: after any of these the buffers are the caller's again. False with
 * UNSUCCESSFUL while a fetch is busy. Both may wait (see Blocking). */
MARLIX_API uint8_t ScpStartGetDataAsync(uint32_t handle, float** buffers, uint16_t channelCount,
                                        uint64_t start, uint64_t length);
MARLIX_API uint8_t ScpStartGetDataAsyncRaw(uint32_t handle, void** buffers, uint16_t channelCount,
                                           uint64_t start, uint64_t length);
MARLIX_API uint8_t ScpIsGetDataAsyncCompleted(uint32_t handle);
MARLIX_API uint8_t ScpCancelGetDataAsync(uint32_t handle);
/* The connection test of the channels' inputs; NOT_SUPPORTED without it. The Ex form takes
 * per-channel flags. ScpGetConnectionTestData hands the result (MarlixTriState per channel)
 * out once: 0 with UNSUCCESSFUL afterwards. */
MARLIX_API uint8_t ScpHasConnectionTest(uint32_t handle);
MARLIX_API uint8_t ScpIsConnectionTestCompleted(uint32_t handle);
MARLIX_API uint8_t ScpStartConnectionTest(uint32_t handle);
MARLIX_API uint8_t ScpStartConnectionTestEx(uint32_t handle, const uint8_t* channels,
                                            uint16_t count);
MARLIX_API uint16_t ScpGetConnectionTestData(uint32_t handle, uint8_t* results, uint16_t count);

/* Oscilloscope channels and their triggers, by channel index below ScpGetChannelCount (else
 * INVALID_CHANNEL). Couplings (MarlixCoupling) and trigger kinds (MarlixTriggerKind) cross as
 * 64-bit single-bit masks, level modes and conditions as 32-bit ones; a setter of one of them
 * answers INVALID_VALUE and the value in effect for a value the channel does not offer. Raw codes
 * come back sign-extended for the signed raw types. */
/* Whether the channel can be measured at the present (given) settings. */
MARLIX_API uint8_t ScpChIsAvailable(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChIsAvailableEx(uint32_t handle, uint16_t ch, uint32_t measureMode,
                                      double sampleFrequency, uint8_t resolution,
                                      const uint8_t* channelEnables, uint16_t count);
MARLIX_API uint8_t ScpChGetEnabled(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChSetEnabled(uint32_t handle, uint16_t ch, uint8_t enabled);
/* In block mode the oscilloscope may choose the range from the measured signal; false (and
 * NOT_SUPPORTED when set) in stream mode. */
MARLIX_API uint8_t ScpChGetAutoRanging(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChSetAutoRanging(uint32_t handle, uint16_t ch, uint8_t autoRanging);
/* A MarlixConnectorType bit; ohms. 0 with NOT_SUPPORTED when unknown. */
MARLIX_API uint32_t ScpChGetConnectorType(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChIsDifferential(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChGetImpedance(uint32_t handle, uint16_t ch);
MARLIX_API uint64_t ScpChGetCouplings(uint32_t handle, uint16_t ch);
MARLIX_API uint64_t ScpChGetCoupling(uint32_t handle, uint16_t ch);
MARLIX_API uint64_t ScpChSetCoupling(uint32_t handle, uint16_t ch, uint64_t coupling);
/* Bandwidths in Hz; a set bandwidth is the nearest listed one. NOT_SUPPORTED without a list. */
MARLIX_API uint32_t ScpChGetBandwidths(uint32_t handle, uint16_t ch, double* bandwidths,
                                       uint32_t count);
MARLIX_API double ScpChGetBandwidth(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChSetBandwidth(uint32_t handle, uint16_t ch, double bandwidth);
/* Float data are the measured value times the gain plus the offset. Both stay within +-1e6 (a
 * gain of 0 is INVALID_VALUE); any other difference from the request is VALUE_CLIPPED. */
MARLIX_API double ScpChGetProbeGain(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChSetProbeGain(uint32_t handle, uint16_t ch, double gain);
MARLIX_API double ScpChGetProbeOffset(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChSetProbeOffset(uint32_t handle, uint16_t ch, double offset);
MARLIX_API uint8_t ScpChHasConnectionTest(uint32_t handle, uint16_t ch);
/* Whether the raw codes can reach full scale of the channel's range. */
MARLIX_API uint8_t ScpChIsRangeMaxReachable(uint32_t handle, uint16_t ch);
/* Ranges are full-scale values in the coupling's unit, ascending; UNSUCCESSFUL without a list. A
 * set range is the first listed one that is at least the request (within 1e-9), VALUE_CLIPPED above
 * the largest, INVALID_VALUE at 0 or below; setting one ends auto ranging. */
MARLIX_API uint32_t ScpChGetRanges(uint32_t handle, uint16_t ch, double* ranges, uint32_t count);
MARLIX_API uint32_t ScpChGetRangesEx(uint32_t handle, uint16_t ch, uint64_t coupling,
                                     double* ranges, uint32_t count);
MARLIX_API double ScpChGetRange(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChSetRange(uint32_t handle, uint16_t ch, double range);
/* Safe ground: NOT_SUPPORTED without it; changes answer UNSUCCESSFUL while the oscilloscope
 * measures. A safe-ground error switches it off and raises EVENT_SCP_SAFE_GROUND_ERROR. */
MARLIX_API uint8_t ScpChHasSafeGround(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChGetSafeGroundEnabled(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChSetSafeGroundEnabled(uint32_t handle, uint16_t ch, uint8_t enabled);
MARLIX_API double ScpChGetSafeGroundThresholdMin(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChGetSafeGroundThresholdMax(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChGetSafeGroundThreshold(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChSetSafeGroundThreshold(uint32_t handle, uint16_t ch, double threshold);
MARLIX_API double ScpChVerifySafeGroundThreshold(uint32_t handle, uint16_t ch, double threshold);
/* The values float data can take in the record of the last start, and the raw codes of the channel
 * (ScpChGetDataRawType gives a MarlixDataRawType bit). The Range functions skip null pointers. */
MARLIX_API void ScpChGetDataValueRange(uint32_t handle, uint16_t ch, double* minimum,
                                       double* maximum);
MARLIX_API double ScpChGetDataValueMin(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChGetDataValueMax(uint32_t handle, uint16_t ch);
MARLIX_API uint32_t ScpChGetDataRawType(uint32_t handle, uint16_t ch);
MARLIX_API void ScpChGetDataRawValueRange(uint32_t handle, uint16_t ch, int64_t* minimum,
                                          int64_t* zero, int64_t* maximum);
MARLIX_API int64_t ScpChGetDataRawValueMin(uint32_t handle, uint16_t ch);
MARLIX_API int64_t ScpChGetDataRawValueZero(uint32_t handle, uint16_t ch);
MARLIX_API int64_t ScpChGetDataRawValueMax(uint32_t handle, uint16_t ch);
/* The channel's trigger, in block mode only (NOT_SUPPORTED elsewhere). ScpChTrSetEnabled answers
 * NOT_AVAILABLE when the present settings do not let the channel trigger; ScpChTrIsTriggered
 * whether the channel caused the last trigger. */
MARLIX_API uint8_t ScpChHasTrigger(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChHasTriggerEx(uint32_t handle, uint16_t ch, uint32_t measureMode);
MARLIX_API uint8_t ScpChTrIsAvailable(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChTrIsAvailableEx(uint32_t handle, uint16_t ch, uint32_t measureMode,
                                        double sampleFrequency, uint8_t resolution,
                                        const uint8_t* channelEnables,
                                        const uint8_t* channelTriggerEnables, uint16_t count);
MARLIX_API uint8_t ScpChTrIsTriggered(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChTrGetEnabled(uint32_t handle, uint16_t ch);
MARLIX_API uint8_t ScpChTrSetEnabled(uint32_t handle, uint16_t ch, uint8_t enabled);
MARLIX_API uint64_t ScpChTrGetKinds(uint32_t handle, uint16_t ch);
MARLIX_API uint64_t ScpChTrGetKindsEx(uint32_t handle, uint16_t ch, uint32_t measureMode);
MARLIX_API uint64_t ScpChTrGetKind(uint32_t handle, uint16_t ch);
MARLIX_API uint64_t ScpChTrSetKind(uint32_t handle, uint16_t ch, uint64_t kind);
MARLIX_API uint32_t ScpChTrGetLevelModes(uint32_t handle, uint16_t ch);
MARLIX_API uint32_t ScpChTrGetLevelMode(uint32_t handle, uint16_t ch);
MARLIX_API uint32_t ScpChTrSetLevelMode(uint32_t handle, uint16_t ch, uint32_t mode);
MARLIX_API uint32_t ScpChTrGetConditions(uint32_t handle, uint16_t ch);
MARLIX_API uint32_t ScpChTrGetConditionsEx(uint32_t handle, uint16_t ch, uint32_t measureMode,
                                           uint64_t kind);
MARLIX_API uint32_t ScpChTrGetCondition(uint32_t handle, uint16_t ch);
MARLIX_API uint32_t ScpChTrSetCondition(uint32_t handle, uint16_t ch, uint32_t condition);
/* Levels and hystereses by index below their count (else INVALID_INDEX), which the trigger kind
 * sets. A level is read and written in the level mode (MarlixTriggerLevelMode); a hysteresis is a
 * fraction of the range span. Any difference from the request is VALUE_CLIPPED. */
MARLIX_API uint32_t ScpChTrGetLevelCount(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChTrGetLevel(uint32_t handle, uint16_t ch, uint32_t index);
MARLIX_API double ScpChTrSetLevel(uint32_t handle, uint16_t ch, uint32_t index, double level);
MARLIX_API uint32_t ScpChTrGetHysteresisCount(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChTrGetHysteresis(uint32_t handle, uint16_t ch, uint32_t index);
MARLIX_API double ScpChTrSetHysteresis(uint32_t handle, uint16_t ch, uint32_t index,
                                       double hysteresis);
/* Trigger times in seconds, by index below the count the condition sets (else INVALID_INDEX); a
 * time not above 0 is INVALID_VALUE, any other difference from the request VALUE_MODIFIED. */
MARLIX_API uint32_t ScpChTrGetTimeCount(uint32_t handle, uint16_t ch);
MARLIX_API double ScpChTrGetTime(uint32_t handle, uint16_t ch, uint32_t index);
MARLIX_API double ScpChTrSetTime(uint32_t handle, uint16_t ch, uint32_t index, double time);
MARLIX_API double ScpChTrVerifyTime(uint32_t handle, uint16_t ch, uint32_t index, double time);
MARLIX_API double ScpChTrVerifyTimeEx2(uint32_t handle, uint16_t ch, uint32_t index, double time,
                                       uint32_t measureMode, double sampleFrequency, uint64_t kind,
                                       uint32_t condition);

/* Arrays of count (1..255) pointers, zeroed, for callers that need one allocated by the library. An
 * array is known only by the address HlpPointerArrayNew returned; arrays not deleted are freed when
 * the library is unloaded. Do not use these three from two threads at once. */
MARLIX_API void** HlpPointerArrayNew(uint32_t count);
/* INVALID_INDEX for an index at or past the count; UNSUCCESSFUL for an unknown array. */
MARLIX_API void HlpPointerArraySet(void** array, uint32_t index, void* value);
MARLIX_API void HlpPointerArrayDelete(void** array);
/* Removes the spurs of a record taken by time-interleaved converters, in place: every one of
 * phasesToLevel interleaved phases is given the record's mean, then every one of phasesToScale
 * phases the sum of absolute values of the first phase that has one (0 skips either step). Needs no
 * LibInit and leaves the last status as it was. */
MARLIX_API void HlpDoAdcSpurCompensation(double* data, uint64_t count, uint16_t phasesToLevel,
                                         uint16_t phasesToScale);

#ifdef __cplusplus
}

/* Network instruments are not supported: false with NOT_SUPPORTED. These two have C++ linkage. */
MARLIX_API uint8_t NetGetAutoDetectEnabled(void);
MARLIX_API uint8_t NetSetAutoDetectEnabled(uint8_t enable);
#endif

#endif /* LIBMARLIX_H */
