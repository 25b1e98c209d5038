// The user's text record in the instrument EEPROM: a text that parses builds a record that parses
// to the same text.
#include <array>
#include <string>

#include "support/fuzzsupport.h"
#include "usb/eepromtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < Marlix::kEepromTextRecordSize)
        return 0;
    std::string text;
    if (!Marlix::parseEepromTextRecord(Marlix::ConstEepromTextRecord(data, Marlix::kEepromTextRecordSize), text))
        return 0;
    Fuzz::Require(text.size() <= Marlix::kEepromTextMaximum, "a parsed text fits the record");
    std::array<std::uint8_t, Marlix::kEepromTextRecordSize> record{};
    Marlix::buildEepromTextRecord(record, text);
    std::string again;
    Fuzz::Require(Marlix::parseEepromTextRecord(record, again), "a record built from a parsed text parses");
    Fuzz::Require(again == text, "a record built from a parsed text gives the same text");
    return 0;
}
