// Transfers on an instrument's I2C bus, and the bus speed.
#include <array>
#include <cstdint>
#include <span>

#include "api/copyout.h"
#include "api/handlecall.h"
#include "api/setter.h"
#include "libmarlix.h"
#include "base/byteorder.h"

namespace {

using namespace Marlix::Api;
using Marlix::I2CHost;

// The devices of the instrument's own never see a transfer; a buffer missing for a length that
// needs one is refused before the bus is touched.
template <class Transfer>
uint8_t transferTo(uint32_t handle, uint16_t address, bool buffersConsistent, Transfer transfer) {
    // The cast depends on the address as well as the handle. When it yields null the body never
    // runs, and the export returns 0 with the status the cast left.
    return withHandle(
        handle, uint8_t{0},
        [address](Marlix::AbstractRefCountObject* object) { return getI2CHostForAddress(object, address); },
        [&](I2CHost& host) -> uint8_t {
            // Tested inside the body, after lookup and cast, so a bad handle or a refused address
            // is reported ahead of INVALID_VALUE.
            if (!buffersConsistent) {
                setLastStatus(MARLIX_STATUS_INVALID_VALUE);
                return 0;
            }
            // The full result goes into the status; the caller's return value keeps only whether
            // it was kI2CDone, so every other outcome reads as 0.
            const uint32_t result = transfer(host);
            setStatusFromI2CResult(result);
            return result == Marlix::kI2CDone;
        });
}

// A null buffer is consistent only with length 0: (null, 0) passes, (null, 4) does not.
bool bufferFor(const void* buffer, uint32_t length) {
    return buffer != nullptr || length == 0;
}

// The length comes from the array type, so it cannot disagree with the data. The final true is the
// stop argument: these short writes always end with a stop.
template <std::size_t N>
uint8_t writeBytes(uint32_t handle, uint16_t address, const std::array<uint8_t, N>& bytes) {
    return transferTo(handle, address, true, [&](I2CHost& host) {
        return host.write(address, bytes.data(), static_cast<uint32_t>(N), true);
    });
}

// Reads into the export's local array instead of the caller's memory. resultGiven takes the place
// of the buffer check, so a null destination is refused before anything is read from the bus.
template <std::size_t N>
uint8_t readBytes(uint32_t handle, uint16_t address, bool resultGiven, std::array<uint8_t, N>& bytes) {
    return transferTo(handle, address, resultGiven, [&](I2CHost& host) {
        return host.read(address, bytes.data(), static_cast<uint32_t>(N), true);
    });
}

// For 0x1234 this gives 0x12, and lowByte gives 0x34.
uint8_t highByte(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}

uint8_t lowByte(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}

// The speed a request became, VALUE_CLIPPED when a request outside [0, maximum] was brought inside.
double reportSpeed(const I2CHost& host, double request, double taken) {
    return reportTaken(request, taken, 0.0, host.getSpeedMax());
}

}  // namespace

extern "C" {

MARLIX_API uint8_t I2CRead(uint32_t handle, uint16_t address, uint8_t* buffer, uint32_t length,
                           uint8_t stop) {
    // Any nonzero stop counts as true.
    return transferTo(handle, address, bufferFor(buffer, length),
                      [=](I2CHost& host) { return host.read(address, buffer, length, stop != 0); });
}

MARLIX_API uint8_t I2CReadByte(uint32_t handle, uint16_t address, uint8_t* value) {
    std::array<uint8_t, 1> bytes{};
    const uint8_t done = readBytes(handle, address, value != nullptr, bytes);
    // done is nonzero only if value was non-null, so no second null check is needed. On failure
    // the caller's variable keeps its old content.
    if (done)
        *value = bytes[0];
    return done;
}

MARLIX_API uint8_t I2CReadWord(uint32_t handle, uint16_t address, uint16_t* value) {
    std::array<uint8_t, 2> bytes{};
    const uint8_t done = readBytes(handle, address, value != nullptr, bytes);
    // The first byte read is the high one: 0x12 then 0x34 gives 0x1234, the same order
    // I2CWriteWord sends.
    if (done)
        *value = Marlix::readBE16(bytes);
    return done;
}

MARLIX_API uint8_t I2CWrite(uint32_t handle, uint16_t address, const uint8_t* buffer, uint32_t length,
                            uint8_t stop) {
    return transferTo(handle, address, bufferFor(buffer, length),
                      [=](I2CHost& host) { return host.write(address, buffer, length, stop != 0); });
}

MARLIX_API uint8_t I2CWriteByte(uint32_t handle, uint16_t address, uint8_t value) {
    return writeBytes(handle, address, std::array<uint8_t, 1>{value});
}

MARLIX_API uint8_t I2CWriteByteByte(uint32_t handle, uint16_t address, uint8_t value1, uint8_t value2) {
    return writeBytes(handle, address, std::array<uint8_t, 2>{value1, value2});
}

MARLIX_API uint8_t I2CWriteByteWord(uint32_t handle, uint16_t address, uint8_t value1, uint16_t value2) {
    // The word follows value1 high byte first: 0x01 and 0xABCD go out as 01 AB CD.
    return writeBytes(handle, address, std::array<uint8_t, 3>{value1, highByte(value2), lowByte(value2)});
}

MARLIX_API uint8_t I2CWriteWord(uint32_t handle, uint16_t address, uint16_t value) {
    return writeBytes(handle, address, std::array<uint8_t, 2>{highByte(value), lowByte(value)});
}

MARLIX_API uint8_t I2CWriteRead(uint32_t handle, uint16_t address, const uint8_t* writeBuffer,
                                uint32_t writeLength, uint8_t* readBuffer, uint32_t readLength) {
    // Both buffers are checked up front, so a missing read buffer also keeps the write half from
    // starting.
    const bool consistent = bufferFor(writeBuffer, writeLength) && bufferFor(readBuffer, readLength);
    return transferTo(handle, address, consistent, [=](I2CHost& host) {
        return host.writeRead(address, writeBuffer, writeLength, readBuffer, readLength);
    });
}

MARLIX_API double I2CGetSpeed(uint32_t handle) {
    return withHandle(handle, 0.0, asI2CHost, [](I2CHost& host) {
        const double speed = host.getSpeed();
        // A speed of 0 counts as a failed query. The 0 is still returned, the same value a failed
        // lookup gives, so callers tell the cases apart by the status.
        if (speed == 0)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return speed;
    });
}

MARLIX_API double I2CGetSpeedMax(uint32_t handle) {
    return withHandle(handle, 0.0, asI2CHost, [](I2CHost& host) { return host.getSpeedMax(); });
}

MARLIX_API double I2CSetSpeed(uint32_t handle, double speed) {
    return withHandle(handle, 0.0, asI2CHost, [speed](I2CHost& host) {
        // A number that is not accepted changes nothing; the caller gets the speed in force.
        if (!acceptNumber(speed))
            return host.getSpeed();
        host.setSpeed(speed);
        // Read back after setting, so the result is the speed the host took, which may differ from
        // the request.
        return reportSpeed(host, speed, host.getSpeed());
    });
}

MARLIX_API double I2CVerifySpeed(uint32_t handle, double speed) {
    return withHandle(handle, 0.0, asI2CHost, [speed](I2CHost& host) {
        if (!acceptNumber(speed))
            return host.getSpeed();
        // Same reporting as I2CSetSpeed, but the taken speed comes from verifySpeed and setSpeed
        // is never called.
        return reportSpeed(host, speed, host.verifySpeed(speed));
    });
}

MARLIX_API uint8_t I2CIsInternalAddress(uint32_t handle, uint16_t address) {
    // Uses the plain host cast, not the address-dependent one of the transfers, so an internal
    // address can be asked about without being refused.
    return withHandle(handle, uint8_t{0}, asI2CHost,
                      [address](I2CHost& host) -> uint8_t { return host.isInternalAddress(address); });
}

MARLIX_API uint32_t I2CGetInternalAddresses(uint32_t handle, uint16_t* addresses, uint32_t count) {
    return withHandle(handle, 0u, asI2CHost, [=](I2CHost& host) -> uint32_t {
        const std::vector<uint16_t>* internal = host.getInternalAddresses();
        // A host without a list gives 0, and neither the caller's array nor the status is touched
        // here.
        return internal != nullptr ? copyArrayOut<uint16_t>(*internal, addresses, count) : 0;
    });
}

}  // extern "C"
