/*
 * Builds small glTF files in memory for the tests. The typed methods turn values into bytes,
 * append them to one shared buffer and record a view and an accessor as JSON text; json() then
 * joins these lists into a document, which glb() and gltf() wrap. Indices are positions in the
 * lists, so entries must be added before the output is made and never reordered.
 */
#include "gltf_fixture.h"

#include <cstring>

namespace tovik::mods_test {

namespace {

// Shifting puts the lowest byte first whatever the host's byte order.
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

template <typename T>
Bytes raw(const std::vector<T>& values) {
    Bytes out(values.size() * sizeof(T));
    // The data pointers of empty vectors may be null, which memcpy must not be given even for zero
    // bytes.
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// A type not listed counts as 4 components, which fits VEC4 and MAT2.
std::size_t components_of(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "MAT4") return 16;
    return 4;
}

}  // namespace

std::string base64_text(const Bytes& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make one 24-bit number, with missing ones as zero, cut into four groups of 6
        // bits. The bytes 1, 2, 3 give 0, 16, 8, 3 and so "AQID"; the byte 1 alone gives "AQ==".
        const std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16 |
                                (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[n >> 18 & 63];
        out += alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

Bytes glb_container(const std::string& json, const Bytes& bin, char pad) {
    Bytes text(json.begin(), json.end());
    while (text.size() % 4 != 0) text.push_back(static_cast<std::uint8_t>(pad));
    Bytes data = bin;
    while (data.size() % 4 != 0) data.push_back(0);
    Bytes out;
    put32(out, 0x46546C67);
    put32(out, 2);
    // Lengths are taken after padding. A JSON of 56 bytes with 8 bytes of data gives 12 + 8 + 56 +
    // 8 + 8 = 92.
    put32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + (data.empty() ? 0 : 8 + data.size())));
    put32(out, static_cast<std::uint32_t>(text.size()));
    put32(out, 0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!data.empty()) {
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, 0x004E4942);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// Padding goes in front of the new bytes, so it belongs to no view. After a first view of 7 bytes
// the next one starts at 8.
std::size_t GltfWriter::view(const Bytes& bytes) {
    while (bin.size() % 4 != 0) bin.push_back(0);
    // The offset is the buffer's size at this moment, so the text must be written before the bytes
    // are appended.
    views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                    ",\"byteLength\":" + std::to_string(bytes.size()) + "}");
    bin.insert(bin.end(), bytes.begin(), bytes.end());
    return views.size() - 1;
}

// Nothing compares the component code or count with the bytes; the callers must pass a code that
// matches their element type.
std::size_t GltfWriter::add(const Bytes& bytes, std::uint32_t component, std::size_t count,
                            const std::string& type) {
    const std::size_t v = view(bytes);
    accessors.push_back("{\"bufferView\":" + std::to_string(v) + ",\"componentType\":" +
                        std::to_string(component) + ",\"count\":" + std::to_string(count) +
                        ",\"type\":\"" + type + "\"}");
    return accessors.size() - 1;
}

std::size_t GltfWriter::floats(const std::vector<float>& values, const std::string& type) {
    // Whole elements are counted: 6 floats as VEC3 give 2, and a seventh would be stored but not
    // counted.
    return add(raw(values), 5126, values.size() / components_of(type), type);
}
std::size_t GltfWriter::u16s(const std::vector<std::uint16_t>& values, const std::string& type) {
    return add(raw(values), 5123, values.size() / components_of(type), type);
}
std::size_t GltfWriter::u8s(const std::vector<std::uint8_t>& values, const std::string& type) {
    return add(raw(values), 5121, values.size() / components_of(type), type);
}
std::size_t GltfWriter::u32s(const std::vector<std::uint32_t>& values, const std::string& type) {
    return add(raw(values), 5125, values.size() / components_of(type), type);
}

std::size_t GltfWriter::raw_accessor(const std::string& json) {
    accessors.push_back(json);
    return accessors.size() - 1;
}

// The members are placed inside the root object, so they come without outer braces or a leading
// comma. An empty buffer leaves out "buffers", while the view and accessor lists are written even
// when empty.
std::string GltfWriter::json(const std::string& members, bool data_uri) const {
    auto list = [](const std::vector<std::string>& items) {
        std::string s = "[";
        for (std::size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        return s + "]";
    };
    std::string text = "{\"asset\":{\"version\":\"2.0\"}";
    if (!bin.empty()) {
        text += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size());
        if (data_uri)
            text += ",\"uri\":\"data:application/octet-stream;base64," + base64_text(bin) + "\"";
        text += "}]";
    }
    text += ",\"bufferViews\":" + list(views) + ",\"accessors\":" + list(accessors);
    if (!members.empty()) text += "," + members;
    return text + "}";
}

Bytes GltfWriter::glb(const std::string& members) const {
    // The JSON states the unpadded size and has no URI, so a reader takes buffer 0 from the BIN
    // chunk and drops the padding.
    return glb_container(json(members), bin);
}

Bytes GltfWriter::gltf(const std::string& members) const {
    const std::string text = json(members, true);
    return Bytes(text.begin(), text.end());
}

}  // namespace tovik::mods_test
