#include "skeleton_match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "gltf_accessors.h"

namespace tovik::mods {

namespace {

[[noreturn]] void skeleton_match_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// "bone_", one to four digits, then the end or "_" and anything.
std::optional<std::uint64_t> joint_bone(const std::string& name) {
    if (name.compare(0, 5, "bone_") != 0) return std::nullopt;
    std::size_t end = 5;
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    const std::size_t digits = end - 5;
    if (digits < 1 || digits > 4) return std::nullopt;
    if (end < name.size() && name[end] != '_') return std::nullopt;
    return std::stoull(name.substr(5, digits));
}

// A glTF point in the game's axes: (-x, z, y).
std::array<double, 3> game_point(float x, float y, float z) { return {-x, z, y}; }

}  // namespace

std::vector<std::int64_t> match_skeleton(const GltfDocument& document,
                                         const SkeletonDefinition& skeleton) {
    const JsonNode& skins = json_array(document.json.root, "skins");
    if (skins.items().empty())
        skeleton_match_fail("no skin (the model must be rigged to the character's skeleton)");
    if (skins.items().size() > 1)
        skeleton_match_fail(std::to_string(skins.items().size()) + " skins (one is expected)");
    const JsonNode& joints = json_array(skins.items()[0], "joints");
    const std::size_t bones = skeleton.nodes.size();
    if (joints.items().size() != bones)
        skeleton_match_fail("bone count " + std::to_string(joints.items().size()) +
                            ", the skeleton has " + std::to_string(bones));

    const JsonNode& nodes = json_array(document.json.root, "nodes");
    std::vector<std::int64_t> node_of(bones, -1);
    std::vector<std::int64_t> bone_of(nodes.items().size(), -1);
    for (std::size_t i = 0; i < joints.items().size(); ++i) {
        const JsonNode& entry = joints.items()[i];
        if (entry.kind() != JsonKind::number || !(entry.number() >= 0.0) ||
            !(entry.number() < static_cast<double>(nodes.items().size())))
            skeleton_match_fail("joint " + std::to_string(i) + " is not a node");
        const auto node = static_cast<std::size_t>(entry.number());
        const JsonNode* name_member = json_member(nodes.items()[node], "name");
        const std::string name(
            name_member != nullptr && name_member->kind() == JsonKind::string ? name_member->text() : "");
        const std::optional<std::uint64_t> bone = joint_bone(name);
        if (!bone || *bone >= bones)
            skeleton_match_fail("joint " + std::to_string(i) + " is named \"" + name +
                                "\" (bone_00 .. " + bone_name(bones - 1) + " expected)");
        if (node_of[*bone] != -1 || bone_of[node] != -1)
            skeleton_match_fail("two joints are " + bone_name(*bone));
        node_of[*bone] = static_cast<std::int64_t>(node);
        bone_of[node] = static_cast<std::int64_t>(*bone);
    }

    const std::vector<std::int32_t> parents = node_parents(document);
    for (std::size_t n = 0; n < bones; ++n) {
        const std::int32_t parent_node = parents[static_cast<std::size_t>(node_of[n])];
        const std::int64_t file_parent = parent_node < 0 ? -1 : bone_of[static_cast<std::size_t>(parent_node)];
        const std::int64_t skeleton_parent = skeleton.nodes[n].parent < 0 ? -1 : skeleton.nodes[n].parent;
        if (file_parent != skeleton_parent)
            skeleton_match_fail(
                "hierarchy: " + bone_name(n) + "'s parent is " +
                (file_parent < 0 ? std::string("not a bone")
                                 : bone_name(static_cast<std::uint64_t>(file_parent))) +
                ", the skeleton's is " +
                (skeleton_parent < 0 ? std::string("none (root)")
                                     : bone_name(static_cast<std::uint64_t>(skeleton_parent))));
    }

    const std::vector<NodeMatrix> world = node_world_matrices(document);
    const std::vector<SkeletonBindBone> pose = skeleton_bind_pose(skeleton);
    double reach = 0.0;
    for (const SkeletonBindBone& bone : pose)
        reach = std::max(reach, std::sqrt(double(bone.bind[12]) * bone.bind[12] +
                                          double(bone.bind[13]) * bone.bind[13] +
                                          double(bone.bind[14]) * bone.bind[14]));
    const double tolerance = std::max(0.005 * reach, 0.001);
    std::vector<std::size_t> depth(bones, 0);
    for (std::size_t n = 0; n < bones; ++n)
        for (std::int32_t p = skeleton.nodes[n].parent; p >= 0 && depth[n] <= bones;
             p = skeleton.nodes[static_cast<std::size_t>(p)].parent)
            ++depth[n];
    std::vector<std::size_t> order(bones);
    for (std::size_t n = 0; n < bones; ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    for (const std::size_t n : order) {
        const NodeMatrix& m = world[static_cast<std::size_t>(node_of[n])];
        const std::array<double, 3> at = game_point(m[12], m[13], m[14]);
        const double dx = at[0] - pose[n].bind[12];
        const double dy = at[1] - pose[n].bind[13];
        const double dz = at[2] - pose[n].bind[14];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!(distance <= tolerance)) {
            char text[160];
            std::snprintf(text, sizeof text, "bind pose: %s rests %.4g from the skeleton's (tolerance %.3g)",
                          bone_name(n).c_str(), distance, tolerance);
            // A file written with its up axis left as z (Blender's "+Y Up"
            // off) holds every bone turned a quarter turn about x: say which
            // setting to check rather than only how far off the bone is.
            const auto off_by = [&](double x, double y, double z) {
                const std::array<double, 3> p = game_point(static_cast<float>(x), static_cast<float>(y),
                                                           static_cast<float>(z));
                const double ex = p[0] - pose[n].bind[12], ey = p[1] - pose[n].bind[13],
                             ez = p[2] - pose[n].bind[14];
                return std::sqrt(ex * ex + ey * ey + ez * ez);
            };
            const bool turned = distance > tolerance &&
                                (off_by(m[12], m[14], -double(m[13])) <= tolerance ||
                                 off_by(m[12], -double(m[14]), m[13]) <= tolerance);
            skeleton_match_fail(std::string(text) +
                                (turned ? "; the bones stand turned a quarter turn about x, as a file "
                                          "exported with +Y Up off does: turn +Y Up on in the glTF "
                                          "exporter (Blender: Transform > +Y Up)"
                                        : ""));
        }
    }
    return node_of;
}

}  // namespace tovik::mods
