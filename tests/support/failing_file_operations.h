#pragma once
// File operations that fail where a test says: the nth operation of a kind
// (counted from 1) answers the chosen error, and with `stop` every operation
// after it fails the same way, as if the program had been killed there. A
// write that fails has written the first half of its bytes, as a disk that
// fills part-way does. Installed for its lifetime; records every operation.

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "file_operations.h"

namespace tovik::test {

class FailingFileOperations : public FileOperations {
public:
    enum class Kind {
        Read,
        Write,
        Rename,
        Remove,
        RemoveAll,
        CreateFolders,
        SyncFolder,
        List,
        Any
    };

    FailingFileOperations(Kind kind, int nth, std::errc error, bool stop = false);

    std::error_code read_file(const std::filesystem::path& path, std::string& bytes) override;
    std::error_code write_file(const std::filesystem::path& path,
                               std::span<const unsigned char> bytes) override;
    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override;
    std::error_code remove(const std::filesystem::path& path) override;
    std::error_code remove_all(const std::filesystem::path& path) override;
    std::error_code create_folders(const std::filesystem::path& path) override;
    std::error_code sync_folder(const std::filesystem::path& folder) override;
    std::error_code list_folder(
        const std::filesystem::path& folder,
        std::vector<std::pair<std::filesystem::path, std::filesystem::file_status>>& items)
        override;

    // Whether the chosen operation was reached (a case that never reaches
    // it tests nothing).
    bool failed() const;
    // "write <path>", "rename <from> -> <to>", ... in order, each with
    // " FAILED" when it failed.
    std::vector<std::string> operations() const;

private:
    bool fails(Kind kind, const std::string& line);

    Kind kind_;
    int nth_;
    std::errc error_;
    bool stop_;
    mutable std::mutex mutex_;
    int seen_ = 0;
    bool failed_ = false;
    std::vector<std::string> operations_;
    FileOperationsOverride installed_;
};

}  // namespace tovik::test
