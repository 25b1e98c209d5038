/*
 * Stands in for the USB layer where only outgoing vendor requests matter. Code under test calls
 * vendorRequestOut, which appends one entry per call, and the target afterwards compares the list
 * with what it expects. No override writes through a caller's pointer, so after a refused read or
 * lock the output arguments hold what they held before.
 */
#pragma once
// A transport without a device: it records every vendor request sent out and answers it with
// success, and fails everything else. The firmware-download targets check what their walk sent.
#include <cstdint>
#include <vector>

#include "usb/usbio.h"

namespace Fuzz {

struct VendorRequest {
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> data;
    // Memberwise, payload bytes included, so whole request lists can be compared with ==.
    bool operator==(const VendorRequest&) const = default;
};

class RecordingTransport : public Marlix::AbstractUSBIO {
  public:
    bool hasFirmware() const override { return false; }
    bool startEventPipe() override { return false; }
    bool stopEventPipe() override { return false; }
    bool bulkRead(void*, std::uint32_t) override { return false; }
    bool bulkWrite(const void*, std::uint32_t) override { return false; }
    std::uint32_t driverInfoValue() const override { return 0; }
    bool startStreamBuffer(std::uint32_t, std::uint16_t, std::uint16_t) override { return false; }
    bool stopStreamBuffer() override { return false; }
    bool lockStreamBlock(std::uint8_t**, std::uint32_t*) override { return false; }
    bool releaseStreamBlock() override { return false; }
    bool controlTransfer(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*,
                         std::uint32_t) override {
        return false;
    }
    bool vendorRequestOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, void* data,
                          std::uint32_t length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The payload is copied, as the caller may reuse its buffer once this returns; a length of
        // 0 records an empty vector.
        requests.push_back({request, value, index, std::vector<std::uint8_t>(bytes, bytes + length)});
        return true;
    }

    // In call order. Nothing here clears it, so a second walk on the same object appends to the
    // first.
    std::vector<VendorRequest> requests;
};

}  // namespace Fuzz
