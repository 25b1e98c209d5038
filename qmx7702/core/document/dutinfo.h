#pragma once
// The nameplate of the transformer under test. One per test document; analysis curves taken
// from a measurement carry a copy. Copies are deep.
#include <string>
#include <vector>

struct TDUTInfo {
    // The binary record, the report and the CSV section store the 16 texts in this order.
    std::string Type;
    std::string Built;
    std::string SerialNumber;
    std::string Manufacturer;
    std::string Description;
    std::string User;
    std::string Location;
    std::string InventoryNumber;
    std::string Item1Title;
    std::string Item1Content;
    std::string Item2Title;
    std::string Item2Content;
    std::string Item3Title;
    std::string Item3Content;
    std::string Item4Title;
    std::string Item4Content;
    std::vector<std::string> Notes;

    // The binary record of the measurement and analysis files: the 16 texts as wide lines,
    // then the notes. A failed read leaves the fields read so far changed.
    bool WriteToFile() const;
    bool ReadFromFile();
};
