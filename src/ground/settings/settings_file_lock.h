#pragma once
// The advisory lock of the settings file, which other programs writing the
// file respect.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tovik {

// Holds an advisory lock (flock on POSIX, LockFileEx on Windows) on the lock
// file, creating it when missing, until the object goes. Shared locks let
// readers in together; an exclusive lock waits for every other holder.
class SettingsFileLock {
public:
    SettingsFileLock(const std::filesystem::path& lock_path, bool exclusive);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    // False when the lock file could not be opened or locked (a folder that
    // does not exist or cannot be written); the reason is in error().
    bool held() const { return held_; }
    const std::string& error() const { return error_; }

private:
    bool held_ = false;
    std::string error_;
    std::intptr_t handle_ = -1;
};

}  // namespace tovik
