#pragma once
// The file operations that the settings file, the memory card and its
// backups change the disk with, behind one interface: every one answers an
// error code instead of throwing, so the caller can name the cause, and a
// test can put in an implementation that fails the operation it chooses.
//
// A durable replace is: write_file (which flushes the file to the disk),
// rename over the old file, then sync_folder of the folder, so that a power
// cut leaves either the old file or the whole new one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tovik {

class FileOperations {
public:
    virtual ~FileOperations() = default;

    // The whole file; no_such_file_or_directory when it does not exist.
    virtual std::error_code read_file(const std::filesystem::path& path, std::string& bytes);
    // Creates or truncates the file, writes every byte and flushes it to the
    // disk before closing it.
    virtual std::error_code write_file(const std::filesystem::path& path,
                                       std::span<const unsigned char> bytes);
    // Moves from over to (replacing a file there) in one step.
    virtual std::error_code rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to);
    // Removes a file or an empty folder; a missing one is no error.
    virtual std::error_code remove(const std::filesystem::path& path);
    // Removes a folder with everything in it; a missing one is no error.
    virtual std::error_code remove_all(const std::filesystem::path& path);
    virtual std::error_code create_folders(const std::filesystem::path& path);
    // The folder's items (not those of its subfolders) with their status;
    // an item that vanished during the listing is left out.
    virtual std::error_code list_folder(
        const std::filesystem::path& folder,
        std::vector<std::pair<std::filesystem::path, std::filesystem::file_status>>& items);
    // Flushes the folder's own entries (names made, renamed or removed) to
    // the disk; nothing to do where the system keeps them itself.
    virtual std::error_code sync_folder(const std::filesystem::path& folder);
    // The bytes free to this user on the disk that holds `path` (which
    // exists).
    virtual std::error_code available_space(const std::filesystem::path& path,
                                            std::uint64_t& bytes);
};

// The operations in force: the system's, unless a test has put in others.
FileOperations& file_operations();

// Puts other operations in force for the object's lifetime (tests).
class FileOperationsOverride {
public:
    explicit FileOperationsOverride(FileOperations& operations);
    ~FileOperationsOverride();
    FileOperationsOverride(const FileOperationsOverride&) = delete;
    FileOperationsOverride& operator=(const FileOperationsOverride&) = delete;

private:
    FileOperations* previous_;
};

// The cause of a failed operation as a person reads it: "no space left on
// the disk", "an input/output error", "permission denied", or the system's
// own text for the others.
std::string file_error_cause(const std::error_code& error);

// `words`, the path and the cause of an errno value in brackets ("the system
// gave no reason" for 0): "Cannot create extracted script /a/b.bmp (no such
// file or directory)".
std::string file_failure(std::string_view words, const std::filesystem::path& path, int cause);

// The steps of replace_file_durably.
enum class ReplaceStep { Write, Rename, SyncFolder };

// write_file beside the target ("<target><suffix>"), rename over it and
// sync the folder. On a failure of the write or the rename the temporary
// file is removed (not a folder someone put in its place) and the target is
// as it was; a failed sync comes after the rename. Answers the first failure
// and, in failed_step, where it came.
std::error_code replace_file_durably(const std::filesystem::path& target,
                                     std::span<const unsigned char> bytes,
                                     const char* temporary_suffix, ReplaceStep& failed_step);

}  // namespace tovik
