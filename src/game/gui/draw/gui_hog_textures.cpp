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
    return name.size() >= 3 && gui::equals_ignore_case(name.substr(name.size() - 3), "tdx");
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_hog_image_member(
    const std::vector<std::uint8_t>& image, std::string_view member,
    std::string_view archive_name) {
    if (image.size() < kSmallestHeader) {
        throw std::runtime_error("truncated " + std::string(archive_name));
    }
    std::uint32_t header_length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        header_length |= std::uint32_t{image[kHeaderLengthAt + i]} << (8 * i);
    }
    if (header_length < kSmallestHeader || header_length > image.size()) {
        throw std::runtime_error("invalid " + std::string(archive_name) + " header");
    }
    const std::span<const std::uint8_t> header(image.data(), header_length);
    for (const std::string& name : parse_hog_index(header, image.size())) {
        if (!gui::equals_ignore_case(name, member)) continue;
        const Extent extent = find_hog_member(header, image.size(), name);
        return std::vector<std::uint8_t>(
            image.begin() + static_cast<std::ptrdiff_t>(extent.offset),
            image.begin() + static_cast<std::ptrdiff_t>(extent.offset + extent.size));
    }
    return std::nullopt;
}

std::string gui_texture_key(std::string_view name) {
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

std::int32_t GuiHogTextures::find_texture(const std::string& name) {
    if (!ends_in_tdx(name)) {
        throw std::runtime_error("unhosted(0x380c68): texture " + name +
                                 " is not a TDX (answers -1)");
    }
    const std::string key = gui_texture_key(name);
    const auto known = ids_.find(key);
    if (known != ids_.end()) return known->second;
    const auto bytes = read_hog_image_member(image_, name, name_);
    if (!bytes) {
        throw std::runtime_error("unhosted(0x380a40): texture " + name + " is not in " + name_);
    }
    const std::int32_t id = first_id_ + static_cast<std::int32_t>(ids_.size());
    Texture texture = decode_tdx(*bytes);
    textures_.emplace(id, std::move(texture));
    ids_.emplace(key, id);
    return id;
}

std::uint32_t GuiHogTextures::texture_record_word(std::int32_t texture) {
    throw std::runtime_error("unhosted(0x3f03dc): texture record +48 of slot " +
                             std::to_string(texture));
}

}  // namespace tovik
