/*
 * Stores and loads the nameplate by walking one table of member pointers, then handling the notes.
 * Writer and reader share the table, so their order cannot drift apart; moving an entry would put
 * the texts of existing files into the wrong fields.
 */
#include "core/document/dutinfo.h"

#include <array>

#include "core/base/datafile.h"

namespace {

// The record's order of the 16 texts.
constexpr std::array kTexts = {
    &TDUTInfo::Type,        &TDUTInfo::Built,        &TDUTInfo::SerialNumber, &TDUTInfo::Manufacturer,
    &TDUTInfo::Description, &TDUTInfo::User,         &TDUTInfo::Location,     &TDUTInfo::InventoryNumber,
    &TDUTInfo::Item1Title,  &TDUTInfo::Item1Content, &TDUTInfo::Item2Title,   &TDUTInfo::Item2Content,
    &TDUTInfo::Item3Title,  &TDUTInfo::Item3Content, &TDUTInfo::Item4Title,   &TDUTInfo::Item4Content,
};

}  // namespace

bool TDUTInfo::WriteToFile() const {
    for (const auto text : kTexts) {
        if (!WriteWideLine(this->*text))
            return false;
    }
    return WriteStringList(Notes);
}

bool TDUTInfo::ReadFromFile() {
    for (const auto text : kTexts) {
        if (!ReadWideLine(this->*text))
            return false;
    }
    return ReadStringList(Notes);
}
