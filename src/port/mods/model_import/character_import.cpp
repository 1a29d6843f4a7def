/*
 * Bakes a parsed glTF document into one replacement model in the game's axes. One Importer serves
 * one import: run pairs the skin's joints with the skeleton's bones and builds a matrix per joint,
 * then hands the primitives of each mesh node to primitive, which appends to the shared model. The
 * joint tables must be complete before the first primitive is read. Because primitives share one
 * vertex list, their indices are shifted by the vertices already there. Missing normals and the
 * bone boxes come last, when the vertices and triangles are all known. A failed check throws, so
 * the caller gets no half-built model.
 */
#include "character_import.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dds_image.h"
#include "gltf_materials.h"
#include "gltf_accessors.h"
#include "skeleton_match.h"

namespace tovik::mods {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

using Vec3 = std::array<float, 3>;

// This is a pure rotation (determinant +1), so triangle winding and cross products keep their
// sense. The file's up, (0, 1, 0), becomes (0, 0, 1).
Vec3 game_axes(float x, float y, float z) { return {-x, z, y}; }

// Matrices are column-major with the translation in elements 12 to 14. The axes are changed after
// the matrix is applied, so the matrices themselves stay in the file's axes.
Vec3 place(const NodeMatrix& m, const float* p) {
    return game_axes(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                     m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                     m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
}

// Leaves the translation out, for normals and morph deltas. Any scale in the matrix stays in the
// result, so a caller that needs unit length passes it through unit_or_up.
Vec3 turn(const NodeMatrix& m, const float* d) {
    return game_axes(m[0] * d[0] + m[4] * d[1] + m[8] * d[2], m[1] * d[0] + m[5] * d[1] + m[9] * d[2],
                     m[2] * d[0] + m[6] * d[1] + m[10] * d[2]);
}

// A zero, NaN or infinite length falls back to the game's up instead of spreading NaN: NaN fails
// the first comparison and infinity the second.
Vec3 unit_or_up(const Vec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 1e-12f && std::isfinite(length)) return {v[0] / length, v[1] / length, v[2] / length};
    return {0.0f, 0.0f, 1.0f};
}

// One JOINTS_n / WEIGHTS_n pair, flat with four entries per vertex: entry c of vertex v is at v *
// 4 + c, so vertex 2 owns 8 to 11.
struct InfluenceSet {
    std::vector<std::uint32_t> joints;
    std::vector<float> weights;
};

// A morph target: its shape and its POSITION and NORMAL accessors, read one
// target at a time after the vertices are baked, so that many targets over
// many vertices never stand in memory together.
struct Target {
    // An index into the model's shapes, not a pointer: later targets may still add shapes and move
    // the list in memory.
    std::size_t shape = 0;
    std::optional<std::uint64_t> positions;
    std::optional<std::uint64_t> normals;
};

// An optional target attribute: present, its accessor must be VEC3 of n
// elements (checked without reading its values).
std::optional<std::uint64_t> target_attribute(const GltfDocument& document, const JsonNode& target,
                                              const char* key, std::size_t n, const std::string& context,
                                              const std::string& error) {
    if (json_member(target, key) == nullptr) return std::nullopt;
    const std::uint64_t accessor = json_index(target, key, context);
    const GltfAccessorView view = read_gltf_accessor(document, accessor);
    // The baking loop later indexes n * 3 values without a test of its own and depends on this
    // one.
    if (view.components != 3 || view.count != n) fail(error);
    return accessor;
}

// An optional attribute read as floats: present, it must have `components`
// per element and n elements.
std::optional<std::vector<float>> attribute_floats(const GltfDocument& document,
                                                   const JsonNode& attributes, const char* key,
                                                   std::uint64_t components, std::size_t n,
                                                   const std::string& context, const std::string& error) {
    if (json_member(attributes, key) == nullptr) return std::nullopt;
    AccessorValues<float> read = read_accessor_floats(document, json_index(attributes, key, context));
    // The component count is tested as well as the total: TEXCOORD_0 for 3 vertices needs 6
    // values, which two VEC3 elements would also give.
    if (read.components != components || read.values.size() != n * components) fail(error);
    return std::move(read.values);
}

// Good for a single run, which moves the model out. It holds the document and skeleton by
// reference, so both must outlive it.
class Importer {
public:
    Importer(const GltfDocument& document, const SkeletonDefinition& skeleton)
        : document_(document), skeleton_(skeleton) {}

    gfx::ReplacementModel run();

private:
    void primitive(const JsonNode& mesh, const JsonNode& prim, const std::string& label);
    void take_image(const JsonNode& prim, const std::string& label);
    std::size_t shape_named(const std::string& name);

    const GltfDocument& document_;
    const SkeletonDefinition& skeleton_;
    gfx::ReplacementModel model_;
    // Bone index for each joint of the skin. Vertices name joints by their place in the skin's
    // list, which need not follow the skeleton's bone order.
    std::vector<std::uint8_t> joint_bone_;
    // For each joint, its world matrix times its inverse bind matrix; the size also serves as the
    // limit for joint numbers in vertices.
    std::vector<NodeMatrix> skin_;
    // Runs parallel to the model's vertices, one flag each, so the two lists must grow together.
    std::vector<bool> needs_normal_;
    // Shared by the whole import, so targets of the same name in different primitives fill one
    // shape.
    std::map<std::string, std::size_t, std::less<>> shape_index_;
};

std::size_t Importer::shape_named(const std::string& name) {
    const auto found = shape_index_.find(name);
    if (found != shape_index_.end()) return found->second;
    // Tested only after the lookup, so a name already known is still accepted when the limit is
    // reached; only a new shape is refused.
    if (model_.shapes.size() >= kMorphShapeLimit)
        fail("more than " + std::to_string(kMorphShapeLimit) + " morph targets");
    model_.shapes.push_back(gfx::MorphShape{name, {}, {}, {}});
    shape_index_.emplace(name, model_.shapes.size() - 1);
    return model_.shapes.size() - 1;
}

gfx::ReplacementModel Importer::run() {
    model_.bone_count = skeleton_.nodes.size();
    const JsonNode& nodes = json_array(document_.json.root, "nodes");
    const JsonNode& meshes = json_array(document_.json.root, "meshes");
    // With no mesh on any node the result is a model holding just the bone count. This returns
    // before the skeleton match, so such a file needs no skin.
    if (std::none_of(nodes.items().begin(), nodes.items().end(),
                     [](const JsonNode& node) { return json_member(node, "mesh") != nullptr; }))
        return std::move(model_);

    const std::vector<std::int64_t> node_of = match_skeleton(document_, skeleton_);
    const JsonNode& skin = json_array(document_.json.root, "skins").items()[0];
    const JsonNode& joints = json_array(skin, "joints");
    const std::size_t joint_count = joints.items().size();
    joint_bone_.resize(joint_count);
    for (std::size_t k = 0; k < joint_count; ++k) {
        const auto node = static_cast<std::int64_t>(joints.items()[k].number());
        // node_of is indexed by bone and holds node numbers, so the position found is the bone:
        // with node_of {4, 7, 9}, a joint at node 7 is bone 1.
        const auto bone = std::find(node_of.begin(), node_of.end(), node) - node_of.begin();
        joint_bone_[k] = static_cast<std::uint8_t>(bone);
    }
    // glTF lets a skin omit these matrices, and each then counts as identity.
    std::vector<NodeMatrix> inverse_bind(joint_count, identity_matrix());
    if (json_member(skin, "inverseBindMatrices") != nullptr) {
        const AccessorValues<float> ibm =
            read_accessor_floats(document_, json_index(skin, "inverseBindMatrices", "skin"));
        if (ibm.components != 16 || ibm.values.size() != joint_count * 16)
            fail("inverseBindMatrices do not match the joints");
        for (std::size_t k = 0; k < joint_count; ++k)
            std::copy_n(ibm.values.begin() + static_cast<std::ptrdiff_t>(k * 16), 16, inverse_bind[k].begin());
    }
    const std::vector<NodeMatrix> world = node_world_matrices(document_);
    skin_.resize(joint_count);
    // Takes a vertex from the mesh's bind space to where the joint's node places it in the scene.
    // The mesh node's own transform is left out, as glTF prescribes for skinned meshes.
    for (std::size_t k = 0; k < joint_count; ++k)
        skin_[k] = multiply_node_matrices(world[static_cast<std::size_t>(joints.items()[k].number())],
                                          inverse_bind[k]);

    // Goes by node, not by mesh: a mesh used by two nodes is added twice, and one that no node
    // uses is left out.
    for (std::size_t i = 0; i < nodes.items().size(); ++i) {
        const JsonNode& node = nodes.items()[i];
        if (json_member(node, "mesh") == nullptr) continue;
        const std::uint64_t m = json_index(node, "mesh", "node");
        if (m >= meshes.items().size()) fail("node " + std::to_string(i) + "'s mesh is missing");
        if (json_member(node, "skin") == nullptr)
            fail("mesh node " + std::to_string(i) + " is not skinned to the skeleton");
        // The joint tables were built from skin 0, so joint numbers meant for another skin would
        // pick wrong bones.
        if (json_index(node, "skin", "node") != 0)
            fail("mesh node " + std::to_string(i) + " uses another skin");
        const std::string label = "mesh " + std::to_string(m);
        for (const JsonNode& prim : json_array(meshes.items()[m], "primitives").items())
            primitive(meshes.items()[m], prim, label);
    }

    // Needs the triangles of all primitives. Each cross product is as long as twice its triangle's
    // area, so large triangles weigh more: edges (1, 0, 0) and (0, 1, 0) add (0, 0, 1), edges
    // twice as long add (0, 0, 4).
    if (std::find(needs_normal_.begin(), needs_normal_.end(), true) != needs_normal_.end()) {
        std::vector<Vec3> sum(model_.vertices.size(), Vec3{0, 0, 0});
        for (const auto& t : model_.triangles) {
            const Vec3& p0 = model_.vertices[t[0]].position;
            const Vec3& p1 = model_.vertices[t[1]].position;
            const Vec3& p2 = model_.vertices[t[2]].position;
            const Vec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const Vec3 b{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            for (const std::uint32_t corner : t)
                for (int k = 0; k < 3; ++k) sum[corner][k] += c[k];
        }
        // Normals supplied by the file are kept. A flagged vertex that no triangle uses has a zero
        // sum and gets the up vector.
        for (std::size_t v = 0; v < model_.vertices.size(); ++v)
            if (needs_normal_[v]) model_.vertices[v].normal = unit_or_up(sum[v]);
    }
    model_.bone_boxes = bone_boxes(model_);
    return std::move(model_);
}

void Importer::primitive(const JsonNode& mesh, const JsonNode& prim, const std::string& label) {
    // glTF's default mode is 4, a triangle list; 5 is a strip and 6 a fan. Points and lines are
    // refused.
    const std::uint64_t mode = json_member(prim, "mode") != nullptr ? json_index(prim, "mode", label) : 4;
    if (mode != 4 && mode != 5 && mode != 6)
        fail(label + " has primitive mode " + std::to_string(mode) + " (triangles expected)");
    const JsonNode* attributes = json_member(prim, "attributes");
    if (attributes == nullptr || json_member(*attributes, "POSITION") == nullptr)
        fail(label + " has no POSITION");
    const AccessorValues<float> positions =
        read_accessor_floats(document_, json_index(*attributes, "POSITION", label));
    if (positions.components != 3) fail(label + " POSITION is not VEC3");
    const std::size_t n = positions.values.size() / 3;
    // Index of this primitive's first vertex in the model, taken before any are added; triangles
    // and morph shapes are shifted by it.
    const std::size_t first = model_.vertices.size();
    // The limit covers the whole model, not one primitive: after 1,000,000 vertices, 48,576 more
    // fit. It is tested before this primitive's other attributes are read.
    if (n + first > kReplacementVertexLimit)
        fail("more than " + std::to_string(kReplacementVertexLimit) + " vertices");
    const auto normals = attribute_floats(document_, *attributes, "NORMAL", 3, n, label,
                                          label + " NORMAL does not match POSITION");
    const auto uvs = attribute_floats(document_, *attributes, "TEXCOORD_0", 2, n, label,
                                      label + " TEXCOORD_0 does not match POSITION");
    std::vector<InfluenceSet> sets;
    // Sets are read from 0 upward until either half of a pair is absent, so a JOINTS_2 without a
    // JOINTS_1 is not looked at.
    for (std::size_t j = 0;; ++j) {
        const std::string joints_key = "JOINTS_" + std::to_string(j);
        const std::string weights_key = "WEIGHTS_" + std::to_string(j);
        if (json_member(*attributes, joints_key) == nullptr || json_member(*attributes, weights_key) == nullptr)
            break;
        InfluenceSet set;
        const AccessorValues<std::uint32_t> joints =
            read_accessor_uints(document_, json_index(*attributes, joints_key, label));
        if (joints.components != 4 || joints.values.size() != n * 4)
            fail(label + " " + joints_key + " does not match POSITION");
        const AccessorValues<float> weights =
            read_accessor_floats(document_, json_index(*attributes, weights_key, label));
        if (weights.components != 4 || weights.values.size() != n * 4)
            fail(label + " " + weights_key + " does not match POSITION");
        sets.push_back(InfluenceSet{joints.values, weights.values});
    }
    if (sets.empty()) fail(label + " has no JOINTS_0 / WEIGHTS_0");

    std::vector<Target> targets;
    const JsonNode& target_list = json_array(prim, "targets");
    // Names are required because they are what joins targets across primitives: "smile" on a head
    // and on its teeth becomes one shape, whatever its position in each list.
    if (!target_list.items().empty()) {
        const JsonNode* extras = json_member(mesh, "extras");
        const JsonNode* names = extras != nullptr ? json_member(*extras, "targetNames") : nullptr;
        if (names == nullptr || names->kind() != JsonKind::array || names->items().size() != target_list.items().size())
            fail(label + " has " + std::to_string(target_list.items().size()) +
                 " morph targets without as many names (mesh.extras.targetNames)");
        std::vector<std::string> seen;
        for (std::size_t k = 0; k < target_list.items().size(); ++k) {
            const JsonNode& name = names->items()[k];
            if (name.kind() != JsonKind::string || name.text().empty())
                fail(label + " morph target " + std::to_string(k) + " has no name");
            if (std::find(seen.begin(), seen.end(), name.text()) != seen.end())
                fail(label + " has two morph targets named \"" + std::string(name.text()) + "\"");
            seen.emplace_back(name.text());
            Target target;
            target.shape = shape_named(std::string(name.text()));
            const std::string quoted = label + " morph target \"" + std::string(name.text()) + "\" ";
            target.positions = target_attribute(document_, target_list.items()[k], "POSITION", n, label,
                                                quoted + "POSITION does not match POSITION");
            target.normals = target_attribute(document_, target_list.items()[k], "NORMAL", n, label,
                                              quoted + "NORMAL does not match POSITION");
            targets.push_back(std::move(target));
        }
    }

    std::vector<NodeMatrix> binds;  // each vertex's bind matrix, for its morph deltas
    if (!targets.empty()) binds.reserve(n);
    model_.vertices.reserve(first + n);
    needs_normal_.reserve(first + n);
    std::vector<std::pair<float, std::uint32_t>> pairs;
    for (std::size_t v = 0; v < n; ++v) {
        pairs.clear();
        for (const InfluenceSet& set : sets)
            for (std::size_t c = 0; c < 4; ++c) {
                const float w = set.weights[v * 4 + c];
                // Written as a negated test so that NaN is dropped along with zero and negative
                // weights. An unused slot with weight 0 is skipped before its joint number is
                // checked.
                if (!(w > 0.0f)) continue;
                const std::uint32_t joint = set.joints[v * 4 + c];
                if (joint >= skin_.size())
                    fail(label + " vertex " + std::to_string(v) + " uses joint " + std::to_string(joint));
                pairs.emplace_back(w, joint);
            }
        // Heaviest first, so the cut to eight loses the lightest influences. The stable sort keeps
        // equal weights in file order, which makes the choice at the cut repeatable.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (pairs.size() > 8) pairs.resize(8);
        float sum = 0.0f;
        for (const auto& pair : pairs) sum += pair.first;
        // Also catches a vertex left with no pairs at all, and keeps the division below from
        // dividing by zero.
        if (!(sum > 0.0f)) fail(label + " vertex " + std::to_string(v) + " has no skin weight");

        gfx::ReplacementVertex vertex;
        NodeMatrix bind{};
        vertex.influences = static_cast<std::uint8_t>(pairs.size());
        // Dividing by the sum makes the kept weights total 1 again after the cut: 0.6 and 0.2
        // become 0.75 and 0.25. The same factors blend the joints' matrices into one bind matrix,
        // used for the position, the normal and later the morph deltas.
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const float w = pairs[k].first / sum;
            vertex.weights[k] = w;
            vertex.bones[k] = joint_bone_[pairs[k].second];
            for (int e = 0; e < 16; ++e) bind[e] += w * skin_[pairs[k].second][e];
        }
        vertex.position = place(bind, &positions.values[v * 3]);
        if (normals) vertex.normal = unit_or_up(turn(bind, &(*normals)[v * 3]));
        else vertex.normal = {0.0f, 0.0f, 1.0f};
        if (uvs) vertex.uv = {(*uvs)[v * 2], (*uvs)[v * 2 + 1]};
        if (!targets.empty()) binds.push_back(bind);
        model_.vertices.push_back(vertex);
        // Marks the up vector set above as a placeholder, to be replaced in run once the triangles
        // are known.
        needs_normal_.push_back(!normals);
    }

    // Names are unique within a primitive, so each target fills a shape of its
    // own and target by target gives each shape its vertices in baking order.
    static constexpr float kNone[3] = {0, 0, 0};
    for (const Target& target : targets) {
        const std::vector<float> positions_delta =
            target.positions ? read_accessor_floats(document_, *target.positions).values : std::vector<float>{};
        const std::vector<float> normals_delta =
            target.normals ? read_accessor_floats(document_, *target.normals).values : std::vector<float>{};
        gfx::MorphShape& shape = model_.shapes[target.shape];
        for (std::size_t v = 0; v < n; ++v) {
            // Deltas are differences between positions, so they are turned but not placed: adding
            // the bind's translation would shift each morphed vertex by it.
            const Vec3 dp = turn(binds[v], target.positions ? &positions_delta[v * 3] : kNone);
            const Vec3 dn = turn(binds[v], target.normals ? &normals_delta[v * 3] : kNone);
            // Shapes are sparse: a target that moves 200 of 5000 vertices stores 200 entries. The
            // three lists stay parallel, so they are pushed together. Negative zero, which the
            // axis change can produce, compares equal to zero here.
            if (dp == Vec3{0, 0, 0} && dn == Vec3{0, 0, 0}) continue;
            shape.vertices.push_back(static_cast<std::uint32_t>(first + v));
            shape.position_deltas.push_back(dp);
            shape.normal_deltas.push_back(dn);
        }
    }

    // Triangles come back numbered within the primitive: with 100 vertices already in the model,
    // (0, 1, 2) is stored as (100, 101, 102).
    const auto base = static_cast<std::uint32_t>(first);
    for (const auto& t : read_primitive_triangles(document_, prim, label, n, mode))
        model_.triangles.push_back({base + t[0], base + t[1], base + t[2]});
    // The first image found serves the whole model. A material without a base colour texture
    // leaves the slot empty, so a later primitive can still fill it.
    if (!model_.image && json_member(prim, "material") != nullptr) take_image(prim, label);
}

void Importer::take_image(const JsonNode& prim, const std::string& label) {
    const std::uint64_t m = json_index(prim, "material", label);
    const JsonNode& materials = json_array(document_.json.root, "materials");
    if (m >= materials.items().size()) fail(label + "'s material is missing");
    const JsonNode* pbr = json_member(materials.items()[m], "pbrMetallicRoughness");
    const JsonNode* texture = pbr != nullptr ? json_member(*pbr, "baseColorTexture") : nullptr;
    // An untextured material is accepted, unlike a material index past the list, which is refused
    // above.
    if (texture == nullptr) return;
    // An entry of the base colour factor that is no number leaves its channel as it is.
    model_.image = read_base_colour_image(
        document_, *pbr, "the texture is larger than " + std::to_string(kReplacementImageSide) + " pixels a side",
        1.0f);
}

}  // namespace

gfx::ReplacementModel import_character_gltf(const GltfDocument& document,
                                            const SkeletonDefinition& skeleton) {
    return Importer(document, skeleton).run();
}

gfx::ReplacementModel load_character_gltf(const std::filesystem::path& path,
                                          const SkeletonDefinition& skeleton) {
    // The loaded document is a temporary that lasts until the whole expression ends, long enough
    // for the importer that refers to it.
    return import_character_gltf(load_gltf_file(path), skeleton);
}

}  // namespace tovik::mods
