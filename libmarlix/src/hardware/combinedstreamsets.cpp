/*
 * Pairs the blocks of several members into sets by counting their events and reading their rings.
 * An event goes through announce, which reports when each participant has one uncounted event;
 * readSet then takes a block per member through readMember and takeWhenFilled, and settle corrects
 * the counts for members that came up empty. The counts are shared under the mutex, while the run
 * number lets a read notice that restart has begun another stream. Reads wait for blocks only
 * between restart and end.
 */
#include "hardware/combinedstreamsets.h"

#include <algorithm>
#include <limits>

namespace Marlix {

namespace {

// A read waits for a member's block at most this much beyond two block times: the members fill
// their blocks at the same moments, so only a busy event thread makes it wait at all.
constexpr std::chrono::seconds kBlockWaitMargin{1};

// Kept per thread and shared by all CombinedStreamSets objects, which is why the object is stored
// next to the member index.
struct DeliveringThread {
    const CombinedStreamSets* sets = nullptr;
    std::size_t member = 0;
};
thread_local DeliveringThread delivering;

}  // namespace

CombinedStreamSets::CombinedStreamSets(std::size_t memberCount) : members_(memberCount) {}

// Remembers the delivery it replaces, so deliveries can nest on one thread; they must end on that
// thread in reverse order.
CombinedStreamSets::Delivery::Delivery(const CombinedStreamSets& sets, std::size_t member)
    : previousSets_(delivering.sets), previousMember_(delivering.member) {
    delivering = DeliveringThread{&sets, member};
}

CombinedStreamSets::Delivery::~Delivery() {
    delivering = DeliveringThread{previousSets_, previousMember_};
}

bool CombinedStreamSets::deliveredHere(const CombinedStreamSets& sets, std::size_t member) {
    return delivering.sets == &sets && delivering.member == member;
}

// Members beyond the end of participants take no part. The new run number makes a waiting read
// give up once notified, and keeps its late corrections off the fresh counts.
void CombinedStreamSets::restart(std::vector<bool> participants, std::chrono::nanoseconds blockTime) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < members_.size(); ++i) {
            members_[i] = Member{};
            members_[i].participates = i < participants.size() && participants[i];
        }
        ++run_;
        ended_ = false;
        blockTime_ = blockTime;
    }
    changed_.notify_all();
}

void CombinedStreamSets::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool CombinedStreamSets::participates(std::size_t member) const {
    std::lock_guard lock(mutex_);
    return members_.at(member).participates;
}

// With two participants at pending 2 and 0, an event of the second gives 2 and 1; the set is
// complete and the counts fall to 1 and 0. An owed event changes no pending count, but still
// raises announced, which waiting reads watch.
bool CombinedStreamSets::announce(std::size_t member) {
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        Member& sender = members_.at(member);
        ++sender.announced;
        if (sender.owed > 0) {
            --sender.owed;
        } else {
            ++sender.pending;
            // Members that do not take part never hold a set back.
            complete = std::none_of(members_.begin(), members_.end(),
                                    [](const Member& m) { return m.participates && m.pending == 0; });
            if (complete) {
                for (Member& m : members_) {
                    if (m.participates) {
                        --m.pending;
                    }
                }
            }
        }
    }
    changed_.notify_all();
    return complete;
}

std::uint32_t CombinedStreamSets::readSet(std::size_t reached, const MemberRead& read) {
    std::uint64_t run = 0;
    std::vector<bool> participants;
    {
        // Copied because the lock is released during the reads, when a restart may change the
        // participants.
        std::lock_guard lock(mutex_);
        run = run_;
        for (const Member& m : members_) {
            participants.push_back(m.participates);
        }
    }
    std::uint32_t result = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::size_t> missing;
    std::vector<std::size_t> unread;
    bool taken = false;
    for (std::size_t i = 0; i < participants.size(); ++i) {
        // Participants from reached on are not read, yet their events were counted for this set,
        // so settle must know of their blocks.
        if (i >= reached) {
            if (participants[i]) {
                unread.push_back(i);
            }
            continue;
        }
        if (!participants[i]) {
            result = std::min(result, read(i, true));
            continue;
        }
        const std::uint32_t got = readMember(i, read, run);
        result = std::min(result, got);
        if (got == 0) {
            missing.push_back(i);
        } else {
            taken = true;
        }
    }
    settle(missing, unread, taken, run);
    return result;
}

// Late blocks of earlier sets come out of the ring first, one per skip, so that the block finally
// kept belongs to this set.
std::uint32_t CombinedStreamSets::readMember(std::size_t member, const MemberRead& read, std::uint64_t run) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (run_ != run || members_[member].skip == 0) {
                break;
            }
        }
        const bool thrownAway = takeWhenFilled(member, read, false, run) != 0;
        std::lock_guard lock(mutex_);
        if (run_ != run) {
            return 0;
        }
        if (!thrownAway) {
            // This set's block has not come either: its event is owed as a kept block's would be.
            ++members_[member].owed;
            return 0;
        }
        --members_[member].skip;
    }
    return takeWhenFilled(member, read, true, run);
}

std::uint32_t CombinedStreamSets::takeWhenFilled(std::size_t member, const MemberRead& read, bool keep,
                                                 std::uint64_t run) {
    std::chrono::steady_clock::time_point deadline;
    {
        std::lock_guard lock(mutex_);
        // A block time of 100 ms gives a limit of 1.2 s, shared by all retries of this call.
        deadline = std::chrono::steady_clock::now() + kBlockWaitMargin + 2 * blockTime_;
    }
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            // Noted before the read, so an event arriving between an empty read and the next lock
            // shows as a difference and is not slept through.
            seen = members_[member].announced;
        }
        const std::uint32_t got = read(member, keep);
        if (got != 0) {
            return got;
        }
        std::unique_lock lock(mutex_);
        if (run_ != run) {
            return 0;
        }
        Member& m = members_[member];
        const bool cameMeanwhile = m.announced != seen;
        if (cameMeanwhile && std::chrono::steady_clock::now() < deadline) {
            continue;
        }
        // The event that completed this set was one of a stopped stream: the block's own event,
        // when it comes, belongs to this read.
        if (keep) {
            ++m.owed;
        }
        // Tested only after an empty read, so blocks already in the ring can still be taken after
        // end.
        if (cameMeanwhile || ended_ || deliveredHere(*this, member)) {
            return 0;
        }
        // The reference m stays valid during the wait, since restart resets the members in place
        // and never resizes the vector.
        changed_.wait_until(lock, deadline, [&] { return m.announced != seen || run_ != run || ended_; });
        if (run_ != run || m.announced == seen) {
            return 0;
        }
    }
}

void CombinedStreamSets::settle(const std::vector<std::size_t>& missing, const std::vector<std::size_t>& unread,
                                bool taken, std::uint64_t run) {
    std::lock_guard lock(mutex_);
    if (run_ != run) {
        return;
    }
    // If another member's block was taken, the missing one must be skipped later. Otherwise the
    // set stays whole and the debt is undone: owed 1 returns to 0, or, if the event has already
    // used it up, pending rises by 1 to count that event again.
    for (const std::size_t i : missing) {
        Member& m = members_[i];
        if (taken) {
            ++m.skip;
        } else if (m.owed > 0) {
            // Nothing was taken: the set is still to come, and so is its event.
            --m.owed;
        } else {
            ++m.pending;
        }
    }
    if (taken) {
        for (const std::size_t i : unread) {
            ++members_[i].skip;
        }
    }
}

}  // namespace Marlix
