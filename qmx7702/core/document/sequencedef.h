#pragma once
// The measurement sequence of a test: set-ups run one after the other by the measurement page,
// built from its sequence grid or from a test template and stored in the measurement file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/document/measconfig.h"

struct TSequenceItem {
    std::uint8_t Enabled = 0;  // 1 = the step runs when the sequence runs
    TMeasConfig Config;

    // The binary record: the flag as a byte, then the set-up.
    bool WriteToFile() const;
    bool ReadFromFile();
};

class TSequenceDef {
  public:
    TSequenceDef() = default;
    // Copies are deep: every item is copied, in order.
    TSequenceDef(const TSequenceDef& source);
    TSequenceDef& operator=(const TSequenceDef& source);
    TSequenceDef(TSequenceDef&&) noexcept = default;
    TSequenceDef& operator=(TSequenceDef&&) noexcept = default;
    ~TSequenceDef() = default;

    // Items are held apart, so a pointer to one stays valid while others are added or removed.
    TSequenceItem& AddItem();
    // Position 0 to GetCount(); nullptr and nothing inserted outside that range.
    TSequenceItem* InsertItem(std::int32_t index);
    // nullptr when the index is out of range.
    TSequenceItem* GetItem(std::int32_t index);
    const TSequenceItem* GetItem(std::int32_t index) const;
    // Ignored when the index is out of range.
    void DeleteItem(std::int32_t index);
    std::int32_t GetCount() const;
    std::int32_t GetEnabledCount() const;

    // Replaces the sequence with one enabled default set-up per grid row after the header row
    // (row 0), taking the terminal texts from columns 1 to 5: source, receiver, grounded,
    // short-circuited, tap position. A cell missing from a short row reads as empty.
    void LoadFromGrid(const std::vector<std::vector<std::string>>& grid);

    // The binary record: a word with the count, then each item. The reader empties the list
    // and appends every item read completely; false at the first that is not. More than 65535
    // items cannot be counted and are refused.
    bool WriteToFile() const;
    bool ReadFromFile();

  private:
    bool inRange(std::int32_t index) const;

    std::vector<std::unique_ptr<TSequenceItem>> items_;
};
