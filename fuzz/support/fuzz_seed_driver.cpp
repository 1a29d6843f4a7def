// A fuzz target built as a plain program: each input named on the command
// line (a file, or every file of a folder, in name order) goes through the
// target's LLVMFuzzerTestOneInput once, after an empty input, as libFuzzer
// runs a corpus before it mutates anything. The test command builds every
// target this way under the sanitizers and runs it over its seeds, so a
// target that no longer builds, or that stops on one of its seeds, fails
// there. Arguments starting with '-' (libFuzzer's options) are skipped.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Only some targets have one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

void run_one(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz seeds: cannot read %s\n", path.string().c_str());
        std::exit(2);
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    // The inputs are listed after the target's start, which may write seeds
    // of its own into a folder it is given.
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument[0] == '-') continue;
        const fs::path path(argument);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
                if (entry.is_regular_file(error)) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.push_back(path);
        }
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (const fs::path& input : inputs) run_one(input);
    std::printf("fuzz seeds: %zu inputs ran\n", inputs.size() + 1);
    return 0;
}
