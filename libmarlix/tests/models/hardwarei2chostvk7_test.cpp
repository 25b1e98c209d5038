// The VK7's I2C host on the emulated instrument: its identity from the EEPROM tree, and the bus it
// lends to callers through the front object.
#include <gtest/gtest.h>

#include <mutex>
#include <span>

#include "core/i2chost.h"
#include "emulator/eepromimage.h"
#include "models/vk7/hardwarei2chostvk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

// The identity chunks the host reads; each test spoils one.
struct IdentityTree {
    // The default initializer of root runs before this body, so the tree already exists when the
    // identity record is put into it.
    IdentityTree() {
        Emulator::EepromContent content;
        content.serialNumber = 27001;
        content.calibrationYear = 2025;
        content.calibrationMonth = 3;
        content.calibrationDay = 14;
        const std::vector<uint8_t> record = Emulator::identityRecord(content);
        root->setChunkData(chunkId("EIDT"), record.data(), static_cast<uint32_t>(record.size()));
    }
    // The array reference accepts only literals of four letters plus the terminator, so an id of
    // another length does not compile.
    void set(const char (&id)[5], const std::vector<uint8_t>& bytes) {
        root->setChunkData(chunkId(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> bytes() const { return serializedTree(*root); }
    std::unique_ptr<IffChunk> root = std::make_unique<IffChunk>(kRiffTag, chunkId("EINS"));
};

// Counts the transfers that reach its address.
class CountingDevice : public Emulator::I2cDevice {
  public:
    uint8_t write(std::span<const uint8_t> data) override {
        std::lock_guard lock(mutex_);
        ++transfers_;
        // Keeps only the bytes of the latest write, while the count covers reads and writes
        // together.
        written_.assign(data.begin(), data.end());
        return Emulator::kI2cAcknowledged;
    }
    uint8_t read(std::span<uint8_t> data) override {
        std::lock_guard lock(mutex_);
        ++transfers_;
        // A fixed nonzero pattern lets a test tell bytes that came from the device from its own
        // zeroed buffer.
        std::fill(data.begin(), data.end(), 0x5A);
        return Emulator::kI2cAcknowledged;
    }
    int transfers() const {
        std::lock_guard lock(mutex_);
        return transfers_;
    }
    std::vector<uint8_t> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

  private:
    // Guards the count and the bytes in each method that touches them; mutable, so that the const
    // getters can lock it too.
    mutable std::mutex mutex_;
    int transfers_ = 0;
    std::vector<uint8_t> written_;
};

// The constructor does the checking, so an unusable tree throws out of this call and no host is
// returned.
ObjectRef<HardwareI2CHostVK7> hostOn(Vk7GeneratorBench& bench, const std::vector<uint8_t>& tree) {
    return ObjectRef<HardwareI2CHostVK7>(new HardwareI2CHostVK7(bench.fx2, *eepromOf(tree)));
}

TEST(Vk7I2CHost, IdentityComesFromTheTreeAndTheFpga) {
    Vk7GeneratorBench bench;
    bench.vk7->setReadView(8, 0x2A);
    // Nonzero on purpose: the low version word expected further down is 0, which would prove
    // little if this view also read 0.
    bench.vk7->setReadView(21, 0x17);
    IdentityTree tree;
    // The suffix ends at the first zero byte, so the text after it must not appear in the name.
    tree.set("MDLN", {'-', 'X', 'R', 0, 'j', 'u', 'n', 'k'});
    tree.set("PCBV", {3, 0, 1, 0});
    const auto host = hostOn(bench, tree.bytes());

    const DeviceInfo& device = host->getDeviceInfo();
    EXPECT_EQ(device.name, "Corvane VK7");
    EXPECT_EQ(device.nameShort, "VK7");
    EXPECT_EQ(device.nameSuffix, "-XR");
    EXPECT_EQ(device.serialNumber, 27001U);
    EXPECT_EQ(device.vendorId, Emulator::kEmulatedVendorId);
    // Year, month and day are packed into one word, the year in the upper 16 bits: 14 March 2025
    // is 0x07E9030E.
    EXPECT_EQ(device.calibrationDate, (2025U << 16) | (3U << 8) | 14U);
    EXPECT_EQ(device.pcbVersionMajor, 3);
    EXPECT_EQ(device.pcbVersionMinor, 1);
    EXPECT_EQ(device.fpgaVersionHigh, 0x2AU);
    EXPECT_EQ(device.fpgaVersionLow, 0U) << "the I2C host reads only the high word";

    const I2CHostInfo& info = host->getI2CHostInfo();
    ASSERT_NE(info.internalAddresses, nullptr);
    // The comparison covers the order as well as the addresses. 0x70 is in the list and 0x50 is
    // not, which the front object test relies on.
    EXPECT_EQ(*info.internalAddresses, (std::vector<uint16_t>{0x51, 0x0F, 0x21, 0x09, 0x22, 0x0A, 0x27, 0x1F,
                                                              0x20, 0x70, 0x55, 0x4C, 0x08, 0x48}));
    EXPECT_EQ(info.speedMax, 400000.0);
    ASSERT_NE(host->getVerify(), nullptr);
    EXPECT_EQ(host->getVerify()->getType(), 0x3000U);
}

// An empty suffix or a version chunk of three bytes leaves its default in place, and the rest of
// the identity is still read.
TEST(Vk7I2CHost, OptionalChunksThatDoNotFitAreLeftOut) {
    Vk7GeneratorBench bench;
    IdentityTree tree;
    tree.set("MDLN", {});
    tree.set("PCBV", {3, 0, 1});
    const auto host = hostOn(bench, tree.bytes());
    EXPECT_EQ(host->getDeviceInfo().nameSuffix, "");
    EXPECT_EQ(host->getDeviceInfo().pcbVersionMajor, 0);
    EXPECT_EQ(host->getDeviceInfo().serialNumber, 27001U);
}

TEST(Vk7I2CHost, UnusableIdentityRefusesConstruction) {
    IdentityTree otherRoot;
    otherRoot.root = std::make_unique<IffChunk>(kRiffTag, chunkId("EGEN"));
    IdentityTree noRecord;
    noRecord.root->removeChild(noRecord.root->findChunk(chunkId("EIDT")));
    IdentityTree shortRecord;
    // One byte below the shortest record accepted, which the end of this test pins at 34.
    shortRecord.set("EIDT", std::vector<uint8_t>(33, 1));
    for (const IdentityTree* tree : {&otherRoot, &noRecord, &shortRecord}) {
        Vk7GeneratorBench bench;
        EXPECT_THROW(hostOn(bench, tree->bytes()), AbstractHardware::ENoCalibration);
    }

    Vk7GeneratorBench bench;
    const ObjectRef<EepromIFF> empty(new EepromIFF);
    EXPECT_THROW(ObjectRef<HardwareI2CHostVK7>(new HardwareI2CHostVK7(bench.fx2, *empty)),
                 AbstractHardware::ENoCalibration)
        << "an EEPROM without a tree";
    IdentityTree shortest;
    // The length is what counts here: 34 zero bytes pass, although they state no serial number or
    // date.
    shortest.set("EIDT", std::vector<uint8_t>(34, 0));
    EXPECT_NO_THROW(hostOn(bench, shortest.bytes()));
}

// The hardware host only lists the internal addresses; the I2CHost in front of it turns calls to
// them away. One device sits at a listed address and one at a free address, so the test can see
// which calls reached the bus.
TEST(Vk7I2CHost, FrontObjectKeepsTheInstrumentsOwnAddressesOffTheBus) {
    Vk7GeneratorBench bench;
    auto clockChip = std::make_shared<CountingDevice>();
    auto outside = std::make_shared<CountingDevice>();
    bench.controller->i2c().plug(0x70, clockChip);
    bench.controller->i2c().plug(0x50, outside);
    const auto host = ObjectRef<I2CHost>(
        new I2CHost(ObjectRef<AbstractHardwareI2CHost>(hostOn(bench, IdentityTree().bytes()))));

    const std::vector<uint8_t> bytes{0x12, 0x34};
    EXPECT_EQ(host->write(0x70, bytes.data(), 2, true), kI2CInternalAddress);
    uint8_t answer[2] = {};
    EXPECT_EQ(host->read(0x70, answer, 2, true), kI2CInternalAddress);
    EXPECT_EQ(host->writeRead(0x70, bytes.data(), 2, answer, 2), kI2CInternalAddress);
    // The error codes alone would not show that the bus stayed quiet; the count proves that none
    // of the three calls got through.
    EXPECT_EQ(clockChip->transfers(), 0);

    EXPECT_EQ(host->write(0x50, bytes.data(), 2, true), kI2CDone);
    EXPECT_EQ(outside->written(), bytes);
    EXPECT_EQ(host->read(0x50, answer, 2, true), kI2CDone);
    EXPECT_EQ(answer[1], 0x5A);
    // One write and one read, so neither call was repeated or dropped.
    EXPECT_EQ(outside->transfers(), 2);
}

}  // namespace
}  // namespace Marlix::Testing
