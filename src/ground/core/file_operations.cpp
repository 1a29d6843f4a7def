/*
 * Holds the portable half of the file operations, the switch that chooses which implementation is
 * in force, the wording of failures and the durable replace. The disk operations built on
 * std::filesystem use its error_code overloads, so failures come back as values.
 * replace_file_durably asks file_operations() for the current implementation once and runs its
 * steps on that one.
 */
#include "file_operations.h"

#include <atomic>

namespace tovik {

namespace fs = std::filesystem;

namespace {

FileOperations& system_file_operations() {
    static FileOperations operations;
    return operations;
}

// Null stands for the system's operations. The pointer owns nothing, so an override's object must
// outlive its use here.
std::atomic<FileOperations*> operations_in_force{nullptr};

}  // namespace

std::error_code FileOperations::remove(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    return error;
}

std::error_code FileOperations::remove_all(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return error;
}

std::error_code FileOperations::create_folders(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return error;
}

// Status follows links, so a link is listed with its target's type. After an error, items may hold
// the part gathered so far.
std::error_code FileOperations::list_folder(
    const fs::path& folder, std::vector<std::pair<fs::path, fs::file_status>>& items) {
    items.clear();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return error;
    for (; it != fs::directory_iterator();) {
        std::error_code status_error;
        const fs::file_status status = it->status(status_error);
        if (status_error && status_error != std::errc::no_such_file_or_directory)
            return status_error;
        if (!status_error) items.emplace_back(it->path(), status);
        // Advanced by hand, because ++ on the iterator would throw on an error.
        it.increment(error);
        if (error) return error;
    }
    return {};
}

std::error_code FileOperations::available_space(const fs::path& path, std::uint64_t& bytes) {
    std::error_code error;
    const fs::space_info info = fs::space(path, error);
    // A failed fs::space fills its fields with the largest value, which would read as an enormous
    // free space.
    bytes = error ? 0 : info.available;
    return error;
}

FileOperations& file_operations() {
    FileOperations* operations = operations_in_force.load();
    return operations ? *operations : system_file_operations();
}

// Remembers what was in force, so overrides can nest as long as they end in reverse order.
FileOperationsOverride::FileOperationsOverride(FileOperations& operations)
    : previous_(operations_in_force.exchange(&operations)) {}

FileOperationsOverride::~FileOperationsOverride() {
    operations_in_force.store(previous_);
}

std::string file_error_cause(const std::error_code& error) {
    if (error == std::errc::no_space_on_device) return "no space left on the disk";
    if (error == std::errc::io_error) return "an input/output error";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return "permission denied";
    if (error == std::errc::read_only_file_system) return "the disk is read-only";
    if (error == std::errc::file_too_large) return "the file is too large";
    // The text is placed in brackets mid-sentence, so "No such file" becomes "no such file".
    std::string text = error.message();
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z')
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    return text;
}

std::string file_failure(std::string_view words, const fs::path& path, int cause) {
    return std::string(words) + " " + path.string() + " (" +
           (cause != 0 ? file_error_cause(std::error_code(cause, std::generic_category()))
                       : std::string("the system gave no reason")) +
           ")";
}

// failed_step is set before each step, so it reads SyncFolder after a success too; only the
// returned error tells the two apart. The temporary file sits beside the target, which keeps the
// rename within one folder.
std::error_code replace_file_durably(const fs::path& target, std::span<const unsigned char> bytes,
                                     const char* temporary_suffix, ReplaceStep& failed_step) {
    FileOperations& operations = file_operations();
    fs::path temporary = target;
    temporary += temporary_suffix;
    failed_step = ReplaceStep::Write;
    std::error_code error = operations.write_file(temporary, bytes);
    if (!error) {
        failed_step = ReplaceStep::Rename;
        error = operations.rename(temporary, target);
    }
    if (error) {
        std::error_code ignored;
        // The result of the removal is dropped so that the caller gets the first failure.
        if (!fs::is_directory(fs::symlink_status(temporary, ignored))) operations.remove(temporary);
        return error;
    }
    failed_step = ReplaceStep::SyncFolder;
    const fs::path folder = target.parent_path();
    // A bare name such as "save.dat" has an empty parent path, which stands for the current
    // folder.
    return operations.sync_folder(folder.empty() ? fs::path(".") : folder);
}

}  // namespace tovik
