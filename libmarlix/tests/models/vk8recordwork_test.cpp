// The emulated VK8 works out a completed record's samples under none of its locks: its registers
// answer meanwhile, as a real instrument's do, and a stop or a start that comes meanwhile wins over
// the late record, which then shows neither in the status nor in the sample memory.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/byteorder.h"
#include "emulator/scenarioclock.h"
#include "models/vk8/readoutvk8.h"
#include "models/vk8bench.h"
#include "watchdog.h"

namespace Marlix::Testing::vk8recordwork {
namespace {

constexpr std::uint16_t kStatusRegister = 8;
constexpr std::uint16_t kLaneSelectRegister = 15;
constexpr std::uint16_t kStreamControlRegister = 19;
constexpr std::uint16_t kReadOutLengthRegister = 20;
constexpr std::uint16_t kAcquisitionControlRegister = 24;
constexpr std::uint16_t kReadOutAddressRegister = 25;
constexpr std::uint8_t kTriggered = 0x02;
constexpr std::uint8_t kComplete = 0x04;
// Past the record's end (sample 48 to about 3100); words of 14 bits read as two bytes each.
constexpr std::size_t kMemoryWords = 8192;
// No 14-bit sample word: their two lowest bits stay clear.
constexpr std::uint16_t kMarker = 0x0003;

// Opened by one thread, awaited by another with a watchdog's deadline.
class Latch {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waitOpen() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

std::uint8_t statusOf(Emulator::Vk8Board& board) {
    std::array<std::uint8_t, 1> status{};
    EXPECT_TRUE(board.readRegisters(kStatusRegister, status));
    return status[0];
}

void writeByte(Emulator::Vk8Board& board, std::uint16_t address, std::uint8_t value) {
    EXPECT_TRUE(board.writeRegisters(address, std::array<std::uint8_t, 1>{value}));
}

void writeWord(Emulator::Vk8Board& board, std::uint16_t address, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    Emulator::writeLE32(bytes, value);
    EXPECT_TRUE(board.writeRegisters(address, bytes));
}

// The first words of the only channel's memory, read out as the library does; the read-out's
// register writes end any measurement.
std::vector<std::uint16_t> memoryWords(Emulator::Vk8Board& board) {
    writeByte(board, kStreamControlRegister, 0x81);
    writeByte(board, kAcquisitionControlRegister, 0x04);
    writeWord(board, kLaneSelectRegister, laneSelectVK8(1, 0, 0, 2));
    writeWord(board, kReadOutLengthRegister, kMemoryWords * 2 / 4);
    writeWord(board, kReadOutAddressRegister, 0);
    std::vector<std::uint8_t> bytes(kMemoryWords * 2);
    EXPECT_TRUE(board.readOut(bytes));
    std::vector<std::uint16_t> words(kMemoryWords);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = Emulator::readLE16(std::span(bytes).subspan(2 * i, 2));
    return words;
}

enum class Meanwhile { Nothing, Stop, StartAgain };

TEST(Vk8RecordWork, RegistersAnswerWhileARecordIsWorkedOutAndAStopOrStartMeanwhileDropsIt) {
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool complete;
        std::vector<std::uint16_t> memory;  // empty: the record's, neither the marks nor empty
    };
    const std::vector<std::uint16_t> marks(kMemoryWords, kMarker);
    const Case cases[] = {
        {"nothing", Meanwhile::Nothing, true, {}},
        {"stop", Meanwhile::Stop, false, marks},
        {"start again", Meanwhile::StartAgain, false, std::vector<std::uint16_t>(kMemoryWords, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withWatchdog("VK8 record work", kHangLimit, [&] {
            Vk8Bench bench;
            Vk8Probe& scope = bench.build();
            Emulator::Vk8Board& board = *bench.board;
            // On a clock that jumps, every sample of the record is worked out once it completes.
            const auto clock = std::make_shared<Emulator::ScenarioClock>(0.0);
            board.runOn(clock, nullptr);
            Vk8Start start(14, 1e6, 1000, 0x1);
            start.settings.triggerTimeOut = 1e-3;
            ASSERT_TRUE(scope.start(&start.settings, false));
            const std::uint8_t startCommand = board.fpgaRegister(kAcquisitionControlRegister);
            ASSERT_TRUE(board.writeSampleMemory(0, 0, marks));
            Latch working;
            Latch goOn;
            board.pauseRecordWork([&] {
                working.open();
                goOn.waitOpen();
            });
            clock->jump(1.0);

            std::thread stepper([&] { board.advance(); });
            EXPECT_TRUE(working.waitOpen()) << "the record completed";
            Latch read;
            std::uint8_t status = 0;
            std::thread reader([&] {
                status = statusOf(board);
                read.open();
            });
            const bool answered = read.waitOpen();
            EXPECT_TRUE(answered) << "a status read waited for the record's samples";
            if (answered) {
                EXPECT_EQ(status & (kTriggered | kComplete), kTriggered);
                if (c.meanwhile == Meanwhile::Stop)
                    writeByte(board, kAcquisitionControlRegister, 0);
                else if (c.meanwhile == Meanwhile::StartAgain)
                    writeByte(board, kAcquisitionControlRegister, startCommand);
            }
            goOn.open();
            stepper.join();
            reader.join();

            EXPECT_EQ((statusOf(board) & kComplete) != 0, c.complete);
            const std::vector<std::uint16_t> memory = memoryWords(board);
            if (c.memory.empty()) {
                EXPECT_NE(memory, marks);
                EXPECT_NE(memory, std::vector<std::uint16_t>(kMemoryWords, 0));
            } else {
                EXPECT_EQ(memory, c.memory);
            }
        });
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk8recordwork
