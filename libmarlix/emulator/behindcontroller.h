#pragma once
// The instrument behind an emulated controller: its FPGA registers and the measurement side of the
// controller's commands. Instrument models plug in here; PlainInstrument only keeps what it is given.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/standinlayout.h"

namespace Marlix::Emulator {

class CombinationPins;
class EmulatedDevice;

// The FPGA images a model's instruments take: the VK1's four, the VK2's two, else the image of
// the model's own name.
std::vector<std::string> fpgaImagesOf(const std::string& model);

// Sample i of a read of command 0x03 from a memory of 16-bit words: the word's high byte alone
// with one byte per sample, else the word little-endian.
void putSampleWord(std::span<uint8_t> out, std::size_t i, uint8_t bytesPerSample, uint16_t word);

class InstrumentBehind {
  public:
    using EventSink = std::function<void(std::span<const uint8_t> events)>;
    // False when the driver's stream ring took nothing: none runs, or it is full.
    using StreamSink = std::function<bool(std::span<const uint8_t> block)>;

    virtual ~InstrumentBehind() = default;
    // The model whose FPGA images the instrument takes ("VK7", "VK1", "VK1f12", ...).
    virtual std::string model() const = 0;
    // Whether it takes the FPGA image of this name: those of its model's family (fpgaImagesOf).
    virtual bool takesImage(const std::string& image) const;
    // The controller took a checked FPGA image for this model.
    virtual void fpgaConfigured(const StandIn::FpgaHeader&) {}
    virtual bool readRegisters(uint16_t address, std::span<uint8_t> out) = 0;
    virtual bool writeRegisters(uint16_t address, std::span<const uint8_t> data) = 0;
    virtual bool setUp(std::span<const uint8_t> packet) = 0;
    virtual bool stop() = 0;
    virtual bool forceTrigger() = 0;
    virtual bool isPending() = 0;
    virtual bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) = 0;
    // A piece of command 0x03's read: the first sample as the command gave it and the samples of
    // the read before this piece. Models that take the first sample as an address of their own
    // tell the two apart.
    virtual bool readSampleMemory(uint8_t channel, uint32_t firstSample, uint32_t offset, uint8_t bytesPerSample,
                                  std::span<uint8_t> out) {
        return readSamples(channel, firstSample + offset, bytesPerSample, out);
    }
    // The begin command as sent (1 or 9 bytes), then the data of the block.
    virtual bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) = 0;
    virtual bool writePeripheral(uint8_t target, std::span<const uint8_t> data) = 0;
    // A command of the instrument's own (codes 0xF0 and up) and the reply the caller reads. True
    // answers with the reply as the instrument wrote it; false fails the request, for the reason
    // put into why. None is known to an instrument that does not override it.
    virtual bool rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why);
    // Behind an FX3: one 8-byte SPI packet for a chip its firmware drives, and the data of a packet
    // of the FPGA's byte channel. Only instruments with such chips take them.
    virtual bool writeSpi(std::span<const uint8_t>) { return false; }
    virtual bool writeByteChannel(std::span<const uint8_t>) { return false; }
    // The pins of its combination lines, which cables join; none unless it has them.
    virtual std::shared_ptr<CombinationPins> combinationPins() { return nullptr; }
    // Behind an FX3: a bulk read that no register read awaits, the FPGA's read-out of its sample
    // memory. Only instruments that have one answer it.
    virtual bool readOut(std::span<uint8_t>) { return false; }

    // The controller hands out the instrument's event bytes while its event pipe is enabled.
    void setEventSink(EventSink sink);
    void raiseEvent(uint8_t event) { raiseEvents(std::span(&event, 1)); }
    // Several at once, as one wake-up of the driver's reader: a real-time measurement's data ready
    // then follows its trigger without a second hand-over.
    void raiseEvents(std::span<const uint8_t> events);
    // A stream's blocks and bytes are worked out before they go to the driver's ring, outside the
    // locks a command takes. A stop and a new start in between would put the ended stream's bytes
    // into the ring the library set up for the next one. So they go with the stream epoch read
    // before they were worked out, and a stop or set-up the instrument obeys ends the epoch: the
    // sinks drop what an ended epoch sends and answer true (no ring is full).
    uint64_t streamEpoch() const;
    // Once it returns, nothing of the epoch before can reach the ring.
    void endStreamEpoch();
    // The controller passes stream blocks on to its driver's stream ring.
    void setStreamSink(StreamSink sink);
    // A block of whatever stream runs now, for an instrument whose own lock orders its blocks against
    // its set-ups and stops. The epoch would wrong it: the controller ends it only once the set-up
    // has returned, and a block the new stream worked out meanwhile would go with the ended one.
    bool fillStream(std::span<const uint8_t> block);
    // One step of a stream that sends blocks: next works out the next block complete by now (none
    // when no more is, or the stream ended), and each goes to the ring as soon as it is worked
    // out, as the instrument sends each record once it is taken. A stream that fell behind its
    // clock (a slow or starved machine) works out its backlog at the pace it can, and the reader
    // takes blocks meanwhile: the ring overflows only when the reader does not take them, never
    // from the backlog alone. overflowed ends the stream when the ring refused one of its blocks.
    // Returns the blocks worked out, at most a step's share of the backlog.
    using NextBlock = std::function<std::optional<std::vector<uint8_t>>()>;
    std::size_t sendBlocks(const NextBlock& next, const std::function<void()>& overflowed);
    // As sendBlocks, for an instrument whose own lock orders its blocks against its set-ups and
    // stops: deliver hands each block to fillStream under that lock, or drops it (answering true)
    // when a set-up or stop ended its stream; false when the ring refused it.
    using DeliverBlock = std::function<bool(std::span<const uint8_t> block)>;
    std::size_t sendOwnBlocks(const NextBlock& next, const DeliverBlock& deliver,
                              const std::function<void()>& overflowed);
    // An instrument that streams without blocks of its own hands on its bytes as they come; the
    // driver cuts them into its blocks, of the size blockSize tells (0 while no stream ring runs).
    // The sink answers as the block sink does.
    using BlockSize = std::function<std::size_t()>;
    void setStreamBytesSink(StreamSink sink, BlockSize blockSize);
    bool streamBytes(uint64_t epoch, std::span<const uint8_t> bytes);
    // One step of such a stream, paced as sendBlocks: next works out the bytes taken by now that it
    // did not hand on yet, about limit of them in whole packets or sample groups (none when none
    // are, or the stream ended). A piece is about one of the driver's blocks, so the reader takes
    // each block as it fills; a step works out about stepBytesMax at most. Returns the pieces
    // worked out.
    using NextBytes = std::function<std::vector<uint8_t>(std::size_t limit)>;
    std::size_t sendBytes(const NextBytes& next, std::size_t stepBytesMax,
                          const std::function<void()>& overflowed);
    // Both sinks into the stream ring of the driver of this device, as long as it lives; none for
    // a null device. They go there without the controller's lock, which is held while the
    // instrument obeys a command: a stop may wait for a block being written.
    void streamInto(const std::shared_ptr<EmulatedDevice>& device);
    // On a clock that keeps no real time the reader paces the stream: what the driver's ring cannot
    // take yet waits in the driver, and roomMade runs once all of it is in. Applies to the devices
    // it streams into from now on.
    void paceStreamsByReader(std::function<void()> roomMade);
    // Whether its stream waits for the reader; it then works out nothing more.
    bool streamWaitsForReader() const;

  private:
    // Without an epoch, the bytes go whatever the epoch is now.
    bool sendStream(StreamSink InstrumentBehind::*sink, std::optional<uint64_t> epoch,
                    std::span<const uint8_t> bytes);
    // Sends each piece next works out as soon as it is worked out, at most piecesMax of them; send
    // gets the epoch read before the piece was worked out.
    using SendPiece = std::function<bool(uint64_t epoch, std::span<const uint8_t> piece)>;
    std::size_t sendPieces(std::size_t piecesMax, const NextBlock& next, const SendPiece& send,
                           const std::function<void()>& overflowed);

    // Held while stream bytes go into the ring, so that an epoch's end waits for them; taken
    // before sinkMutex_.
    mutable std::mutex epochMutex_;
    uint64_t streamEpoch_ = 0;
    mutable std::mutex sinkMutex_;
    EventSink sink_;
    std::function<void()> roomMade_;
    std::weak_ptr<EmulatedDevice> streamDevice_;
    StreamSink streamSink_;
    StreamSink streamBytesSink_;
    BlockSize streamBlockSize_;
};

class PlainInstrument : public InstrumentBehind {
  public:
    explicit PlainInstrument(std::string model) : model_(std::move(model)) {}

    std::string model() const override { return model_; }
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    bool forceTrigger() override;
    bool isPending() override;
    bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) override;
    bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) override;
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override;
    // Keeps every command it takes and answers it with zeros.
    bool rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) override;
    // Fails the nth raw command from now on (1 is the next one); 0 fails none.
    void refuseRawCommand(uint32_t nth);

    // The sample memory of a channel holds the bytes from this byte offset on.
    void fillSamples(uint8_t channel, std::size_t fromByte, std::vector<uint8_t> bytes);
    void setPending(bool pending);
    uint8_t registerAt(uint16_t address) const;
    // Set-up packets, data blocks, peripheral writes and the raw commands it took.
    std::vector<std::vector<uint8_t>> received() const;

  private:
    const std::string model_;
    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> registers_;
    struct SampleMemory {
        std::size_t from = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint8_t, SampleMemory> samples_;
    std::vector<std::vector<uint8_t>> received_;
    bool pending_ = false;
    uint32_t rawRefusalCountdown_ = 0;
};

}  // namespace Marlix::Emulator
