// The C interface's byte inputs, called through the exported functions on the emulated VK7: device
// requests with their input blocks (the EEPROM block read, check and write among them), generator
// data with lengths and values as given, I2C transfers, combined-device handle arrays,
// channel-enable arrays, and the copy-out calls with any buffer length. Each input is a series of
// calls: a byte picks the call, the next bytes its arguments. Every buffer is exactly as long as
// its call is told, so the sanitizer sees any access past it; a reported output length stays within
// the output.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/scenario.h"
#include "libmarlix.h"
#include "platform/driverport.h"
#include "support/fuzzsupport.h"

namespace {

struct Handles {
    uint32_t device = 0;
    uint32_t scope = 0;
    uint32_t generator = 0;
};

// Opened once, on the emulated VK7 served in-process: the bus and the library live for the whole run.
const Handles& handles() {
    static const Handles opened = [] {
        std::string reason;
        const auto scenario = Marlix::Emulator::loadScenario(QMX_FUZZ_VK7_SCENARIO, reason);
        Fuzz::Require(scenario.has_value(), "the VK7 scenario loads");
        auto bus = std::make_shared<Marlix::Emulator::Bus>();
        Marlix::Emulator::applyScenario(*bus, *scenario);
        Marlix::driverUseTable(Marlix::Emulator::driverTableFor(std::move(bus)));
        LibInit();
        LstUpdate();
        Handles h;
        h.scope = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
        h.generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
        h.device = h.scope;
        Fuzz::Require(h.scope != 0 && h.generator != 0, "the emulated VK7 opens");
        // The library's threads end before the leak check at exit.
        std::atexit([] { LibExit(); });
        return h;
    }();
    return opened;
}

// Takes up to `limit` bytes off the input, as many as the next 16-bit word says.
std::vector<uint8_t> takeBytes(Fuzz::Input& input, std::size_t limit) {
    const std::size_t wanted = input.take<uint16_t>() % (limit + 1);
    const std::size_t n = std::min(wanted, input.size);
    std::vector<uint8_t> bytes(input.data, input.data + n);
    input.data += n;
    input.size -= n;
    return bytes;
}

uint32_t pickHandle(Fuzz::Input& input) {
    const Handles& h = handles();
    const uint32_t choices[] = {0, h.device, h.scope, h.generator, 0xDEAD};
    return choices[input.take<uint8_t>() % std::size(choices)];
}

// The device requests worth reaching; a reset replugs the instrument and would end the run's handles.
uint32_t pickCommand(Fuzz::Input& input) {
    const uint32_t known[] = {80, 81, 0x3000000, 0x3000001, 0x3000002, 7, 8, 9, 10, 20, 21, 22, 23, 76, 77, 78, 79,
                              0x40001, 0x40002, 0x40003, 0x40004, 0x40005, 0x2000009};
    const uint8_t pick = input.take<uint8_t>();
    const uint32_t command = pick < std::size(known) ? known[pick] : input.take<uint32_t>();
    return command == 0x4000001 ? 0 : command;
}

void deviceRequest(Fuzz::Input& input) {
    const uint32_t handle = pickHandle(input);
    const uint32_t command = pickCommand(input);
    const std::vector<uint8_t> block = takeBytes(input, 8192);
    const uint32_t room = input.take<uint16_t>() % 8193;
    std::vector<uint8_t> output(room);
    uint32_t length = room;
    const bool withOutput = (input.take<uint8_t>() & 1) != 0;
    const uint8_t ok = ObjIO(handle, command, block.empty() ? nullptr : block.data(),
                             static_cast<uint32_t>(block.size()), withOutput ? output.data() : nullptr,
                             withOutput ? &length : nullptr);
    if (ok && withOutput)
        Fuzz::Require(length <= room, "a device request reports no more than its output holds");
}

void generatorData(Fuzz::Input& input) {
    const uint8_t form = input.take<uint8_t>();
    const uint32_t signalType = input.take<uint32_t>();
    const std::vector<uint8_t> bytes = takeBytes(input, 16384);
    const uint32_t handle = handles().generator;
    if ((form & 2) == 0) {
        std::vector<float> samples(bytes.size() / sizeof(float));
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        if ((form & 1) == 0)
            GenSetData(handle, samples.empty() ? nullptr : samples.data(), samples.size());
        else
            GenSetDataEx(handle, samples.empty() ? nullptr : samples.data(), samples.size(), signalType, 0);
    } else {
        // A raw sample is at most 8 bytes wide.
        const uint64_t count = bytes.size() / 8;
        if ((form & 1) == 0)
            GenSetDataRaw(handle, count == 0 ? nullptr : bytes.data(), count);
        else
            GenSetDataRawEx(handle, count == 0 ? nullptr : bytes.data(), count, signalType, 0);
    }
}

void i2cTransfer(Fuzz::Input& input) {
    const uint32_t handle = pickHandle(input);
    const auto address = input.take<uint16_t>();
    const uint8_t stop = input.take<uint8_t>() & 1;
    std::vector<uint8_t> bytes = takeBytes(input, 1024);
    if ((stop & 1) != 0 || bytes.empty())
        I2CRead(handle, address, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), stop);
    else
        I2CWrite(handle, address, bytes.data(), static_cast<uint32_t>(bytes.size()), stop);
}

void combinedDevice(Fuzz::Input& input) {
    const std::size_t count = input.take<uint8_t>() % 9;
    std::vector<uint32_t> array;
    for (std::size_t i = 0; i < count; ++i)
        array.push_back((input.take<uint8_t>() & 1) != 0 ? pickHandle(input) : input.take<uint32_t>());
    const uint32_t serial = LstCreateCombinedDevice(array.empty() ? nullptr : array.data(), static_cast<uint32_t>(count));
    if (serial != 0)
        LstRemoveDevice(serial);
}

void channelEnables(Fuzz::Input& input) {
    const uint32_t handle = handles().scope;
    const std::vector<uint8_t> enables = takeBytes(input, 16);
    const auto count = static_cast<uint16_t>(enables.size());
    const uint8_t* array = enables.empty() ? nullptr : enables.data();
    const uint32_t mode = input.take<uint8_t>() % 3;
    const uint8_t resolution = input.take<uint8_t>();
    (void)ScpVerifyRecordLengthEx(handle, input.take<uint32_t>(), mode, resolution, array, count);
    (void)ScpVerifySampleFrequencyEx(handle, input.take<uint32_t>(), mode, resolution, array, count);
    (void)ScpVerifySegmentCountEx2(handle, input.take<uint16_t>(), mode, input.take<uint32_t>(), array, count);
    (void)ScpChIsAvailableEx(handle, input.take<uint8_t>(), mode, input.take<uint32_t>(), resolution, array, count);
}

void copyOut(Fuzz::Input& input) {
    const uint32_t length = input.take<uint8_t>() % 65;
    std::vector<char> text(length);
    char* buffer = length == 0 ? nullptr : text.data();
    const uint32_t handle = pickHandle(input);
    switch (input.take<uint8_t>() % 8) {
        case 0: (void)DevGetName(handle, buffer, length); break;
        case 1: (void)DevGetNameShort(handle, buffer, length); break;
        case 2: (void)DevGetNameShortest(handle, buffer, length); break;
        case 3: (void)DevGetCalibrationToken(handle, buffer, length); break;
        case 4: (void)LstDevGetName(MARLIX_IDKIND_INDEX, input.take<uint8_t>() % 2, buffer, length); break;
        case 5: (void)LibGetConfig(reinterpret_cast<uint8_t*>(buffer), length); break;
        case 6: (void)ScpGetResolutions(handle, reinterpret_cast<uint8_t*>(buffer), length); break;
        default: {
            std::vector<uint32_t> serials(length % 9);
            (void)LstDevGetContainedSerialNumbers(MARLIX_IDKIND_INDEX, 0, serials.empty() ? nullptr : serials.data(),
                                                  static_cast<uint32_t>(serials.size()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)handles();
    Fuzz::Input input{data, size};
    for (int call = 0; call < 16 && input.size > 0; ++call) {
        switch (input.take<uint8_t>() % 6) {
            case 0: deviceRequest(input); break;
            case 1: generatorData(input); break;
            case 2: i2cTransfer(input); break;
            case 3: combinedDevice(input); break;
            case 4: channelEnables(input); break;
            default: copyOut(input); break;
        }
    }
    return 0;
}
