/*
 * Replaces a file in one step: the contents go to a newly created file in the same folder, are
 * flushed to disk, and the file is renamed over the target. The first failure is kept as the
 * reason, the steps that depend on it are skipped and the temporary file is removed.
 */
#include "core/base/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

bool fail(std::string* error, const std::string& path, const std::string& why) {
    if (error)
        *error = path + ": " + why;
    return false;
}

std::string errnoText() {
    return std::strerror(errno);
}


// A write may take only part of the bytes, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t written = ::write(fd, contents.data() + done, contents.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
    if (path.empty())
        return fail(error, path, "no file name");
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        return fail(error, path, "is a folder");
    // Renaming needs write permission on the folder, not on the file, so without this test a
    // read-only target would be replaced.
    if (exists && (target.st_mode & 0222) == 0)
        return fail(error, path, "is read-only");

    std::string tempPath;
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0)
        return fail(error, path, "cannot create a temporary file (" + errnoText() + ")");
    std::string why;
    if (exists && ::fchmod(fd, target.st_mode & 07777) != 0)
        why = errnoText();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (why.empty() && (!writeAll(fd, contents) || ::fsync(fd) != 0))
        why = errnoText();
    if (::close(fd) != 0 && why.empty())
        why = errnoText();
    if (why.empty() && std::rename(tempPath.c_str(), path.c_str()) != 0)
        why = errnoText();
    if (why.empty())
        return true;
    ::unlink(tempPath.c_str());
    return fail(error, path, why);
}

int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(random()));
        tempPath = target + suffix;
        // O_EXCL refuses a name already in use, so no existing file is overwritten.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
