#pragma once
// Listing and deleting the entries of a folder, and their times.
//
// Entries carry the Windows attribute bits the callers select by: a folder has faDirectory,
// anything else faArchive; a name starting with "." adds faHidden, and an entry without any
// write permission bit faReadOnly. Masks use "*" and "?", match letters case-insensitively
// as on Windows, and "*.*" matches every name.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/datetime.h"

inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faSysFile = 0x04;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;
inline constexpr std::uint32_t faAnyFile = 0x3F;

// Clears the list and fills it, sorted by name, with the entries of folder that match the mask
// and have an attribute bit in common with attributes; "." and ".." are left out.
void ListDirectory(std::vector<std::string>& list, const std::string& folder, const std::string& mask,
                   std::uint32_t attributes);
// Clears the list and appends, for each suffix in turn, the entries matching pattern + suffix.
void ListDirectoryMasks(std::vector<std::string>& list, const std::string& folder, const std::string& pattern,
                        std::uint32_t attributes, const std::vector<std::string>& suffixes);
// Deletes the files of the folder that match the mask; failures are ignored.
void DeleteFilesInFolder(const std::string& folder, const std::string& mask);

// The last-write time in UTC, to the second (compare it with NowUtc); 1900-01-01 (kNoDate)
// when the path does not exist or names a folder.
TDateTime GetFileWriteTime(const std::string& path);
