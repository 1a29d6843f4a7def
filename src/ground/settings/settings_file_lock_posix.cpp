/*
 * Takes the lock with a blocking flock on a descriptor that the object keeps until its
 * destruction; on failure the reason is stored and the destructor has nothing to close.
 */
#include "settings_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tovik {

SettingsFileLock::SettingsFileLock(const std::filesystem::path& lock_path, bool exclusive) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    int result = 0;
    // A signal can interrupt the wait with EINTR, so only other errors count as failures.
    do {
        result = ::flock(fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    handle_ = fd;
    held_ = true;
}

SettingsFileLock::~SettingsFileLock() {
    if (held_) {
        ::close(static_cast<int>(handle_));  // closing drops the lock
    }
}

}  // namespace tovik
