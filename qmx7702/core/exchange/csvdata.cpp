/*
 * Collects rows of text fields, joins them into one CSV text and writes that to disk in a single
 * step. Rows are owned by the list once added, and GetRow only lends them out.
 */
#include "core/exchange/csvdata.h"

#include <cmath>
#include <new>

#include "core/base/atomicfile.h"
#include "core/base/log.h"
#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"

std::uint8_t CsvWithSettings = 0;

bool TCSVData::AddRow(std::unique_ptr<TCSVRow> row) {
    // ToText dereferences every stored row unchecked, so a null one must not get in.
    if (!row)
        return false;
    try {
        rows_.push_back(std::move(row));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::int32_t TCSVData::GetCount() const {
    return static_cast<std::int32_t>(rows_.size());
}

const TCSVRow* TCSVData::GetRow(std::int32_t index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

std::string TCSVData::ToText() const {
    std::string text;
    for (const auto& row : rows_) {
        for (const std::string& field : *row) {
            text += CsvQuote(field);
            // The rows {a, b} and {} give "a,b," and then a blank line.
            text += ',';
        }
        text += "\r\n";
    }
    return text;
}

bool TCSVData::WriteToFile(const std::string& path) const {
    // ToText is inside the try as well, since building a large text can run out of memory.
    try {
        std::string reason;
        if (WriteFileAtomically(path, ToText(), &reason))
            return true;
        LogError("CSV export: " + reason);
    } catch (const std::exception& e) {
        LogError("CSV export of \"" + path + "\": " + e.what());
    }
    return false;
}

std::string CsvNumber(double value) {
    // Only NaN becomes an empty field; an infinite value still goes to FormatNumber.
    return std::isnan(value) ? std::string() : FormatNumber(value, 15);
}
