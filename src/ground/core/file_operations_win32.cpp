/*
 * Implements the same operations with Win32 calls. Failures pass through win32_file_error, so the
 * causes that file_error_cause names compare equal on Windows too, and folders are detected
 * beforehand to give the same answer as POSIX.
 */
#include "file_operations.h"

#include <windows.h>

namespace tovik {

namespace fs = std::filesystem;

namespace {

// The system's error, with the causes the callers name mapped onto the
// portable conditions they compare against.
std::error_code win32_file_error(DWORD code) {
    // For example, a file held open by another program gives a sharing violation, which is then
    // worded as "permission denied". Codes not listed keep their number and the system's own text.
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return std::make_error_code(std::errc::io_error);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

std::error_code last_file_error() {
    return win32_file_error(GetLastError());
}

// Windows answers "access denied" where a folder stands in the way; the
// callers (and the people reading their messages) are told what POSIX says.
bool is_folder(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::error_code FileOperations::read_file(const fs::path& path, std::string& bytes) {
    bytes.clear();
    if (is_folder(path)) return std::make_error_code(std::errc::is_a_directory);
    // The sharing flags let other programs write, rename or delete the file while it is being
    // read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_file_error();
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            // Taken before CloseHandle, which may replace the thread's last error.
            const std::error_code error = last_file_error();
            CloseHandle(file);
            bytes.clear();
            return error;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return {};
}

std::error_code FileOperations::write_file(const fs::path& path,
                                           std::span<const unsigned char> bytes) {
    if (is_folder(path)) return std::make_error_code(std::errc::is_a_directory);
    // CREATE_ALWAYS empties an existing file. Write sharing is withheld, so a second writer is
    // refused while this handle is open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_file_error();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        // WriteFile takes a 32-bit count, so large data goes in pieces: 0x50000000 bytes are
        // written as 0x40000000 and then 0x10000000.
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD wrote = 0;
        // A write that succeeds with zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            const std::error_code error = last_file_error();
            CloseHandle(file);
            // After such a zero-byte write the last error may be 0, which would read as success,
            // so an input/output error stands in for it.
            return error ? error : std::make_error_code(std::errc::io_error);
        }
        done += wrote;
    }
    if (!FlushFileBuffers(file)) {
        const std::error_code error = last_file_error();
        CloseHandle(file);
        return error;
    }
    if (!CloseHandle(file)) return last_file_error();
    return {};
}

std::error_code FileOperations::rename(const fs::path& from, const fs::path& to) {
    // Only a file moved onto a folder is answered here; when both are folders, the system decides.
    if (!is_folder(from) && is_folder(to)) return std::make_error_code(std::errc::is_a_directory);
    // Without the replace flag the move fails if the target exists. Copying is not allowed for, so
    // a move to another volume fails instead of turning into a copy.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_file_error();
    return {};
}

// NTFS journals its folder entries, and MOVEFILE_WRITE_THROUGH has the
// rename on the disk when it returns.
std::error_code FileOperations::sync_folder(const fs::path&) {
    // With these operations, replace_file_durably can therefore fail only in its write or its
    // rename.
    return {};
}

}  // namespace tovik
