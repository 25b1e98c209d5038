// Loading, the status check, and finding, opening and closing the instrument.
#include "core/sweep/vk7hardware.h"

#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/sweep/vk7hardware_calls.h"

namespace {

// Stands in for a library status when the function itself is absent, so callers see an ordinary
// failed call.
constexpr std::int32_t kStatusUnsuccessful = -1;
// Set by Open when LibIsInitialized answers 0, because that call leaves no status to read.
constexpr std::int32_t kStatusLibraryNotInitialized = -25;
constexpr std::int32_t kStatusValueModified = 2;
// Tells the list functions that the number after it is a position in the device list, 0 being the
// first.
constexpr std::uint32_t kIdKindListIndex = 2;
constexpr std::uint32_t kDeviceTypeOscilloscope = 1;
constexpr std::uint32_t kDeviceTypeGenerator = 2;

const std::string kLogPrefix = "TVK7Hardware.";

}  // namespace

// The pointer is called directly, with no log line or status check; a null one leaves the version
// at 0.
TVK7Hardware::TVK7Hardware() {
    if (LoadInstrumentLibrary("libmarlix") && LibMarlix.LibGetVersion)
        libraryVersion_ = LibMarlix.LibGetVersion();
}

// The devices must be closed while the library is still loaded, since Close calls DevClose through
// it.
TVK7Hardware::~TVK7Hardware() {
    Close();
    UnloadInstrumentLibrary();
}

// Must follow the judged call with no other library call between them, or the status read here
// would belong to that other call.
bool TVK7Hardware::CheckStatus(const std::string& callText, const std::string& expected) {
    if (!LibMarlix.LibGetLastStatus || !LibMarlix.LibGetLastStatusStr) {
        ReportMissing(LibMarlix.LibGetLastStatus ? "LibGetLastStatusStr" : "LibGetLastStatus", callText);
        return false;
    }
    const std::int32_t status = LibMarlix.LibGetLastStatus();
    // The library has no name for some codes.
    const char* name = LibMarlix.LibGetLastStatusStr();
    // A null pointer must not reach std::string; a nameless status 7 is logged as " (7)".
    const std::string statusText = name ? name : "";
    const std::string codeText = statusText + " (" + std::to_string(status) + ")";
    if (status < 0) {
        ReportFailure(callText, status, statusText, codeText);
        return false;
    }
    lastStatus_ = status;
    lastStatusText_ = statusText;
    lastCall_ = callText;
    // Positive codes are logged as warnings and still return true. With status 2, a requested 0.3
    // and a taken 0.4, the call text shows 0.4 and the line adds "Expected: 0.3".
    if (status == 0)
        LogInfo(kLogPrefix + callText + " -> OK!", true);
    else if (status == kStatusValueModified && !expected.empty())
        LogWarning(kLogPrefix + callText + " / Expected: " + expected + " -> Warning: " + codeText, true);
    else
        LogWarning(kLogPrefix + callText + " -> Warning: " + codeText, true);
    return true;
}

bool TVK7Hardware::CheckStatusFloat(const std::string& callText, double expected) {
    return CheckStatus(callText, vk7hardware::argText(expected));
}

bool TVK7Hardware::CheckStatusInt(const std::string& callText, std::int64_t expected) {
    return CheckStatus(callText, std::to_string(expected));
}

// The fields are filled before the broadcast, so a receiver that reads them finds this failure.
// The message carries the status as unsigned: -1 travels as 4294967295 and has to be cast back.
void TVK7Hardware::ReportFailure(const std::string& callText, std::int32_t status, const std::string& statusText,
                                 const std::string& reason) {
    lastStatus_ = status;
    lastStatusText_ = statusText;
    lastCall_ = callText;
    LogError(kLogPrefix + callText + " -> Error: " + reason);
    BroadcastMessage(WM_LIBRARY_ERROR, static_cast<std::uint32_t>(status), 0);
}

// A call the library cannot answer counts as a failed one.
void TVK7Hardware::ReportMissing(const char* function, const std::string& callText) {
    ReportFailure(callText, kStatusUnsuccessful, "UNSUCCESSFUL",
                  IsInstrumentLibraryLoaded() ? std::string(function) + " is missing from the instrument library"
                                              : std::string("no instrument library is loaded"));
}

// Count and product id are cleared first, so an early return cannot leave those of an earlier
// instrument behind.
bool TVK7Hardware::Open() {
    deviceCount_ = 0;
    productId_ = 0;
    // LibIsInitialized sets no status, so its answer decides: a status an earlier call left on
    // this thread (a failed call on an unplugged instrument) must not fail every later open.
    const auto initialized = Query(LIBMARLIX_BOUND(LibIsInitialized));
    if (!initialized)
        return false;
    if (*initialized == 0) {
        ReportFailure("LibIsInitialized()", kStatusLibraryNotInitialized, "LIBRARY_NOT_INITIALIZED",
                      "the instrument library is not initialised");
        return false;
    }
    // Query records nothing when the call is made, so the call text is stored and logged by hand.
    lastCall_ = "LibIsInitialized()";
    LogInfo(kLogPrefix + lastCall_ + " -> OK!", true);

    // The list has to be refreshed before it is counted. A failure in either call has already been
    // reported by the helper.
    if (!Act(LIBMARLIX_BOUND(LstUpdate)) || !Get(LIBMARLIX_BOUND(LstGetCount), deviceCount_))
        return false;
    // The library calls succeeded, so this is just a log line: no error status is stored and no
    // WM_LIBRARY_ERROR goes out.
    if (deviceCount_ == 0) {
        LogError(kLogPrefix + "Open -> Error: no instrument in the device list");
        return false;
    }
    // Entry 0 alone decides whether the model is right; later entries are not checked for their
    // product id.
    if (!Get(LIBMARLIX_BOUND(LstDevGetProductId), productId_, kIdKindListIndex, 0u))
        return false;
    if (productId_ != kVK7ProductId) {
        LogError(kLogPrefix + "Open -> Error: the first instrument has product id " + std::to_string(productId_) +
                 ", not " + std::to_string(kVK7ProductId));
        return false;
    }
    return OpenDevices();
}

// Neither refreshes the list nor touches deviceCount_. A missing function gives 0.
std::uint32_t TVK7Hardware::GetDeviceCount() {
    return Query(LIBMARLIX_BOUND(LstGetCount)).value_or(0);
}

// Relies on the count stored by the last Open; with 0 the loop is skipped and the result is false.
bool TVK7Hardware::OpenDevices() {
    Close();
    bool ok = true;
    // The two handles may come from different entries: if entry 0 opens just as an oscilloscope,
    // entry 1 can still supply the generator. A failed call ends the search, and a handle opened
    // before it stays stored for the next Close.
    for (std::uint32_t i = 0; ok && i < deviceCount_ && !(scopeHandle_ && generatorHandle_); ++i) {
        ok = OpenDevice(i, kDeviceTypeOscilloscope, scopeHandle_) && OpenDevice(i, kDeviceTypeGenerator, generatorHandle_);
    }
    return ok && scopeHandle_ && generatorHandle_;
}

// Opens entry index as deviceType when it can and none is open yet.
bool TVK7Hardware::OpenDevice(std::uint32_t index, std::uint32_t deviceType, std::uint32_t& handle) {
    bool canOpen = false;
    if (!Get(LIBMARLIX_BOUND(LstDevCanOpen), canOpen, kIdKindListIndex, index, deviceType))
        return false;
    // Being unable to open this entry is no error; true lets the search go on to the next one.
    if (!canOpen || handle != 0)
        return true;
    if (deviceType == kDeviceTypeOscilloscope)
        return Get(LIBMARLIX_BOUND(LstOpenOscilloscope), handle, kIdKindListIndex, index);
    return Get(LIBMARLIX_BOUND(LstOpenGenerator), handle, kIdKindListIndex, index);
}

// Skipping zero handles makes a repeated call do nothing. A handle is cleared whatever DevClose
// did, so it is never closed twice.
void TVK7Hardware::Close() {
    for (std::uint32_t* handle : {&scopeHandle_, &generatorHandle_}) {
        if (*handle != 0)
            Query(LIBMARLIX_BOUND(DevClose), *handle);
        *handle = 0;
    }
}

void TVK7Hardware::SetRemovedNotifyWindow(TNotifyWindow window) {
    Query(LIBMARLIX_BOUND(LstSetMessageDeviceRemoved), window);
}

bool TVK7Hardware::GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) {
    return Get(LIBMARLIX_BOUND(DevGetSerialNumber), scopeSerial, scopeHandle_) &&
           Get(LIBMARLIX_BOUND(DevGetSerialNumber), generatorSerial, generatorHandle_);
}

bool TVK7Hardware::GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) {
    // Both dates are read into locals first, so the caller's values change only when both reads
    // succeed.
    std::uint32_t scopePacked = 0;
    std::uint32_t generatorPacked = 0;
    if (!Get(LIBMARLIX_BOUND(DevGetCalibrationDate), scopePacked, scopeHandle_) ||
        !Get(LIBMARLIX_BOUND(DevGetCalibrationDate), generatorPacked, generatorHandle_))
        return false;
    scopeDate = PackedDateToDateTime(scopePacked);
    generatorDate = PackedDateToDateTime(generatorPacked);
    return true;
}

bool TVK7Hardware::IsRemoved() {
    return IsScopeRemoved() || IsGeneratorRemoved();
}

// A missing DevIsRemoved is reported as an error but answers "not removed".
bool TVK7Hardware::IsScopeRemoved() {
    return Query(LIBMARLIX_BOUND(DevIsRemoved), scopeHandle_).value_or(0) != 0;
}

bool TVK7Hardware::IsGeneratorRemoved() {
    return Query(LIBMARLIX_BOUND(DevIsRemoved), generatorHandle_).value_or(0) != 0;
}
