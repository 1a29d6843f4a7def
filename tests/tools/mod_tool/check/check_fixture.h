#pragma once
// Fixtures of the check tests: disc images that xorriso makes from HOG
// archives, textures and sounds the fixture writers write; mods folders with
// manifests; images that ImageMagick writes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "iso_fixture.h"
#include "mod_scan.h"
#include "mod_tool_findings.h"

namespace tovik::check_test {

using Bytes = std::vector<std::uint8_t>;

// A 32-bit true-colour TDX of w x h texels with `frames` frames.
Bytes tdx_texture(std::uint16_t width, std::uint16_t height, std::uint32_t frames = 1);

// Writes the bytes, creating parent folders.
void put_file(const std::filesystem::path& path, const Bytes& bytes);
void put_text(const std::filesystem::path& path, const std::string& text);

// A w x h image at path: a PNG from PIL, or a DDS from ImageMagick with the
// given compression ("none", "dxt1", "dxt5") when the path ends in .dds.
void magick_image(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  const std::string& dds_compression = "none");

// True when xorriso, isoinfo, convert and PIL can be run.
bool check_tools_available();

// A mod set scanned from `mods` with no switches; its lines in `log`.
std::unique_ptr<mods::ModSet> scan(const std::filesystem::path& mods,
                                   std::vector<std::string>* log = nullptr);

// Counts whose lines go to a string stream.
struct Captured {
    std::ostringstream out;
    mod_tool::ValidateCounts counts;
    Captured() { counts.out = &out; }
};

}  // namespace tovik::check_test
