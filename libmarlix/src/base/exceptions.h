/*
 * Gives failures their own types so that a handler can choose by catch clause. One group carries a
 * message in std::runtime_error; the version errors carry two numbers and a fixed name instead. A
 * handler for EInvalidVersion also catches the driver and firmware variants, so theirs must come
 * before it.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>

namespace Marlix {

class ENoFirmware : public std::runtime_error {
  public:
    ENoFirmware() : std::runtime_error("No firmware") {}
    explicit ENoFirmware(const char* message) : std::runtime_error(message) {}
};

class EInvalidEeprom : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EInitializationFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A version that does not fit: the required one and the one found, in that order.
class EInvalidVersion : public std::exception {
  public:
    EInvalidVersion(uint64_t required, uint64_t actual) noexcept : required_(required), actual_(actual) {}
    uint64_t requiredVersion() const noexcept { return required_; }
    uint64_t actualVersion() const noexcept { return actual_; }
    // Returns a literal, so the text holds no numbers; a handler that wants them must use the
    // accessors.
    const char* what() const noexcept override { return "EInvalidVersion"; }

  private:
    uint64_t required_;
    uint64_t actual_;
};

// Inherits the constructor, so the arguments keep their order: required first, then actual.
class EInvalidDriverVersion : public EInvalidVersion {
  public:
    using EInvalidVersion::EInvalidVersion;
    const char* what() const noexcept override { return "EInvalidDriverVersion"; }
};

class EInvalidFirmwareVersion : public EInvalidVersion {
  public:
    using EInvalidVersion::EInvalidVersion;
    const char* what() const noexcept override { return "EInvalidFirmwareVersion"; }
};

class EInvalidVK78CombinedDevice : public std::runtime_error {
  public:
    EInvalidVK78CombinedDevice() : std::runtime_error("Invalid VK78 combi device!") {}
};

class ECombiSyncMeasurementFailed : public std::runtime_error {
  public:
    enum class Reason { StartFailed, Timeout, EdgeNotFound };
    // text() is static because it runs before the base is constructed. Only the message is kept,
    // not the reason.
    explicit ECombiSyncMeasurementFailed(Reason reason) : std::runtime_error(text(reason)) {}

  private:
    static const char* text(Reason reason) noexcept {
        switch (reason) {
            case Reason::StartFailed:
                return "Failed to start sync measurement!!!";
            case Reason::Timeout:
                return "Sync measurement timeout!!!";
            case Reason::EdgeNotFound:
                // Leaves the switch for the return below, which also covers a value outside the
                // enumerators.
                break;
        }
        return "Failed to find edge location!!!";
    }
};

}  // namespace Marlix
