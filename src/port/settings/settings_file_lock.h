#pragma once
// The two file operations of the settings file that differ by platform: an
// advisory lock that other programs writing the file respect, and moving a
// finished temporary file over the file in one step.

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

// Flushes the written temporary file to the disk and renames it over target
// in one step. Returns false (the target untouched) with the system's reason
// in reason.
bool replace_settings_file(const std::filesystem::path& temporary,
                           const std::filesystem::path& target, std::string& reason);

}  // namespace tovik
