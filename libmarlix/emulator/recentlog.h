#pragma once
// An emulated part's inspection log, which tests read back: only the latest entries are kept, so
// that an instrument driven for hours, as the program drives a scenario's, holds a bounded amount.
// Not locked: its owner's lock covers it.
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

namespace Marlix::Emulator {

template <class Entry>
class RecentLog {
  public:
    // Far more than any test reads back; a few megabytes at most for the largest entries.
    static constexpr std::size_t kKept = 4096;

    void push_back(Entry entry) {
        if (entries_.size() == kKept)
            entries_.pop_front();
        entries_.push_back(std::move(entry));
    }
    const Entry& back() const { return entries_.back(); }
    void clear() { entries_.clear(); }
    // Oldest first.
    std::vector<Entry> entries() const { return {entries_.begin(), entries_.end()}; }

  private:
    std::deque<Entry> entries_;
};

}  // namespace Marlix::Emulator
