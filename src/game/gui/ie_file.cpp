/*
 * Decodes the bytes of an interface-element file into a tree of IeFileNode values. parse_ie_file
 * sets up one AssetReader and hands it to ie_file_read_node, which reads a node's own lists, then
 * calls itself for the children. The helpers share that reader and advance its offset, so the
 * order of the reads is the file layout: swapping two of them misreads everything after. The
 * version is passed down the tree solely for read_text, where it decides whether a count is
 * present.
 */
#include "ie_file.h"

#include <algorithm>
#include <string_view>

#include "asset_reader.h"

namespace tovik {
namespace {

// Bounds the recursion, since the nesting comes from the file and each level uses stack. The root
// has depth 0, so depth 64 still passes and 65 fails.
constexpr int kIeFileMaxDepth = 64;

// A list count, checked; entries are appended as they are read so a lying
// count cannot allocate ahead of the bytes.
std::uint32_t read_count(AssetReader& reader) {
    const std::uint64_t at = reader.offset;
    const std::uint32_t count = reader.read_u32();
    // A count of 65535 passes directly. For a larger one the offset is wound back, so that
    // check_count runs at the position of the count and not behind it.
    if (count > 0xffff) {
        reader.offset = at;
        reader.check_count(count);
    }
    return count;
}

template <std::size_t N>
std::array<float, N> read_floats(AssetReader& reader) {
    std::array<float, N> values{};
    for (float& v : values) v = reader.read_f32();
    return values;
}

// Fills one of the three key lists, chosen by the track's name, and leaves the others empty. Each
// key starts with its time.
IeFileTrack read_track(AssetReader& reader) {
    static constexpr std::string_view kScalar[] = {"OPACITY", "ROT_X",   "ROT_Y",   "ROT_Z",
                                                   "UVOFF_U", "UVOFF_V", "UVSCL_U", "UVSCL_V"};
    const std::string name = reader.read_string();
    reader.align4();
    IeFileTrack track;
    if (name == "VERTEX") {
        track.kind = 0;
        // Vertex tracks nest: a count of sub-tracks, then for each its own key count and keys.
        const std::uint32_t sub_tracks = read_count(reader);
        for (std::uint32_t s = 0; s < sub_tracks; ++s) {
            const std::uint32_t keys = read_count(reader);
            std::vector<IeVertexKey> sub;
            for (std::uint32_t k = 0; k < keys; ++k) {
                const auto v = read_floats<4>(reader);
                sub.push_back({v[0], v[1], v[2], v[3]});
            }
            track.vertex_tracks.push_back(std::move(sub));
        }
        return track;
    }
    if (name == "DIFFUSE") {
        track.kind = 1;
        const std::uint32_t keys = read_count(reader);
        for (std::uint32_t k = 0; k < keys; ++k) {
            const auto v = read_floats<4>(reader);
            track.colour_keys.push_back({v[0], v[1], v[2], v[3]});
        }
        return track;
    }
    const auto found = std::find(std::begin(kScalar), std::end(kScalar), name);
    if (found == std::end(kScalar)) reader.fail("unknown IE track '" + name + "' (not hosted)");
    // The kind is the place in kScalar plus 2, so ROT_Y at index 2 becomes 4. Reordering the table
    // would change the kinds.
    track.kind = static_cast<std::uint8_t>(2 + (found - std::begin(kScalar)));
    const std::uint32_t keys = read_count(reader);
    for (std::uint32_t k = 0; k < keys; ++k) {
        const auto v = read_floats<2>(reader);
        track.scalar_keys.push_back({v[0], v[1]});
    }
    return track;
}

// Relies on reader.fail not returning, as the last path has no return value.
IeFileText read_text(AssetReader& reader, std::uint16_t version) {
    const std::string kind = reader.read_string();
    reader.check_name(kind);
    reader.align4();
    IeFileText text;
    if (kind == "TEXT") {
        text.kind = 0;
        // Before version 2 the record holds no count, so nothing is read and one point is assumed.
        text.count = version >= 2 ? static_cast<std::int32_t>(reader.read_u32()) : 1;
        // A count below 2, zero and negative ones included, still has one point in the file;
        // text.count keeps the value as read.
        const std::uint64_t points = text.count < 2 ? 1 : static_cast<std::uint64_t>(text.count);
        // Each point is three 4-byte floats. Checking the whole size first stops a huge count
        // before the vector grows, and the 64-bit product cannot overflow: 12 * 2147483647 needs
        // more than 32 bits.
        reader.require(12 * points);
        for (std::uint64_t p = 0; p < points; ++p) text.points.push_back(read_floats<3>(reader));
        return text;
    }
    if (kind == "NEXT") {
        text.kind = 1;
        text.points.push_back(read_floats<3>(reader));
        return text;
    }
    reader.fail("unknown IE text record '" + kind + "' (not hosted)");
}

IeFileNode ie_file_read_node(AssetReader& reader, std::uint16_t version, int depth) {
    if (depth > kIeFileMaxDepth) reader.fail("IE tree deeper than 64 levels");
    IeFileNode node;
    node.name = reader.read_string();
    node.texture_name = reader.read_string();
    reader.check_name(node.name);
    reader.check_name(node.texture_name);
    reader.align4();
    node.transform = read_floats<12>(reader);
    std::uint32_t count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) node.positions.push_back(read_floats<3>(reader));
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) node.uvs.push_back(read_floats<2>(reader));
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) node.colours.push_back(read_floats<4>(reader));
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::uint32_t, 9> face{};
        for (auto& index : face) index = reader.read_u32();
        node.faces.push_back(face);
    }
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) node.tracks.push_back(read_track(reader));
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i) node.texts.push_back(read_text(reader, version));
    count = read_count(reader);
    for (std::uint32_t i = 0; i < count; ++i)
        node.children.push_back(ie_file_read_node(reader, version, depth + 1));
    return node;
}

}  // namespace

IeFile parse_ie_file(const std::uint8_t* data, std::size_t size) {
    AssetReader reader{data, size, 0, "IE"};
    // The offset is then set by hand, past the first two bytes, so their presence is checked here.
    reader.require(2);
    reader.offset = 2;
    IeFile file;
    file.version = static_cast<std::int16_t>(reader.read_u16());
    file.root = ie_file_read_node(reader, static_cast<std::uint16_t>(file.version), 0);
    // The position after the root node. Bytes left beyond it are no error; the caller can compare
    // this with size.
    file.consumed = reader.offset;
    return file;
}

}  // namespace tovik
