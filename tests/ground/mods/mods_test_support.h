#pragma once
// Helpers of the mods tests: temporary folders, whole files, outside tools
// (Info-ZIP zip and unzip, Python) and patching archive bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "binary_writer.h"
#include "temp_dir.h"

namespace tovik::mods_test {

using Bytes = std::vector<std::uint8_t>;

// The shared temporary folder of the test support.
using TempDir = tovik::test::TempDir;

Bytes bytes_of(std::string_view text);
Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes pseudo_random(std::size_t size, std::uint32_t seed);
// Text-like bytes that compress well but not trivially.
Bytes words(std::size_t size, std::uint32_t seed);

// True when the shell finds the program (never under Wine).
bool tool_on_path(const std::string& name);
// The first python3 that imports PIL (the one on PATH, then Debian's), or ""
// when there is none (always under Wine): tests that need it then skip.
std::string pil_python();
// Runs a shell command in folder and returns its exit status and output.
int run_in(const std::filesystem::path& folder, const std::string& command,
           std::string* output = nullptr);

// A temporary folder with a mods folder "mods" inside it.
struct ModsFolder {
    TempDir dir;
    std::filesystem::path mods = dir.path() / "mods";

    // Writes the text to mods/`path` (folders made as needed).
    void write(const std::string& path, const std::string& text) const;
    // Zips the folder `source` below the temporary folder into mods/`archive`
    // with Info-ZIP zip; throws when zip fails.
    void zip(const std::string& source, const std::string& archive) const;
};

// Offset of the first central directory header in an archive.
std::size_t first_central_header(const Bytes& archive);

}  // namespace tovik::mods_test
