#pragma once
// Which material slot of a static replacement each glTF primitive draws with:
// glTF materials map to the disc model's material records (by a name
// "material_<n>" or a default), each glTF material getting a slot of its own
// with its base colour image, except that the disc's animated materials keep
// their texture animation: their slot is shared and a glTF image is ignored.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gltf_document.h"
#include "json_reader.h"
#include "png_image.h"
#include "static_replacement.h"

namespace tovik::mods {

inline constexpr std::uint32_t kGltfImageSide = 8192;

struct GltfMaterialImport {
    const JsonNode* materials = nullptr;  // the document's "materials" array
    std::map<std::int32_t, std::int32_t> slot_of_material;  // -1: primitives without a material
    const WxmModel* disc = nullptr;
    std::vector<std::uint32_t> animated_drawn;  // per animated disc draw range, its material
    std::set<std::uint32_t> animated_with_image;
    std::map<std::uint32_t, std::int32_t> slot_of_animated;
    gfx::StaticReplacement* replacement = nullptr;
    const GltfDocument* document = nullptr;
};

// A disc material with a texture animation (flags bit 2 or 4); false past the list.
bool disc_material_animated(const WxmModel& disc, std::uint64_t index);
// The slot the primitive's triangles use; may append one. `label` names the
// primitive's mesh ("mesh <m>").
std::int32_t import_gltf_materials(GltfMaterialImport& state, const JsonNode& primitive, const std::string& label);

// The decoded base colour image of a material's pbrMetallicRoughness, which
// has a baseColorTexture: at most kGltfImageSide a side (else `too_large`,
// checked on the header before decoding), scaled by a four-number
// baseColorFactor, whose entries that are no number count as `non_number`.
Image read_base_colour_image(const GltfDocument& document, const JsonNode& pbr, const std::string& too_large,
                             float non_number);

}  // namespace tovik::mods
