// Feeds arbitrary bytes to the skeleton reader and builds the poses of what it
// accepts. Every outcome must be a result or a std::runtime_error; anything
// else (a crash, a read outside the input, a hang, another exception type) is
// a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "clip_sampling.h"
#include "skeleton_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto skeleton = tovik::read_skeleton_definition(std::span(data, size));
        const auto bind = tovik::skeleton_bind_pose(*skeleton);
        if (bind.size() != skeleton->nodes.size()) std::abort();
        std::vector<tovik::Matrix16> locals;
        for (const auto& bone : bind) locals.push_back(bone.bind);
        tovik::skeleton_world_pose(*skeleton, locals);
        auto poses = tovik::make_bone_poses(*skeleton);
        tovik::blend_bone_poses(poses, {});
    } catch (const std::runtime_error&) {
    }
    return 0;
}
