/*
 * Builds a glTF 2.0 document as a JSON tree beside one growing binary buffer, then turns both into
 * text and files. Data goes in through add_accessor and add_buffer_view, which return array
 * indices for other JSON nodes to refer to. finish_gltf must come after the last of them, because
 * it records the buffer's final length. write_gltf_files then puts the finished text, bytes and
 * images in one folder.
 */
#include "mod_tool_gltf_writer.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "mod_tool_json_writer.h"

namespace tovik::mods {

namespace {

// A buffer of 10 bytes grows to 12; one already at a multiple of four is left alone.
void pad_to_four(std::vector<std::uint8_t>& buffer) {
    while (buffer.size() % 4 != 0) buffer.push_back(0);
}

// Creates the array on first use, and replaces a member of any other kind with an empty one.
JsonValue& array_member(JsonValue& root, std::string_view key) {
    JsonValue& value = root.member(key);
    if (value.kind != JsonKind::array) value = JsonValue::array();
    return value;
}

// Every float fits a double exactly, so widening loses nothing of the bounds.
JsonValue number_array(std::span<const float> values) {
    JsonValue array = JsonValue::array();
    for (const float v : values) array.push_back(JsonValue(static_cast<double>(v)));
    return array;
}

}  // namespace

GltfWriteDocument new_gltf_document() {
    GltfWriteDocument document;
    document.root = JsonValue::object();
    document.root.member("asset").member("version") = JsonValue("2.0");
    return document;
}

// Views start on a four-byte boundary, as glTF needs for 32-bit components: after 10 bytes the
// next view starts at 12. The padding belongs to no view. bytes must not point into
// document.buffer, which can move when it grows. A target of 0 leaves the optional property out.
std::uint64_t add_buffer_view(GltfWriteDocument& document, std::span<const std::uint8_t> bytes,
                              std::uint32_t target) {
    pad_to_four(document.buffer);
    JsonValue& views = array_member(document.root, "bufferViews");
    JsonValue view = JsonValue::object();
    view.member("buffer") = JsonValue(0);
    // Read before the insert below; afterwards the size would be the view's end, not its start.
    view.member("byteOffset") = JsonValue(static_cast<std::uint64_t>(document.buffer.size()));
    view.member("byteLength") = JsonValue(static_cast<std::uint64_t>(bytes.size()));
    if (target != 0) view.member("target") = JsonValue(static_cast<std::uint64_t>(target));
    document.buffer.insert(document.buffer.end(), bytes.begin(), bytes.end());
    views.push_back(std::move(view));
    return views.items.size() - 1;
}

// count is in elements, not numbers or bytes: 48 bytes of float VEC3 are 4 elements. The caller
// must keep count, type and bytes in step, and give min and max for vertex positions, where glTF
// requires them.
std::uint64_t add_accessor(GltfWriteDocument& document, std::span<const std::uint8_t> bytes,
                           std::uint32_t component_type, std::uint64_t count,
                           std::string_view type, std::uint32_t target,
                           std::optional<std::span<const float>> min,
                           std::optional<std::span<const float>> max) {
    const std::uint64_t view_index = add_buffer_view(document, bytes, target);
    JsonValue& accessors = array_member(document.root, "accessors");
    JsonValue accessor = JsonValue::object();
    accessor.member("bufferView") = JsonValue(view_index);
    accessor.member("componentType") = JsonValue(static_cast<std::uint64_t>(component_type));
    accessor.member("count") = JsonValue(count);
    accessor.member("type") = JsonValue(std::string(type));
    if (min) accessor.member("min") = number_array(*min);
    if (max) accessor.member("max") = number_array(*max);
    accessors.push_back(std::move(accessor));
    return accessors.items.size() - 1;
}

std::string finish_gltf(GltfWriteDocument& document, std::string_view bin_uri) {
    pad_to_four(document.buffer);
    // glTF allows no buffer of length zero, so a document without data gets no "buffers" entry at
    // all.
    if (document.buffer.empty()) return json_text(document.root);
    JsonValue buffer = JsonValue::object();
    buffer.member("byteLength") = JsonValue(static_cast<std::uint64_t>(document.buffer.size()));
    buffer.member("uri") = JsonValue(std::string(bin_uri));
    JsonValue buffers = JsonValue::array();
    buffers.push_back(std::move(buffer));
    // Assigned, not appended: a document has one buffer, and a second call replaces its entry.
    document.root.member("buffers") = std::move(buffers);
    return json_text(document.root);
}

void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closing pushes out what is still buffered, so a write that fails late is caught by the
        // test below, as is a failed open.
        file.close();
    }
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The ending is added to the stem, so a stem with a dot keeps all of it: "A.B" gives A.B.gltf. The
// .bin is found only if finish_gltf was given the same stem plus ".bin" as its URI. Existing files
// of these names are overwritten.
void write_gltf_files(const std::filesystem::path& folder, std::string_view stem,
                      const GltfFiles& files) {
    std::filesystem::create_directories(folder);
    const std::string base(stem);
    write_file_bytes(folder / std::filesystem::path(base + ".gltf"),
                     std::span(reinterpret_cast<const std::uint8_t*>(files.gltf_text.data()),
                               files.gltf_text.size()));
    // Matches finish_gltf, which names no buffer file when there is no data.
    if (!files.bin.empty()) write_file_bytes(folder / std::filesystem::path(base + ".bin"), files.bin);
    for (const GltfFiles::Image& image : files.images) {
        write_file_bytes(folder / std::filesystem::path(image.name), image.bytes);
    }
}

namespace {

// glTF's buffers are little-endian: a little-endian host copies its words
// as they are, any other host turns each around.
template <typename Word>
void append_words(std::vector<std::uint8_t>& bytes, std::span<const Word> values) {
    // The factor 4 holds for four-byte words only, as float and uint32_t are here; a wider type
    // would be cut short.
    const std::size_t start = bytes.size();
    bytes.resize(start + 4 * values.size());
    if constexpr (std::endian::native == std::endian::little) {
        // memcpy must not get a null pointer even for 0 bytes, and an empty span may hold one.
        if (!values.empty()) std::memcpy(bytes.data() + start, values.data(), 4 * values.size());
    } else {
        std::uint8_t* out = bytes.data() + start;
        for (const Word v : values) {
            const auto word = std::bit_cast<std::uint32_t>(v);
            // Lowest byte first: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
            for (int k = 0; k < 4; ++k) *out++ = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
}

}  // namespace

void append_floats(std::vector<std::uint8_t>& bytes, std::span<const float> values) {
    append_words(bytes, values);
}

void append_uints(std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> values) {
    append_words(bytes, values);
}

JsonValue default_gltf_sampler() {
    JsonValue sampler = JsonValue::object();
    sampler.member("magFilter") = JsonValue(9729);
    sampler.member("minFilter") = JsonValue(9987);
    return sampler;
}

// The sampler is named by index, so the document's first sampler must be the one meant for these
// textures.
JsonValue gltf_texture(std::uint64_t image) {
    JsonValue texture = JsonValue::object();
    texture.member("sampler") = JsonValue(0);
    texture.member("source") = JsonValue(image);
    return texture;
}

// Two separate tests, not an else, let one point move both limits, as the first point must when
// the box starts inverted. A NaN compares false both times and changes nothing.
void PositionBounds::widen(const std::array<float, 3>& p) {
    for (int k = 0; k < 3; ++k) {
        if (p[k] < min[k]) min[k] = p[k];
        if (p[k] > max[k]) max[k] = p[k];
    }
}

}  // namespace tovik::mods
