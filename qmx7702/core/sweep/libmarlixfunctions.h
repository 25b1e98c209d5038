/*
 * Holds the signatures as X-macro lists: each list applies a macro supplied by the user to every
 * entry, and that macro decides whether an entry becomes a pointer field, a dlsym lookup, a null
 * test or a count. The parameter types stand in their own parentheses so that their commas do not
 * split the entry, which always has three arguments. An entry belongs to exactly one of two lists,
 * according to whether the program calls the function, and a third macro joins them. Field order,
 * lookup order and reported order all follow the entries. The counts at the end must be kept in
 * step with any edit.
 */
#pragma once
// The instrument library's exported functions that the program binds, with their C signatures:
// X(return type, name, (parameter types)). One table serves the binding, the check tool and the
// tests' stand-in library, so the three cannot disagree; bindingcheck/ holds it to the library's
// header at build time. Not bound: the generic device I/O request
// (ObjIO, DevIO), the ADC spur compensation helper and the two network auto-detection functions.
#include <cstdint>

using LmBool = std::uint8_t;       // 0 false, 1 true
using LmHandle = std::uint32_t;    // 0 is never a valid handle
using LmWindow = std::int32_t;     // datagram-socket descriptor the library posts its messages to; 0 none
using LmEvent = std::int32_t;      // eventfd descriptor the library sets; 0 none
using LmText = const char*;
using LmPointerArray = void**;
using LmCallback = void (*)(void* data);
using LmListCallback = void (*)(void* data, std::uint32_t wParam, std::uint32_t lParam);
using LmEventCallback = void (*)(void* data, std::uint32_t eventId, std::uint32_t value);
using LmU8 = std::uint8_t;
using LmU16 = std::uint16_t;
using LmU32 = std::uint32_t;
using LmU64 = std::uint64_t;
using LmI32 = std::int32_t;
using LmI64 = std::int64_t;

// The functions the program calls.
#define LIBMARLIX_CALLED_FUNCTIONS(X)                                                     \
    X(void, LibInit, ())                                                                  \
    X(void, LibExit, ())                                                                  \
    X(LmBool, LibIsInitialized, ())                                                       \
    X(LmU64, LibGetVersion, ())                                                           \
    X(LmI32, LibGetLastStatus, ())                                                        \
    X(LmText, LibGetLastStatusStr, ())                                                    \
    X(void, LstUpdate, ())                                                                \
    X(LmU32, LstGetCount, ())                                                             \
    X(LmU32, LstDevGetProductId, (LmU32, LmU32))                                          \
    X(LmBool, LstDevCanOpen, (LmU32, LmU32, LmU32))                                       \
    X(LmHandle, LstOpenOscilloscope, (LmU32, LmU32))                                      \
    X(LmHandle, LstOpenGenerator, (LmU32, LmU32))                                         \
    X(void, LstSetMessageDeviceRemoved, (LmWindow))                                       \
    X(void, DevClose, (LmHandle))                                                         \
    X(LmBool, DevIsRemoved, (LmHandle))                                                   \
    X(LmU32, DevGetCalibrationDate, (LmHandle))                                           \
    X(LmU32, DevGetSerialNumber, (LmHandle))                                              \
    X(LmU16, DevTrGetInputCount, (LmHandle))                                              \
    X(LmU16, DevTrGetInputIndexById, (LmHandle, LmU32))                                   \
    X(LmBool, DevTrInGetEnabled, (LmHandle, LmU16))                                       \
    X(LmBool, DevTrInSetEnabled, (LmHandle, LmU16, LmBool))                               \
    X(LmU32, ScpGetMeasureModes, (LmHandle))                                              \
    X(LmU32, ScpGetMeasureMode, (LmHandle))                                               \
    X(LmU32, ScpSetMeasureMode, (LmHandle, LmU32))                                        \
    X(LmU32, ScpGetResolutions, (LmHandle, LmU8*, LmU32))                                 \
    X(LmU8, ScpGetResolution, (LmHandle))                                                 \
    X(LmU8, ScpSetResolution, (LmHandle, LmU8))                                           \
    X(double, ScpGetSampleFrequencyMax, (LmHandle))                                       \
    X(double, ScpGetSampleFrequency, (LmHandle))                                          \
    X(double, ScpSetSampleFrequency, (LmHandle, double))                                  \
    X(LmU64, ScpGetRecordLengthMax, (LmHandle))                                           \
    X(LmU64, ScpGetRecordLength, (LmHandle))                                              \
    X(LmU64, ScpSetRecordLength, (LmHandle, LmU64))                                       \
    X(double, ScpGetPreSampleRatio, (LmHandle))                                           \
    X(double, ScpSetPreSampleRatio, (LmHandle, double))                                   \
    X(double, ScpGetTriggerTimeOut, (LmHandle))                                           \
    X(double, ScpSetTriggerTimeOut, (LmHandle, double))                                   \
    X(LmBool, ScpStart, (LmHandle))                                                       \
    X(LmBool, ScpStop, (LmHandle))                                                        \
    X(LmBool, ScpForceTrigger, (LmHandle))                                                \
    X(LmBool, ScpIsDataReady, (LmHandle))                                                 \
    X(LmU64, ScpGetData2Ch, (LmHandle, float*, float*, LmU64, LmU64))                     \
    X(double, ScpChGetImpedance, (LmHandle, LmU16))                                       \
    X(LmU64, ScpChGetCouplings, (LmHandle, LmU16))                                        \
    X(LmU64, ScpChGetCoupling, (LmHandle, LmU16))                                         \
    X(LmU64, ScpChSetCoupling, (LmHandle, LmU16, LmU64))                                  \
    X(LmBool, ScpChGetEnabled, (LmHandle, LmU16))                                         \
    X(LmBool, ScpChSetEnabled, (LmHandle, LmU16, LmBool))                                 \
    X(double, ScpChGetProbeGain, (LmHandle, LmU16))                                       \
    X(double, ScpChSetProbeGain, (LmHandle, LmU16, double))                               \
    X(double, ScpChGetProbeOffset, (LmHandle, LmU16))                                     \
    X(double, ScpChSetProbeOffset, (LmHandle, LmU16, double))                             \
    X(LmBool, ScpChGetAutoRanging, (LmHandle, LmU16))                                     \
    X(LmBool, ScpChSetAutoRanging, (LmHandle, LmU16, LmBool))                             \
    X(double, ScpChGetRange, (LmHandle, LmU16))                                           \
    X(double, ScpChSetRange, (LmHandle, LmU16, double))                                   \
    X(LmU64, ScpChTrGetKinds, (LmHandle, LmU16))                                          \
    X(LmU32, ScpChTrGetLevelCount, (LmHandle, LmU16))                                     \
    X(LmBool, ScpChTrGetEnabled, (LmHandle, LmU16))                                       \
    X(LmBool, ScpChTrSetEnabled, (LmHandle, LmU16, LmBool))                               \
    X(LmU64, ScpChTrGetKind, (LmHandle, LmU16))                                           \
    X(LmU64, ScpChTrSetKind, (LmHandle, LmU16, LmU64))                                    \
    X(double, ScpChTrGetLevel, (LmHandle, LmU16, LmU32))                                  \
    X(double, ScpChTrSetLevel, (LmHandle, LmU16, LmU32, double))                          \
    X(LmBool, GenIsControllable, (LmHandle))                                              \
    X(double, GenGetImpedance, (LmHandle))                                                \
    X(LmU8, GenGetResolution, (LmHandle))                                                 \
    X(double, GenGetOutputValueMin, (LmHandle))                                           \
    X(double, GenGetOutputValueMax, (LmHandle))                                           \
    X(LmU64, GenGetModes, (LmHandle))                                                     \
    X(LmU32, GenGetSignalTypes, (LmHandle))                                               \
    X(LmU64, GenGetMode, (LmHandle))                                                      \
    X(LmU64, GenSetMode, (LmHandle, LmU64))                                               \
    X(LmU32, GenGetSignalType, (LmHandle))                                                \
    X(LmU32, GenSetSignalType, (LmHandle, LmU32))                                         \
    X(double, GenGetAmplitude, (LmHandle))                                                \
    X(double, GenSetAmplitude, (LmHandle, double))                                        \
    X(double, GenGetFrequency, (LmHandle))                                                \
    X(double, GenSetFrequency, (LmHandle, double))                                        \
    X(double, GenGetOffset, (LmHandle))                                                   \
    X(double, GenSetOffset, (LmHandle, double))                                           \
    X(double, GenGetSymmetry, (LmHandle))                                                 \
    X(double, GenSetSymmetry, (LmHandle, double))                                         \
    X(double, GenGetPhase, (LmHandle))                                                    \
    X(double, GenSetPhase, (LmHandle, double))                                            \
    X(LmBool, GenGetOutputOn, (LmHandle))                                                 \
    X(LmBool, GenSetOutputOn, (LmHandle, LmBool))                                         \
    X(LmBool, GenStart, (LmHandle))                                                       \
    X(LmBool, GenStop, (LmHandle))

// The functions the program binds and never calls.
#define LIBMARLIX_OTHER_FUNCTIONS(X)                                                                      \
    X(LmText, LibGetVersionExtra, ())                                                                     \
    X(LmU32, LibGetConfig, (LmU8*, LmU32))                                                                \
    X(LmU32, LstDevGetVendorId, (LmU32, LmU32))                                                           \
    X(LmU32, LstDevGetName, (LmU32, LmU32, char*, LmU32))                                                 \
    X(LmU32, LstDevGetNameShort, (LmU32, LmU32, char*, LmU32))                                            \
    X(LmU32, LstDevGetNameShortest, (LmU32, LmU32, char*, LmU32))                                         \
    X(LmU64, LstDevGetDriverVersion, (LmU32, LmU32))                                                      \
    X(LmU64, LstDevGetRecommendedDriverVersion, (LmU32, LmU32))                                           \
    X(LmU64, LstDevGetFirmwareVersion, (LmU32, LmU32))                                                    \
    X(LmU64, LstDevGetRecommendedFirmwareVersion, (LmU32, LmU32))                                         \
    X(LmU32, LstDevGetCalibrationDate, (LmU32, LmU32))                                                    \
    X(LmU32, LstDevGetSerialNumber, (LmU32, LmU32))                                                       \
    X(LmU32, LstDevGetTypes, (LmU32, LmU32))                                                              \
    X(LmHandle, LstOpenDevice, (LmU32, LmU32, LmU32))                                                     \
    X(LmHandle, LstOpenI2CHost, (LmU32, LmU32))                                                           \
    X(void, LstSetCallbackDeviceAdded, (LmListCallback, void*))                                           \
    X(void, LstSetCallbackDeviceRemoved, (LmListCallback, void*))                                         \
    X(void, LstSetCallbackDeviceCanOpenChanged, (LmListCallback, void*))                                  \
    X(void, LstSetEventDeviceAdded, (LmEvent))                                                            \
    X(void, LstSetEventDeviceRemoved, (LmEvent))                                                          \
    X(void, LstSetEventDeviceCanOpenChanged, (LmEvent))                                                   \
    X(void, LstSetMessageDeviceAdded, (LmWindow))                                                         \
    X(void, LstSetMessageDeviceCanOpenChanged, (LmWindow))                                                \
    X(LmU32, LstCreateCombinedDevice, (const LmHandle*, LmU32))                                           \
    X(LmHandle, LstCreateAndOpenCombinedDevice, (const LmHandle*, LmU32))                                 \
    X(void, LstRemoveDevice, (LmU32))                                                                     \
    X(LmU32, LstDevGetContainedSerialNumbers, (LmU32, LmU32, LmU32*, LmU32))                              \
    X(LmU32, LstCbDevGetProductId, (LmU32, LmU32, LmU32))                                                 \
    X(LmU32, LstCbDevGetVendorId, (LmU32, LmU32, LmU32))                                                  \
    X(LmU32, LstCbDevGetName, (LmU32, LmU32, LmU32, char*, LmU32))                                        \
    X(LmU32, LstCbDevGetNameShort, (LmU32, LmU32, LmU32, char*, LmU32))                                   \
    X(LmU32, LstCbDevGetNameShortest, (LmU32, LmU32, LmU32, char*, LmU32))                                \
    X(LmU64, LstCbDevGetDriverVersion, (LmU32, LmU32, LmU32))                                             \
    X(LmU64, LstCbDevGetFirmwareVersion, (LmU32, LmU32, LmU32))                                           \
    X(LmU32, LstCbDevGetCalibrationDate, (LmU32, LmU32, LmU32))                                           \
    X(LmU16, LstCbScpGetChannelCount, (LmU32, LmU32, LmU32))                                              \
    X(void, ObjClose, (LmHandle))                                                                         \
    X(LmBool, ObjIsRemoved, (LmHandle))                                                                   \
    X(LmU64, ObjGetInterfaces, (LmHandle))                                                                \
    X(void, ObjSetEventCallback, (LmHandle, LmEventCallback, void*))                                      \
    X(LmBool, ObjGetEvent, (LmHandle, LmU32*, LmU32*))                                                    \
    X(void, ObjSetEventEvent, (LmHandle, LmEvent))                                                        \
    X(void, ObjSetEventWindowHandle, (LmHandle, LmWindow))                                                \
    X(LmU64, DevGetDriverVersion, (LmHandle))                                                             \
    X(LmU64, DevGetFirmwareVersion, (LmHandle))                                                           \
    X(LmU32, DevGetCalibrationToken, (LmHandle, char*, LmU32))                                            \
    X(LmU32, DevGetProductId, (LmHandle))                                                                 \
    X(LmU32, DevGetVendorId, (LmHandle))                                                                  \
    X(LmU32, DevGetType, (LmHandle))                                                                      \
    X(LmU32, DevGetName, (LmHandle, char*, LmU32))                                                        \
    X(LmU32, DevGetNameShort, (LmHandle, char*, LmU32))                                                   \
    X(LmU32, DevGetNameShortest, (LmHandle, char*, LmU32))                                                \
    X(void, DevSetCallbackRemoved, (LmHandle, LmCallback, void*))                                         \
    X(void, DevSetEventRemoved, (LmHandle, LmEvent))                                                      \
    X(void, DevSetMessageRemoved, (LmHandle, LmWindow, LmU32, LmU32))                                     \
    X(void, ScpSetCallbackDataReady, (LmHandle, LmCallback, void*))                                       \
    X(void, ScpSetCallbackDataOverflow, (LmHandle, LmCallback, void*))                                    \
    X(void, ScpSetCallbackConnectionTestCompleted, (LmHandle, LmCallback, void*))                         \
    X(void, ScpSetCallbackTriggered, (LmHandle, LmCallback, void*))                                       \
    X(void, ScpSetEventDataReady, (LmHandle, LmEvent))                                                    \
    X(void, ScpSetEventDataOverflow, (LmHandle, LmEvent))                                                 \
    X(void, ScpSetEventConnectionTestCompleted, (LmHandle, LmEvent))                                      \
    X(void, ScpSetEventTriggered, (LmHandle, LmEvent))                                                    \
    X(void, ScpSetMessageDataReady, (LmHandle, LmWindow, LmU32, LmU32))                                   \
    X(void, ScpSetMessageDataOverflow, (LmHandle, LmWindow, LmU32, LmU32))                                \
    X(void, ScpSetMessageConnectionTestCompleted, (LmHandle, LmWindow, LmU32, LmU32))                     \
    X(void, ScpSetMessageTriggered, (LmHandle, LmWindow, LmU32, LmU32))                                   \
    X(void, GenSetCallbackBurstCompleted, (LmHandle, LmCallback, void*))                                  \
    X(void, GenSetCallbackControllableChanged, (LmHandle, LmCallback, void*))                             \
    X(void, GenSetEventBurstCompleted, (LmHandle, LmEvent))                                               \
    X(void, GenSetEventControllableChanged, (LmHandle, LmEvent))                                          \
    X(void, GenSetMessageBurstCompleted, (LmHandle, LmWindow, LmU32, LmU32))                              \
    X(void, GenSetMessageControllableChanged, (LmHandle, LmWindow, LmU32, LmU32))                         \
    X(LmPointerArray, HlpPointerArrayNew, (LmU32))                                                        \
    X(void, HlpPointerArraySet, (LmPointerArray, LmU32, void*))                                           \
    X(void, HlpPointerArrayDelete, (LmPointerArray))                                                      \
    X(LmU16, ScpGetChannelCount, (LmHandle))                                                              \
    X(LmBool, ScpIsResolutionEnhanced, (LmHandle))                                                        \
    X(LmBool, ScpIsResolutionEnhancedEx, (LmHandle, LmU8))                                                \
    X(LmU32, ScpGetAutoResolutionModes, (LmHandle))                                                       \
    X(LmU32, ScpGetAutoResolutionMode, (LmHandle))                                                        \
    X(LmU32, ScpSetAutoResolutionMode, (LmHandle, LmU32))                                                 \
    X(LmU32, ScpGetClockSources, (LmHandle))                                                              \
    X(LmU32, ScpGetClockSource, (LmHandle))                                                               \
    X(LmU32, ScpSetClockSource, (LmHandle, LmU32))                                                        \
    X(double, ScpGetClockSourceFrequency, (LmHandle))                                                     \
    X(double, ScpSetClockSourceFrequency, (LmHandle, double))                                             \
    X(LmU32, ScpGetClockSourceFrequencies, (LmHandle, double*, LmU32))                                    \
    X(LmU32, ScpGetClockSourceFrequenciesEx, (LmHandle, LmU32, double*, LmU32))                           \
    X(LmU32, ScpGetClockOutputs, (LmHandle))                                                              \
    X(LmU32, ScpGetClockOutput, (LmHandle))                                                               \
    X(LmU32, ScpSetClockOutput, (LmHandle, LmU32))                                                        \
    X(double, ScpGetClockOutputFrequency, (LmHandle))                                                     \
    X(double, ScpSetClockOutputFrequency, (LmHandle, double))                                             \
    X(LmU32, ScpGetClockOutputFrequencies, (LmHandle, double*, LmU32))                                    \
    X(LmU32, ScpGetClockOutputFrequenciesEx, (LmHandle, LmU32, double*, LmU32))                           \
    X(LmU64, ScpGetRecordLengthMaxEx, (LmHandle, LmU32, LmU8))                                            \
    X(LmU64, ScpVerifyRecordLength, (LmHandle, LmU64))                                                    \
    X(LmU64, ScpVerifyRecordLengthEx, (LmHandle, LmU64, LmU32, LmU8, const LmBool*, LmU16))               \
    X(double, ScpVerifySampleFrequency, (LmHandle, double))                                               \
    X(double, ScpVerifySampleFrequencyEx, (LmHandle, double, LmU32, LmU8, const LmBool*, LmU16))          \
    X(void, ScpVerifySampleFrequenciesEx, (LmHandle, double*, LmU32, LmU32, LmU32, LmU8, const LmBool*,   \
                                           LmU16))                                                        \
    X(LmU32, ScpGetSegmentCountMax, (LmHandle))                                                           \
    X(LmU32, ScpGetSegmentCountMaxEx, (LmHandle, LmU32))                                                  \
    X(LmU32, ScpGetSegmentCount, (LmHandle))                                                              \
    X(LmU32, ScpSetSegmentCount, (LmHandle, LmU32))                                                       \
    X(LmU32, ScpVerifySegmentCount, (LmHandle, LmU32))                                                    \
    X(LmU32, ScpVerifySegmentCountEx2, (LmHandle, LmU32, LmU32, LmU64, const LmBool*, LmU16))             \
    X(LmBool, ScpHasTrigger, (LmHandle))                                                                  \
    X(LmBool, ScpHasTriggerEx, (LmHandle, LmU32))                                                         \
    X(double, ScpVerifyTriggerTimeOut, (LmHandle, double))                                                \
    X(double, ScpVerifyTriggerTimeOutEx, (LmHandle, double, LmU32, double))                               \
    X(LmBool, ScpHasTriggerDelay, (LmHandle))                                                             \
    X(LmBool, ScpHasTriggerDelayEx, (LmHandle, LmU32))                                                    \
    X(double, ScpGetTriggerDelayMax, (LmHandle))                                                          \
    X(double, ScpGetTriggerDelayMaxEx, (LmHandle, LmU32, double))                                         \
    X(double, ScpGetTriggerDelay, (LmHandle))                                                             \
    X(double, ScpSetTriggerDelay, (LmHandle, double))                                                     \
    X(double, ScpVerifyTriggerDelay, (LmHandle, double))                                                  \
    X(double, ScpVerifyTriggerDelayEx, (LmHandle, double, LmU32, double))                                 \
    X(LmBool, ScpHasTriggerHoldOff, (LmHandle))                                                           \
    X(LmBool, ScpHasTriggerHoldOffEx, (LmHandle, LmU32))                                                  \
    X(LmU64, ScpGetTriggerHoldOffCountMax, (LmHandle))                                                    \
    X(LmU64, ScpGetTriggerHoldOffCountMaxEx, (LmHandle, LmU32))                                           \
    X(LmU64, ScpGetTriggerHoldOffCount, (LmHandle))                                                       \
    X(LmU64, ScpSetTriggerHoldOffCount, (LmHandle, LmU64))                                                \
    X(LmBool, ScpIsDataOverflow, (LmHandle))                                                              \
    X(LmBool, ScpIsRunning, (LmHandle))                                                                   \
    X(LmBool, ScpIsTriggered, (LmHandle))                                                                 \
    X(LmBool, ScpIsTimeOutTriggered, (LmHandle))                                                          \
    X(LmBool, ScpIsForceTriggered, (LmHandle))                                                            \
    X(LmU64, ScpGetValidPreSampleCount, (LmHandle))                                                       \
    X(LmU64, ScpGetData, (LmHandle, float**, LmU16, LmU64, LmU64))                                        \
    X(LmU64, ScpGetData1Ch, (LmHandle, float*, LmU64, LmU64))                                             \
    X(LmU64, ScpGetData3Ch, (LmHandle, float*, float*, float*, LmU64, LmU64))                             \
    X(LmU64, ScpGetData4Ch, (LmHandle, float*, float*, float*, float*, LmU64, LmU64))                     \
    X(LmU64, ScpGetDataRaw, (LmHandle, void**, LmU16, LmU64, LmU64))                                      \
    X(LmU64, ScpGetDataRaw1Ch, (LmHandle, void*, LmU64, LmU64))                                           \
    X(LmU64, ScpGetDataRaw2Ch, (LmHandle, void*, void*, LmU64, LmU64))                                    \
    X(LmU64, ScpGetDataRaw3Ch, (LmHandle, void*, void*, void*, LmU64, LmU64))                             \
    X(LmU64, ScpGetDataRaw4Ch, (LmHandle, void*, void*, void*, void*, LmU64, LmU64))                      \
    X(LmBool, ScpStartGetDataAsync, (LmHandle, float**, LmU16, LmU64, LmU64))                             \
    X(LmBool, ScpStartGetDataAsyncRaw, (LmHandle, void**, LmU16, LmU64, LmU64))                           \
    X(LmBool, ScpIsGetDataAsyncCompleted, (LmHandle))                                                     \
    X(LmBool, ScpCancelGetDataAsync, (LmHandle))                                                          \
    X(LmBool, ScpHasConnectionTest, (LmHandle))                                                           \
    X(LmBool, ScpIsConnectionTestCompleted, (LmHandle))                                                   \
    X(LmBool, ScpStartConnectionTest, (LmHandle))                                                         \
    X(LmBool, ScpStartConnectionTestEx, (LmHandle, const LmBool*, LmU16))                                 \
    X(LmU16, ScpGetConnectionTestData, (LmHandle, LmU8*, LmU16))                                          \
    X(LmBool, ScpTrInIsTriggered, (LmHandle, LmU16))                                                      \
    X(LmBool, ScpTrInIsAvailableEx, (LmHandle, LmU16, LmU32))                                             \
    X(LmU64, ScpTrInGetKindsEx, (LmHandle, LmU16, LmU32))                                                 \
    X(LmBool, ScpChIsAvailable, (LmHandle, LmU16))                                                        \
    X(LmBool, ScpChIsAvailableEx, (LmHandle, LmU16, LmU32, double, LmU8, const LmBool*, LmU16))           \
    X(LmU32, ScpChGetConnectorType, (LmHandle, LmU16))                                                    \
    X(LmBool, ScpChIsDifferential, (LmHandle, LmU16))                                                     \
    X(LmU32, ScpChGetBandwidths, (LmHandle, LmU16, double*, LmU32))                                       \
    X(double, ScpChGetBandwidth, (LmHandle, LmU16))                                                       \
    X(double, ScpChSetBandwidth, (LmHandle, LmU16, double))                                               \
    X(LmU32, ScpChGetRanges, (LmHandle, LmU16, double*, LmU32))                                           \
    X(LmU32, ScpChGetRangesEx, (LmHandle, LmU16, LmU64, double*, LmU32))                                  \
    X(LmBool, ScpChHasSafeGround, (LmHandle, LmU16))                                                      \
    X(LmBool, ScpChGetSafeGroundEnabled, (LmHandle, LmU16))                                               \
    X(LmBool, ScpChSetSafeGroundEnabled, (LmHandle, LmU16, LmBool))                                       \
    X(double, ScpChGetSafeGroundThresholdMin, (LmHandle, LmU16))                                          \
    X(double, ScpChGetSafeGroundThresholdMax, (LmHandle, LmU16))                                          \
    X(double, ScpChGetSafeGroundThreshold, (LmHandle, LmU16))                                             \
    X(double, ScpChSetSafeGroundThreshold, (LmHandle, LmU16, double))                                     \
    X(double, ScpChVerifySafeGroundThreshold, (LmHandle, LmU16, double))                                  \
    X(LmBool, ScpChHasConnectionTest, (LmHandle, LmU16))                                                  \
    X(LmBool, ScpChIsRangeMaxReachable, (LmHandle, LmU16))                                                \
    X(void, ScpChGetDataValueRange, (LmHandle, LmU16, double*, double*))                                  \
    X(double, ScpChGetDataValueMin, (LmHandle, LmU16))                                                    \
    X(double, ScpChGetDataValueMax, (LmHandle, LmU16))                                                    \
    X(LmU32, ScpChGetDataRawType, (LmHandle, LmU16))                                                      \
    X(void, ScpChGetDataRawValueRange, (LmHandle, LmU16, LmI64*, LmI64*, LmI64*))                         \
    X(LmI64, ScpChGetDataRawValueMin, (LmHandle, LmU16))                                                  \
    X(LmI64, ScpChGetDataRawValueZero, (LmHandle, LmU16))                                                 \
    X(LmI64, ScpChGetDataRawValueMax, (LmHandle, LmU16))                                                  \
    X(LmBool, ScpChHasTrigger, (LmHandle, LmU16))                                                         \
    X(LmBool, ScpChHasTriggerEx, (LmHandle, LmU16, LmU32))                                                \
    X(LmBool, ScpChTrIsAvailable, (LmHandle, LmU16))                                                      \
    X(LmBool, ScpChTrIsAvailableEx, (LmHandle, LmU16, LmU32, double, LmU8, const LmBool*, const LmBool*,  \
                                     LmU16))                                                              \
    X(LmBool, ScpChTrIsTriggered, (LmHandle, LmU16))                                                      \
    X(LmU64, ScpChTrGetKindsEx, (LmHandle, LmU16, LmU32))                                                 \
    X(LmU32, ScpChTrGetLevelModes, (LmHandle, LmU16))                                                     \
    X(LmU32, ScpChTrGetLevelMode, (LmHandle, LmU16))                                                      \
    X(LmU32, ScpChTrSetLevelMode, (LmHandle, LmU16, LmU32))                                               \
    X(LmU32, ScpChTrGetHysteresisCount, (LmHandle, LmU16))                                                \
    X(double, ScpChTrGetHysteresis, (LmHandle, LmU16, LmU32))                                             \
    X(double, ScpChTrSetHysteresis, (LmHandle, LmU16, LmU32, double))                                     \
    X(LmU32, ScpChTrGetConditions, (LmHandle, LmU16))                                                     \
    X(LmU32, ScpChTrGetConditionsEx, (LmHandle, LmU16, LmU32, LmU64))                                     \
    X(LmU32, ScpChTrGetCondition, (LmHandle, LmU16))                                                      \
    X(LmU32, ScpChTrSetCondition, (LmHandle, LmU16, LmU32))                                               \
    X(LmU32, ScpChTrGetTimeCount, (LmHandle, LmU16))                                                      \
    X(double, ScpChTrGetTime, (LmHandle, LmU16, LmU32))                                                   \
    X(double, ScpChTrSetTime, (LmHandle, LmU16, LmU32, double))                                           \
    X(double, ScpChTrVerifyTime, (LmHandle, LmU16, LmU32, double))                                        \
    X(double, ScpChTrVerifyTimeEx2, (LmHandle, LmU16, LmU32, double, LmU32, double, LmU64, LmU32))        \
    X(LmBool, GenIsRunning, (LmHandle))                                                                   \
    X(LmU32, GenGetStatus, (LmHandle))                                                                    \
    X(LmBool, GenHasOutputInvert, (LmHandle))                                                             \
    X(LmBool, GenGetOutputInvert, (LmHandle))                                                             \
    X(LmBool, GenSetOutputInvert, (LmHandle, LmBool))                                                     \
    X(LmU32, GenGetFrequencyModes, (LmHandle))                                                            \
    X(LmU32, GenGetFrequencyModesEx, (LmHandle, LmU32))                                                   \
    X(LmU32, GenGetFrequencyMode, (LmHandle))                                                             \
    X(LmU32, GenSetFrequencyMode, (LmHandle, LmU32))                                                      \
    X(LmU64, GenGetModesEx, (LmHandle, LmU32, LmU32))                                                     \
    X(LmU64, GenGetModesNative, (LmHandle))                                                               \
    X(LmBool, GenHasAmplitude, (LmHandle))                                                                \
    X(LmBool, GenHasAmplitudeEx, (LmHandle, LmU32))                                                       \
    X(double, GenGetAmplitudeMin, (LmHandle))                                                             \
    X(double, GenGetAmplitudeMax, (LmHandle))                                                             \
    X(void, GenGetAmplitudeMinMaxEx, (LmHandle, LmU32, double*, double*))                                 \
    X(double, GenVerifyAmplitude, (LmHandle, double))                                                     \
    X(double, GenVerifyAmplitudeEx, (LmHandle, double, LmU32, LmI32, double))                             \
    X(LmBool, GenGetAmplitudeAutoRanging, (LmHandle))                                                     \
    X(LmBool, GenSetAmplitudeAutoRanging, (LmHandle, LmBool))                                             \
    X(LmU32, GenGetAmplitudeRanges, (LmHandle, double*, LmU32))                                           \
    X(double, GenGetAmplitudeRange, (LmHandle))                                                           \
    X(double, GenSetAmplitudeRange, (LmHandle, double))                                                   \
    X(LmBool, GenHasOffset, (LmHandle))                                                                   \
    X(LmBool, GenHasOffsetEx, (LmHandle, LmU32))                                                          \
    X(double, GenGetOffsetMin, (LmHandle))                                                                \
    X(double, GenGetOffsetMax, (LmHandle))                                                                \
    X(void, GenGetOffsetMinMaxEx, (LmHandle, LmU32, double*, double*))                                    \
    X(double, GenVerifyOffset, (LmHandle, double))                                                        \
    X(double, GenVerifyOffsetEx, (LmHandle, double, LmU32, double))                                       \
    X(LmBool, GenHasPhase, (LmHandle))                                                                    \
    X(LmBool, GenHasPhaseEx, (LmHandle, LmU32))                                                           \
    X(double, GenGetPhaseMin, (LmHandle))                                                                 \
    X(double, GenGetPhaseMax, (LmHandle))                                                                 \
    X(void, GenGetPhaseMinMaxEx, (LmHandle, LmU32, double*, double*))                                     \
    X(double, GenVerifyPhase, (LmHandle, double))                                                         \
    X(double, GenVerifyPhaseEx, (LmHandle, double, LmU32))                                                \
    X(LmBool, GenHasSymmetry, (LmHandle))                                                                 \
    X(LmBool, GenHasSymmetryEx, (LmHandle, LmU32))                                                        \
    X(double, GenGetSymmetryMin, (LmHandle))                                                              \
    X(double, GenGetSymmetryMax, (LmHandle))                                                              \
    X(void, GenGetSymmetryMinMaxEx, (LmHandle, LmU32, double*, double*))                                  \
    X(double, GenVerifySymmetry, (LmHandle, double))                                                      \
    X(double, GenVerifySymmetryEx, (LmHandle, double, LmU32))                                             \
    X(LmBool, GenHasWidth, (LmHandle))                                                                    \
    X(LmBool, GenHasWidthEx, (LmHandle, LmU32))                                                           \
    X(double, GenGetWidthMin, (LmHandle))                                                                 \
    X(double, GenGetWidthMax, (LmHandle))                                                                 \
    X(void, GenGetWidthMinMaxEx, (LmHandle, LmU32, double, double*, double*))                             \
    X(double, GenGetWidth, (LmHandle))                                                                    \
    X(double, GenSetWidth, (LmHandle, double))                                                            \
    X(double, GenVerifyWidth, (LmHandle, double))                                                         \
    X(double, GenVerifyWidthEx, (LmHandle, double, LmU32, double))                                        \
    X(LmBool, GenHasEdgeTime, (LmHandle))                                                                 \
    X(LmBool, GenHasEdgeTimeEx, (LmHandle, LmU32))                                                        \
    X(double, GenGetLeadingEdgeTimeMin, (LmHandle))                                                       \
    X(double, GenGetLeadingEdgeTimeMax, (LmHandle))                                                       \
    X(void, GenGetLeadingEdgeTimeMinMaxEx, (LmHandle, LmU32, double, double, double, double, double*,     \
                                            double*))                                                     \
    X(double, GenGetLeadingEdgeTime, (LmHandle))                                                          \
    X(double, GenSetLeadingEdgeTime, (LmHandle, double))                                                  \
    X(double, GenVerifyLeadingEdgeTime, (LmHandle, double))                                               \
    X(double, GenVerifyLeadingEdgeTimeEx, (LmHandle, double, LmU32, double, double, double, double))      \
    X(double, GenGetTrailingEdgeTimeMin, (LmHandle))                                                      \
    X(double, GenGetTrailingEdgeTimeMax, (LmHandle))                                                      \
    X(void, GenGetTrailingEdgeTimeMinMaxEx, (LmHandle, LmU32, double, double, double, double, double*,    \
                                             double*))                                                    \
    X(double, GenGetTrailingEdgeTime, (LmHandle))                                                         \
    X(double, GenSetTrailingEdgeTime, (LmHandle, double))                                                 \
    X(double, GenVerifyTrailingEdgeTime, (LmHandle, double))                                              \
    X(double, GenVerifyTrailingEdgeTimeEx, (LmHandle, double, LmU32, double, double, double, double))     \
    X(LmBool, GenHasFrequency, (LmHandle))                                                                \
    X(LmBool, GenHasFrequencyEx, (LmHandle, LmU32, LmU32))                                                \
    X(void, GenGetFrequencyMinMaxEx, (LmHandle, LmU32, LmU32, double*, double*))                          \
    X(void, GenGetFrequencyMinMax, (LmHandle, LmU32, double*, double*))                                   \
    X(double, GenGetFrequencyMin, (LmHandle))                                                             \
    X(double, GenGetFrequencyMax, (LmHandle))                                                             \
    X(double, GenVerifyFrequency, (LmHandle, double))                                                     \
    X(double, GenVerifyFrequencyEx2, (LmHandle, double, LmU32, LmU32, LmU64, double))                     \
    X(LmBool, GenHasData, (LmHandle))                                                                     \
    X(LmBool, GenHasDataEx, (LmHandle, LmU32))                                                            \
    X(LmU32, GenGetDataRawType, (LmHandle))                                                               \
    X(void, GenGetDataRawValueRange, (LmHandle, LmI64*, LmI64*, LmI64*))                                  \
    X(LmI64, GenGetDataRawValueMin, (LmHandle))                                                           \
    X(LmI64, GenGetDataRawValueZero, (LmHandle))                                                          \
    X(LmI64, GenGetDataRawValueMax, (LmHandle))                                                           \
    X(void, GenGetDataLengthMinMaxEx, (LmHandle, LmU32, LmU64*, LmU64*))                                  \
    X(LmU64, GenGetDataLengthMin, (LmHandle))                                                             \
    X(LmU64, GenGetDataLengthMax, (LmHandle))                                                             \
    X(LmU64, GenGetDataLength, (LmHandle))                                                                \
    X(LmU64, GenVerifyDataLength, (LmHandle, LmU64))                                                      \
    X(LmU64, GenVerifyDataLengthEx, (LmHandle, LmU64, LmU32))                                             \
    X(void, GenSetData, (LmHandle, const float*, LmU64))                                                  \
    X(void, GenSetDataEx, (LmHandle, const float*, LmU64, LmU32, LmU32))                                  \
    X(void, GenSetDataRaw, (LmHandle, const void*, LmU64))                                                \
    X(void, GenSetDataRawEx, (LmHandle, const void*, LmU64, LmU32, LmU32))                                \
    X(LmBool, GenIsBurstActive, (LmHandle))                                                               \
    X(LmU64, GenGetBurstCount, (LmHandle))                                                                \
    X(LmU64, GenGetBurstCountMin, (LmHandle))                                                             \
    X(LmU64, GenGetBurstCountMax, (LmHandle))                                                             \
    X(void, GenGetBurstCountMinMaxEx, (LmHandle, LmU64, LmU64*, LmU64*))                                  \
    X(LmU64, GenSetBurstCount, (LmHandle, LmU64))                                                         \
    X(LmU64, GenGetBurstSampleCount, (LmHandle))                                                          \
    X(LmU64, GenGetBurstSampleCountMin, (LmHandle))                                                       \
    X(LmU64, GenGetBurstSampleCountMax, (LmHandle))                                                       \
    X(void, GenGetBurstSampleCountMinMaxEx, (LmHandle, LmU64, LmU64*, LmU64*))                            \
    X(LmU64, GenSetBurstSampleCount, (LmHandle, LmU64))                                                   \
    X(LmU64, GenGetBurstSegmentCount, (LmHandle))                                                         \
    X(LmU64, GenGetBurstSegmentCountMin, (LmHandle))                                                      \
    X(LmU64, GenGetBurstSegmentCountMax, (LmHandle))                                                      \
    X(void, GenGetBurstSegmentCountMinMaxEx, (LmHandle, LmU64, LmU32, LmU32, double, LmU64, LmU64*,       \
                                              LmU64*))                                                    \
    X(LmU64, GenSetBurstSegmentCount, (LmHandle, LmU64))                                                  \
    X(LmU64, GenVerifyBurstSegmentCount, (LmHandle, LmU64))                                               \
    X(LmU64, GenVerifyBurstSegmentCountEx, (LmHandle, LmU64, LmU64, LmU32, LmU32, double, LmU64))         \
    X(LmU32, GenGetConnectorType, (LmHandle))                                                             \
    X(LmBool, GenIsDifferential, (LmHandle))                                                              \
    X(void, GenGetOutputValueMinMax, (LmHandle, double*, double*))                                        \
    X(LmBool, DevTrInIsAvailable, (LmHandle, LmU16))                                                      \
    X(LmU32, DevTrInGetId, (LmHandle, LmU16))                                                             \
    X(LmU32, DevTrInGetName, (LmHandle, LmU16, char*, LmU32))                                             \
    X(LmU64, DevTrInGetKinds, (LmHandle, LmU16))                                                          \
    X(LmU64, DevTrInGetKind, (LmHandle, LmU16))                                                           \
    X(LmU64, DevTrInSetKind, (LmHandle, LmU16, LmU64))                                                    \
    X(LmU16, DevTrGetOutputCount, (LmHandle))                                                             \
    X(LmU16, DevTrGetOutputIndexById, (LmHandle, LmU32))                                                  \
    X(LmBool, DevTrOutGetEnabled, (LmHandle, LmU16))                                                      \
    X(LmBool, DevTrOutSetEnabled, (LmHandle, LmU16, LmBool))                                              \
    X(LmU64, DevTrOutGetEvents, (LmHandle, LmU16))                                                        \
    X(LmU64, DevTrOutGetEvent, (LmHandle, LmU16))                                                         \
    X(LmU64, DevTrOutSetEvent, (LmHandle, LmU16, LmU64))                                                  \
    X(LmU32, DevTrOutGetId, (LmHandle, LmU16))                                                            \
    X(LmU32, DevTrOutGetName, (LmHandle, LmU16, char*, LmU32))                                            \
    X(LmBool, DevTrOutTrigger, (LmHandle, LmU16))                                                         \
    X(LmBool, I2CRead, (LmHandle, LmU16, LmU8*, LmU32, LmBool))                                           \
    X(LmBool, I2CReadByte, (LmHandle, LmU16, LmU8*))                                                      \
    X(LmBool, I2CReadWord, (LmHandle, LmU16, LmU16*))                                                     \
    X(LmBool, I2CWrite, (LmHandle, LmU16, const LmU8*, LmU32, LmBool))                                    \
    X(LmBool, I2CWriteByte, (LmHandle, LmU16, LmU8))                                                      \
    X(LmBool, I2CWriteByteByte, (LmHandle, LmU16, LmU8, LmU8))                                            \
    X(LmBool, I2CWriteByteWord, (LmHandle, LmU16, LmU8, LmU16))                                           \
    X(LmBool, I2CWriteWord, (LmHandle, LmU16, LmU16))                                                     \
    X(LmBool, I2CWriteRead, (LmHandle, LmU16, const LmU8*, LmU32, LmU8*, LmU32))                          \
    X(double, I2CGetSpeed, (LmHandle))                                                                    \
    X(double, I2CGetSpeedMax, (LmHandle))                                                                 \
    X(double, I2CSetSpeed, (LmHandle, double))                                                            \
    X(double, I2CVerifySpeed, (LmHandle, double))                                                         \
    X(LmBool, I2CIsInternalAddress, (LmHandle, LmU16))                                                    \
    X(LmU32, I2CGetInternalAddresses, (LmHandle, LmU16*, LmU32))

// Joins both lists under one macro, the called functions first, and hands X on by name so that it
// is expanded only inside each list. Nothing is put between entries, so X has to bring its own
// semicolon or operator: the pointer field macro ends in ";", the counting one starts with "+". A
// name entered in both lists would declare the same field of TLibMarlix twice and stop the build,
// so a function that the program starts to call has to be moved from the second list to the first,
// not copied.
#define LIBMARLIX_FUNCTIONS(X)    \
    LIBMARLIX_CALLED_FUNCTIONS(X) \
    LIBMARLIX_OTHER_FUNCTIONS(X)

// Ignores its three arguments and leaves only "+1" for each entry. Two entries such as LibInit and
// LibExit after the leading 0 give 0 +1 +1 = 2. The 0 gives the sum a first operand, so that even
// an empty list would form a valid expression with the value 0. The macro is removed again right
// after its two uses, which keeps the helper name out of the files that include this header.
#define LIBMARLIX_COUNT_ONE(R, name, params) +1
// Number of functions the program calls, worked out at compile time from the first list. It is
// also the length of the longest answer that MissingLibraryFunctions(true) can give, reached when
// no library is loaded.
inline constexpr int kLibMarlixCalledCount = 0 LIBMARLIX_CALLED_FUNCTIONS(LIBMARLIX_COUNT_ONE);
// Number of pointers in TLibMarlix, and so of lookups made in one load. It includes the called
// functions: 436 bound less 89 called leaves 347 that are bound without being called.
inline constexpr int kLibMarlixBoundCount = 0 LIBMARLIX_FUNCTIONS(LIBMARLIX_COUNT_ONE);
#undef LIBMARLIX_COUNT_ONE
// Fails the build when an entry is lost or added without the numbers here being changed on
// purpose. A new function that the program calls makes them 90 and 437, a new one that is only
// bound 89 and 437, and moving an entry from the second list to the first 90 and 436. Only the
// counts are compared: exchanging one entry for another, or altering a parameter type, leaves both
// numbers as they are and has to be checked against the library's header.
static_assert(kLibMarlixCalledCount == 89 && kLibMarlixBoundCount == 436);
