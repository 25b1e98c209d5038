#pragma once
// The stream sets of a combined oscilloscope: one block of every participating member makes a set,
// and one read takes one set.
//
// Members announce each filled block by a data-ready event, but an event of a stopped stream may
// still arrive after the next start. The events only say when to look; the members' rings say which
// blocks a set holds. A read that finds a participating member's ring empty waits for that member's
// next block and takes it, and that block's event then completes no further set. When the wait ends
// without the block while other members' blocks of the set were taken, the late block is thrown
// away before the member's next read, so later sets still pair blocks of the same moment.
//
// Events arrive on the members' own threads, reads on callers' threads; one lock guards the counts
// and is never held while a member is read.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Marlix {

class CombinedStreamSets {
  public:
    // Reads the member's oldest block, into the caller's buffers or, with keep false, nowhere;
    // returns the samples per channel it copied, 0 when the member had no block.
    using MemberRead = std::function<std::uint32_t(std::size_t member, bool keep)>;

    explicit CombinedStreamSets(std::size_t memberCount);

    // A stream starts: the members that take part, and how long one block takes to fill. Every
    // count starts again, and a read still waiting gives up.
    void restart(std::vector<bool> participants, std::chrono::nanoseconds blockTime);
    // No more blocks come (the stream stopped or overflowed, the instrument is gone): reads wait no
    // longer, until the next restart.
    void end();

    bool participates(std::size_t member) const;
    // A member's data-ready event; true when it completes a set.
    bool announce(std::size_t member);
    // Reads one set from members 0 to reached - 1; members that do not take part are read as they
    // are. Returns the smallest count read, UINT32_MAX when no member was read.
    std::uint32_t readSet(std::size_t reached, const MemberRead& read);

    // While it lives, the calling thread delivers this member's events: a read on it never waits for
    // that member, whose next event could only come after the read.
    class Delivery {
      public:
        Delivery(const CombinedStreamSets& sets, std::size_t member);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

      private:
        const CombinedStreamSets* previousSets_;
        std::size_t previousMember_;
    };

  private:
    struct Member {
        bool participates = false;
        // Events that no set has counted yet.
        std::int32_t pending = 0;
        // Events still to come of blocks a read already took or gave up: they complete nothing.
        std::int32_t owed = 0;
        // Blocks whose partners a read handed out without them: thrown away before the next read.
        std::int32_t skip = 0;
        // Every event of the stream, for the reads that wait for the next one.
        std::uint64_t announced = 0;
    };

    std::uint32_t readMember(std::size_t member, const MemberRead& read, std::uint64_t run);
    // The member's next block once it is filled; 0 when it does not come in time.
    std::uint32_t takeWhenFilled(std::size_t member, const MemberRead& read, bool keep, std::uint64_t run);
    // After a read in which some members had no block.
    void settle(const std::vector<std::size_t>& missing, const std::vector<std::size_t>& unread, bool taken,
                std::uint64_t run);
    static bool deliveredHere(const CombinedStreamSets& sets, std::size_t member);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Member> members_;
    // Counts the restarts: a read of an earlier stream leaves the counts alone.
    std::uint64_t run_ = 0;
    bool ended_ = true;
    std::chrono::nanoseconds blockTime_{0};
};

}  // namespace Marlix
