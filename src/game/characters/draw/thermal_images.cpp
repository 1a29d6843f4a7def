/*
 * Finds an image for each thermal class name, trying the level's own archive, then the common one,
 * then a fixed error texture, and appends the results to the caller's list with one log line.
 * load_thermal_images lists both archives once and runs the private lookup for the names in order,
 * so position k of the batch belongs to class k. Files are reached only through the host's slots.
 * No error is caught here: whatever a read, a decode or a pixel check throws ends the load before
 * the list is touched.
 */
#include "thermal_images.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "appearance_block.h"
#include "character_mesh_cache.h"

namespace tovik {

namespace {

const HogPath kThermalImagesErrorTexturePath{"GAMEDATA", "COMMON", "ERROR.TDX"};

Texture decode(const CharacterMeshHost& host, const std::vector<std::uint8_t>& bytes) {
    return host_slot(host.decode_tdx, kCharacterMeshBundle, "decode_tdx")(bytes);
}

// One class image: the level's NPCTEX.HOG first (its LOD-0 member, else its
// LOD-1 one), then MANTEX.HOG by the exact variant-0 file name, else
// ERROR.TDX; the blank class 0 has no image at all.
ThermalImage find_thermal_image(const CharacterMeshHost& host, std::string_view level_folder,
                                const HogPath& npctex,
                                const std::vector<std::string>& npctex_members,
                                const HogPath& mantex,
                                const std::vector<std::string>& mantex_members,
                                std::string_view name) {
    const AppearancePartFiles key = texture_files_of_name(name);
    // These point into npctex_members, which outlives the call, so no name is copied. A later
    // match for the same slot replaces an earlier one, and a variant other than 1 counts as LOD 0.
    const std::string* lod0 = nullptr;
    const std::string* lod1 = nullptr;
    for (const std::string& member : npctex_members) {
        const auto variant = tdx_member_variant(key.key, member);
        if (!variant) continue;
        (*variant == 1 ? lod1 : lod0) = &member;
    }
    ThermalImage image;
    if (lod0 != nullptr || lod1 != nullptr) {
        const std::string& member = lod0 != nullptr ? *lod0 : *lod1;
        // A matching member is final: if reading or decoding it throws, the error leaves the
        // function and MANTEX.HOG is not tried.
        image.texture = decode(host, host_slot(host.read_member_full, kCharacterMeshBundle,
                                               "read_member_full")(npctex, member));
        image.source = std::string(level_folder) + "/NPCTEX.HOG " + member;
        return image;
    }
    // Tested only after the level's archive, so a member there that matched a blank name would
    // still win. The texture stays empty on this path, and the log then gives the source alone.
    if (key.blank) {
        image.source = "texture-cache entry 0 (blank name, not tracked)";
        return image;
    }
    for (const std::string& member : mantex_members) {
        if (member != key.files[0]) continue;
        image.texture = decode(
            host, host_slot(host.read_member, kCharacterMeshBundle, "read_member")(mantex, member));
        image.source = "COMMON/MANTEX.HOG " + member;
        return image;
    }
    image.texture = decode(host, host_slot(host.read_file, kCharacterMeshBundle,
                                           "read_file")(kThermalImagesErrorTexturePath));
    image.source = "COMMON/ERROR.TDX (00381000)";
    return image;
}

}  // namespace

const std::array<std::string_view, 5>& thermal_image_names() {
    static const std::array<std::string_view, 5> names = {"_THER_BLA_----0", "_THER_COO_----0",
                                                          "_THER_WAR_----0", "_THER_HOT_----0",
                                                          "_THER_FLA_----0"};
    return names;
}

std::string texture_pixel_text(const Texture& texture, std::uint32_t column, std::uint32_t row) {
    // Widened to 64 bits before multiplying, so large dimensions do not wrap at 32. Width 4,
    // column 1, row 2 gives (2 * 4 + 1) * 4 = 36: bytes 36 to 39 are read, and rgba must hold at
    // least 40.
    const std::uint64_t at = (std::uint64_t{row} * texture.width + column) * 4;
    // The column needs its own test, since column 4 of an image 4 wide would otherwise land on the
    // next row's first pixel. The size test catches a buffer shorter than the dimensions claim.
    if (column >= texture.width || row >= texture.height || at + 4 > texture.rgba.size()) {
        throw std::runtime_error("Thermal images: a " + std::to_string(texture.width) + "x" +
                                 std::to_string(texture.height) + " image has no pixel at column " +
                                 std::to_string(column) + ", row " + std::to_string(row) + ".");
    }
    // Eight digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", texture.rgba[at], texture.rgba[at + 1],
                  texture.rgba[at + 2], texture.rgba[at + 3]);
    return text;
}

void load_thermal_images(const CharacterMeshHost& host, std::string_view level_folder,
                         std::vector<ThermalImage>& list) {
    const HogPath npctex{"GAMEDATA", std::string(level_folder), "NPCTEX.HOG"};
    const HogPath mantex{"GAMEDATA", "COMMON", "MANTEX.HOG"};
    const auto& members = host_slot(host.archive_members, kCharacterMeshBundle, "archive_members");
    const std::vector<std::string> npctex_members = members(npctex);
    const std::vector<std::string> mantex_members = members(mantex);

    std::vector<ThermalImage> made;
    std::string line = "Thermal images (0038dd40 -> 00403a20, D_0053B360 + 2 k, LOD 0):";
    for (std::size_t k = 0; k < thermal_image_names().size(); ++k) {
        ThermalImage image = find_thermal_image(host, level_folder, npctex, npctex_members, mantex,
                                                mantex_members, thermal_image_names()[k]);
        line += k > 0 ? ", " : " ";
        line += std::to_string(k) + " " + image.source;
        if (image.texture) {
            const Texture& t = *image.texture;
            // For a 64x32 image these are pixels (32, 16), (32, 0) and (0, 0). An image with zero
            // width or height has no such pixel, so texture_pixel_text throws and the whole load
            // fails.
            line += " " + std::to_string(t.width) + "x" + std::to_string(t.height) +
                    " (rgba centre " + texture_pixel_text(t, t.width / 2, t.height / 2) +
                    ", edge " + texture_pixel_text(t, t.width / 2, 0) + ", corner " +
                    texture_pixel_text(t, 0, 0) + ")";
        }
        made.push_back(std::move(image));
    }
    line += "\n";
    // The line is printed whole, after the last image was made.
    host_print(host, line);
    // Room is made in one step before any image moves over, so the push_backs do not reallocate.
    // Images already in the list stay in front.
    list.reserve(list.size() + made.size());
    for (ThermalImage& image : made) list.push_back(std::move(image));
}

}  // namespace tovik
