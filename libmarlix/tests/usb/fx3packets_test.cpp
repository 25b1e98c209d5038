// What the emulated FX3 passes on from its bulk pipe to the instrument behind it: packed register
// writes, SPI packets and the FPGA byte channel's packets, each refused when malformed; and the
// instrument's event bytes on their way to the transport's listeners.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "usb/fx3bench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// Keeps every write in order, as the instrument received it.
class RecordingInstrument : public Emulator::PlainInstrument {
  public:
    RecordingInstrument() : PlainInstrument("VK8") {}

    // Puts the register address in front of the data, then hands the write on so that the
    // registers still change and can be read back.
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override {
        record(Bytes{static_cast<uint8_t>(address)}, data);
        return PlainInstrument::writeRegisters(address, data);
    }
    // The packet is recorded whole, header included, and accepted.
    bool writeSpi(std::span<const uint8_t> packet) override {
        record({}, packet);
        return true;
    }
    bool writeByteChannel(std::span<const uint8_t> data) override {
        record({}, data);
        return true;
    }
    // Gives a copy made under the lock, so a test can compare it while further writes come in.
    std::vector<Bytes> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

  private:
    // Joins head and data before taking the lock, which then covers just the append.
    void record(Bytes head, std::span<const uint8_t> data) {
        head.insert(head.end(), data.begin(), data.end());
        std::lock_guard lock(mutex_);
        writes_.push_back(std::move(head));
    }

    mutable std::mutex mutex_;
    std::vector<Bytes> writes_;
};

// The member order matters: the bench's initializer needs the instrument, and the controller
// reference needs the bench.
struct PacketBench {
    std::shared_ptr<RecordingInstrument> instrument = std::make_shared<RecordingInstrument>();
    Fx3Bench bench{eepromWith(), kFx3Firmware, instrument};
    FX3& fx3 = bench.controllerObject();

    bool send(const Bytes& packet) { return fx3.bulkWrite(packet.data(), static_cast<uint32_t>(packet.size())); }
};

TEST(Fx3Packets, PackedRegisterWritesReachTheInstrumentOneByOne) {
    PacketBench b;
    // Three writes back to back, the last of two bytes, then the zero-filled tail.
    Bytes packed{0x77, 8, 1, 0, 4, 0x77, 8, 1, 0, 2, 0x77, 0x30, 2, 1, 0xAB, 0xCD};
    // The three packets take 5 + 5 + 6 = 16 bytes, and the rest of the 32 must be zero to count as
    // padding.
    packed.resize(32, 0);
    ASSERT_TRUE(b.send(packed));
    // One entry per packet, address first: 77 30 02 01 AB CD arrives as 30 AB CD.
    EXPECT_EQ(b.instrument->writes(), (std::vector<Bytes>{{8, 4}, {8, 2}, {0x30, 0xAB, 0xCD}}));

    // A padded single write is one packet.
    ASSERT_TRUE(b.fx3.writeFpga8(9, 1));
    EXPECT_EQ(b.instrument->writes().back(), (Bytes{9, 1}));
    EXPECT_TRUE(b.bench.controller->messages().empty());
}

TEST(Fx3Packets, MalformedBulkPacketsAreRefused) {
    struct Case {
        const char* name;
        Bytes packet;
    };
    // Resizing fills with zeros up to the given size, so a case differs from a valid transfer only
    // in the fault it names.
    const auto padded = [](Bytes bytes, std::size_t size) {
        bytes.resize(size, 0);
        return bytes;
    };
    // The flag byte must match the length: two bytes need 1, not 0. Sizes are checked against the
    // transfer: 4 + 30 = 34 and 8 + 40 = 48 both exceed 32. The eight-byte case holds a
    // well-formed write and fails for its size alone.
    const Case cases[] = {
        {"write packets followed by other bytes", padded({0x77, 8, 1, 0, 4, 0x55}, 32)},
        {"write packet with wrong flags", padded({0x77, 8, 2, 0, 4, 5}, 32)},
        {"write packet running past the end", padded({0x77, 8, 30, 1}, 32)},
        {"write packets shorter than 32 bytes", {0x77, 8, 1, 0, 4, 0, 0, 0}},
        {"SPI packet cut off", padded({0x70, 0x0A, 3, 5, 1, 0, 17, 0xC9, 0x70, 0x05}, 10)},
        {"SPI packets followed by other bytes", padded({0x70, 0x0A, 3, 5, 1, 0, 17, 0xC9, 0x12}, 32)},
        {"byte channel header wrong", padded({0x66, 0x04, 1, 0x15, 0x40, 0, 0, 0, 4}, 32)},
        {"byte channel data past the end", padded({0x66, 0x04, 40, 0x14, 0x40, 0, 0, 0, 4}, 32)},
        {"unknown kind", padded({0x55}, 32)},
    };
    for (const Case& c : cases) {
        // A fresh bench per case, so that a message found below was caused by this packet.
        PacketBench b;
        EXPECT_FALSE(b.send(c.packet)) << c.name;
        EXPECT_FALSE(b.bench.controller->messages().empty()) << c.name;
    }
}

TEST(Fx3Packets, SpiAndByteChannelPacketsGoToTheInstrument) {
    PacketBench b;
    // Two clock chip packets of exactly 16 bytes, then one converter packet padded to 32.
    const Bytes clock{0x70, 0x0A, 3, 5, 1, 0, 17, 0xC9, 0x70, 0x0A, 3, 5, 1, 0, 18, 0xFF};
    // Sixteen bytes are accepted without padding, unlike register writes, which need 32.
    ASSERT_TRUE(b.send(clock));
    Bytes converter{0x70, 0x05, 3, 5, 2, 0x31, 0, 8};
    converter.resize(32, 0);
    ASSERT_TRUE(b.send(converter));
    Bytes channel{0x66, 0x04, 3, 0x14, 0x40, 0, 0, 0, 0x04, 0x03, 0x02};
    channel.resize(32, 0);
    ASSERT_TRUE(b.send(channel));
    // SPI packets arrive split into their eight bytes with the header kept. The byte channel drops
    // its 8-byte header and passes on the three data bytes its length field announces.
    EXPECT_EQ(b.instrument->writes(),
              (std::vector<Bytes>{{0x70, 0x0A, 3, 5, 1, 0, 17, 0xC9},
                                  {0x70, 0x0A, 3, 5, 1, 0, 18, 0xFF},
                                  {0x70, 0x05, 3, 5, 2, 0x31, 0, 8},
                                  {0x04, 0x03, 0x02}}));
}

TEST(Fx3Packets, InstrumentEventsReachTheTransportsListeners) {
    withWatchdog("FX3 events", kHangLimit, [] {
        PacketBench b;
        // Filled from the transport's own thread, hence the mutex and the condition variable.
        struct Heard {
            std::mutex mutex;
            std::condition_variable changed;
            std::vector<uint8_t> events;
        } heard;
        // Named, because the same function and user pointer are needed again to remove the
        // listener.
        const AbstractUSBIO::Listeners::Function hear = [](void* user, uint8_t event) {
            auto& h = *static_cast<Heard*>(user);
            std::lock_guard lock(h.mutex);
            h.events.push_back(event);
            h.changed.notify_all();
        };
        b.bench.transport->listeners().add(hear, &heard);
        for (const uint8_t event : {uint8_t{1}, uint8_t{8}, uint8_t{4}})
            b.instrument->raiseEvent(event);
        {
            std::unique_lock lock(heard.mutex);
            // The predicate also covers events that came before the wait began. After a timeout,
            // the comparison shows what did arrive, in order.
            heard.changed.wait_for(lock, std::chrono::seconds(20), [&] { return heard.events.size() >= 3; });
            EXPECT_EQ(heard.events, (std::vector<uint8_t>{1, 8, 4}));
        }
        // heard is destroyed before the bench, so the listener must be gone by then. The lock is
        // already released here, which lets a running callback finish.
        b.bench.transport->listeners().remove(hear, &heard);
    });
}

}  // namespace
}  // namespace Marlix::Testing
