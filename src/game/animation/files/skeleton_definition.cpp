#include "skeleton_definition.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "float_lanes.h"

namespace tovik {

namespace {

constexpr std::uint32_t kMaxSkeletonNodes = 256;

[[noreturn]] void skeleton_definition_fail(const char* message) {
    throw std::runtime_error(message);
}

// out = L x P in row-vector order, each element summed from k = 0; a
// nonfinite product or partial sum carries through to the element's sum.
// P is read whole first, and row i of L before row i of out is written, so
// out may be either operand.
void checked_product_into(const Matrix16& l, const Matrix16& p, Matrix16& out) {
    using L = FastLanes;
    const L::V p0 = L::load(&p[0]), p1 = L::load(&p[4]), p2 = L::load(&p[8]), p3 = L::load(&p[12]);
    L::V faults = L::splat(0.0f);
    for (int i = 0; i < 4; ++i) {
        const L::V li = L::load(&l[4 * i]);
        L::V row = L::mul(L::broadcast<0>(li), p0);
        row = L::add(row, L::mul(L::broadcast<1>(li), p1));
        row = L::add(row, L::mul(L::broadcast<2>(li), p2));
        row = L::add(row, L::mul(L::broadcast<3>(li), p3));
        faults = L::bit_or(faults, L::sub(row, row));
        L::store(&out[4 * i], row);
    }
    if (L::any_nan(faults)) skeleton_definition_fail("Nonfinite skeleton pose calculation");
}

Matrix16 offset_matrix(const std::array<float, 3>& offset) {
    Matrix16 m = kIdentityMatrix16;
    m[12] = offset[0];
    m[13] = offset[1];
    m[14] = offset[2];
    return m;
}

// The transpose of the basis with the translation row -(t0 row0 + t1 row1 +
// t2 row2) of the transposed rows, skipped for a zero translation.
Matrix16 rigid_bind_inverse(const Matrix16& bind) {
    Matrix16 inv{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) inv[4 * r + c] = bind[4 * c + r];
        inv[4 * r + 3] = bind[4 * r + 3];
    }
    const float t0 = bind[12], t1 = bind[13], t2 = bind[14];
    if (t0 != 0.0f || t1 != 0.0f || t2 != 0.0f) {
        for (int c = 0; c < 3; ++c) {
            const float a = t0 * inv[c];
            const float b = t1 * inv[4 + c];
            const float d = t2 * inv[8 + c];
            const float sum = (a + b) + d;
            if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d) ||
                !std::isfinite(a + b) || !std::isfinite(sum)) {
                skeleton_definition_fail("Nonfinite skeleton pose calculation");
            }
            inv[12 + c] = -sum;
        }
    }
    inv[15] = bind[15];
    return inv;
}

// Calls settle(node) for every node, each after its parent (parents may follow
// their children in the file); a node met again while its chain is still
// being walked is a cycle. The explicit chain keeps deep skeletons off the
// call stack.
template <typename Settle>
void visit_parents_first(const SkeletonDefinition& skeleton, const char* cycle, Settle settle) {
    const std::size_t count = skeleton.nodes.size();
    if (count > kMaxSkeletonNodes)
        skeleton_definition_fail("Skeleton pose count outside supported range");
    std::array<std::uint8_t, kMaxSkeletonNodes> mark{};  // 0 unvisited, 1 in progress, 2 done
    std::array<std::uint8_t, kMaxSkeletonNodes> chain;   // written before it is read
    for (std::size_t start = 0; start < count; ++start) {
        std::size_t length = 0;
        std::size_t node = start;
        while (mark[node] != 2) {
            if (mark[node] == 1) skeleton_definition_fail(cycle);
            mark[node] = 1;
            chain[length++] = static_cast<std::uint8_t>(node);
            if (skeleton.nodes[node].parent == -1) break;
            node = static_cast<std::size_t>(skeleton.nodes[node].parent);
        }
        while (length > 0) {
            const std::size_t settled = chain[--length];
            settle(settled);
            mark[settled] = 2;
        }
    }
}

}  // namespace

std::shared_ptr<const SkeletonDefinition> read_skeleton_definition(ByteSpan bytes) {
    const std::uint32_t count = read_u32_at(bytes, 0);
    if (count < 1 || count > kMaxSkeletonNodes) {
        skeleton_definition_fail("Skeleton count outside supported range 1..256");
    }
    if (bytes.size() != 16 + 32 * static_cast<std::uint64_t>(count)) {
        skeleton_definition_fail("Skeleton record extent does not match count");
    }
    auto skeleton = std::make_shared<SkeletonDefinition>();
    for (int i = 0; i < 3; ++i) skeleton->header[i] = read_u32_at(bytes, 4 + 4 * i);
    skeleton->nodes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = 16 + 32 * static_cast<std::uint64_t>(i);
        SkeletonNode node;
        const std::uint8_t parent = read_u8_at(bytes, at);
        if (parent == 255) {
            node.parent = -1;
        } else if (parent >= count || parent == i) {
            skeleton_definition_fail("Invalid skeleton parent index");
        } else {
            node.parent = parent;
        }
        for (int k = 0; k < 3; ++k) {
            node.offset[k] = read_f32_at(bytes, at + 8 + 4 * k);
            if (is_nonfinite_bits(node.offset[k]))
                skeleton_definition_fail("Nonfinite skeleton local offset");
        }
        const ByteSpan record = read_bytes_at(bytes, at, 32);
        std::memcpy(node.record.data(), record.data(), 32);
        skeleton->nodes.push_back(node);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t visited = 0;
        for (std::int32_t at = static_cast<std::int32_t>(i); at != -1;
             at = skeleton->nodes[at].parent) {
            if (++visited > count) skeleton_definition_fail("Skeleton parent cycle");
        }
    }
    return skeleton;
}

std::vector<SkeletonBindBone> skeleton_bind_pose(const SkeletonDefinition& skeleton) {
    const std::size_t count = skeleton.nodes.size();
    if (count < 1 || count > kMaxSkeletonNodes) {
        skeleton_definition_fail("Skeleton pose count outside supported range");
    }
    for (const SkeletonNode& node : skeleton.nodes) {
        if (node.parent < -1 || node.parent >= static_cast<std::int32_t>(count)) {
            skeleton_definition_fail("Invalid skeleton pose parent");
        }
        for (float v : node.offset) {
            if (!std::isfinite(v)) skeleton_definition_fail("Nonfinite skeleton pose calculation");
        }
    }
    std::vector<SkeletonBindBone> bones(count);
    visit_parents_first(skeleton, "Skeleton pose parent cycle", [&](std::size_t node) {
        SkeletonBindBone& bone = bones[node];
        bone.parent = skeleton.nodes[node].parent;
        const Matrix16 local = offset_matrix(skeleton.nodes[node].offset);
        if (bone.parent == -1) {
            bone.bind = local;
        } else {
            checked_product_into(local, bones[bone.parent].bind, bone.bind);
        }
        bone.inverse_bind = rigid_bind_inverse(bone.bind);
    });
    return bones;
}

void skeleton_world_pose_into(const SkeletonDefinition& skeleton, std::span<const Matrix16> locals,
                              std::vector<Matrix16>& world) {
    const std::size_t count = skeleton.nodes.size();
    if (count == 0 || count - 1 > 255 || locals.size() != count) {
        skeleton_definition_fail("Animated hierarchy extent mismatch");
    }
    // Whether every parent comes before its children, as in most files:
    // index order then settles each node after its parent, the very order
    // of the walk below, and no cycle can be hidden there.
    bool parents_first = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t parent = skeleton.nodes[i].parent;
        if (parent < -1 || parent >= static_cast<std::int32_t>(count)) {
            skeleton_definition_fail("Invalid animated hierarchy parent");
        }
        parents_first = parents_first && parent < static_cast<std::int32_t>(i);
        const Matrix16& m = locals[i];
        using L = FastLanes;
        L::V faults = L::splat(0.0f);
        for (int r = 0; r < 4; ++r) {
            const L::V row = L::load(&m[4 * r]);
            faults = L::bit_or(faults, L::sub(row, row));
        }
        if (L::any_nan(faults)) skeleton_definition_fail("Nonfinite skeleton pose calculation");
        if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) {
            skeleton_definition_fail("Animated hierarchy requires affine transforms");
        }
    }
    // Every node is written below, parents first.
    world.resize(count);
    const auto settle = [&](std::size_t node) {
        const std::int32_t parent = skeleton.nodes[node].parent;
        if (parent == -1) {
            world[node] = locals[node];
        } else {
            checked_product_into(locals[node], world[static_cast<std::size_t>(parent)],
                                 world[node]);
        }
    };
    if (parents_first) {
        for (std::size_t node = 0; node < count; ++node) settle(node);
        return;
    }
    visit_parents_first(skeleton, "Animated hierarchy parent cycle", settle);
}

std::vector<Matrix16> skeleton_world_pose(const SkeletonDefinition& skeleton,
                                          std::span<const Matrix16> locals) {
    std::vector<Matrix16> world;
    skeleton_world_pose_into(skeleton, locals, world);
    return world;
}

}  // namespace tovik
