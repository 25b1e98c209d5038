/*
 * Lists folder entries by mask and attribute bits, and builds deletion by mask on that listing.
 * ListDirectory gives each entry its bits and keeps it when the mask matches and a wanted bit is
 * set. The other list functions call it and take over its tolerance of errors.
 */
#include "core/base/folderentries.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::uint32_t attributesOf(const fs::directory_entry& entry, const std::string& name) {
    std::error_code ec;
    std::uint32_t attributes = entry.is_directory(ec) ? faDirectory : faArchive;
    if (name.front() == '.')
        attributes |= faHidden;
    const fs::perms permissions = entry.status(ec).permissions();
    if (!ec && (permissions & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
                   fs::perms::none)
        attributes |= faReadOnly;
    return attributes;
}

bool matches(const std::string& mask, const std::string& name) {
    // fnmatch would want a dot in the name for "*.*", so "README" matches only through the first
    // test.
    return mask == "*.*" || ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

}  // namespace

void ListDirectory(std::vector<std::string>& list, const std::string& folder, const std::string& mask,
                   std::uint32_t attributes) {
    list.clear();
    std::error_code ec;
    // An error ends the loop without a throw: a folder that cannot be opened gives an empty list,
    // a later failure keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // One common bit is enough: a write-protected folder has 0x10 | 0x01 = 0x11 and is
        // selected by faReadOnly alone as well as by faDirectory.
        if (matches(mask, name) && (attributesOf(*it, name) & attributes) != 0)
            list.push_back(name);
    }
    std::sort(list.begin(), list.end());
}

void ListDirectoryMasks(std::vector<std::string>& list, const std::string& folder, const std::string& pattern,
                        std::uint32_t attributes, const std::vector<std::string>& suffixes) {
    list.clear();
    std::vector<std::string> found;
    for (const std::string& suffix : suffixes) {
        ListDirectory(found, folder, pattern + suffix, attributes);
        // Names are sorted within one suffix only, and a name that matches two suffixes appears
        // twice.
        list.insert(list.end(), found.begin(), found.end());
    }
}

void DeleteFilesInFolder(const std::string& folder, const std::string& mask) {
    std::vector<std::string> names;
    // The names are collected first, so nothing is deleted while the folder is being iterated.
    ListDirectory(names, folder, mask, faAnyFile);
    const fs::path base(folder);
    // unlink leaves folders alone, as deleting a file does on Windows.
    for (const std::string& name : names)
        ::unlink((base / name).c_str());
}

TDateTime GetFileWriteTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return kNoDate;
    return UnixTimeToDateTime(static_cast<std::int64_t>(info.st_mtim.tv_sec));
}
