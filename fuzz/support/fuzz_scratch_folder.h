#pragma once
// The folder a fuzz target that reads files writes each input into: one per
// process under the system's temporary folder, removed when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace tovik::fuzz {

inline const std::filesystem::path& scratch_folder_path(std::string_view target) {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (std::string(target) + "." + std::to_string(getpid()));
    return folder;
}

// Names the folder (call once, from LLVMFuzzerInitialize) and arranges its
// removal at exit.
inline void make_scratch_folder(std::string_view target) {
    (void)scratch_folder_path(target);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_folder_path({}), ignored);
    });
}

// The folder emptied for the next input.
inline const std::filesystem::path& fresh_scratch_folder() {
    const std::filesystem::path& folder = scratch_folder_path({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace tovik::fuzz
