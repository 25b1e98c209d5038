// The VK8's board-unit images in 22-byte records, as the loader walks them: never past the image,
// up to its end record or a record that claims more than 16 bytes, each data record with bytes
// given as it stands, in image order.
#include <algorithm>
#include <span>

#include "models/vk8/busybeeloader.h"
#include "support/fuzzsupport.h"

namespace {

constexpr std::size_t kRecordSize = 22;

bool isDataRecord(const std::uint8_t* record) {
    return record[4] == 0 && record[0] != 0 && record[0] <= 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto records = Marlix::parseBusyBeeImage(std::span(data, size));
    std::size_t at = 0;
    for (const Marlix::BusyBeeRecord& record : records) {
        while (at + kRecordSize <= size && !isDataRecord(data + at)) {
            Fuzz::Require(data[at + 4] != 1 && data[at] <= 16, "nothing after an end or overlong record");
            at += kRecordSize;
        }
        Fuzz::Require(at + kRecordSize <= size, "every record lies within the image");
        Fuzz::Require(record.data.size() == data[at] && record.address == (data[at + 2] | data[at + 3] << 8) &&
                          std::equal(record.data.begin(), record.data.end(), data + at + 5),
                      "a data record as it stands, in image order");
        at += kRecordSize;
    }
    return 0;
}
