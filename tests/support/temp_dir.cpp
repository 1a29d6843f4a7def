/*
 * Makes uniquely named folders, deletes them without letting a failed removal throw out of the
 * destructor, and hands tests a process-wide scratch prefix.
 */
#include "temp_dir.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tovik::test {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // The random number separates processes, the counter objects within one.
    path_ = std::filesystem::temp_directory_path() /
            ("tovik-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const std::string& run_scratch_prefix() {
    static const TempDir folder;
    // Statics go in reverse order: this string first, then the folder with its files.
    static const std::string prefix = (folder.path() / "").string();
    return prefix;
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tovik::test
