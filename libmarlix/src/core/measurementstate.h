#pragma once
// The oscilloscope's measurement state: one 64-bit word that the caller, the hardware's event thread,
// the software time-out and the fetch change without a lock. Every transition reads the word, checks
// the flags it needs and writes count and flags together in one compare-and-swap.
#include <atomic>
#include <cstdint>

namespace Marlix {

// High half of the word; the low half counts data-ready notifications not yet fetched.
enum MeasurementStateFlags : std::uint32_t {
    MSF_RUNNING = 1,
    MSF_DATA_OVERFLOW = 2,
    MSF_TRIGGERED = 4,
    MSF_CONNECTION_TEST_COMPLETED = 8,
};

class MeasurementState {
  public:
    struct Word {
        std::uint32_t count = 0;
        std::uint32_t flags = 0;
        bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
    };

    Word load() const { return unpack(word_.load()); }
    bool has(std::uint32_t flag) const { return load().has(flag); }

    // Count 0, every flag clear.
    void reset() {
        apply([](Word& w) {
            w = Word{};
            return true;
        });
    }
    void setFlags(std::uint32_t flags) {
        apply([flags](Word& w) {
            w.flags |= flags;
            return true;
        });
    }
    void clearFlags(std::uint32_t flags) {
        apply([flags](Word& w) {
            w.flags &= ~flags;
            return true;
        });
    }
    // While running: add completed to the count and, unless keepRunning, end the measurement.
    bool completeWhileRunning(std::uint32_t completed, bool keepRunning) {
        return apply([=](Word& w) {
            if (!w.has(MSF_RUNNING)) {
                return false;
            }
            w.count = addSaturated(w.count, completed);
            if (!keepRunning) {
                w.flags &= ~MSF_RUNNING;
            }
            return true;
        });
    }
    bool completeConnectionTestWhileRunning() {
        return apply([](Word& w) {
            if (!w.has(MSF_RUNNING)) {
                return false;
            }
            w.flags = (w.flags & ~MSF_RUNNING) | MSF_CONNECTION_TEST_COMPLETED;
            return true;
        });
    }
    // One fetch's claim on the data: false, with nothing changed, when no count is left.
    bool takeCount() {
        return apply([](Word& w) {
            if (w.count == 0) {
                return false;
            }
            --w.count;
            return true;
        });
    }
    // Clears the flag and answers whether it was set, so only one caller ever sees it set.
    bool takeFlag(std::uint32_t flag) {
        return apply([flag](Word& w) {
            if (!w.has(flag)) {
                return false;
            }
            w.flags &= ~flag;
            return true;
        });
    }
    // Sets the flag once per measurement, and only while it runs.
    bool setOnceWhileRunning(std::uint32_t flag) {
        return apply([flag](Word& w) {
            if (!w.has(MSF_RUNNING) || w.has(flag)) {
                return false;
            }
            w.flags |= flag;
            return true;
        });
    }

  private:
    static Word unpack(std::uint64_t word) {
        return Word{static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)};
    }
    static std::uint64_t pack(Word w) { return (std::uint64_t{w.flags} << 32) | w.count; }
    // A count that wrapped would read as no data at all.
    static std::uint32_t addSaturated(std::uint32_t count, std::uint32_t n) {
        return n > UINT32_MAX - count ? UINT32_MAX : count + n;
    }

    // change edits the word and returns true, or returns false to leave it as it is.
    template <class Change>
    bool apply(Change change) {
        std::uint64_t seen = word_.load();
        for (;;) {
            Word next = unpack(seen);
            if (!change(next)) {
                return false;
            }
            if (word_.compare_exchange_weak(seen, pack(next))) {
                return true;
            }
        }
    }

    std::atomic<std::uint64_t> word_{0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

}  // namespace Marlix
