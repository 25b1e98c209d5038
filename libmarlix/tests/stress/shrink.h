#pragma once
// Shrinks a call list that breaks a promise: delta debugging over its calls, each candidate
// replayed in a process of its own (a few times, as timing decides some violations), keeping a
// smaller list while the same kind of violation recurs.
#include <string>
#include <vector>

#include "calllist.h"

namespace stress {

struct ShrinkOptions {
    std::string program;                 // this program, to replay with
    std::vector<std::string> replayArgs;  // passed on to each replay
    int tries = 3;
};

// The kind the full list shows (empty when it shows none) and the smallest list found.
struct ShrinkResult {
    std::string kind;
    CallList list;
    int replays = 0;
};

ShrinkResult shrinkCallList(const CallList& list, const ShrinkOptions& options);

}  // namespace stress
