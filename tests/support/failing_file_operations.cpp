/*
 * Each override first asks fails(), which counts the operation, decides its fate and logs it under
 * one mutex. A refused operation returns the chosen error without reaching the base class, except
 * a write, which still puts down half its bytes. Once the failure has fired, stop_ decides whether
 * later operations are refused too or go through.
 */
#include "failing_file_operations.h"

namespace tovik::test {

namespace fs = std::filesystem;

// installed_ is declared last, so the mutex, counter and log exist before it is built and outlive
// it on destruction.
FailingFileOperations::FailingFileOperations(Kind kind, int nth, std::errc error, bool stop)
    : kind_(kind), nth_(nth), error_(error), stop_(stop), installed_(*this) {}

bool FailingFileOperations::fails(Kind kind, const std::string& line) {
    const std::lock_guard hold(mutex_);
    bool fail = stop_ && failed_;
    // The short circuit counts matching kinds only, and only until the failure. With Kind::Write
    // and nth 2, the run write, rename, write counts 1, 1, 2, and the second write fails.
    if (!fail && !failed_ && (kind_ == Kind::Any || kind_ == kind) && ++seen_ == nth_) {
        fail = true;
        failed_ = true;
    }
    // Logged before the real operation runs, so a line without the mark means it was let through,
    // not that it succeeded.
    operations_.push_back(fail ? line + " FAILED" : line);
    return fail;
}

bool FailingFileOperations::failed() const {
    const std::lock_guard hold(mutex_);
    return failed_;
}

std::vector<std::string> FailingFileOperations::operations() const {
    const std::lock_guard hold(mutex_);
    return operations_;
}

std::error_code FailingFileOperations::read_file(const fs::path& path, std::string& bytes) {
    if (fails(Kind::Read, "read " + path.string())) {
        // Emptied so that a caller's old content cannot pass for what was read.
        bytes.clear();
        return std::make_error_code(error_);
    }
    return FileOperations::read_file(path, bytes);
}

std::error_code FailingFileOperations::write_file(const fs::path& path,
                                                  std::span<const unsigned char> bytes) {
    // The half rounds down: 5 bytes leave 2. The partial write's own result is dropped in favour
    // of the chosen error.
    if (fails(Kind::Write, "write " + path.string())) {
        (void)FileOperations::write_file(path, bytes.first(bytes.size() / 2));
        return std::make_error_code(error_);
    }
    return FileOperations::write_file(path, bytes);
}

std::error_code FailingFileOperations::rename(const fs::path& from, const fs::path& to) {
    if (fails(Kind::Rename, "rename " + from.string() + " -> " + to.string()))
        return std::make_error_code(error_);
    return FileOperations::rename(from, to);
}

std::error_code FailingFileOperations::remove(const fs::path& path) {
    if (fails(Kind::Remove, "remove " + path.string())) return std::make_error_code(error_);
    return FileOperations::remove(path);
}

std::error_code FailingFileOperations::remove_all(const fs::path& path) {
    if (fails(Kind::RemoveAll, "remove_all " + path.string())) return std::make_error_code(error_);
    return FileOperations::remove_all(path);
}

std::error_code FailingFileOperations::create_folders(const fs::path& path) {
    if (fails(Kind::CreateFolders, "create_folders " + path.string()))
        return std::make_error_code(error_);
    return FileOperations::create_folders(path);
}

std::error_code FailingFileOperations::sync_folder(const fs::path& folder) {
    if (fails(Kind::SyncFolder, "sync_folder " + folder.string()))
        return std::make_error_code(error_);
    return FileOperations::sync_folder(folder);
}

std::error_code FailingFileOperations::list_folder(
    const fs::path& folder, std::vector<std::pair<fs::path, fs::file_status>>& items) {
    if (fails(Kind::List, "list " + folder.string())) {
        items.clear();
        return std::make_error_code(error_);
    }
    return FileOperations::list_folder(folder, items);
}

}  // namespace tovik::test
