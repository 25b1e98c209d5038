#pragma once
// The records of a device's trigger inputs or outputs, one per hardware description, in the
// descriptions' order. Each record's setting pair is also listed in the owner's settings block.
#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix {

template <class Record, class Owner, class Info, class Settings>
class TriggerRecordList {
  public:
    void init(Owner* owner, const std::vector<std::unique_ptr<Info>>& infos, std::vector<Settings*>& settings) {
        for (const auto& info : infos) {
            records_.push_back(std::make_unique<Record>(owner, info.get()));
            settings.push_back(&records_.back()->settings());
        }
    }
    std::uint16_t count() const { return static_cast<std::uint16_t>(records_.size()); }
    Record* at(std::uint16_t index) const { return index < records_.size() ? records_[index].get() : nullptr; }

  private:
    std::vector<std::unique_ptr<Record>> records_;
};

}  // namespace Marlix
