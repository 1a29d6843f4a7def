/*
 * Serves textures out of a HOG archive image held in memory. A lookup first reduces the name to a
 * key and searches the ids already given; on a miss it finds the member through the archive's
 * index, decodes it and enters it under the next id. The id map and the texture map grow together,
 * and the size of the former yields the next id, so entries must not be removed from it.
 */
#include "gui_hog_textures.h"

#include <cstring>
#include <span>
#include <stdexcept>

#include "gui_arith.h"
#include "hog_archive.h"
#include "tdx_decoder.h"

namespace tovik {
namespace {

constexpr std::size_t kHeaderLengthAt = 16;
constexpr std::size_t kSmallestHeader = 20;

bool ends_in_tdx(std::string_view name) {
    // The length test comes first because size() - 3 would wrap round for a shorter name. The dot
    // is not checked, so "abctdx" passes too.
    return name.size() >= 3 && gui::equals_ignore_case(name.substr(name.size() - 3), "tdx");
}

}  // namespace

std::span<const std::uint8_t> checked_hog_header(const std::vector<std::uint8_t>& image,
                                                 std::string_view archive_name) {
    // Twenty bytes are the least that make the length word at bytes 16 to 19 readable.
    if (image.size() < kSmallestHeader) {
        throw std::runtime_error("truncated " + std::string(archive_name));
    }
    std::uint32_t header_length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Assembles the word from its lowest byte up, whatever the host's byte order: 20 01 00 00
        // in hex is 0x120.
        header_length |= std::uint32_t{image[kHeaderLengthAt + i]} << (8 * i);
    }
    if (header_length < kSmallestHeader || header_length > image.size()) {
        throw std::runtime_error("invalid " + std::string(archive_name) + " header");
    }
    // The span points into the image and owns nothing, so it is valid only while the caller's
    // vector lives unchanged.
    const std::span<const std::uint8_t> header(image.data(), header_length);
    return header;
}

std::optional<std::vector<std::uint8_t>> read_hog_image_member(
    const std::vector<std::uint8_t>& image, std::string_view member,
    std::string_view archive_name) {
    const std::span<const std::uint8_t> header = checked_hog_header(image, archive_name);
    for (const std::string& name : parse_hog_index(header, image.size())) {
        if (!gui::equals_ignore_case(name, member)) continue;
        // Looks up the index's own spelling, not the caller's, since the two may differ in letter
        // case.
        const Extent extent = find_hog_member(header, image.size(), name);
        return std::vector<std::uint8_t>(
            image.begin() + static_cast<std::ptrdiff_t>(extent.offset),
            image.begin() + static_cast<std::ptrdiff_t>(extent.offset + extent.size));
    }
    return std::nullopt;
}

std::string gui_texture_key(std::string_view name) {
    // The path goes before the extension, so a dot in a folder name does no harm: "a.b\icon.tdx"
    // becomes "ICON". Names that differ only in folder share one key, and so one texture.
    const std::size_t slash = name.rfind('\\');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

GuiHogTextures::GuiHogTextures(std::vector<std::uint8_t> image, std::string name,
                               std::int32_t first_id)
    : image_(std::move(image)), name_(std::move(name)), first_id_(first_id) {}

std::optional<std::vector<std::uint8_t>> GuiHogTextures::read_member(
    std::string_view member) const {
    return read_hog_image_member(image_, member, name_);
}

std::optional<std::int32_t> known_gui_texture(const std::string& name,
                                              const std::map<std::string, std::int32_t>& ids) {
    // Tested ahead of the search, so a wrong suffix raises even when its key is already known.
    if (!ends_in_tdx(name)) {
        throw std::runtime_error("unhosted(0x380c68): texture " + name +
                                 " is not a TDX (answers -1)");
    }
    const auto known = ids.find(gui_texture_key(name));
    if (known == ids.end()) return std::nullopt;
    return known->second;
}

std::int32_t enter_gui_texture(const std::vector<std::uint8_t>& image, std::string_view archive_name,
                               const std::string& name, std::int32_t first_id,
                               std::map<std::string, std::int32_t>& ids,
                               std::map<std::int32_t, Texture>& textures) {
    const auto bytes = read_hog_image_member(image, name, archive_name);
    if (!bytes) {
        throw std::runtime_error("unhosted(0x380a40): texture " + name + " is not in " +
                                 std::string(archive_name));
    }
    // Precondition: the key is not in `ids` yet, which find_texture ensures by searching first.
    // With a first id of 100 and two keys entered, the new id is 102.
    const std::int32_t id = first_id + static_cast<std::int32_t>(ids.size());
    // Decoding comes before either map is touched, so a texture that fails to decode uses up no
    // id.
    Texture texture = decode_tdx(*bytes);
    textures.emplace(id, std::move(texture));
    ids.emplace(gui_texture_key(name), id);
    return id;
}

std::int32_t GuiHogTextures::find_texture(const std::string& name) {
    if (const auto known = known_gui_texture(name, ids_)) return *known;
    return enter_gui_texture(image_, name_, name, first_id_, ids_, textures_);
}

std::uint32_t GuiHogTextures::texture_record_word(std::int32_t texture) {
    throw std::runtime_error("unhosted(0x3f03dc): texture record +48 of slot " +
                             std::to_string(texture));
}

}  // namespace tovik
