/*
 * Runs each candidate list through a shell command and judges it by the first violation line the
 * replay prints or, without one, by how the process ended. The full list goes first and settles
 * which kind to hold on to. Then one chunk at a time is left out, in ever finer chunks, until no
 * single call can be dropped or fewer than two remain. All replays share one scratch file, named
 * after the process id.
 */
#include "shrink.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace stress {
namespace {

// Inside single quotes the shell has no escape, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The violation kind one replay of the list reports; empty for none. A crash counts as "crash".
std::string replayKind(const CallList& list, const ShrinkOptions& options, const std::string& file) {
    if (!writeCallList(file, list))
        return "";
    std::string command = quoted(options.program) + " --replay " + quoted(file);
    for (const std::string& arg : options.replayArgs)
        command += " " + quoted(arg);
    command += " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string kind;
    char line[4096];
    // Reads on to the end after the kind is found, so the replay never writes into a closed pipe.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        // The kind is the word after the 10 characters of the prefix: in "violation late fetch"
        // the next space is at 14, so 4 characters, "late", are taken.
        if (kind.empty() && text.rfind("violation ", 0) == 0)
            kind = text.substr(10, text.find(' ', 10) - 10);
    }
    const int status = ::pclose(pipe);
    // Exit codes 0 and 2 do not count as a crash. When the shell outlives a program killed by a
    // signal, it exits with 128 plus the signal's number, such as 139 for signal 11, which lands
    // here.
    if (kind.empty() && WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)
        kind = "crash";
    if (kind.empty() && WIFSIGNALED(status))
        kind = "crash";
    return kind;
}

}  // namespace

ShrinkResult shrinkCallList(const CallList& list, const ShrinkOptions& options) {
    ShrinkResult result;
    result.list = list;
    const std::string file = "/tmp/stress-shrink-" + std::to_string(::getpid()) + ".calls";
    // An empty kind accepts whatever violation comes and records it. One match is enough, so a
    // rejected candidate costs all the tries.
    const auto recurs = [&](const CallList& candidate, const std::string& kind) {
        for (int attempt = 0; attempt < options.tries; ++attempt) {
            ++result.replays;
            const std::string seen = replayKind(candidate, options, file);
            if (kind.empty() ? !seen.empty() : seen == kind) {
                if (kind.empty())
                    result.kind = seen;
                return true;
            }
        }
        return false;
    };
    if (!recurs(list, "")) {
        std::remove(file.c_str());
        return result;
    }
    std::cerr << "shrinking a " << result.kind << " violation of " << list.calls.size() << " calls\n";
    std::size_t parts = 2;
    while (result.list.calls.size() >= 2) {
        const std::vector<Call>& calls = result.list.calls;
        // Rounded up, so 10 calls in 3 parts make chunks of 4, 4 and 2; the erase below clamps the
        // last one.
        const std::size_t chunk = (calls.size() + parts - 1) / parts;
        bool reduced = false;
        for (std::size_t from = 0; from < calls.size(); from += chunk) {
            CallList candidate = result.list;
            candidate.calls.erase(candidate.calls.begin() + static_cast<std::ptrdiff_t>(from),
                                  candidate.calls.begin() + static_cast<std::ptrdiff_t>(std::min(from + chunk, calls.size())));
            if (recurs(candidate, result.kind)) {
                // This changes the list that calls refers to, so the loop must be left before from
                // and chunk are used again.
                result.list = candidate;
                // One part fewer keeps the chunk size: 12 calls in 4 parts lose 3, and the 9 left
                // in 3 parts are again cut by 3.
                parts = std::max<std::size_t>(parts - 1, 2);
                reduced = true;
                std::cerr << "  " << result.list.calls.size() << " calls\n";
                break;
            }
        }
        if (!reduced) {
            // Here each chunk was a single call and none could go.
            if (parts >= result.list.calls.size())
                break;
            parts = std::min(parts * 2, result.list.calls.size());
        }
    }
    std::remove(file.c_str());
    return result;
}

}  // namespace stress
