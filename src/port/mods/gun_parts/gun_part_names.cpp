/*
 * Reads names, bones and texture numbers out of a gun model's raw bytes and builds the keys by
 * which a mod names a gun's parts. Lookups check that the bytes they need were written and give an
 * empty or -1 result otherwise; gun_skeleton instead throws on a bad parent.
 */
#include "gun_part_names.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "mod_resolve.h"
#include "mod_set.h"

namespace tovik::mods {

namespace {

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty components are dropped, so doubled, leading and trailing slashes make no
        // difference.
        if (end > start) out.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

}  // namespace

std::string gun_model_name(const GunModel& model) {
    std::string name;
    for (std::size_t i = 0; i < 32; ++i) {
        // The name ends at the first unwritten byte, zero or dot, and after 32 bytes at the
        // latest.
        if (!gun_byte_written(model, i)) break;
        const auto c = static_cast<char>(gun_raw_byte(model, i));
        if (c == 0 || c == '.') break;
        name.push_back(c);
    }
    return upper_ascii(name);
}

std::string gun_part_member(const GunModel& model, std::span<const std::uint8_t> hog,
                            std::uint64_t part, std::uint64_t lod) {
    if (part > 7 || lod > 1) return {};
    // Eight records of 16 bytes for each lod: part 2 of lod 1 is at 0x2C0 + 0x80 + 0x20 = 0x360.
    const std::size_t r = 0x2C0 + 0x80 * lod + 0x10 * part;
    if (!gun_record_written(model, r, 12)) return {};
    if (gun_record_word(model, r) == 0 || gun_raw_byte(model, r + 7) == 0) return {};
    const std::uint32_t descriptors = gun_record_word(model, r + 8);
    std::vector<HogMember> members;
    try {
        members = read_hog_index(hog);
    } catch (const std::exception&) {
        return {};  // an unreadable table names no member
    }
    for (const HogMember& m : members) {
        // Finds the member whose bytes contain the descriptors' offset. Comparing first and then
        // subtracting avoids an overflow in offset + size; the end itself is outside.
        if (descriptors >= m.offset && descriptors - m.offset < m.size) return upper_ascii(m.name);
    }
    return {};
}

std::string gun_part_model_key(std::string_view container, std::string_view gun,
                               std::string_view member) {
    std::vector<std::string> components = path_components(container);
    components.push_back(std::string(gun) + ".HOG");
    return member_key(components, member);
}

SkeletonDefinition gun_skeleton(const GunModel& model) {
    SkeletonDefinition skeleton;
    skeleton.nodes.resize(11);
    for (std::int32_t i = 1; i <= 10; ++i) {
        const std::size_t at = 0x20 * static_cast<std::size_t>(i);
        const auto parent = static_cast<std::int32_t>(gun_record_word(model, 0x15C + at));
        // Each parent must have a lower number than its bone, which rules out cycles and lets the
        // nodes be worked through in order. Node 0 is the root and keeps its defaults.
        if (parent < 0 || parent >= i) {
            throw std::runtime_error("gun bone " + std::to_string(i) + " parent " +
                                     std::to_string(parent) + " not below it");
        }
        SkeletonNode& node = skeleton.nodes[static_cast<std::size_t>(i)];
        node.parent = parent;
        node.offset = {gun_record_float(model, 0x150 + at), gun_record_float(model, 0x154 + at),
                       gun_record_float(model, 0x158 + at)};
    }
    return skeleton;
}

std::int32_t gun_part_texture_id(const GunModel& model, std::uint64_t part, std::uint64_t lod) {
    if (part >= 8 || lod > 1) return -1;
    const std::size_t at = 0x3C0 + 2 * (part + 8 * lod);
    if (!gun_record_written(model, at, 2)) return -1;
    // Low byte first and signed, so the bytes FF FF give -1, the same as no texture.
    return static_cast<std::int16_t>(gun_raw_byte(model, at) | gun_raw_byte(model, at + 1) << 8);
}

}  // namespace tovik::mods
