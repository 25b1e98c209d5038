// The VK7's device requests on its checksummed EEPROM block, on the emulated instrument's EEPROM
// through the library's block functions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "emulator/eepromimage.h"
#include "models/vk7/eepromblockiovk7.h"
#include "usb/eepromblock.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

// Passed to the block function as the instrument's own serial number. A block is accepted only
// when its identity carries the same number, which is why 27002 is refused further down.
constexpr uint32_t kSerial = 27001;

// Signing is kept apart from building the tree, so a test can also sign bytes that are no tree at
// all and get past the signature to the decoding behind it.
std::vector<uint8_t> signedTree(const std::vector<uint8_t>& tree) {
    return Emulator::signMessage(tree, Emulator::kTestSigningKey, 11);
}

std::vector<uint8_t> signedIdentity(uint32_t serial) {
    Emulator::EepromContent content;
    content.serialNumber = serial;
    return signedTree(Emulator::identityTree(content));
}

// A root that decodes but carries the given identity chunk, or none.
std::vector<uint8_t> signedRootWith(const std::vector<uint8_t>* identity) {
    IffChunk root(kRiffTag, chunkId("EINS"));
    // A null identity leaves the chunk out altogether, which is a different case from a chunk that
    // is present but too short.
    if (identity != nullptr)
        root.setChunkData(chunkId("EIDT"), identity->data(), static_cast<uint32_t>(identity->size()));
    // This chunk goes into both variants, so the root has content even without an identity. The
    // length 1 leaves out the literal's terminating zero.
    root.setChunkData(chunkId("MDLN"), reinterpret_cast<const uint8_t*>("X"), 1);
    return signedTree(serializedTree(root));
}

// Joins the emulated instrument to the block function, so that a request's effect can be checked
// in the controller's EEPROM image and not just in the answer.
struct EepromBench {
    // A null input becomes a null pointer with length 0, while an empty vector still goes in as an
    // input of length 0. The output pointer and its length are handed on untouched, so a test can
    // leave out either one alone.
    std::optional<HardwareIoResult> io(uint32_t id, const std::vector<uint8_t>* input, void* output,
                                       uint32_t* outputLength) {
        return eepromBlockIoVK7(access, kSerial, id, input ? input->data() : nullptr,
                                input ? static_cast<uint32_t>(input->size()) : 0, output, outputLength);
    }
    // The stored block's data bytes, as the EEPROM holds them after the header.
    std::vector<uint8_t> storedData(std::size_t length) const {
        // Both iterators below must come from one vector, so the image is held in a local. The
        // caller keeps length within the image, as nothing here checks it.
        const std::vector<uint8_t> image = bench.controller->eeprom();
        return {image.begin() + kEepromBlockAddress + kEepromBlockHeaderSize,
                image.begin() + static_cast<std::ptrdiff_t>(kEepromBlockAddress + kEepromBlockHeaderSize + length)};
    }

    // Must stay declared before access, whose initialiser dereferences bench.fx2. Members are
    // initialised in declaration order.
    Vk7GeneratorBench bench;
    EepromBlockAccessVK7 access = eepromBlockAccessVK7(*bench.fx2);
};

TEST(EepromBlockIoVK7, ArgumentsAreCheckedBeforeTheEepromIsTouched) {
    EepromBench eeprom;
    const std::vector<uint8_t> block = signedIdentity(kSerial);
    const std::vector<uint8_t> empty;
    uint8_t buffer[64] = {};
    struct Case {
        const char* what;
        uint32_t id;
        const std::vector<uint8_t>* input;
        bool withOutput;
        // nullopt passes a null length pointer, which is not the same as pointing to a length of
        // 0. With withOutput it gives the four combinations of buffer and length.
        std::optional<uint32_t> outputLength;
        HardwareIoResult result;
    };
    // The check answers in exactly one byte, so a length of 2 is refused although the answer would
    // fit. The write returns no data and refuses a length even when no buffer comes with it.
    const std::vector<Case> cases{
        {"read with input", HW_IO_EEPROM_BLOCK_READ, &block, true, 64, IO_INVALID_ARGUMENT},
        {"read without buffer", HW_IO_EEPROM_BLOCK_READ, nullptr, false, 64, IO_BUFFER_TOO_SMALL},
        {"read without length", HW_IO_EEPROM_BLOCK_READ, nullptr, true, std::nullopt, IO_BUFFER_TOO_SMALL},
        {"check without block", HW_IO_EEPROM_BLOCK_CHECK, nullptr, true, 1, IO_INVALID_ARGUMENT},
        {"check with an empty block", HW_IO_EEPROM_BLOCK_CHECK, &empty, true, 1, IO_INVALID_ARGUMENT},
        {"check answering into two bytes", HW_IO_EEPROM_BLOCK_CHECK, &block, true, 2, IO_BUFFER_TOO_SMALL},
        {"check without answer", HW_IO_EEPROM_BLOCK_CHECK, &block, false, std::nullopt, IO_BUFFER_TOO_SMALL},
        {"write without block", HW_IO_EEPROM_BLOCK_WRITE, nullptr, false, std::nullopt, IO_INVALID_ARGUMENT},
        {"write with an output", HW_IO_EEPROM_BLOCK_WRITE, &block, true, 1, IO_BUFFER_TOO_SMALL},
        {"write with an output length", HW_IO_EEPROM_BLOCK_WRITE, &block, false, 4, IO_BUFFER_TOO_SMALL},
    };
    const std::vector<uint8_t> before = eeprom.bench.controller->eeprom();
    for (const Case& c : cases) {
        // A fresh copy for each case, because the function receives a pointer to it and may lower
        // the value.
        uint32_t length = c.outputLength.value_or(0);
        EXPECT_EQ(eeprom.io(c.id, c.input, c.withOutput ? buffer : nullptr, c.outputLength ? &length : nullptr),
                  c.result)
            << c.what;
    }
    EXPECT_EQ(eeprom.bench.controller->eeprom(), before);
    // An id outside the three block requests gives nullopt and no HardwareIoResult, so a caller
    // can tell "not handled here" from a failure.
    EXPECT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_WRITE + 1, nullptr, nullptr, nullptr), std::nullopt);
    EXPECT_EQ(eeprom.io(HW_IO_FPGA_VERSION, nullptr, nullptr, nullptr), std::nullopt);
}

// Check and write must apply the same test of the block. Each case goes through both, and the
// image compared after the loop shows that no refused write reached the EEPROM.
TEST(EepromBlockIoVK7, BlocksThatDoNotNameThisInstrumentAreRefused) {
    EepromBench eeprom;
    const std::vector<uint8_t> shortIdentity(7, 0);
    const std::vector<uint8_t> garbled(64, 0x42);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
    };
    const std::vector<Case> cases{
        {"another serial number", signedIdentity(27002)},
        {"no identity", signedRootWith(nullptr)},
        {"identity without a serial number", signedRootWith(&shortIdentity)},
        {"not signed with the instrument key", garbled},
    };
    const std::vector<uint8_t> before = eeprom.bench.controller->eeprom();
    for (const Case& c : cases) {
        // 7 is neither of the check's answers, 0 for equal and 1 for different, so finding it
        // unchanged proves that a refused check wrote nothing.
        uint8_t differs = 7;
        uint32_t one = 1;
        EXPECT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_CHECK, &c.block, &differs, &one), IO_FAILED) << c.what;
        EXPECT_EQ(differs, 7) << c.what;
        EXPECT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_WRITE, &c.block, nullptr, nullptr), IO_FAILED) << c.what;
    }
    EXPECT_EQ(eeprom.bench.controller->eeprom(), before);

    // The signature is good here but the content does not decode. That surfaces as an exception
    // and not as IO_FAILED, so callers of the block function have to expect both.
    const std::vector<uint8_t> notATree = signedTree({'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'e', 'e'});
    EXPECT_THROW(eeprom.io(HW_IO_EEPROM_BLOCK_WRITE, &notATree, nullptr, nullptr), std::runtime_error);
}

TEST(EepromBlockIoVK7, WrittenBlockChecksEqualAndReadsBack) {
    EepromBench eeprom;
    const std::vector<uint8_t> block = signedIdentity(kSerial);
    uint8_t differs = 7;
    uint32_t one = 1;
    // A block that differs is still a successful check: the result is IO_OK and the difference is
    // told in the output byte alone.
    ASSERT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_CHECK, &block, &differs, &one), IO_OK);
    EXPECT_EQ(differs, 1) << "the erased EEPROM holds another block";

    ASSERT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_WRITE, &block, nullptr, nullptr), IO_OK);
    // The block is stored as it was passed in, signature included, directly behind the header.
    EXPECT_EQ(eeprom.storedData(block.size()), block);
    ASSERT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_CHECK, &block, &differs, &one), IO_OK);
    EXPECT_EQ(differs, 0);

    // The 100 spare bytes make the buffer larger than the block, so the read has to lower the
    // length for the next assertion to hold.
    std::vector<uint8_t> back(block.size() + 100, 0);
    auto length = static_cast<uint32_t>(back.size());
    ASSERT_EQ(eeprom.io(HW_IO_EEPROM_BLOCK_READ, nullptr, back.data(), &length), IO_OK);
    // An ASSERT because the resize and the comparison after it rely on this length.
    ASSERT_EQ(length, block.size()) << "lowered to what the block holds";
    back.resize(length);
    EXPECT_EQ(back, block);
    ASSERT_NE(readEepromIff(*eeprom.bench.fx2).get(), nullptr) << "the stored block verifies";
}

// Each of the three access functions reports failure, which replaces the emulated instrument and
// leaves only the handling of a failed transfer to observe.
TEST(EepromBlockIoVK7, FailedTransfersAnswerFailed) {
    const EepromBlockAccessVK7 failing{[](uint8_t*, uint32_t&) { return false; },
                                       [](const uint8_t*, uint32_t) { return false; },
                                       [](const uint8_t*, uint32_t) { return false; }};
    // Carries the right serial number, so the write gets past the identity test and its IO_FAILED
    // comes from the transfer.
    const std::vector<uint8_t> block = signedIdentity(kSerial);
    uint8_t buffer[16] = {};
    uint32_t length = sizeof buffer;
    EXPECT_EQ(eepromBlockIoVK7(failing, kSerial, HW_IO_EEPROM_BLOCK_READ, nullptr, 0, buffer, &length), IO_FAILED);
    // A failed read leaves the caller's length as it was, so it cannot be mistaken for a count of
    // bytes received.
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(eepromBlockIoVK7(failing, kSerial, HW_IO_EEPROM_BLOCK_WRITE, block.data(),
                               static_cast<uint32_t>(block.size()), nullptr, nullptr),
              IO_FAILED);
}

}  // namespace
}  // namespace Marlix::Testing
