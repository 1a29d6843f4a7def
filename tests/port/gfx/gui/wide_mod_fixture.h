#pragma once
// A Mod set whose wide entries name PNG pictures, for the renderer's wide
// backdrop tests (written here, so that they run where no Python is).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tovik::test {

// Writes a width x height PNG whose left half (rounded down) is `left` and
// the rest `right` (RGB).
void write_picture(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, 3> left, std::array<std::uint8_t, 3> right);

using WideEntries = std::vector<std::pair<std::string, std::vector<std::filesystem::path>>>;

// Installs a set of one mod "Wide" with its root at `root`, the image names
// of `entries` each listing its picture files; the mods log is swallowed.
void install_wide_mod_set(const std::filesystem::path& root, const WideEntries& entries);

}  // namespace tovik::test
