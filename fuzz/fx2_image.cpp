// The FX2 firmware record walk, over a transport that records its requests. No request carries more
// than a record's 16 bytes; a walk that succeeds has sent every data record before the first other
// one exactly once, external ones before the CPU is held, internal ones after, each with its bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/objectref.h"
#include "support/fuzzsupport.h"
#include "support/recordingtransport.h"
#include "usb/fx2firmware.h"

namespace {

using namespace Marlix;

std::vector<Fuzz::VendorRequest> expectedRequests(Fx2Image image) {
    std::vector<Fuzz::VendorRequest> expected;
    const auto pass = [&](bool external) {
        for (const Fx2HexRecord& record : image) {
            if (record.type != kFx2DataRecord)
                break;
            if ((record.address > kFx2InternalTop) == external)
                expected.push_back({external ? FX2_REQ_FIRMWARE_LOAD_EXTERNAL : FX2_REQ_FIRMWARE_LOAD,
                                    record.address, 0,
                                    std::vector<uint8_t>(record.data, record.data + record.length)});
        }
    };
    pass(true);
    expected.push_back({FX2_REQ_FIRMWARE_LOAD, FX2_CPUCS, 0, {1}});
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
    const ObjectRef<Fuzz::RecordingTransport> transport(new Fuzz::RecordingTransport());
    const bool loaded = downloadEzUsbImage(*transport, image);
    for (const Fuzz::VendorRequest& request : transport->requests)
        Fuzz::Require(request.data.size() <= kFx2RecordDataMax, "no request carries more than a record's bytes");
    if (!loaded)
        return 0;
    Fuzz::Require(transport->requests == expectedRequests(image),
                  "a walk that succeeds sends each data record once, in its pass, with its bytes");
    return 0;
}
