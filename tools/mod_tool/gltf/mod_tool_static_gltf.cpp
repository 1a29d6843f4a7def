/*
 * Turns a parsed level model into glTF text, one binary buffer and a set of PNG files. For each
 * disc material the code gathers the triangles that use it, renumbers the vertices they touch,
 * appends the vertex and index data to the document through add_accessor, and then builds the
 * material and, on first use, its image. The JSON arrays grow alongside and are moved into the
 * root after the loop. Positions in these arrays serve as glTF indices, so the order of the pushes
 * matters and nothing may be reordered later.
 */
#include "mod_tool_static_gltf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "replacement_names.h"

namespace tovik::mods {

namespace {

using Vec3 = std::array<float, 3>;

// Scales a normal to length one: {0, 3, 4} has length 5 and becomes {0, 0.6, 0.8}. The fallback
// for a normal without a usable direction is in the model's axes, because the caller converts the
// result afterwards.
Vec3 mod_tool_static_gltf_unit_or_up(const Vec3& n) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison also catches a NaN length, for which a plain "length <= 1e-12f" would
    // be false. An infinite length would divide the components down to zero or NaN.
    if (!(length > 1e-12f) || !std::isfinite(length)) return {0, 0, 1};
    return {n[0] / length, n[1] / length, n[2] / length};
}

// A channel of 1.0 goes out as 0.5 and 2.0 as 1.0; anything above 2.0 also ends at 1.0, and
// negative values end at 0.
float half_colour(float c) { return std::clamp(c * 0.5f, 0.0f, 1.0f); }

// Reads the alpha byte of each four-byte texel, starting at offset 3. One value below 255 is
// enough; an image without texels gives false.
bool has_see_through_texel(const Image& image) {
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] < 255) return true;
    }
    return false;
}

std::vector<std::uint8_t> mod_tool_static_gltf_float_bytes(std::span<const float> values) {
    std::vector<std::uint8_t> bytes;
    append_floats(bytes, values);
    return bytes;
}

}  // namespace

// Throws std::runtime_error when a surface or a drawn triangle points outside the model's arrays.
// A model that draws nothing still yields a document with a scene and one node, but without a
// mesh.
GltfFiles write_static_gltf(const WxmModel& model, std::span<const Image* const> images,
                            std::string_view stem) {
    GltfWriteDocument document = new_gltf_document();
    document.root.member("asset").member("generator") = JsonValue(std::string(kGltfGenerator));
    JsonValue primitives = JsonValue::array();
    JsonValue materials = JsonValue::array();
    JsonValue textures = JsonValue::array();
    JsonValue images_json = JsonValue::array();
    GltfFiles files;
    // Lets materials that share a disc texture share one PNG and one glTF texture.
    std::map<std::uint32_t, std::uint64_t> texture_of;  // texture index -> glTF texture

    for (std::uint32_t m = 0; m < model.materials.size(); ++m) {
        std::vector<std::array<std::uint32_t, 3>> triangles;
        // Going through the surfaces once per material merges all surfaces of a material into one
        // primitive. A surface whose material index lies outside the list matches no pass and is
        // left out without an error.
        for (const WxmMesh& surface : model.meshes) {
            if (surface.material != m) continue;
            // Added in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFFF + 2 would become 1 and
            // pass the test.
            if (static_cast<std::uint64_t>(surface.first_index) + surface.index_count > model.indices.size()) {
                throw std::runtime_error("a surface reaches past the indices");
            }
            // Indices left over after the last whole triangle are ignored: with a count of 8 the
            // loop runs for t = 0 and 3 and stops at 6.
            for (std::uint64_t t = 0; t + 2 < surface.index_count; t += 3) {
                const std::uint64_t at = surface.first_index + t;
                const std::array<std::uint32_t, 3> triangle = {model.indices[at], model.indices[at + 1],
                                                               model.indices[at + 2]};
                // A triangle that repeats an index has no area. It is dropped before the range
                // check below, so its indices are not checked.
                if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[0] == triangle[2]) {
                    continue;
                }
                for (const std::uint32_t v : triangle) {
                    if (v >= model.vertices.size()) throw std::runtime_error("an index is outside the vertices");
                }
                triangles.push_back(triangle);
            }
        }
        // Skipping a material makes glTF material numbers differ from disc ones: if only 0 and 2
        // draw, they become glTF materials 0 and 1, and only their names keep the disc index.
        if (triangles.empty()) continue;

        // Maps a model vertex to its place in `kept`, so the primitive carries just the vertices
        // it uses. Triangles (7, 9, 8) and (8, 9, 12) give kept = 7, 9, 8, 12 and indices = 0, 1,
        // 2, 2, 1, 3.
        std::map<std::uint32_t, std::uint32_t> output;
        std::vector<std::uint32_t> kept, indices;
        for (const auto& triangle : triangles) {
            for (const std::uint32_t v : triangle) {
                // emplace leaves an existing entry alone, so the new number counts only the first
                // time a vertex is met.
                auto [it, fresh] = output.emplace(v, static_cast<std::uint32_t>(kept.size()));
                if (fresh) kept.push_back(v);
                indices.push_back(it->second);
            }
        }
        std::vector<float> positions, normals, uvs, colours;
        PositionBounds bounds;
        for (const std::uint32_t v : kept) {
            const WxmVertex& vertex = model.vertices[v];
            const Vec3 position = to_gltf_axes({vertex.x, vertex.y, vertex.z});
            // Widened with the converted position, because glTF wants the minimum and maximum of
            // the values as stored in the accessor.
            bounds.widen(position);
            positions.insert(positions.end(), position.begin(), position.end());
            const Vec3 normal =
                to_gltf_axes(mod_tool_static_gltf_unit_or_up({vertex.nx, vertex.ny, vertex.nz}));
            normals.insert(normals.end(), normal.begin(), normal.end());
            uvs.push_back(vertex.u);
            uvs.push_back(vertex.v);
            colours.push_back(half_colour(vertex.red));
            colours.push_back(half_colour(vertex.green));
            colours.push_back(half_colour(vertex.blue));
        }
        // glTF requires all attributes of a primitive to have the same count; each vector above
        // received one element per kept vertex.
        const std::uint64_t count = kept.size();
        JsonValue attributes = JsonValue::object();
        attributes.member("POSITION") = JsonValue(
            add_accessor(document, mod_tool_static_gltf_float_bytes(positions), kGltfFloat, count,
                         "VEC3", kGltfArrayBuffer, std::span<const float>(bounds.min),
                         std::span<const float>(bounds.max)));
        attributes.member("NORMAL") =
            JsonValue(add_accessor(document, mod_tool_static_gltf_float_bytes(normals), kGltfFloat,
                                   count, "VEC3", kGltfArrayBuffer));
        attributes.member("TEXCOORD_0") =
            JsonValue(add_accessor(document, mod_tool_static_gltf_float_bytes(uvs), kGltfFloat,
                                   count, "VEC2", kGltfArrayBuffer));
        attributes.member("COLOR_0") =
            JsonValue(add_accessor(document, mod_tool_static_gltf_float_bytes(colours), kGltfFloat,
                                   count, "VEC3", kGltfArrayBuffer));
        std::vector<std::uint8_t> index_bytes;
        append_uints(index_bytes, indices);
        JsonValue primitive = JsonValue::object();
        primitive.member("attributes") = std::move(attributes);
        primitive.member("indices") = JsonValue(add_accessor(document, index_bytes, kGltfUnsignedInt,
                                                             indices.size(), "SCALAR",
                                                             kGltfElementArrayBuffer));
        // The number this material gets when it is pushed at the end of this pass. Nothing between
        // here and there may skip that push.
        primitive.member("material") = JsonValue(static_cast<std::uint64_t>(materials.items.size()));
        // 4 is the glTF mode for separate triangles.
        primitive.member("mode") = JsonValue(4);
        primitives.push_back(std::move(primitive));

        const WxmMaterial& disc = model.materials[m];
        const std::uint32_t t = disc.texture;
        // An index past the end of `images` is treated like a null entry: the material is written
        // without a base colour texture.
        const Image* image = t < images.size() ? images[t] : nullptr;
        JsonValue material = JsonValue::object();
        material.member("name") = JsonValue(material_name(m));
        JsonValue pbr = JsonValue::object();
        if (image != nullptr) {
            auto found = texture_of.find(t);
            if (found == texture_of.end()) {
                const std::string file = std::string(stem) + "." + std::to_string(t) + ".png";
                JsonValue entry = JsonValue::object();
                entry.member("uri") = JsonValue(std::string(file));
                images_json.push_back(std::move(entry));
                // The image entry was pushed just before, so the last index is its own; the same
                // holds for the texture number stored in the map below.
                textures.push_back(gltf_texture(images_json.items.size() - 1));
                files.images.push_back(GltfFiles::Image{file, write_png(*image)});
                found = texture_of.emplace(t, textures.items.size() - 1).first;
            }
            pbr.member("baseColorTexture").member("index") = JsonValue(found->second);
        }
        // glTF takes 1 for a missing metallicFactor, so the 0 has to be written out.
        pbr.member("metallicFactor") = JsonValue(0);
        pbr.member("roughnessFactor") = JsonValue(1);
        material.member("pbrMetallicRoughness") = std::move(pbr);
        // Without an alphaMode glTF treats the material as opaque and ignores alpha. MASK cuts at
        // glTF's default alphaCutoff of 0.5.
        if (image != nullptr && has_see_through_texel(*image)) material.member("alphaMode") = JsonValue("MASK");
        material.member("doubleSided") = JsonValue(true);
        JsonValue& extras = material.member("extras");
        if (t < model.textures.size()) extras.member("texture") = JsonValue(std::string(model.textures[t]));
        extras.member("shader") = JsonValue(static_cast<std::uint64_t>(disc.shader));
        extras.member("flags") = JsonValue(static_cast<std::uint64_t>(disc.flags));
        materials.push_back(std::move(material));
    }

    JsonValue node = JsonValue::object();
    node.member("name") = JsonValue(std::string(stem));
    JsonValue& root = document.root;
    // glTF does not allow empty arrays, so meshes and materials are left out when nothing was
    // drawn, and the node then has no mesh. The image block below follows the same rule.
    if (!primitives.items.empty()) {
        JsonValue mesh = JsonValue::object();
        mesh.member("name") = JsonValue(std::string(stem));
        mesh.member("primitives") = std::move(primitives);
        JsonValue meshes = JsonValue::array();
        meshes.push_back(std::move(mesh));
        root.member("meshes") = std::move(meshes);
        root.member("materials") = std::move(materials);
        node.member("mesh") = JsonValue(0);
    }
    if (!images_json.items.empty()) {
        JsonValue samplers = JsonValue::array();
        samplers.push_back(default_gltf_sampler());
        root.member("samplers") = std::move(samplers);
        root.member("textures") = std::move(textures);
        root.member("images") = std::move(images_json);
    }
    JsonValue nodes = JsonValue::array();
    nodes.push_back(std::move(node));
    root.member("nodes") = std::move(nodes);
    JsonValue scene = JsonValue::object();
    // The reference is to the array inside `scene`, so it must be filled before the scene is moved
    // into the list.
    JsonValue& roots = scene.member("nodes") = JsonValue::array();
    roots.push_back(JsonValue(0));
    JsonValue scenes = JsonValue::array();
    scenes.push_back(std::move(scene));
    root.member("scenes") = std::move(scenes);
    root.member("scene") = JsonValue(0);
    // The text is finished while the document still owns its buffer; the move on the next line
    // takes the bytes away.
    files.gltf_text = finish_gltf(document, std::string(stem) + ".bin");
    files.bin = std::move(document.buffer);
    return files;
}

}  // namespace tovik::mods
