#pragma once
#include <string>

// A file that exists and has no write permission bit, what Windows calls read-only. Checked by
// the bits, not by access(), which says yes to root.
bool IsReadOnlyFile(const std::string& path);
