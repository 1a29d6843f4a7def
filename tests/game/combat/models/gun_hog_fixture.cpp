/*
 * Builds small gun archives in memory for tests, as byte vectors. make_gun_hog packs named members
 * into one archive, and the helpers before the two gun builders produce the member contents.
 * simple_gun_hog and gun_hog write the part list as text, add one model per part and the textures,
 * and pass everything to make_gun_hog.
 */
#include "gun_hog_fixture.h"

#include <cstring>

#include "skm_fixture.h"

namespace tovik::test {

std::vector<std::uint8_t> make_gun_hog(const HogMembers& members) {
    const auto count = static_cast<std::uint32_t>(members.size());
    const std::uint32_t table = 20;
    // One entry more than there are members, because the last one holds the end of the data.
    const std::uint32_t names = table + 4 * (count + 1);
    std::vector<std::uint8_t> hog(names, 0);
    for (const auto& member : members) {
        hog.insert(hog.end(), member.first.begin(), member.first.end());
        hog.push_back(0);
    }
    // Rounded up to 16 bytes: two members with one-letter names put the names at 32, their end at
    // 36 and the data at 48.
    hog.resize((hog.size() + 15) / 16 * 16, 0);
    const auto data = static_cast<std::uint32_t>(hog.size());
    // Writes the lowest byte first whatever the host's byte order, over space that already exists.
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) hog[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    };
    put(0, 0x21474F48);
    put(4, count);
    put(8, table);
    put(12, names);
    put(16, data);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Padding goes in before the offset is noted, so each member starts on a multiple of 16
        // from the data start. Members of 5 and 20 bytes get offsets 0 and 16, and the end entry
        // is 36.
        hog.resize(data + (hog.size() - data + 15) / 16 * 16, 0);
        put(table + 4 * i, static_cast<std::uint32_t>(hog.size() - data));
        hog.insert(hog.end(), members[i].second.begin(), members[i].second.end());
    }
    put(table + 4 * count, static_cast<std::uint32_t>(hog.size() - data));
    return hog;
}

std::vector<std::uint8_t> gun_member(const std::array<GunBone, 12>& bones) {
    std::vector<std::uint8_t> out(384 + 32, 0);
    // Bones are 32 bytes apart after 16 zero bytes, each with 12 bytes of offset and 4 of parent.
    // Bone 11 starts at 368 and ends at 384, the final size.
    for (std::size_t i = 0; i < 12; ++i) {
        std::memcpy(out.data() + 16 + 32 * i, bones[i].offset.data(), 12);
        std::memcpy(out.data() + 16 + 32 * i + 12, &bones[i].parent, 4);
    }
    out.resize(384);
    return out;
}

std::vector<std::uint8_t> one_bone_skm(std::int32_t bone,
                                       const std::vector<std::array<float, 3>>& points,
                                       std::uint16_t program,
                                       const std::vector<std::array<float, 3>>& normals) {
    SkmChunkSpec spec;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<float, 3>& p = points[i];
        // Points without a normal of their own get a zero one.
        const std::array<float, 3> n = i < normals.size() ? normals[i] : std::array<float, 3>{};
        spec.vertices.push_back(skm_vertex(p[0], p[1], p[2], n[0], n[1], n[2], 0, 0));
    }
    const auto v = static_cast<std::uint16_t>(points.size());
    // A single row covers all the points; bone 2 gives 133 + 14 = 147. The count and the strip
    // indices are stored as bytes, so at most 255 points fit.
    spec.rows = {{0, v, static_cast<std::uint16_t>(133 + 7 * bone), 0}};
    for (std::uint16_t i = 0; i < v; ++i) spec.strip.push_back(static_cast<std::uint8_t>(i));
    spec.program = program;
    return skm_file({skm_chunk(spec)}, {static_cast<std::uint8_t>(v)});
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace tovik::test

namespace tovik::test {

std::vector<std::uint8_t> simple_gun_hog(
    const std::vector<std::pair<std::string, std::string>>& parts,
    const std::vector<std::string>& tdx, const std::vector<std::array<float, 3>>& points,
    const std::vector<std::uint8_t>& tdx_bytes) {
    // Four header lines, then a part line and a texture line per part, closed by an empty line.
    std::string text = "HDR\r\nHDR\r\nHDR\r\nHDR\r\n";
    for (const auto& [part, texture] : parts) text += part + "\r\n" + texture + "\r\n";
    text += "\r\n";
    HogMembers members{{"GUN.SKL", text_bytes(text)}, {"GUN.GUN", gun_member({})}};
    for (const auto& [part, texture] : parts) {
        members.push_back({part + ".SKM", one_bone_skm(0, points)});
    }
    // Textures are listed apart from the parts, so an archive can name a texture it does not
    // contain.
    for (const std::string& name : tdx)
        members.push_back(
            {name + ".TDX", tdx_bytes.empty() ? std::vector<std::uint8_t>(64, 0) : tdx_bytes});
    return make_gun_hog(members);
}

}  // namespace tovik::test

namespace tovik::test {

std::vector<std::uint8_t> gun_hog(const std::vector<GunHogPart>& parts, const HogMembers& textures) {
    std::string text = "HDR\r\nHDR\r\nHDR\r\nHDR\r\n";
    for (const GunHogPart& part : parts) text += part.name + "\r\n" + part.texture + "\r\n";
    text += "\r\n";
    HogMembers members{{"GUN.SKL", text_bytes(text)}, {"GUN.GUN", gun_member({})}};
    // The 8 is spelled out because the normals come after it in the argument list.
    for (const GunHogPart& part : parts)
        members.push_back({part.name + ".SKM", one_bone_skm(0, part.points, 8, part.normals)});
    for (const auto& [name, bytes] : textures) members.push_back({name + ".TDX", bytes});
    return make_gun_hog(members);
}

}  // namespace tovik::test
