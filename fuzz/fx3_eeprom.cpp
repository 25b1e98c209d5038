// The FX3 controller's EEPROM, the input being its first bytes (the rest erased): the header at 128
// and the areas it names, read into the 64 KiB mirror at construction; the text record; the signed
// data area and the calibration token from its signature. The fuzzer cannot forge signatures, so a
// data area that lies in the mirror is read once more signed right with the test key: its tree then
// comes back and passes the chunk tree's round trip.
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/checksums.h"
#include "emulator/eepromimage.h"
#include "emulator/signingkeys.h"
#include "support/chunkround.h"
#include "support/fuzzsupport.h"
#include "usb/fx3.h"
#include "usb/usbiofx3.h"

namespace {

using namespace Marlix;

// Answers EEPROM reads from its image and every other request with success and zeros.
class MemoryEepromTransport : public AbstractUSBIOFX3 {
  public:
    explicit MemoryEepromTransport(std::vector<std::uint8_t> image) : image(std::move(image)) {}

    bool hasFirmware() const override { return true; }
    bool startEventPipe() override { return true; }
    bool stopEventPipe() override { return true; }
    bool bulkRead(void*, std::uint32_t) override { return false; }
    bool bulkWrite(const void*, std::uint32_t) override { return false; }
    std::uint32_t driverInfoValue() const override { return 0; }
    bool startStreamBuffer(std::uint32_t, std::uint16_t, std::uint16_t) override { return false; }
    bool stopStreamBuffer() override { return false; }
    bool lockStreamBlock(std::uint8_t**, std::uint32_t*) override { return false; }
    bool releaseStreamBlock() override { return false; }
    bool controlTransfer(std::uint8_t direction, std::uint8_t, std::uint8_t, std::uint8_t request, std::uint16_t,
                         std::uint16_t index, void* data, std::uint32_t length) override {
        if (direction == 0 || data == nullptr)
            return true;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::fill_n(bytes, length, 0);
        if (request == FX3_REQ_EEPROM) {
            Fuzz::Require(std::size_t{index} + length <= image.size(), "an EEPROM read stays within the EEPROM");
            std::copy_n(image.begin() + index, length, bytes);
        }
        return true;
    }

    std::vector<std::uint8_t> image;
};

void readAll(const std::vector<std::uint8_t>& image) {
    ObjectRef<MemoryEepromTransport> transport(new MemoryEepromTransport(image));
    ObjectRef<FX3> controller;
    try {
        controller = ObjectRef<FX3>(new FX3(ObjectRef<AbstractUSBIOFX3>(transport.get())));
    } catch (const std::exception&) {
        return;
    }
    std::string text;
    (void)controller->readTextRecord(text);
    (void)controller->readCalibrationToken();
    ObjectRef<EepromIFF> tree;
    try {
        tree = controller->readSignedEepromIff();
    } catch (const std::runtime_error&) {
        // A signed area whose tree does not parse, refused as the FX2's block is.
        return;
    }
    if (tree && tree->root() != nullptr)
        Fuzz::CheckChunkTreeRound(*tree->root());
}

std::uint16_t wordAt(const std::vector<std::uint8_t>& image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

// False when the header names no data area within the EEPROM.
bool signDataArea(std::vector<std::uint8_t>& image) {
    const std::size_t header = kFx3HeaderAddress;
    const std::size_t address = wordAt(image, header + 8);
    const std::size_t length = wordAt(image, header + 10);
    if (wordAt(image, header) == 0xFFFF || length == 0 || address + length > image.size())
        return false;
    std::array<std::uint8_t, Common::kSha256Size> digest{};
    if (!Common::sha256(image.data() + address, static_cast<std::uint32_t>(length), digest))
        return false;
    const std::vector<std::uint8_t> signature = Emulator::signMessage(digest, Emulator::kTestSigningKey, 1);
    if (signature.size() != kFx3SignatureSize)
        return false;
    std::copy(signature.begin(), signature.end(), image.begin() + header + 12);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(kFx3MirrorSize, 0xFF);
    std::copy_n(data, std::min<std::size_t>(size, image.size()), image.begin());
    readAll(image);
    if (signDataArea(image))
        readAll(image);
    return 0;
}
