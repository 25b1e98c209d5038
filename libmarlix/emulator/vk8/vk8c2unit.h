#pragma once
// One VK8 board unit as the FPGA's byte channel reaches it: the programming interface of a small
// microcontroller with its device id and revision, its programming control register (the sequence
// 2, 4, 1 enables flash programming), its flash data register with the status bits InBusy and
// OutReady, the device erase (command 3, then the three arming bytes) and the block write
// (command 7, then address high, address low, count with 0 for 256, the data), each answered with
// 0x0D once done. A block write clears flash bits only, as flash does. Reset ends programming; a
// unit whose flash was written since power-on then runs what the flash holds: its register chip
// reports the image's version, or no version when the flash holds no valid image.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/recentlog.h"
#include "emulator/vk8/vk8units.h"

namespace Marlix::Emulator {

inline constexpr uint8_t kVk8C2DeviceId = 0x30;
inline constexpr uint8_t kVk8C2Revision = 0x02;
inline constexpr uint8_t kVk8C2FlashData = 0xB4;
inline constexpr uint8_t kVk8C2CommandOk = 0x0D;
inline constexpr uint8_t kVk8C2CommandFailed = 0x02;
inline constexpr std::size_t kVk8C2FlashSize = 0x10000;
inline constexpr std::array<uint8_t, 3> kVk8C2EraseArming{0xDE, 0xAD, 0xA5};

struct Vk8C2Event {
    std::chrono::steady_clock::time_point at;
    // "select", "deselect", "reset", "read 00 = 30", "write 02 = 04", "command 03", "erase",
    // "block 0a10 6", "refused: ..."
    std::string what;
};

class Vk8C2Unit {
  public:
    explicit Vk8C2Unit(std::shared_ptr<Vk8BoardUnit> chip);

    // The byte channel's items while the unit is selected.
    void reset();
    uint8_t status() const;
    void selectRegister(uint8_t reg);
    void writeData(uint8_t byte);
    uint8_t readData();
    void selected(bool on);

    std::vector<uint8_t> flash() const;
    std::vector<Vk8C2Event> log() const;
    void clearLog();
    // Knob: InBusy stays set whatever the unit does.
    void keepBusy(bool keep);

  private:
    enum class State { Idle, Arming, AddressHigh, AddressLow, Count, Data };

    void note(std::string what);
    void flashCommand(uint8_t byte);
    void respond(uint8_t answer);
    void endBlock();

    const std::shared_ptr<Vk8BoardUnit> chip_;
    mutable std::mutex mutex_;
    uint8_t register_ = 0;
    std::array<uint8_t, 256> registers_{};
    std::vector<uint8_t> controlWrites_;
    bool programming_ = false;
    std::optional<uint8_t> output_;
    State state_ = State::Idle;
    std::size_t arming_ = 0;
    uint16_t blockAddress_ = 0;
    std::size_t blockCount_ = 0;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> flash_;
    bool flashWritten_ = false;
    bool keepBusy_ = false;
    RecentLog<Vk8C2Event> log_;
};

}  // namespace Marlix::Emulator
