/*
 * Assigns a glTF primitive a material slot in a static replacement, creating the slot on first
 * need. import_gltf_materials looks in the caches of GltfMaterialImport, picks a disc material by
 * name or by default, and appends a slot holding that material's record and perhaps a decoded
 * image. The same state object has to be passed for the primitives of one replacement, since the
 * caches and the growing slot lists live in it. read_base_colour_image follows the texture to its
 * image and returns tinted pixels, and can be called without that state.
 */
#include "gltf_materials.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>

#include "dds_image.h"

namespace tovik::mods {

namespace {

// The message goes out as it is, without the "glTF: " that gltf_error puts in front.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// N of a name "material_<1 to 6 digits>" ending there or at "_" or ".".
std::optional<std::uint32_t> named_disc_material(const std::string& name) {
    constexpr std::string_view prefix = "material_";
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::size_t end = prefix.size();
    std::uint32_t number = 0;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
        // Tested before a seventh digit is added, so number stays at or below 999999 and cannot
        // overflow.
        if (end - prefix.size() == 6) return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(name[end] - '0');
        ++end;
    }
    if (end == prefix.size()) return std::nullopt;
    if (end < name.size() && name[end] != '_' && name[end] != '.') return std::nullopt;
    return number;
}

// How a person finds the image in the file: its name, else its file, else
// its number.
std::string image_label(const GltfDocument& document, std::uint64_t image) {
    const JsonNode& images = json_array(document.json.root, "images");
    if (image < images.items().size()) {
        for (const char* member : {"name", "uri"}) {
            const JsonNode* text = json_member(images.items()[image], member);
            // Data URIs and texts over 200 bytes are passed over, as they would swamp the message
            // they are put into.
            if (text != nullptr && text->kind() == JsonKind::string && !text->text().empty() &&
                text->text().size() <= 200 && text->text().rfind("data:", 0) != 0)
                return "image \"" + std::string(text->text()) + "\"";
        }
    }
    return "image " + std::to_string(image);
}

// Blender's glTF exporter keeps a texture it loaded from a JPEG as a JPEG
// (and writes every image so when its Images choice is JPEG); the game reads
// PNG and DDS only, so say which image it is and how to have it written as
// PNG rather than the decoder's bare refusal.
void refuse_jpeg(const GltfDocument& document, std::uint64_t image, std::span<const std::uint8_t> bytes) {
    // FF D8 FF opens a JPEG. Other data, including data too short to tell, returns quietly and
    // goes on to the decoder.
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return;
    fail(image_label(document, image) +
         " is a JPEG, and JPEG images are not read: export it as PNG (Blender: save the texture as a PNG "
         "image, then choose Automatic under Material > Images in the glTF exporter)");
}

// Takes the material of the first non-empty draw range that is not animated, because a slot with
// an animated material would drop the glTF image. If the drawn ranges are all animated, the first
// of them is used, and with nothing drawn the result is 0.
std::uint32_t default_disc_material(const GltfMaterialImport& state) {
    const WxmModel& disc = *state.disc;
    std::optional<std::uint32_t> chosen;
    for (const WxmMesh& range : disc.meshes)
        if (range.index_count > 0 && !disc_material_animated(disc, range.material)) {
            chosen = range.material;
            break;
        }
    if (!chosen)
        for (const WxmMesh& range : disc.meshes)
            if (range.index_count > 0) {
                chosen = range.material;
                break;
            }
    const std::uint32_t d = chosen.value_or(0);
    // A range may name a material past the list; 0 is valid instead because import_gltf_materials
    // has already refused an empty list.
    return d < disc.materials.size() ? d : 0;
}

// The three lists grow together so that one slot number indexes them all; appending to one alone
// would shift the later slots. disc_material is not checked here and must be in range.
std::int32_t append_slot(GltfMaterialImport& state, std::uint32_t disc_material, std::optional<Image> image) {
    gfx::StaticReplacement& r = *state.replacement;
    r.mesh.materials.push_back(state.disc->materials[disc_material]);
    r.images.push_back(std::move(image));
    r.slot_origin.push_back(disc_material);
    return static_cast<std::int32_t>(r.slot_origin.size() - 1);
}

}  // namespace

bool disc_material_animated(const WxmModel& disc, std::uint64_t index) {
    // The index is tested first, so a number past the list never reaches the array.
    return index < disc.materials.size() && (disc.materials[index].flags & 0x6u) != 0;
}

// The caller must have made sure that pbr has a baseColorTexture, as the pointer is used without a
// test. The texture's index leads to an entry of "textures", whose source is the number of the
// image.
Image read_base_colour_image(const GltfDocument& document, const JsonNode& pbr, const std::string& too_large,
                             float non_number) {
    const JsonNode& texture = *json_member(pbr, "baseColorTexture");
    const std::uint64_t t = json_index(texture, "index", "baseColorTexture");
    const JsonNode& textures = json_array(document.json.root, "textures");
    if (t >= textures.items().size()) fail("texture " + std::to_string(t) + " is missing");
    const std::uint64_t source = json_index(textures.items()[t], "source", "texture");
    const std::vector<std::uint8_t> bytes = read_gltf_image(document, source);
    // Runs ahead of the header peek and the decoder, so a JPEG gets the message with the export
    // advice.
    refuse_jpeg(document, source, bytes);
    // The header's size is checked before the pixels are decoded, so a small
    // file cannot ask for an image of gigabytes; a header the peek cannot read
    // is left to the decoder's own message.
    std::optional<ImageInfo> header;
    try {
        header = read_image_info(bytes);
    } catch (const std::exception&) {
    }
    if (header && (header->width > kGltfImageSide || header->height > kGltfImageSide)) fail(too_large);
    Image image = read_image(bytes);
    // Needed a second time for images whose header could not be read above.
    if (image.width > kGltfImageSide || image.height > kGltfImageSide) fail(too_large);
    const JsonNode* factor = json_member(pbr, "baseColorFactor");
    // A factor that is not an array of exactly four entries is ignored, and the image stays as
    // decoded.
    if (factor != nullptr && factor->kind() == JsonKind::array && factor->items().size() == 4) {
        std::array<float, 4> f{};
        bool all_one = true;
        for (std::size_t c = 0; c < 4; ++c) {
            const JsonNode& item = factor->items()[c];
            f[c] = item.kind() == JsonKind::number ? std::clamp(static_cast<float>(item.number()), 0.0f, 1.0f)
                                                 : non_number;
            all_one = all_one && f[c] == 1.0f;
        }
        // The pixels are four bytes each, so i % 4 picks the factor of the channel. A byte of 255
        // with factor 0.5 gives 127.5 and rounds to 128. Factors were clamped to 0..1, so the
        // product fits in a byte again.
        if (!all_one)
            for (std::size_t i = 0; i < image.rgba.size(); ++i)
                image.rgba[i] = static_cast<std::uint8_t>(std::lround(image.rgba[i] * f[i % 4]));
    }
    return image;
}

// The result is remembered per glTF material: a second primitive with the same material gets the
// same slot, without another decode or append.
std::int32_t import_gltf_materials(GltfMaterialImport& state, const JsonNode& primitive, const std::string& label) {
    const WxmModel& disc = *state.disc;
    if (disc.materials.empty()) fail("the disc's model has no material");
    const JsonNode& materials = state.materials != nullptr ? *state.materials : json_array(state.document->json.root, "materials");
    // -1 is the cache key shared by primitives that name no material.
    std::int32_t g = -1;
    if (json_member(primitive, "material") != nullptr) {
        const std::uint64_t index = json_index(primitive, "material", label);
        if (index >= materials.items().size()) fail(label + "'s material is missing");
        g = static_cast<std::int32_t>(index);
    }
    if (const auto found = state.slot_of_material.find(g); found != state.slot_of_material.end())
        return found->second;

    std::uint32_t d = default_disc_material(state);
    const JsonNode* material = g >= 0 ? &materials.items()[static_cast<std::size_t>(g)] : nullptr;
    const JsonNode* name = material != nullptr ? json_member(*material, "name") : nullptr;
    if (name != nullptr && name->kind() == JsonKind::string) {
        const std::optional<std::uint32_t> n = named_disc_material(std::string(name->text()));
        // A number past the disc's list is not an error; "material_40" on a disc with five
        // materials keeps the default.
        if (n && *n < disc.materials.size()) {
            if (disc_material_animated(disc, *n) &&
                std::find(state.animated_drawn.begin(), state.animated_drawn.end(), *n) == state.animated_drawn.end())
                fail(std::string(name->text()) + " names an animated disc material the disc's model does not draw");
            d = *n;
        }
    }
    const JsonNode* pbr = material != nullptr ? json_member(*material, "pbrMetallicRoughness") : nullptr;
    const bool textured = pbr != nullptr && pbr->kind() == JsonKind::object && json_member(*pbr, "baseColorTexture") != nullptr;

    std::int32_t slot = 0;
    // Two glTF materials named "material_3" and "material_3.001" each get a slot with an image of
    // their own, both with disc material 3 as origin.
    if (!disc_material_animated(disc, d)) {
        std::optional<Image> image;
        if (textured)
            image = read_base_colour_image(*state.document, *pbr,
                                           "a texture is larger than " + std::to_string(kGltfImageSide) +
                                               " pixels a side",
                                           0.0f);
        slot = append_slot(state, d, std::move(image));
    } else {
        // Noted before the slot lookup, so an ignored image is recorded even when the animated
        // slot already exists.
        if (textured) state.animated_with_image.insert(d);
        if (const auto found = state.slot_of_animated.find(d); found != state.slot_of_animated.end()) {
            slot = found->second;
        } else {
            slot = append_slot(state, d, std::nullopt);
            state.slot_of_animated.emplace(d, slot);
        }
    }
    // Reached only when nothing has thrown, so a failed import leaves no entry for this material.
    state.slot_of_material.emplace(g, slot);
    return slot;
}

}  // namespace tovik::mods
