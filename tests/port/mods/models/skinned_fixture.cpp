/*
 * Builds small skinned glTF binaries in memory, along with the game skeleton they are meant to
 * fit. Joint places start as world points in game axes, are turned into file axes, and only then
 * become parent-relative node translations and inverse bind matrices, so the two always describe
 * the same rest pose. Vertex data goes through a GltfWriter first; the accessor indices it returns
 * are then spliced into hand-built JSON, which the writer's `glb` call wraps last. One builder
 * follows the switches of SkinnedModel over the fixed four bones, the other takes its joints from
 * a given skeleton's bind pose.
 */
#include "skinned_fixture.h"

#include <cstdio>

namespace tovik::mods_test {

namespace {

// World rest places in game axes, not offsets from the parent; both users below subtract the
// parent's place themselves.
const std::array<std::array<float, 3>, 4> kRest = {{{0, 0, 1}, {0, 0, 2}, {0.5f, 0, 2}, {-0.5f, 0, 1}}};
const std::array<int, 4> kParents = {-1, 0, 1, 0};

// std::to_string prints six decimals, so a smaller difference between two coordinates does not
// reach the file.
std::string floats_json(const std::array<float, 3>& v) {
    return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "]";
}

}  // namespace

SkeletonDefinition test_skeleton() {
    SkeletonDefinition skeleton;
    for (int b = 0; b < 4; ++b) {
        SkeletonNode node;
        node.parent = kParents[b];
        // An offset is the bone's rest place less its parent's: bone 2 gets (0.5, 0, 2) - (0, 0,
        // 2) = (0.5, 0, 0). The root has no parent and keeps its own place.
        for (int a = 0; a < 3; ++a)
            node.offset[a] = kRest[b][a] - (kParents[b] < 0 ? 0.0f : kRest[kParents[b]][a]);
        skeleton.nodes.push_back(node);
    }
    return skeleton;
}

// A pure rotation (determinant +1), so triangles keep their winding, and its own inverse: applied
// twice it gives back the point. Bone 2 at (0.5, 0, 2) lands at (-0.5, 2, 0).
std::array<float, 3> file_point(const std::array<float, 3>& game) { return {-game[0], game[2], game[1]}; }

Bytes skinned_glb(const SkinnedModel& m) {
    GltfWriter w;
    // Node b (0..3) is the joint of bone b; node 4 the armature; node 5 the mesh.
    std::array<std::array<float, 3>, 4> world{};
    // World places come first for all four bones, because the next loop subtracts a parent's place
    // that may belong to a later bone when `parents` is changed.
    for (int b = 0; b < 4; ++b) {
        world[b] = file_point(kRest[b]);
        if (b == 2)
            for (int a = 0; a < 3; ++a) world[b][a] += m.bone2_shift[a];
    }
    std::string nodes = "\"nodes\":[";
    for (int b = 0; b < 4; ++b) {
        // Joint nodes carry translations only, so a plain subtraction gives the local place. It
        // uses the model's own `parents`, so hanging a joint elsewhere changes the hierarchy but
        // leaves its world place as it was.
        std::array<float, 3> local = world[b];
        if (m.parents[b] >= 0)
            for (int a = 0; a < 3; ++a) local[a] -= world[m.parents[b]][a];
        std::string children;
        for (int c = 0; c < 4; ++c)
            if (m.parents[c] == b) children += (children.empty() ? "" : ",") + std::to_string(c);
        // The comma after each joint is unconditional since the armature and mesh nodes follow.
        // This order fixes the node indices that `children` and the skin's joint list rely on.
        nodes += "{\"name\":\"" + m.names[b] + "\",\"translation\":" + floats_json(local) +
                 (children.empty() ? "" : ",\"children\":[" + children + "]") + "},";
    }
    std::string roots;
    for (int b = 0; b < 4; ++b)
        if (m.parents[b] < 0) roots += (roots.empty() ? "" : ",") + std::to_string(b);
    // `armature_extra` follows directly after the children list, so it has to bring its own
    // leading comma. What it adds is not worked into the joints' translations or the inverse bind
    // matrices.
    nodes += "{\"name\":\"Armature\",\"children\":[" + roots + "]" + m.armature_extra +
             "},{\"name\":\"body\",\"mesh\":0,\"skin\":0}]";

    std::vector<float> ibm;
    // Matrices are written in `joint_order`, as glTF pairs the i-th inverse bind matrix with the
    // i-th entry of the skin's joint list. Each is column-major with the translation in elements
    // 12 to 14, and negating the world place is the whole inverse because the joints have no
    // rotation or scale.
    for (const int b : m.joint_order) {
        std::vector<float> inv = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -world[b][0], -world[b][1], -world[b][2], 1};
        ibm.insert(ibm.end(), inv.begin(), inv.end());
    }
    std::vector<float> pos, nor;
    for (const auto& p : m.positions) {
        pos.insert(pos.end(), p.begin(), p.end());
        nor.insert(nor.end(), {0.0f, 0.0f, 1.0f});
    }
    std::vector<std::uint8_t> joint_bytes;
    std::vector<float> weight_values;
    for (std::size_t v = 0; v < m.joints.size(); ++v) {
        for (int c = 0; c < 4; ++c) {
            // The skin lists joints in joint_order: map bone to its joint index.
            int joint = 0;
            for (std::size_t k = 0; k < m.joint_order.size(); ++k)
                if (m.joint_order[k] == m.joints[v][c]) joint = static_cast<int>(k);
            // Bones 0 to 3 become indices into the skin: with joint_order {2, 0, 3, 1}, the vertex
            // with bones {1, 2, 0, 0} is written as {3, 0, 1, 1}. A bone absent from the order
            // becomes 0. Numbers above 3 pass through unmapped, so a test can write a joint index
            // that the skin does not have.
            joint_bytes.push_back(static_cast<std::uint8_t>(m.joints[v][c] > 3 ? m.joints[v][c] : joint));
        }
        weight_values.insert(weight_values.end(), m.weights[v].begin(), m.weights[v].end());
    }
    const std::size_t ibm_at = w.floats(ibm, "MAT4");
    const std::size_t pos_at = w.floats(pos, "VEC3");
    // Normals are stored even when `with_normals` is off; only the attribute that refers to them
    // is left out, so the accessors after them keep their indices.
    const std::size_t nor_at = w.floats(nor, "VEC3");
    const std::size_t joints_at = w.u8s(joint_bytes, "VEC4");
    const std::size_t weights_at = w.floats(weight_values, "VEC4");
    const std::size_t indices_at = w.u16s(m.indices, "SCALAR");
    std::string attributes = "\"POSITION\":" + std::to_string(pos_at) + ",\"JOINTS_0\":" +
                             std::to_string(joints_at) + ",\"WEIGHTS_0\":" + std::to_string(weights_at);
    if (m.with_normals) attributes += ",\"NORMAL\":" + std::to_string(nor_at);
    std::string primitive = "{\"attributes\":{" + attributes + "},\"indices\":" + std::to_string(indices_at) +
                            ",\"mode\":" + std::to_string(m.mode);
    std::string mesh_extras;
    if (!m.targets.empty()) {
        primitive += ",\"targets\":[";
        mesh_extras = ",\"extras\":{\"targetNames\":[";
        for (std::size_t t = 0; t < m.targets.size(); ++t) {
            std::vector<float> deltas;
            // Deltas are laid end to end, one per vertex, and each target gets an accessor of its
            // own. The names go to the mesh's extras in the same order, which is what ties a name
            // to its target.
            for (const auto& d : m.targets[t].second) deltas.insert(deltas.end(), d.begin(), d.end());
            primitive += (t ? "," : "") + std::string("{\"POSITION\":") + std::to_string(w.floats(deltas, "VEC3")) + "}";
            mesh_extras += (t ? ",\"" : "\"") + m.targets[t].first + "\"";
        }
        primitive += "]";
        mesh_extras += "]}";
    }
    std::string materials;
    // The image switches on the whole chain of material, texture and image, each at index 0.
    // Without an image `base_color_factor` has no effect.
    if (!m.image_png_base64.empty()) {
        primitive += ",\"material\":0";
        materials = ",\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}" +
                    (m.base_color_factor.empty() ? "" : ",\"baseColorFactor\":" + m.base_color_factor) +
                    "}}],\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"data:image/png;base64," +
                    m.image_png_base64 + "\"}]";
    }
    primitive += "}";
    std::string joints_list;
    for (const int b : m.joint_order) joints_list += (joints_list.empty() ? "" : ",") + std::to_string(b);
    // `extra_skins` lands after the first skin's closing brace, so it must start with a comma to
    // add another one.
    const std::string members = nodes + ",\"meshes\":[{\"primitives\":[" + primitive + "]" + mesh_extras +
                                "}],\"skins\":[{\"joints\":[" + joints_list + "],\"inverseBindMatrices\":" +
                                std::to_string(ibm_at) + "}" + m.extra_skins + "]" + materials;
    return w.glb(members);
}

Bytes rigged_glb(const SkeletonDefinition& skeleton, const std::vector<std::string>& targets,
                 std::array<float, 3> shift) {
    const std::vector<SkeletonBindBone> pose = skeleton_bind_pose(skeleton);
    const std::size_t bones = pose.size();
    std::vector<std::array<float, 3>> world(bones);
    for (std::size_t b = 0; b < bones; ++b) {
        // Elements 12 to 14 of the bind matrix are the bone's translation in game axes. The shift
        // is added after the conversion, as it is given in file axes.
        world[b] = file_point({pose[b].bind[12], pose[b].bind[13], pose[b].bind[14]});
        for (int a = 0; a < 3; ++a) world[b][a] += shift[a];
    }
    GltfWriter w;
    std::vector<float> ibm;
    std::string nodes = "\"nodes\":[", joints;
    for (std::size_t b = 0; b < bones; ++b) {
        const int parent = skeleton.nodes[b].parent;
        // The shift cancels out between a child and its parent, so only root joints show it in
        // their translations; the inverse bind matrices below contain it for every joint.
        std::array<float, 3> local = world[b];
        if (parent >= 0)
            for (int a = 0; a < 3; ++a) local[a] -= world[static_cast<std::size_t>(parent)][a];
        std::string children;
        for (std::size_t c = 0; c < bones; ++c)
            if (skeleton.nodes[c].parent == static_cast<int>(b))
                children += (children.empty() ? "" : ",") + std::to_string(c);
        char name[32];
        std::snprintf(name, sizeof name, "bone_%02zu", b);
        nodes += std::string("{\"name\":\"") + name + "\",\"translation\":" + floats_json(local) +
                 (children.empty() ? "" : ",\"children\":[" + children + "]") + "},";
        joints += (b ? "," : "") + std::to_string(b);
        const std::vector<float> inv = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -world[b][0], -world[b][1], -world[b][2], 1};
        ibm.insert(ibm.end(), inv.begin(), inv.end());
    }
    nodes += "{\"mesh\":0,\"skin\":0}]";
    // Needs a skeleton with at least one bone.
    const std::array<float, 3>& at = world[0];
    const std::size_t ibm_at = w.floats(ibm, "MAT4");
    // Three vertices without an index accessor make one triangle: bone 0's place, then 0.5 along x
    // and 0.5 along y from it.
    const std::size_t pos_at = w.floats({at[0], at[1], at[2], at[0] + 0.5f, at[1], at[2], at[0], at[1] + 0.5f, at[2]}, "VEC3");
    // Four joint indices for each of three vertices, all 0; joints are listed in bone order here,
    // so index 0 is bone 0.
    const std::size_t joints_at = w.u8s(std::vector<std::uint8_t>(12, 0), "VEC4");
    const std::size_t weights_at = w.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    std::string primitive = "{\"attributes\":{\"POSITION\":" + std::to_string(pos_at) + ",\"JOINTS_0\":" +
                            std::to_string(joints_at) + ",\"WEIGHTS_0\":" + std::to_string(weights_at) + "}";
    std::string names;
    if (!targets.empty()) {
        primitive += ",\"targets\":[";
        for (std::size_t t = 0; t < targets.size(); ++t) {
            primitive += (t ? "," : "") + std::string("{\"POSITION\":") +
                         std::to_string(w.floats({0, 0.25f, 0, 0, 0, 0, 0, 0, 0}, "VEC3")) + "}";
            names += (t ? ",\"" : "\"") + targets[t] + "\"";
        }
        primitive += "]";
    }
    primitive += "}";
    return w.glb(nodes + ",\"meshes\":[{\"primitives\":[" + primitive + "]" +
                 (targets.empty() ? "" : ",\"extras\":{\"targetNames\":[" + names + "]}") +
                 "}],\"skins\":[{\"joints\":[" + joints + "],\"inverseBindMatrices\":" + std::to_string(ibm_at) + "}]");
}

}  // namespace tovik::mods_test
