/*
 * Builds one glTF document from a skeleton and a list of skinned parts: a node per bone, one skin,
 * and a mesh with its material and optional morph targets for each part that has triangles.
 * SkinnedWriter::run fixes the order: bind pose, skeleton nodes, palette, parts, then the root.
 * The armature is node 0 and bone i is node i + 1, a numbering that the children, joint and scene
 * lists rely on. Triangles come from read_skm_meshes while positions, normals and influences come
 * from collect_vertices, so both must number vertices alike. Parts append to shared JSON arrays,
 * which finish_root moves into the document at the end.
 */
#include "mod_tool_skinned_gltf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "morph_shapes.h"
#include "replacement_names.h"
#include "skm_skinning.h"

namespace tovik::mods {

namespace {

using Vec3 = std::array<float, 3>;

// Joint indices are written as unsigned bytes, so the highest bone number, 254 here, has to fit in
// one.
constexpr std::uint64_t kSkinnedBoneLimit = 255;
// Two sets of four, JOINTS_0 and JOINTS_1 with their weights, are the most write_part lays out.
constexpr std::size_t kInfluenceLimit = 8;

// One source vertex before unused ones are dropped. The chunk and the index inside it are kept
// because morph blocks are stored per chunk, and write_targets must find the vertex's bytes again.
struct SkinnedVertex {
    Vec3 position{};
    Vec3 normal{};
    std::array<float, 2> uv{};
    std::vector<std::pair<std::uint32_t, float>> influences;  // in the order found
    std::uint64_t chunk = 0;
    std::uint64_t index_in_chunk = 0;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Chunks with these programs follow the bone of their first influence group alone, and
// collect_vertices gives their vertices a fixed normal instead of the stored one.
bool single_bone_chunk(const SkmChunk& chunk) { return chunk.program == 12 || chunk.program == 14; }

// The unit normal, or (0, 0, 1) when it has no usable length.
Vec3 unit_or_up(const Vec3& n) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated comparison also catches a NaN length, which a plain "length <= 1e-12f" would let
    // through.
    if (!(length > 1e-12f) || !std::isfinite(length)) return {0, 0, 1};
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Elements 12 to 14 of the bind matrix hold its translation.
Vec3 world_position(const SkeletonBindBone& bone) { return {bone.bind[12], bone.bind[13], bone.bind[14]}; }

JsonValue int_array(std::span<const std::uint64_t> values) {
    JsonValue array = JsonValue::array();
    for (const std::uint64_t v : values) array.push_back(JsonValue(v));
    return array;
}

JsonValue vec3_array(const Vec3& v) {
    JsonValue array = JsonValue::array();
    for (const float c : v) array.push_back(JsonValue(static_cast<double>(c)));
    return array;
}

std::vector<std::uint8_t> float_bytes(std::span<const float> values) {
    std::vector<std::uint8_t> bytes;
    append_floats(bytes, values);
    return bytes;
}

// The bounds are used only when `bounded` is set. glTF requires min and max on POSITION accessors,
// but not on normals. Three floats make one element, so 12 values give a count of 4.
std::uint64_t add_vec3_accessor(GltfWriteDocument& document, const std::vector<float>& values,
                                bool bounded, const PositionBounds& bounds) {
    const std::vector<std::uint8_t> bytes = float_bytes(values);
    const std::uint64_t count = values.size() / 3;
    if (!bounded) return add_accessor(document, bytes, kGltfFloat, count, "VEC3", kGltfArrayBuffer);
    return add_accessor(document, bytes, kGltfFloat, count, "VEC3", kGltfArrayBuffer,
                        std::span<const float>(bounds.min), std::span<const float>(bounds.max));
}

// Merged influences: equal bones summed, largest weight first, ties by
// ascending bone.
std::vector<std::pair<std::uint32_t, float>> merge_influences(
    const std::vector<std::pair<std::uint32_t, float>>& found) {
    std::vector<std::pair<std::uint32_t, float>> merged;
    for (const auto& [bone, weight] : found) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [bone = bone](const auto& entry) { return entry.first == bone; });
        if (it == merged.end()) {
            merged.emplace_back(bone, weight);
        } else {
            it->second += weight;
        }
    }
    // Found (5, 0.25), (2, 0.5), (5, 0.25) merges to (5, 0.5), (2, 0.5); the weights tie, so bone
    // 2 comes first. The order decides which influences land in the first joint set.
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
    return merged;
}

// Holds a reference to the skeleton and views of the parts and the stem, so the caller's objects
// must outlive it. run moves the collected members out, so one instance writes one document.
class SkinnedWriter {
public:
    SkinnedWriter(const SkeletonDefinition& skeleton, std::span<const SkinnedPart> parts,
                  std::string_view stem)
        : skeleton_(skeleton), parts_(parts), stem_(stem) {}

    GltfFiles run() {
        bind_ = skeleton_bind_pose(skeleton_);
        bones_ = skeleton_.nodes.size();
        // Checked before any joint index is narrowed to a byte.
        if (bones_ > kSkinnedBoneLimit) fail("the skeleton has more than 255 bones");
        document_ = new_gltf_document();
        document_.root.member("asset").member("generator") = JsonValue(std::string(kGltfGenerator));
        write_skeleton();
        palette_.assign(bones_, SkmPaletteEntry{});
        for (SkmPaletteEntry& entry : palette_) {
            // Each palette entry holds two 4 by 4 matrices, and this sets both diagonals: 5 * k
            // gives 0, 5, 10, 15 and 16 + 5 * k gives 16, 21, 26, 31. With the zeros from assign,
            // both are identity.
            for (int k = 0; k < 4; ++k) entry[5 * k] = entry[16 + 5 * k] = 1.0f;
        }
        for (std::size_t p = 0; p < parts_.size(); ++p) write_part(parts_[p], p);
        finish_root();
        GltfFiles files;
        // finish_gltf has to run while document_ still owns the buffer, because it pads the buffer
        // and describes it in the text. Moving the buffer out first would leave a document without
        // one.
        files.gltf_text = finish_gltf(document_, std::string(stem_) + ".bin");
        files.bin = std::move(document_.buffer);
        files.images = std::move(images_);
        files.left_out = std::move(left_out_);
        return files;
    }

private:
    Vec3 world(std::size_t bone) const { return world_position(bind_[bone]); }

    // Must run before any part is written: the armature has to be the first node pushed and the
    // bones the next ones, or every i + 1 below would point at the wrong node.
    void write_skeleton() {
        JsonValue armature = JsonValue::object();
        armature.member("name") = JsonValue("Armature");
        // `roots` refers into `armature`, so the root bones are all added before the armature is
        // moved into nodes_.
        JsonValue& roots = armature.member("children") = JsonValue::array();
        for (std::size_t i = 0; i < bones_; ++i) {
            // A negative parent marks a root bone.
            if (skeleton_.nodes[i].parent < 0) roots.push_back(JsonValue(static_cast<std::uint64_t>(i + 1)));
        }
        nodes_.push_back(std::move(armature));
        std::vector<float> inverse_binds;
        for (std::size_t i = 0; i < bones_; ++i) {
            const std::int32_t parent = skeleton_.nodes[i].parent;
            // Bone nodes carry a translation and no rotation, so the local offset is simply the
            // difference of two world positions: a bone at (3, 5, 0) under a parent at (1, 5, 0)
            // gets (2, 0, 0) before the axis change.
            Vec3 local = world(i);
            if (parent >= 0) {
                const Vec3 up = world(static_cast<std::size_t>(parent));
                local = {local[0] - up[0], local[1] - up[1], local[2] - up[2]};
            }
            JsonValue node = JsonValue::object();
            node.member("name") = JsonValue(bone_name(i));
            node.member("translation") = vec3_array(to_gltf_axes(local));
            JsonValue children = JsonValue::array();
            for (std::size_t k = 0; k < bones_; ++k) {
                if (skeleton_.nodes[k].parent == static_cast<std::int32_t>(i))
                    children.push_back(JsonValue(static_cast<std::uint64_t>(k + 1)));
            }
            // glTF does not allow an empty "children" array, so a leaf bone has none.
            if (!children.items.empty()) node.member("children") = std::move(children);
            nodes_.push_back(std::move(node));
            const Vec3 at = to_gltf_axes(world(i));
            // glTF matrices are column-major, so the translation sits in elements 12 to 14. The
            // nodes only translate, so the inverse of a bone's world transform is its negated
            // position.
            const std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                  -at[0], -at[1], -at[2], 1};
            inverse_binds.insert(inverse_binds.end(), matrix.begin(), matrix.end());
        }
        // Target 0, since inverse bind matrices are neither vertex nor index data.
        const std::uint64_t matrices =
            add_accessor(document_, float_bytes(inverse_binds), kGltfFloat, bones_, "MAT4", 0);
        JsonValue skin = JsonValue::object();
        skin.member("name") = JsonValue("skeleton");
        skin.member("inverseBindMatrices") = JsonValue(matrices);
        skin.member("skeleton") = JsonValue(0);
        JsonValue& joints = skin.member("joints") = JsonValue::array();
        // Listing the joints in bone order makes a vertex's joint index equal to its bone number
        // and matches the order of the inverse bind matrices.
        for (std::size_t i = 0; i < bones_; ++i) joints.push_back(JsonValue(static_cast<std::uint64_t>(i + 1)));
        JsonValue skins = JsonValue::array();
        skins.push_back(std::move(skin));
        document_.root.member("skins") = std::move(skins);
        scene_roots_.push_back(0);
    }

    // Flattens the chunks into one list, in chunk order. Influences stay as found, with repeated
    // bones and unnormalized weights; write_part merges and scales them.
    std::vector<SkinnedVertex> collect_vertices(const SkinnedPart& part) const {
        std::vector<SkinnedVertex> list;
        const SkmModel& model = *part.model;
        for (std::size_t c = 0; c < model.chunks.size(); ++c) {
            const SkmChunk& chunk = model.chunks[c];
            const std::size_t first = list.size();
            const bool single = single_bone_chunk(chunk);
            Vec3 offset{};
            // Vertices of a bone-local part are stored relative to their bone, so the bone's world
            // position is added to bring them into model space. Chunks without vertices skip the
            // checks.
            if (part.bone_local && !chunk.vertices.empty()) {
                // With several groups there would be no single bone to take the offset from.
                // Single-bone chunks are exempt because their first group decides.
                if (!single && chunk.influences.size() != 1) {
                    fail(part.name + ": a bone-local part's chunk has " +
                         std::to_string(chunk.influences.size()) + " bone groups");
                }
                // A single-bone chunk without groups has no bone to stand on.
                if (chunk.influences.empty()) {
                    fail(part.name + ": a bone-local part's chunk has 0 bone groups");
                }
                const auto bone = static_cast<std::uint32_t>(chunk.influences.front().bone);
                // Tested before world() uses the number as an index into bind_.
                if (bone >= bones_) {
                    fail(part.name + ": bone " + std::to_string(bone) + " outside the skeleton");
                }
                offset = world(bone);
            }
            for (std::size_t v = 0; v < chunk.vertices.size(); ++v) {
                const SkmVertex& source = chunk.vertices[v];
                SkinnedVertex vertex;
                for (int k = 0; k < 3; ++k) vertex.position[k] = source.position[k] + offset[k];
                vertex.normal = single ? Vec3{0, 0, 1} : unit_or_up(source.normal);
                vertex.uv = source.uv;
                vertex.chunk = c;
                vertex.index_in_chunk = v;
                list.push_back(std::move(vertex));
            }
            // These vertices keep an empty influence list, and write_part later ties them to bone
            // 0.
            if (chunk.influences.empty()) continue;
            // A lone group moves the whole chunk at full weight; its first_vertex and weights are
            // not read.
            if (single || chunk.influences.size() == 1) {
                const auto bone = static_cast<std::uint32_t>(chunk.influences.front().bone);
                for (std::size_t v = first; v < list.size(); ++v) list[v].influences.emplace_back(bone, 1.0f);
                continue;
            }
            for (const SkmInfluence& group : chunk.influences) {
                for (std::size_t l = 0; l < group.weights.size(); ++l) {
                    const float w = group.weights[l];
                    // first_vertex counts within the chunk: with first = 10, first_vertex = 4 and
                    // l = 2 the weight goes to list entry 16. The list ends with the current chunk
                    // at this point, so the size test drops weights that run past the chunk. Zero
                    // weights are skipped and take up no influence slot.
                    const std::uint64_t at = first + static_cast<std::uint64_t>(group.first_vertex) + l;
                    if (w > 0 && at < list.size()) {
                        list[at].influences.emplace_back(static_cast<std::uint32_t>(group.bone), w);
                    }
                }
            }
        }
        return list;
    }

    // Appends one mesh, material and node for the part. A part without a model is skipped and not
    // named in left_out_; p serves only to name the texture file.
    void write_part(const SkinnedPart& part, std::size_t p) {
        if (part.model == nullptr) return;
        const SkmModel& model = *part.model;
        const SkmMesh mesh = read_skm_meshes(
            model, SkinContext{palette_.empty() ? nullptr : palette_.front().data(),
                               static_cast<std::uint32_t>(bones_)},
            // Engaged with no active target: face and hand programs decode
            // their base shape.
            MorphContext(0u));
        const std::vector<SkinnedVertex> list = collect_vertices(part);
        // The triangle corners index `list` below, so both sources must agree on the vertex count
        // before any corner is used.
        if (list.size() != mesh.vertices.size()) fail(part.name + ": vertex count differs from its skinning");

        // Only vertices a triangle uses, numbered in order of first use.
        std::vector<std::int64_t> output(list.size(), -1);
        std::vector<std::size_t> kept;
        std::vector<std::uint32_t> indices;
        for (const auto& triangle : mesh.triangles) {
            for (const std::int32_t corner : triangle) {
                const auto v = static_cast<std::size_t>(corner);
                // Triangles (7, 2, 9) and (2, 9, 4) give kept = 7, 2, 9, 4 and indices 0, 1, 2, 1,
                // 2, 3. Each vertex attribute and morph target below is written in the order of
                // `kept`.
                if (output[v] < 0) {
                    output[v] = static_cast<std::int64_t>(kept.size());
                    kept.push_back(v);
                }
                indices.push_back(static_cast<std::uint32_t>(output[v]));
            }
        }
        // Leaves before anything has been added to the document, so a part without triangles
        // leaves no stray accessors or materials behind.
        if (indices.empty()) {
            left_out_.push_back(part.name);
            return;
        }
        std::size_t most = 1;
        // Counted before merging, so a bone found twice on a vertex counts twice.
        for (const std::size_t v : kept) most = std::max(most, list[v].influences.size());
        if (most > kInfluenceLimit) fail(part.name + ": a vertex has more than 8 influences");
        const std::size_t sets = most <= 4 ? 1 : 2;

        std::vector<float> positions, normals, uvs;
        std::vector<std::vector<std::uint8_t>> joints(sets);
        std::vector<std::vector<float>> weights(sets);
        PositionBounds bounds;
        for (const std::size_t v : kept) {
            const SkinnedVertex& vertex = list[v];
            const Vec3 position = to_gltf_axes(vertex.position);
            bounds.widen(position);
            positions.insert(positions.end(), position.begin(), position.end());
            const Vec3 normal = to_gltf_axes(vertex.normal);
            normals.insert(normals.end(), normal.begin(), normal.end());
            uvs.insert(uvs.end(), vertex.uv.begin(), vertex.uv.end());
            auto merged = merge_influences(vertex.influences);
            float total = 0;
            for (const auto& entry : merged) total += entry.second;
            // Covers a vertex with no influences as well as weights that sum to zero or NaN. It
            // gets full weight on the first bone found, or on bone 0, which also avoids dividing
            // by zero below.
            if (!(total > 0)) {
                const std::uint32_t bone = vertex.influences.empty() ? 0 : vertex.influences.front().first;
                merged = {{bone, 1.0f}};
                total = 1.0f;
            }
            for (const auto& entry : merged) {
                // Has to come before the narrowing to a byte. The bone 0 fallback is tested too,
                // so it fails when the skeleton has no bones.
                if (entry.first >= bones_) {
                    fail(part.name + ": an influence names bone " + std::to_string(entry.first));
                }
            }
            // Dividing by the total makes the weights sum to 1. With five influences, set 0 takes
            // the four heaviest and set 1 the fifth, followed by three slots of joint 0 with
            // weight 0.
            for (std::size_t s = 0; s < sets; ++s) {
                for (std::size_t j = 0; j < 4; ++j) {
                    const std::size_t k = 4 * s + j;
                    const bool present = k < merged.size();
                    joints[s].push_back(present ? static_cast<std::uint8_t>(merged[k].first) : 0);
                    weights[s].push_back(present ? merged[k].second / total : 0.0f);
                }
            }
        }
        const std::uint64_t count = kept.size();
        JsonValue attributes = JsonValue::object();
        attributes.member("POSITION") = JsonValue(add_vec3_accessor(document_, positions, true, bounds));
        attributes.member("NORMAL") = JsonValue(add_vec3_accessor(document_, normals, false, bounds));
        attributes.member("TEXCOORD_0") = JsonValue(
            add_accessor(document_, float_bytes(uvs), kGltfFloat, count, "VEC2", kGltfArrayBuffer));
        for (std::size_t s = 0; s < sets; ++s) {
            attributes.member("JOINTS_" + std::to_string(s)) = JsonValue(
                add_accessor(document_, joints[s], kGltfUnsignedByte, count, "VEC4", kGltfArrayBuffer));
            attributes.member("WEIGHTS_" + std::to_string(s)) = JsonValue(add_accessor(
                document_, float_bytes(weights[s]), kGltfFloat, count, "VEC4", kGltfArrayBuffer));
        }
        std::vector<std::uint8_t> index_bytes;
        append_uints(index_bytes, indices);
        JsonValue primitive = JsonValue::object();
        primitive.member("attributes") = std::move(attributes);
        primitive.member("indices") = JsonValue(add_accessor(document_, index_bytes, kGltfUnsignedInt,
                                                             indices.size(), "SCALAR",
                                                             kGltfElementArrayBuffer));
        // Read before this part's material is pushed, so the current size is the index that
        // material will get.
        primitive.member("material") = JsonValue(static_cast<std::uint64_t>(materials_.items.size()));
        // Mode 4 is a triangle list.
        primitive.member("mode") = JsonValue(4);

        JsonValue target_names = JsonValue::array();
        // Both the shape data and the name table are needed; otherwise target_names stays empty
        // and no default weights are written either.
        if (part.morphs != nullptr && part.shape_names != nullptr) {
            JsonValue targets = write_targets(part, list, kept, target_names);
            primitive.member("targets") = std::move(targets);
        }

        JsonValue material = JsonValue::object();
        material.member("name") = JsonValue(std::string(part.name));
        JsonValue& pbr = material.member("pbrMetallicRoughness") = JsonValue::object();
        if (part.texture != nullptr) {
            // The number is the part's position in the input, so skipped or untextured parts leave
            // gaps. With several parts the third one's texture is STEM.2.png.
            const std::string file = parts_.size() == 1
                                         ? std::string(stem_) + ".png"
                                         : std::string(stem_) + "." + std::to_string(p) + ".png";
            JsonValue image = JsonValue::object();
            image.member("uri") = JsonValue(std::string(file));
            // images_json_, textures_ and images_ grow together, so a texture's index equals its
            // image's index, and the files come out in the order of "images".
            images_json_.push_back(std::move(image));
            textures_.push_back(gltf_texture(images_json_.items.size() - 1));
            pbr.member("baseColorTexture").member("index") =
                JsonValue(static_cast<std::uint64_t>(textures_.items.size() - 1));
            images_.push_back(GltfFiles::Image{file, write_png(*part.texture)});
        }
        // glTF takes a missing metallicFactor as 1, which would render the part as metal.
        pbr.member("metallicFactor") = JsonValue(0);
        pbr.member("roughnessFactor") = JsonValue(1);
        material.member("doubleSided") = JsonValue(true);
        materials_.push_back(std::move(material));

        JsonValue mesh_json = JsonValue::object();
        mesh_json.member("name") = JsonValue(std::string(part.name));
        JsonValue primitives = JsonValue::array();
        primitives.push_back(std::move(primitive));
        mesh_json.member("primitives") = std::move(primitives);
        // glTF expects one default weight per morph target; zeros show the base shape. The names
        // go under "extras" because glTF has no field of its own for them.
        if (!target_names.items.empty()) {
            JsonValue& defaults = mesh_json.member("weights") = JsonValue::array();
            for (std::size_t i = 0; i < target_names.items.size(); ++i) defaults.push_back(JsonValue(0));
            mesh_json.member("extras").member("targetNames") = std::move(target_names);
        }
        meshes_.push_back(std::move(mesh_json));

        JsonValue node = JsonValue::object();
        node.member("name") = JsonValue(std::string(part.name));
        node.member("mesh") = JsonValue(static_cast<std::uint64_t>(meshes_.items.size() - 1));
        node.member("skin") = JsonValue(0);
        nodes_.push_back(std::move(node));
        // glTF ignores the transform of a skinned mesh's own node, so the node stands at the scene
        // root beside the armature rather than under a bone.
        scene_roots_.push_back(nodes_.items.size() - 1);
    }

    // Builds one target per shape and appends its name to target_names at the same index. Each
    // target holds an entry for every vertex in `kept`, moved or not, since glTF requires the same
    // count as the base attributes.
    JsonValue write_targets(const SkinnedPart& part, const std::vector<SkinnedVertex>& list,
                            const std::vector<std::size_t>& kept, JsonValue& target_names) {
        const MorphData& morphs = *part.morphs;
        const ShapeNameTable& table = *part.shape_names;
        const SkmModel& model = *part.model;
        // Shape i takes its name from table entry i, so a different length would make the names
        // unreliable.
        if (morphs.shapes.size() != table.size()) {
            fail(part.name + ": " + std::to_string(morphs.shapes.size()) + " shapes, its table names " +
                 std::to_string(table.size()));
        }
        if (morphs.chunk_count != model.chunks.size()) {
            fail(part.name + ": the shapes' chunk count differs from the mesh's");
        }
        // Kind 0 stores four bytes per vertex, three for the move and one for the normal; other
        // kinds store only the move.
        const std::size_t stride = morphs.kind == 0 ? 4 : 3;
        JsonValue targets = JsonValue::array();
        for (std::size_t i = 0; i < morphs.shapes.size(); ++i) {
            const auto& blocks = morphs.shapes[i];
            if (blocks.size() != model.chunks.size()) {
                fail(part.name + ": shape " + std::to_string(i) + "'s chunk count");
            }
            std::vector<float> moves, turns;
            PositionBounds bounds;
            for (const std::size_t v : kept) {
                const SkinnedVertex& vertex = list[v];
                Vec3 move{}, turn{};
                const auto& block = blocks[vertex.chunk];
                // A missing block means the shape leaves that chunk alone; its vertices get zero
                // displacements.
                if (block) {
                    // Vertex 5 at stride 4 reads bytes 20 to 23, so the block needs at least 24.
                    if (block->size() < (vertex.index_in_chunk + 1) * stride) {
                        fail(part.name + ": shape " + std::to_string(i) + "'s block is short");
                    }
                    const std::uint8_t* b = block->data() + vertex.index_in_chunk * stride;
                    // Byte 128 means no move. 0 gives -0.5, 192 gives 0.25 and 255 gives 127 /
                    // 256, about 0.496.
                    for (int k = 0; k < 3; ++k) move[k] = (static_cast<float>(b[k]) - 128.0f) / 256.0f;
                    if (stride == 4) {
                        const Vec3 stored =
                            model.chunks[vertex.chunk].vertices[vertex.index_in_chunk].normal;
                        Vec3 adjusted = stored;
                        // The fourth byte shifts only the z component of the stored normal, before
                        // the axis change. glTF adds target normals to the base, so the difference
                        // between the two unit normals is what gets stored.
                        adjusted[2] += (static_cast<float>(b[3]) - 128.0f) / 256.0f;
                        const Vec3 a = unit_or_up(adjusted), o = unit_or_up(stored);
                        turn = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
                    }
                }
                const Vec3 m = to_gltf_axes(move);
                bounds.widen(m);
                moves.insert(moves.end(), m.begin(), m.end());
                const Vec3 t = to_gltf_axes(turn);
                turns.insert(turns.end(), t.begin(), t.end());
            }
            JsonValue target = JsonValue::object();
            target.member("POSITION") = JsonValue(add_vec3_accessor(document_, moves, true, bounds));
            if (stride == 4) target.member("NORMAL") = JsonValue(add_vec3_accessor(document_, turns, false, bounds));
            targets.push_back(std::move(target));
            target_names.push_back(JsonValue(shape_target_name(table, i)));
        }
        return targets;
    }

    void finish_root() {
        JsonValue& root = document_.root;
        // Each mesh is pushed together with a material, so one test covers both arrays. glTF
        // forbids empty top-level arrays, hence the conditions here and for images.
        if (!meshes_.items.empty()) {
            root.member("meshes") = std::move(meshes_);
            root.member("materials") = std::move(materials_);
        }
        // The one sampler is index 0, the number gltf_texture writes into each texture.
        if (!images_json_.items.empty()) {
            JsonValue samplers = JsonValue::array();
            samplers.push_back(default_gltf_sampler());
            root.member("samplers") = std::move(samplers);
            root.member("textures") = std::move(textures_);
            root.member("images") = std::move(images_json_);
        }
        // Never empty, since the armature is always pushed.
        root.member("nodes") = std::move(nodes_);
        JsonValue scene = JsonValue::object();
        scene.member("nodes") = int_array(scene_roots_);
        JsonValue scenes = JsonValue::array();
        scenes.push_back(std::move(scene));
        root.member("scenes") = std::move(scenes);
        root.member("scene") = JsonValue(0);
    }

    const SkeletonDefinition& skeleton_;
    std::span<const SkinnedPart> parts_;
    std::string_view stem_;
    std::vector<SkeletonBindBone> bind_;
    std::size_t bones_ = 0;
    std::vector<SkmPaletteEntry> palette_;
    GltfWriteDocument document_;
    // In these arrays an element's position is its glTF index and is already written into other
    // objects, so elements may only be appended, never removed or reordered.
    JsonValue nodes_ = JsonValue::array();
    JsonValue meshes_ = JsonValue::array();
    JsonValue materials_ = JsonValue::array();
    JsonValue textures_ = JsonValue::array();
    JsonValue images_json_ = JsonValue::array();
    std::vector<std::uint64_t> scene_roots_;
    std::vector<GltfFiles::Image> images_;
    std::vector<std::string> left_out_;
};

}  // namespace

// Makes names unique within a table: entries named A, B, A give A, B and A@2. The first holder
// keeps the plain name, and later ones add their own index.
std::string shape_target_name(const ShapeNameTable& table, std::uint64_t index) {
    if (index >= table.size()) {
        throw std::runtime_error("shape " + std::to_string(index) + " outside its table of " +
                                 std::to_string(table.size()));
    }
    const std::string name = shape_table_name(table[index]);
    for (std::uint64_t k = 0; k < index; ++k) {
        if (shape_table_name(table[k]) == name) return name + "@" + std::to_string(index);
    }
    return name;
}

GltfFiles write_skinned_gltf(const SkeletonDefinition& skeleton, std::span<const SkinnedPart> parts,
                             std::string_view stem) {
    return SkinnedWriter(skeleton, parts, stem).run();
}

}  // namespace tovik::mods
