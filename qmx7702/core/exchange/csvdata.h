#pragma once
// A CSV file collected in memory as rows of text fields and written out in one pass. The
// measurement and analysis exports share this frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TCSVRow = std::vector<std::string>;

class TCSVData {
  public:
    // Takes the row over; false (and nothing added) when it cannot be stored.
    bool AddRow(std::unique_ptr<TCSVRow> row);
    std::int32_t GetCount() const;
    // nullptr when out of range.
    const TCSVRow* GetRow(std::int32_t index) const;

    // Every field quoted when it needs it (CsvQuote) and followed by ",", so a row that is not
    // empty ends with a comma; every row ends with CR LF. UTF-8, the system code page.
    std::string ToText() const;
    // Writes ToText to path, replacing the file only once it is complete.
    bool WriteToFile(const std::string& path) const;

  private:
    std::vector<std::unique_ptr<TCSVRow>> rows_;
};

// A number as a CSV field: general number text with up to 15 significant digits and the
// program's decimal separator; empty for NaN.
std::string CsvNumber(double value);

// Option: the exports add the set-up and nameplate sections.
extern std::uint8_t CsvWithSettings;
