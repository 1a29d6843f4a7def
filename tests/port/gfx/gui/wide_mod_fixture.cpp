/*
 * Builds the test data in two steps: write_picture() puts two-coloured PNG files on disk, and
 * install_wide_mod_set() installs a mod set whose entries refer to such files by path.
 */
#include "wide_mod_fixture.h"

#include <memory>

#include "image_files.h"
#include "mod_set.h"

namespace tovik::test {

void write_picture(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                   std::array<std::uint8_t, 3> left, std::array<std::uint8_t, 3> right) {
    Image image;
    image.width = width;
    image.height = height;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Width 5 gives columns 0 and 1 to left and 2 to 4 to right; width 1 is right alone.
            const auto& c = x < width / 2 ? left : right;
            image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], 255});
        }
    write_png_file(path, image);
}

void install_wide_mod_set(const std::filesystem::path& root, const WideEntries& entries) {
    auto set = std::make_shared<mods::ModSet>();
    // The mod goes in first because the entries point at mods[0]; a later push_back could move it
    // and leave them dangling.
    set->mods.push_back(mods::Mod{"Wide", root, {}, {}});
    for (const auto& [name, images] : entries)
        set->wide_entries[name] = mods::WideEntry{name, images, &set->mods[0], {}};
    mods::install_mod_set(set, [](const std::string&) {});
}

}  // namespace tovik::test
