// Our readers beside tinygltf (parsing) with Eigen (transforms) on the same
// files: every accessor's values, sparse ones included, and every node's
// world matrix agree within 1e-6 (of the size, for matrices made in floats).
#if defined(TOVIK_HAVE_TINYGLTF)

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "character_import.h"
#include "gltf_accessors.h"
#include "skinned_fixture.h"

namespace tinygltf_interop_test {
namespace {

using namespace tovik;
using namespace tovik::mods_test;

// A failed parse is recorded as a test failure but does not stop the caller, which goes on with
// whatever the model holds.
tinygltf::Model tiny_model(const Bytes& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    EXPECT_TRUE(loader.LoadBinaryFromMemory(&model, &error, &warning, file.data(),
                                            static_cast<unsigned int>(file.size())))
        << error;
    return model;
}

// Reads one component at `p`, which need not be aligned, hence the memcpy for the wider types.
// Normalized integers are divided by their type's largest value, so an unsigned byte of 255 gives
// 1. Types without a case of their own are read as a 32-bit unsigned integer.
float read_float(const std::uint8_t* p, int type, bool normalized) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t u;
        std::memcpy(&u, p, 2);
        return normalized ? u / 65535.0f : u;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const float x = static_cast<std::int8_t>(p[0]);
        // The signed range has one more step below zero than above: -128 / 127 is about -1.008,
        // which glTF clamps to -1.
        return normalized ? std::max(x / 127.0f, -1.0f) : x;
    }
    default: {
        std::uint32_t u;
        std::memcpy(&u, p, 4);
        return static_cast<float>(u);
    }
    }
}

std::uint32_t read_index(const std::uint8_t* p, int type) {
    if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return p[0];
    // Starts at zero because a 16-bit index fills only two of the four bytes; on a little-endian
    // machine these are the low ones.
    std::uint32_t v = 0;
    std::memcpy(&v, p, type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2 : 4);
    return v;
}

// An accessor's values as tinygltf describes them, sparse entries applied.
std::vector<float> tiny_floats(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& a = model.accessors[static_cast<std::size_t>(index)];
    const int n = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    // Zeros are the values glTF gives an accessor without a buffer view, so a purely sparse
    // accessor needs no case of its own.
    std::vector<float> out(a.count * static_cast<std::size_t>(n), 0.0f);
    if (a.bufferView >= 0) {
        const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(a.bufferView)];
        // The view's byteStride when it has one, otherwise the packed element size. Only the step
        // between elements uses it; components inside an element stay `size` bytes apart.
        const int stride = a.ByteStride(view);
        const std::uint8_t* base = model.buffers[static_cast<std::size_t>(view.buffer)].data.data() +
                                   view.byteOffset + a.byteOffset;
        for (std::size_t j = 0; j < a.count; ++j)
            for (int k = 0; k < n; ++k)
                out[j * n + k] = read_float(base + j * stride + k * size, a.componentType, a.normalized);
    }
    // Must come after the dense values, since each sparse entry overwrites a whole element of
    // them.
    if (a.sparse.isSparse) {
        const auto& iv = model.bufferViews[static_cast<std::size_t>(a.sparse.indices.bufferView)];
        const auto& vv = model.bufferViews[static_cast<std::size_t>(a.sparse.values.bufferView)];
        const std::uint8_t* indices = model.buffers[static_cast<std::size_t>(iv.buffer)].data.data() +
                                      iv.byteOffset + a.sparse.indices.byteOffset;
        const std::uint8_t* values = model.buffers[static_cast<std::size_t>(vv.buffer)].data.data() +
                                     vv.byteOffset + a.sparse.values.byteOffset;
        const int isize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.sparse.indices.componentType));
        // Sparse values are tightly packed, without a stride: for a VEC3 of floats, entry 1 starts
        // at component 3, byte 12. The index read for the entry says which element of `out` it
        // replaces.
        for (int s = 0; s < a.sparse.count; ++s) {
            const std::uint32_t j = read_index(indices + s * isize, a.sparse.indices.componentType);
            for (int k = 0; k < n; ++k)
                out[j * n + k] = read_float(values + (s * n + k) * size, a.componentType, a.normalized);
        }
    }
    return out;
}

// The node's transform relative to its parent. A matrix, when given, is used alone; otherwise
// absent parts of translation, rotation and scale stay identity.
Eigen::Matrix4d local_of(const tinygltf::Node& node) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    if (node.matrix.size() == 16) {
        // glTF stores matrices by column: element 12 goes to row 0, column 3, the x translation.
        for (int i = 0; i < 16; ++i) m(i % 4, i / 4) = node.matrix[static_cast<std::size_t>(i)];
        return m;
    }
    // Each Eigen call multiplies on the right, so this order yields T * R * S, the one glTF
    // prescribes: a point is scaled first and moved last. Swapping the calls would, for example,
    // scale the translation too.
    Eigen::Affine3d t = Eigen::Affine3d::Identity();
    if (node.translation.size() == 3)
        t.translate(Eigen::Vector3d(node.translation[0], node.translation[1], node.translation[2]));
    if (node.rotation.size() == 4)
        t.rotate(Eigen::Quaterniond(node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]).normalized());
    if (node.scale.size() == 3) t.scale(Eigen::Vector3d(node.scale[0], node.scale[1], node.scale[2]));
    return t.matrix();
}

// Reads the file once with each library and compares all accessors, then all nodes' world
// matrices. Indices are the file's own, so accessor i and node i mean the same thing on both
// sides.
void expect_same(const Bytes& file) {
    const tinygltf::Model tiny = tiny_model(file);
    const mods::GltfDocument document = mods::read_gltf_document(file, {});
    for (std::size_t i = 0; i < tiny.accessors.size(); ++i) {
        const std::vector<float> theirs = tiny_floats(tiny, static_cast<int>(i));
        const std::vector<float> ours = mods::read_accessor_floats(document, i).values;
        // Fatal for this function, as the loop after it indexes both lists by the same k.
        ASSERT_EQ(ours.size(), theirs.size()) << "accessor " << i;
        for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], theirs[k], 1e-6) << i << ":" << k;
    }
    // glTF lists children only, so the parents are recovered by inverting those lists; roots keep
    // -1, which ends the walk below.
    std::vector<int> parent(tiny.nodes.size(), -1);
    for (std::size_t i = 0; i < tiny.nodes.size(); ++i)
        for (const int c : tiny.nodes[i].children) parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
    const std::vector<mods::NodeMatrix> ours = mods::node_world_matrices(document);
    for (std::size_t i = 0; i < tiny.nodes.size(); ++i) {
        Eigen::Matrix4d world = local_of(tiny.nodes[i]);
        // Climbs to the root, putting each ancestor's transform on the left, so node 3 under 1
        // under 0 gives L0 * L1 * L3.
        for (int p = parent[i]; p >= 0; p = parent[static_cast<std::size_t>(p)])
            world = local_of(tiny.nodes[static_cast<std::size_t>(p)]) * world;
        // Ours is float arithmetic, as stored: 1e-6 of the element's size.
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(ours[i][static_cast<std::size_t>(e)], world(e % 4, e / 4),
                        1e-6 * std::max(1.0, std::abs(world(e % 4, e / 4))))
                << i;
    }
}

TEST(TinyGltfInterop, SkinnedModelsReadAsTinygltfReadsThem) {
    SkinnedModel plain;
    SkinnedModel reordered;
    // Skin index and bone number differ for all four joints here, so a reader that took one for
    // the other would bind vertices to the wrong bones.
    reordered.joint_order = {2, 0, 3, 1};
    reordered.targets = {{"A", {{0, 0, 1}, {0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0}}}};
    for (const SkinnedModel& m : {plain, reordered}) {
        const Bytes file = skinned_glb(m);
        expect_same(file);
        // The baked weights are the file's, largest first and summing to 1.
        const tinygltf::Model tiny = tiny_model(file);
        const auto& attributes = tiny.meshes[0].primitives[0].attributes;
        const std::vector<float> weights = tiny_floats(tiny, attributes.at("WEIGHTS_0"));
        const gfx::ReplacementModel model =
            mods::import_character_gltf(mods::read_gltf_document(file, {}), test_skeleton());
        // Vertex v of the import is held against vertex v of the file. Sorting through reverse
        // iterators puts the largest weight first: the shared vertex's {0.25, 0.75, 0, 0} becomes
        // {0.75, 0.25, 0, 0}. Only the first `influences` weights are compared.
        for (std::size_t v = 0; v < model.vertices.size(); ++v) {
            std::vector<float> file_weights(weights.begin() + v * 4, weights.begin() + v * 4 + 4);
            std::sort(file_weights.rbegin(), file_weights.rend());
            for (int k = 0; k < model.vertices[v].influences; ++k)
                EXPECT_NEAR(model.vertices[v].weights[k], file_weights[k], 1e-6);
        }
    }
}

TEST(TinyGltfInterop, SparseStridedAndTransformedNodesAgree) {
    GltfWriter w;
    const std::size_t base = w.floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "VEC3");
    const std::size_t idx = w.view({0, 0, 3, 0});  // u16 indices 0 and 3
    std::vector<float> subs = {-1, -2, -3, -4, -5, -6};
    Bytes sub_bytes(subs.size() * 4);
    std::memcpy(sub_bytes.data(), subs.data(), sub_bytes.size());
    const std::size_t val = w.view(sub_bytes);
    // The accessor is JSON text, so the sparse block goes in just before its closing brace.
    // Elements 0 and 3 change: (1, 2, 3) becomes (-1, -2, -3) and (10, 11, 12) becomes (-4, -5,
    // -6), while 1 and 2 keep their dense values.
    w.accessors[base].insert(w.accessors[base].size() - 1,
                             ",\"sparse\":{\"count\":2,\"indices\":{\"bufferView\":" + std::to_string(idx) +
                                 ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(val) + "}}");
    // Three pairs of 16-bit values at bytes 0, 12 and 24; the last ends at 28, inside the 40
    // bytes. Each value is 0x3f3f, normalized 16191 / 65535, about 0.247.
    const std::size_t strided = w.view(Bytes(40, 0x3f));
    w.views[strided].insert(w.views[strided].size() - 1, ",\"byteStride\":12");
    w.raw_accessor("{\"bufferView\":" + std::to_string(strided) +
                   ",\"componentType\":5123,\"normalized\":true,\"count\":3,\"type\":\"VEC2\"}");
    // Node 3 hangs below node 1, given as a matrix, which hangs below node 0, given as separate
    // parts, so one chain mixes both forms. Node 0 scales unevenly above a quarter turn about z,
    // which makes the order of multiplication matter. The rotations of nodes 0 and 2 are not of
    // unit length and need normalizing.
    const Bytes file = w.glb(
        "\"nodes\":[{\"children\":[1,2],\"translation\":[1,2,3],\"rotation\":[0.1,0.7,0.2,0.6],"
        "\"scale\":[2,0.5,1]},{\"children\":[3],\"matrix\":[0,1,0,0,-1,0,0,0,0,0,1,0,4,5,6,1]},"
        "{\"rotation\":[0,0,0,2]},{\"translation\":[-1,0.25,8],\"scale\":[3,3,3]}]");
    expect_same(file);
}

}  // namespace
}  // namespace tinygltf_interop_test

#endif
