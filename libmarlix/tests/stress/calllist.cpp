/*
 * Stores a call list as text and reads it back, leaving each call's line to textOf and parseCall.
 * Reading stops at the first bad line and returns no partial list.
 */
#include "calllist.h"

#include <fstream>
#include <sstream>

namespace stress {

std::optional<CallList> readCallList(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    CallList list;
    std::string line;
    std::string word;
    // The scenario is read up to white space, so a name holding a space makes the seed fail to
    // parse.
    if (!std::getline(in, line) || !(std::istringstream(line) >> word >> list.scenario >> list.seed) ||
        word != "stress") {
        error = path + ": the first line is not \"stress <scenario> <seed>\"";
        return std::nullopt;
    }
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty())
            continue;
        const auto call = parseCall(line);
        if (!call) {
            error = path + ":" + std::to_string(number) + ": no call: " + line;
            return std::nullopt;
        }
        list.calls.push_back(*call);
    }
    return list;
}

bool writeCallList(const std::string& path, const CallList& list) {
    std::ofstream out(path);
    out << "stress " << list.scenario << " " << list.seed << "\n";
    for (const Call& call : list.calls)
        out << textOf(call) << "\n";
    return static_cast<bool>(out);
}

}  // namespace stress
