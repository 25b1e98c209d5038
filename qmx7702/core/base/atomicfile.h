#pragma once
// Whole files written so that no reader ever meets a half-written one: the contents go to a
// temporary file beside the target, which then takes the target's place.
#include <string>

// False, with the target as it was, on any failure: a folder that does not exist, a target
// without any write permission bit (a read-only file is never replaced), a full disk. error,
// when given, says why. A replaced file keeps its permissions.
// Creates a new file beside target, open for writing, that no one else has opened; its path in
// tempPath. -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath);

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);
