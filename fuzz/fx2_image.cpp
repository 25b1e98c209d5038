// The FX2 firmware record walk, over a transport that records its requests. No request carries more
// than a record's 16 bytes; a walk that succeeds has sent every data record before the first other
// one exactly once, external ones before the CPU is held, internal ones after, each with its bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/objectref.h"
#include "support/fuzzsupport.h"
#include "usb/fx2firmware.h"

namespace {

using namespace Marlix;

struct Request {
    uint8_t request;
    uint16_t value;
    std::vector<uint8_t> data;
    bool operator==(const Request&) const = default;
};

class RecordingTransport : public AbstractUSBIO {
  public:
    bool hasFirmware() const override { return false; }
    bool startEventPipe() override { return false; }
    bool stopEventPipe() override { return false; }
    bool bulkRead(void*, uint32_t) override { return false; }
    bool bulkWrite(const void*, uint32_t) override { return false; }
    uint32_t driverInfoValue() const override { return 0; }
    bool startStreamBuffer(uint32_t, uint16_t, uint16_t) override { return false; }
    bool stopStreamBuffer() override { return false; }
    bool lockStreamBlock(uint8_t**, uint32_t*) override { return false; }
    bool releaseStreamBlock() override { return false; }
    bool controlTransfer(uint8_t, uint8_t, uint8_t, uint8_t, uint16_t, uint16_t, void*, uint32_t) override {
        return false;
    }
    bool vendorRequestOut(uint8_t request, uint16_t value, uint16_t, void* data, uint32_t length) override {
        Fuzz::Require(length <= kFx2RecordDataMax, "no request carries more than a record's bytes");
        const auto* bytes = static_cast<const uint8_t*>(data);
        requests.push_back({request, value, std::vector<uint8_t>(bytes, bytes + length)});
        return true;
    }

    std::vector<Request> requests;
};

std::vector<Request> expectedRequests(Fx2Image image) {
    std::vector<Request> expected;
    const auto pass = [&](bool external) {
        for (const Fx2HexRecord& record : image) {
            if (record.type != kFx2DataRecord)
                break;
            if ((record.address > kFx2InternalTop) == external)
                expected.push_back({external ? FX2_REQ_FIRMWARE_LOAD_EXTERNAL : FX2_REQ_FIRMWARE_LOAD,
                                    record.address,
                                    std::vector<uint8_t>(record.data, record.data + record.length)});
        }
    };
    pass(true);
    expected.push_back({FX2_REQ_FIRMWARE_LOAD, FX2_CPUCS, {1}});
    pass(false);
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the records' room, so that a walk past the image's end is an overflow the sanitizer sees.
    std::vector<Fx2HexRecord> records(size / sizeof(Fx2HexRecord));
    if (!records.empty())
        std::memcpy(records.data(), data, records.size() * sizeof(Fx2HexRecord));
    const Fx2Image image(records);
    const ObjectRef<RecordingTransport> transport(new RecordingTransport());
    if (!downloadEzUsbImage(*transport, image))
        return 0;
    Fuzz::Require(transport->requests == expectedRequests(image),
                  "a walk that succeeds sends each data record once, in its pass, with its bytes");
    return 0;
}
