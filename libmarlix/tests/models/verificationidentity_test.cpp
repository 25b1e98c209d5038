// What every model's verification object tells about itself, and the data blocks two of them carry.
#include "models/lq930/hardwareoscilloscopeverifylq930.h"
#include "models/rn4/hardwareoscilloscopeverifyrn4.h"
#include "models/vk1/hardwaregeneratorverifyvk1.h"
#include "models/vk1/hardwareoscilloscopeverifyvk1.h"
#include "models/vk2/hardwareoscilloscopeverifyvk2.h"
#include "models/vk7/hardwaregeneratorverifyvk7.h"
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"
#include "models/vk8/hardwareoscilloscopeverifyvk8.h"

#include "modelcapabilities.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

// Returns the base pointer so that different models fit one table. The new object belongs to the
// caller, which wraps it in an ObjectRef at once.
template <class Verify>
AbstractHardwareVerify* oscilloscopeVerify(const OscilloscopeInfo& info) {
    return new Verify(&info);
}

template <class Verify>
AbstractHardwareVerify* generatorVerify(const GeneratorInfo& info) {
    return new Verify(&info);
}

// Puts the value together byte by byte, so the result does not depend on the host's byte order or
// on alignment. The block must hold offset + size bytes, and size may be at most 8.
std::uint64_t littleEndianAt(const void* block, std::size_t offset, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(block) + offset;
    std::uint64_t value = 0;
    // Runs from the last byte down to the first: 78 56 34 12 becomes 0x12345678. The test comes
    // before the decrement, so the unsigned index never wraps inside the loop, and size 0 gives 0.
    for (std::size_t i = size; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Copying the bytes is the well-defined way to see a double's pattern; a pointer cast would break
// the aliasing rules.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(VerificationIdentity, TypeVersionAndDataBlockOfEveryModel) {
    // Declared before the table, so both infos outlive the objects that were given their
    // addresses.
    const OscilloscopeInfo scope;
    const GeneratorInfo generator;
    const struct {
        std::string name;
        ObjectRef<AbstractHardwareVerify> verify;
        std::uint32_t type;
        std::uint32_t version;
        // The sizes are packed sums of the fields: three doubles and a 32-bit count make 28, six
        // doubles and a count make 52, with no padding to a multiple of 8.
        std::uint32_t dataSize;
    } cases[] = {
        {"RN4", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyRN4>(scope)), 0x1003, 7, 0},
        {"VK1", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyVK1>(scope)), 0x1004, 7, 0},
        {"VK2", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyVK2>(scope)), 0x1005, 7, 0},
        {"VK7", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyVK7>(scope)), 0x1006, 7, 28},
        {"LQ930", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyLQ930>(scope)), 0x1007, 7, 0},
        {"VK8", ObjectRef(oscilloscopeVerify<HardwareOscilloscopeVerifyVK8>(scope)), 0x1009, 8, 52},
        {"VK1 generator", ObjectRef(generatorVerify<HardwareGeneratorVerifyVK1>(generator)), 0x2001, 7, 0},
        {"VK7 generator", ObjectRef(generatorVerify<HardwareGeneratorVerifyVK7>(generator)), 0x2002, 7, 0},
    };
    for (const auto& c : cases) {
        const AbstractHardwareVerify& verify = *c.verify;
        EXPECT_EQ(verify.getType(), c.type) << c.name;
        EXPECT_EQ(verify.getVersion(), c.version) << c.name;
        EXPECT_EQ(verify.getDataSize(), c.dataSize) << c.name;
        if (c.dataSize == 0) {
            EXPECT_EQ(verify.getData(), nullptr) << c.name;
            // A model without a block has a null pointer, so there are no bytes to go through.
            continue;
        }
        // Until the model fills it the block is zero.
        ASSERT_NE(verify.getData(), nullptr) << c.name;
        const auto* bytes = static_cast<const std::uint8_t*>(verify.getData());
        for (std::uint32_t i = 0; i < c.dataSize; ++i) {
            EXPECT_EQ(bytes[i], 0) << c.name << " byte " << i;
        }
    }
}

TEST(VerificationIdentity, VK7DataBlockFieldsAtTheirOffsets) {
    const OscilloscopeInfo info;
    // ObjectRef takes the concrete type here, because data() is needed and the base reference of
    // the table above is not enough.
    const ObjectRef verify(new HardwareOscilloscopeVerifyVK7(&info));
    VerificationDataVK7& data = verify->data();
    // Four different values, so that two fields in each other's place would show.
    data.setSampleFrequencyMax(400e6);
    data.setSampleFrequencyMaxTwoChannels(150e6);
    data.setSampleFrequencyMax14Bit(80e6);
    data.setExtraMemorySamples(398);
    const void* block = verify->getData();
    // Reading the raw block pins the layout itself; the getters alone would still agree with the
    // setters if both used the same wrong offset.
    EXPECT_EQ(littleEndianAt(block, 0, 8), bitsOf(400e6));
    EXPECT_EQ(littleEndianAt(block, 8, 8), bitsOf(150e6));
    EXPECT_EQ(littleEndianAt(block, 16, 8), bitsOf(80e6));
    EXPECT_EQ(littleEndianAt(block, 24, 4), 398u);
    EXPECT_EQ(data.sampleFrequencyMax(), 400e6);
    EXPECT_EQ(data.sampleFrequencyMaxTwoChannels(), 150e6);
    EXPECT_EQ(data.sampleFrequencyMax14Bit(), 80e6);
    EXPECT_EQ(data.extraMemorySamples(), 398u);
}

TEST(VerificationIdentity, VK8DataBlockFieldsAtTheirOffsets) {
    const OscilloscopeInfo info;
    const ObjectRef verify(new HardwareOscilloscopeVerifyVK8(&info));
    VerificationDataVK8& data = verify->data();
    const std::array<double, 6> limits{1e9, 5e8, 2.5e8, 4e8, 2e8, 1e8};
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // The field is chosen by its byte offset, 0 to 40 in steps of 8, not by its index. All six
        // are written before any is read, so a write that spilled into a neighbour would be
        // noticed.
        data.setSampleFrequencyMax(8 * i, limits[i]);
    }
    data.setMemorySamples(0x12345678);
    const void* block = verify->getData();
    for (std::size_t i = 0; i < limits.size(); ++i) {
        EXPECT_EQ(littleEndianAt(block, 8 * i, 8), bitsOf(limits[i])) << "offset " << 8 * i;
        EXPECT_EQ(data.sampleFrequencyMax(8 * i), limits[i]) << "offset " << 8 * i;
    }
    EXPECT_EQ(littleEndianAt(block, 48, 4), 0x12345678u);
    // Checks without the helper that the lowest byte comes first.
    EXPECT_EQ(static_cast<const std::uint8_t*>(block)[48], 0x78);
    EXPECT_EQ(data.memorySamples(), 0x12345678u);
}

}  // namespace
