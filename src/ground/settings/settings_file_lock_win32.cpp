/*
 * Locks one byte of the lock file through LockFileEx; the destructor unlocks that same byte before
 * closing the handle. A failed open or lock turns the system's error code into text and leaves
 * held_ false, so the destructor then touches nothing.
 */
#include "settings_file_lock.h"

#include <windows.h>

#include <string>

namespace tovik {

namespace {

std::string system_reason(DWORD code) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through this argument, hence the cast; LocalFree must release it.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length != 0 && text != nullptr ? std::string(text, length)
                                                        : "error " + std::to_string(code);
    if (text != nullptr) {
        LocalFree(text);
    }
    // Drops the usual ending of system messages: "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

}  // namespace

SettingsFileLock::SettingsFileLock(const std::filesystem::path& lock_path, bool exclusive) {
    HANDLE file = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = system_reason(GetLastError());
        return;
    }
    OVERLAPPED at{};  // the lock covers the first byte, whether or not it exists
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is granted.
    if (!LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at)) {
        // Read before CloseHandle, which may change the last error.
        error_ = system_reason(GetLastError());
        CloseHandle(file);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    held_ = true;
}

SettingsFileLock::~SettingsFileLock() {
    if (held_) {
        HANDLE file = reinterpret_cast<HANDLE>(handle_);
        OVERLAPPED at{};
        UnlockFileEx(file, 0, 1, 0, &at);
        CloseHandle(file);
    }
}

}  // namespace tovik
