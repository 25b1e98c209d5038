#pragma once
// Tables worked out from a circuit's system over one level and its outputs, shared by every steady
// state whose matrices are the same to the bit: a new generator setting that keeps the level
// duration (a new amplitude or waveform, a setting played again) then costs no new table.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

#include "emulator/smallmatrix.h"

namespace Marlix::Emulator {

// What a table is worked out from.
struct ResponseTableKey {
    Matrix generator;  // the system with the level as a held input, over one level
    Matrix c;
    Matrix d;
};

// Bit for bit: two keys equal here give tables equal bit for bit.
bool sameBits(const ResponseTableKey& a, const ResponseTableKey& b);

template <class Table>
class ResponseTables {
  public:
    // The table of key, built by build (outside the lock) when none is kept; the least recently
    // asked goes when more than kKept are kept.
    std::shared_ptr<const Table> obtain(const ResponseTableKey& key, const std::function<Table()>& build) {
        if (auto found = find(key))
            return found;
        auto built = std::make_shared<const Table>(build());
        std::shared_ptr<const Table> dropped;
        std::lock_guard lock(mutex_);
        // Another thread may have built the same meanwhile: one copy is kept and handed out.
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (sameBits(it->first, key))
                return it->second;
        kept_.emplace_front(key, built);
        if (kept_.size() > kKept) {
            dropped = std::move(kept_.back().second);  // freed after the lock
            kept_.pop_back();
        }
        return built;
    }

  private:
    static constexpr std::size_t kKept = 4;

    std::shared_ptr<const Table> find(const ResponseTableKey& key) {
        std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (!sameBits(it->first, key))
                continue;
            kept_.splice(kept_.begin(), kept_, it);
            return kept_.front().second;
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::list<std::pair<ResponseTableKey, std::shared_ptr<const Table>>> kept_;
};

}  // namespace Marlix::Emulator
