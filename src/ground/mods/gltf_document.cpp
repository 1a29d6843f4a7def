/*
 * Turns glTF bytes, plain JSON or a GLB container, into a parsed JSON tree plus the bytes of its
 * buffers. load_gltf_file fetches the file with read_model_file and passes the bytes and the
 * parent folder to read_gltf_document, which splits a GLB, parses and checks the JSON, then fills
 * the buffers in index order. A buffer's URI goes through resolve_gltf_uri, which decodes base64
 * or comes back to read_model_file, so archive members and loose files share one path.
 * read_gltf_image needs the buffers already loaded, because an image without a URI is cut out of
 * them.
 */
#include "gltf_document.h"

#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "mod_resolve.h"
#include "zip_archive.h"

namespace tovik::mods {

namespace {

// Assembled byte by byte, so the result does not depend on the host's byte order: 67 6C 54 46
// gives 0x46546C67. The caller must have checked that four bytes exist at offset. The casts come
// before the shifts because a promoted byte shifted by 24 could reach the sign bit of an int.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

constexpr std::uint32_t kGlbMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;     // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;      // "BIN\0"

// Both spans are views into the input bytes and own nothing, so the input must outlive them. An
// absent bin means there was no BIN chunk, which differs from a chunk of length zero.
struct GlbParts {
    std::span<const std::uint8_t> json;
    std::optional<std::span<const std::uint8_t>> bin;
};

// The caller has already matched the magic and made sure of the 12 header bytes. Bytes after the
// header's own length are ignored. The first non-empty JSON chunk and the first BIN chunk are
// kept; later ones and other chunk types are stepped over.
GlbParts read_glb(std::span<const std::uint8_t> bytes) {
    const std::uint32_t version = le32(bytes, 4);
    if (version != 2) gltf_error("GLB version " + std::to_string(version));
    const std::uint64_t length = le32(bytes, 8);
    if (length > bytes.size()) gltf_error("GLB shorter than its header length");
    GlbParts parts;
    bool have_json = false;
    std::uint64_t offset = 12;
    if (length >= 20) {
        while (offset + 8 <= length) {
            const std::uint64_t chunk_length = le32(bytes, offset);
            const std::uint32_t type = le32(bytes, offset + 4);
            // The loop condition keeps length - offset - 8 from going below zero, so this unsigned
            // subtraction cannot wrap.
            if (chunk_length > length - offset - 8) gltf_error("GLB chunk outside the file");
            const auto data = bytes.subspan(offset + 8, chunk_length);
            if (type == kJsonChunk && !have_json && chunk_length != 0) {
                parts.json = data;
                have_json = true;
            } else if (type == kBinChunk && !parts.bin) {
                parts.bin = data;
            }
            // Chunks start on four-byte boundaries, so the length is rounded up: a chunk of 5
            // bytes advances the offset by 8 + 8 = 16. If the last chunk lacks its padding, the
            // offset passes length and the loop simply ends.
            offset += 8 + ((chunk_length + 3) & ~std::uint64_t{3});
        }
    }
    if (!have_json) gltf_error("GLB has no JSON chunk");
    return parts;
}

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Six bits enter per character and a byte leaves as soon as eight are waiting. For "TWFu" the
// digits are 19, 22, 5, 46; after the second, 12 bits wait, the top eight give 77 ("M") and four
// stay for the next byte. Leftover bits at the end are dropped.
std::vector<std::uint8_t> decode_data_uri(std::string_view uri) {
    const std::size_t comma = uri.find(',');
    // The marker is looked for only ahead of the comma, so text in the payload cannot stand in for
    // it.
    if (comma == std::string_view::npos || comma < 7 ||
        uri.substr(0, comma).find(";base64") == std::string_view::npos)
        gltf_error("only base64 data URIs are supported");
    std::vector<std::uint8_t> out;
    out.reserve((uri.size() - comma) / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int waiting = 0;
    for (const char c : uri.substr(comma + 1)) {
        // Padding ends the data; whatever follows the first "=" is not looked at.
        if (c == '=') break;
        const int d = base64_digit(c);
        if (d < 0) gltf_error("bad base64 data URI");
        // At most 12 bits are pending at a time, so keeping 24 loses nothing still to be written.
        bits = (bits << 6 | static_cast<std::uint32_t>(d)) & 0xFFFFFF;
        waiting += 6;
        if (waiting >= 8) {
            waiting -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> waiting));
        }
    }
    return out;
}

// What a base-16 string-to-integer conversion makes of two bytes: leading
// white space and a sign allowed, digits up to the first other byte, the low
// 8 bits kept; no digit at all is the conversion's own invalid argument.
std::uint8_t percent_byte(std::string_view two) {
    std::size_t i = 0;
    while (i < two.size() && (two[i] == ' ' || (two[i] >= '\t' && two[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < two.size() && (two[i] == '+' || two[i] == '-')) negative = two[i++] == '-';
    int value = 0;
    std::size_t digits = 0;
    for (; i < two.size(); ++i, ++digits) {
        const int d = hex_digit_value(two[i]);
        if (d < 0) break;
        value = value * 16 + d;
    }
    if (digits == 0) throw std::invalid_argument("invalid stoi argument");
    return static_cast<std::uint8_t>((negative ? -value : value) & 0xFF);
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two bytes must follow the "%", so "a%20b" becomes "a b" while the sign in "100%" is
        // copied as it stands.
        if (text[i] == '%' && text.size() - i > 2) {
            out.push_back(static_cast<char>(percent_byte(text.substr(i + 1, 2))));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The archive lookup comes first, and only an empty result leads on to the disk. Errors from
// either source are rethrown through gltf_error, so callers see one kind of message. The size
// check runs before this function allocates the buffer for a disk file.
std::vector<std::uint8_t> read_model_file(const std::filesystem::path& path) {
    std::optional<std::vector<std::uint8_t>> member;
    try {
        member = read_zip_member(
            path, [&](std::uint64_t size) { check_mod_file_size(size, path); });
    } catch (const std::exception& e) {
        gltf_error(e.what());
    }
    // Without the move, returning the optional's content would copy the whole file.
    if (member) return std::move(*member);
    const std::string shown = utf8_from_path(path);
    // Opening at the end lets tellg report the size; the seek back to the beginning further down
    // is needed before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::error_code ignored;
    // On some platforms opening a directory as a stream succeeds, hence the separate test. Its
    // error code is discarded because a path that cannot be queried is then left to the read
    // itself.
    if (!in.is_open() || std::filesystem::is_directory(path, ignored))
        gltf_error("cannot open " + shown);
    const std::streamoff size = in.tellg();
    if (size < 0) gltf_error("cannot read " + shown);
    try {
        check_mod_file_size(static_cast<std::uint64_t>(size), path);
    } catch (const std::exception& e) {
        gltf_error(e.what());
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) gltf_error("cannot read " + shown);
    return bytes;
}

// The URI is percent-decoded before it is made a path, so an encoded ".." is judged like a plain
// one. The check works on path text alone and does not consult the file system.
std::vector<std::uint8_t> resolve_gltf_uri(const GltfDocument& document, std::string_view uri) {
    if (uri.size() >= 5 && uri.substr(0, 5) == "data:") return decode_data_uri(uri);
    if (document.base_folder.empty())
        gltf_error("relative URI " + std::string(uri) + " without a base folder");
    // The decoding's own refusal ("invalid stoi argument") is no reader's
    // sentence: a mod's URI with a bad escape is refused as a glTF fault.
    std::string decoded;
    try {
        decoded = percent_decode(uri);
    } catch (const std::invalid_argument&) {
        gltf_error("URI " + std::string(uri) +
                   " has a \"%\" without two hexadecimal digits after it");
    }
    const std::filesystem::path relative = path_from_utf8(decoded);
    const std::filesystem::path base = document.base_folder.lexically_normal();
    const std::filesystem::path joined = (document.base_folder / relative).lexically_normal();
    // With base "mods/a", the URI "tex/../b.bin" normalises to "mods/a/b.bin" and gives "b.bin",
    // which is accepted. "../b.bin" gives "../b.bin", whose first element is "..", and is refused.
    const std::filesystem::path inside = joined.lexically_relative(base);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory() ||
        inside.empty() || *inside.begin() == "..")
        gltf_error("URI " + std::string(uri) + " leaves the model's folder");
    return read_model_file(joined);
}

// A URI wins when an entry has both a URI and a bufferView. The result is a copy, independent of
// the document.
std::vector<std::uint8_t> read_gltf_image(const GltfDocument& document, std::uint64_t image) {
    const JsonNode& images = json_array(document.json.root, "images");
    if (image >= images.items().size()) gltf_error("image " + std::to_string(image) + " missing");
    const JsonNode& entry = images.items()[image];
    if (const JsonNode* uri = json_member(entry, "uri")) return resolve_gltf_uri(document, uri->text());
    const std::uint64_t v = json_index(entry, "bufferView", "image");
    const JsonNode& views = json_array(document.json.root, "bufferViews");
    if (v >= views.items().size()) gltf_error("image bufferView missing");
    const JsonNode& view = views.items()[v];
    const std::uint64_t b = json_index(view, "buffer", "bufferView");
    if (b >= document.buffers.size()) gltf_error("image buffer missing");
    const std::uint64_t offset =
        json_member(view, "byteOffset") ? json_index(view, "byteOffset", "bufferView") : 0;
    const std::uint64_t length = json_index(view, "byteLength", "bufferView");
    const auto& buffer = document.buffers[b];
    // json_index caps both values at 4000000000, so the 64-bit sum cannot wrap and this one
    // comparison covers offset and length.
    if (offset + length > buffer.size()) gltf_error("image bufferView outside its buffer");
    return {buffer.begin() + static_cast<std::ptrdiff_t>(offset),
            buffer.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

GltfDocument read_gltf_document(std::span<const std::uint8_t> bytes,
                                const std::filesystem::path& base_folder) {
    GltfDocument document;
    // Must be set before the buffer loop, because resolve_gltf_uri reads it from this half-built
    // document.
    document.base_folder = base_folder;
    std::span<const std::uint8_t> text = bytes;
    std::optional<std::span<const std::uint8_t>> bin;
    // Fewer than 12 bytes cannot hold a GLB header, so such input is taken as JSON text and fails
    // there if it is none.
    if (bytes.size() >= 12 && le32(bytes, 0) == kGlbMagic) {
        const GlbParts parts = read_glb(bytes);
        text = parts.json;
        bin = parts.bin;
    } else if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        text = bytes.subspan(3);
    }
    JsonParser parser{reinterpret_cast<const char*>(text.data()), text.size(), 0, 0};
    document.json = parse_json_value(parser);
    skip_json_whitespace(parser);
    // The parser stops after one value. Trailing whitespace is skipped first, so that only real
    // leftover text is refused.
    if (parser.position != parser.length) gltf_error("JSON has text after its value");
    if (document.json.root.kind() != JsonKind::object) gltf_error("the document is not a JSON object");

    const JsonNode* asset = json_member(document.json.root, "asset");
    const JsonNode* version = asset ? json_member(*asset, "version") : nullptr;
    // The null and kind tests come before the text is touched. "2.0" and "2.1" pass; "2" and "20"
    // do not.
    if (asset == nullptr || asset->kind() != JsonKind::object || version == nullptr ||
        version->kind() != JsonKind::string || version->text().size() < 2 ||
        version->text().compare(0, 2, "2.") != 0)
        gltf_error("asset.version is not 2.x");

    const JsonNode& required = json_array(document.json.root, "extensionsRequired");
    if (!required.items().empty())
        gltf_error("requires extension " + std::string(required.items()[0].text()) + " (not supported)");

    const JsonNode& buffers = json_array(document.json.root, "buffers");
    for (std::size_t i = 0; i < buffers.items().size(); ++i) {
        const JsonNode& entry = buffers.items()[i];
        const std::uint64_t length = json_index(entry, "byteLength", "buffer");
        std::vector<std::uint8_t> data;
        if (const JsonNode* uri = json_member(entry, "uri")) {
            data = resolve_gltf_uri(document, uri->text());
        } else if (i == 0 && bin) {
            data.assign(bin->begin(), bin->end());
        } else {
            gltf_error("buffer " + std::to_string(i) + " has no data");
        }
        if (data.size() < length)
            gltf_error("buffer " + std::to_string(i) + " shorter than its byteLength");
        // Surplus bytes, such as up to three bytes of BIN padding, are cut off here, so bounds
        // checks against buffer.size() are checks against byteLength.
        data.resize(static_cast<std::size_t>(length));
        document.buffers.push_back(std::move(data));
    }
    return document;
}

GltfDocument load_gltf_file(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_model_file(path);
    const std::filesystem::path parent = path.parent_path();
    // A bare file name has an empty parent, and an empty base folder would make resolve_gltf_uri
    // refuse relative URIs, so "." takes its place.
    return read_gltf_document(bytes, parent.empty() ? std::filesystem::path(".") : parent);
}

}  // namespace tovik::mods
