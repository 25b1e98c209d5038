#pragma once
// A call list file: its first line names the scenario and the seed ("stress <scenario> <seed>"),
// each further line one call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls.h"

namespace stress {

struct CallList {
    std::string scenario;
    uint64_t seed = 0;
    std::vector<Call> calls;
};

// Nothing, with the reason in error, for a file that cannot be read or a line that names no call.
std::optional<CallList> readCallList(const std::string& path, std::string& error);
bool writeCallList(const std::string& path, const CallList& list);

}  // namespace stress
