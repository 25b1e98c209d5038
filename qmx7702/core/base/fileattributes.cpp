/*
 * Tests the write permission bits of a path; a failed stat gives false.
 */
#include "core/base/fileattributes.h"

#include <sys/stat.h>

bool IsReadOnlyFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}
