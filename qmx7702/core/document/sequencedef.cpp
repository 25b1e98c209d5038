/*
 * Holds a test's sequence as a list of separately allocated items and fills it from a text grid or
 * a binary record. Both ways of filling empty the list first, so earlier item pointers become
 * invalid. Index checks go through inRange, except for insertion, which also accepts the end
 * position.
 */
#include "core/document/sequencedef.h"

#include <algorithm>
#include <limits>

#include "core/base/datafile.h"

namespace {

std::string cell(const std::vector<std::string>& row, std::size_t column) {
    return column < row.size() ? row[column] : std::string();
}

}  // namespace

TSequenceDef::TSequenceDef(const TSequenceDef& source) {
    items_.reserve(source.items_.size());
    for (const auto& item : source.items_)
        items_.push_back(std::make_unique<TSequenceItem>(*item));
}

TSequenceDef& TSequenceDef::operator=(const TSequenceDef& source) {
    // The copy is completed in a temporary and then moved in, so a failure while copying leaves
    // this list unchanged. Being a temporary, it selects the move assignment and not this operator
    // again.
    if (this != &source)
        *this = TSequenceDef(source);
    return *this;
}

TSequenceItem& TSequenceDef::AddItem() {
    return *items_.emplace_back(std::make_unique<TSequenceItem>());
}

TSequenceItem* TSequenceDef::InsertItem(std::int32_t index) {
    // An index equal to GetCount() appends: with 3 items, 0 to 3 are accepted.
    if (index < 0 || index > GetCount())
        return nullptr;
    return items_.insert(items_.begin() + index, std::make_unique<TSequenceItem>())->get();
}

TSequenceItem* TSequenceDef::GetItem(std::int32_t index) {
    return inRange(index) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

const TSequenceItem* TSequenceDef::GetItem(std::int32_t index) const {
    return inRange(index) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TSequenceDef::DeleteItem(std::int32_t index) {
    if (inRange(index))
        items_.erase(items_.begin() + index);
}

std::int32_t TSequenceDef::GetCount() const {
    return static_cast<std::int32_t>(items_.size());
}

std::int32_t TSequenceDef::GetEnabledCount() const {
    return static_cast<std::int32_t>(
        std::count_if(items_.begin(), items_.end(), [](const auto& item) { return item->Enabled != 0; }));
}

void TSequenceDef::LoadFromGrid(const std::vector<std::vector<std::string>>& grid) {
    items_.clear();
    // Starting at 1 skips the header, so 4 rows give 3 items and an empty grid gives none; column
    // 0 is not read.
    for (std::size_t r = 1; r < grid.size(); ++r) {
        const std::vector<std::string>& row = grid[r];
        TSequenceItem& item = AddItem();
        item.Enabled = 1;
        item.Config.SourceConnected = cell(row, 1);
        item.Config.ReceiverConnected = cell(row, 2);
        item.Config.Grounded = cell(row, 3);
        item.Config.ShortCircuited = cell(row, 4);
        item.Config.TapPosition = cell(row, 5);
    }
}

bool TSequenceDef::inRange(std::int32_t index) const {
    return index >= 0 && index < GetCount();
}

bool TSequenceItem::WriteToFile() const {
    return WriteByte(Enabled) && Config.WriteToFile();
}

// Sequence items sit in measurement files only.
bool TSequenceItem::ReadFromFile() {
    return ReadByte(Enabled) && Config.ReadFromFile(false);
}

bool TSequenceDef::WriteToFile() const {
    if (items_.size() > std::numeric_limits<std::uint16_t>::max() ||
        !WriteWord(static_cast<std::uint16_t>(items_.size())))
        return false;
    // Stops at the first item that fails; by then the count and the earlier items have been
    // written.
    return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return item->WriteToFile(); });
}

bool TSequenceDef::ReadFromFile() {
    items_.clear();
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    // A count of 65535 still ends the loop, because i reaches 65535 without wrapping.
    for (std::uint16_t i = 0; i < count; ++i) {
        auto item = std::make_unique<TSequenceItem>();
        if (!item->ReadFromFile())
            return false;
        // Added only once complete, so after a failure the list holds just the whole items before
        // it.
        items_.push_back(std::move(item));
    }
    return true;
}
