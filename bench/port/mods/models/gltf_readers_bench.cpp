// The glTF readers beside their peers: a 20 MB glTF JSON text parsed by our
// reader and by RapidJSON's DOM parse; a 1,000,000-vertex VEC3 accessor read
// by read_accessor_floats and copied by memcpy; a 200,000-vertex skinned GLB
// imported for a four-bone skeleton and loaded by tinygltf from the same
// bytes.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <tiny_gltf.h>

#include <cstring>
#include <string>
#include <vector>

#include "character_import.h"
#include "gltf_accessors.h"
#include "gltf_fixture.h"

namespace {

using namespace tovik;
using Bytes = std::vector<std::uint8_t>;

// A glTF-shaped JSON text of about 20 MB: many accessors, views and nodes
// with numbers, strings and nested arrays, as an exporter writes them.
const std::string& big_json() {
    // Built on the first call and kept, so both parsers read the same bytes. The benchmarks fetch
    // it before their loops, which leaves the building out of the timing.
    static const std::string text = [] {
        std::string s = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"bench\"},\"nodes\":[";
        // The size is tested before each node, so the text passes 20,000,000 bytes by less than
        // one node plus the closing brackets.
        for (int i = 0; s.size() < 20u * 1000u * 1000u; ++i) {
            if (i) s += ",";
            s += "{\"name\":\"node_" + std::to_string(i) + "\",\"translation\":[" + std::to_string(i * 0.25) +
                 ",-1.5e-3," + std::to_string(i % 97) + "],\"rotation\":[0,0.7071068,0,0.7071068],"
                 "\"children\":[" + std::to_string(i + 1) + "," + std::to_string(i + 2) +
                 "],\"extras\":{\"tag\":\"\\u00e9t\\u00e9\",\"flag\":true,\"none\":null}}";
        }
        return s + "]}";
    }();
    return text;
}

void BM_ParseJson20MB(benchmark::State& state) {
    const std::string& text = big_json();
    for (auto _ : state) {
        // A new parser for each pass, so none starts from the state the last one left.
        mods::JsonParser parser{text.data(), text.size(), 0, 0};
        mods::JsonDocument value = mods::parse_json_value(parser);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson20MB)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDom20MB(benchmark::State& state) {
    const std::string& text = big_json();
    for (auto _ : state) {
        // Declared inside the loop, so building and freeing the tree are both timed, as they are
        // for our reader's value.
        rapidjson::Document document;
        // This overload leaves the text unchanged, so later passes can parse it again; strings are
        // copied into the document.
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("RapidJSON refused the text");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonDom20MB)->Unit(benchmark::kMillisecond);

constexpr std::size_t kAccessorVertices = 1000000;

// Holds a single accessor, which is why the readers below ask for index 0.
const mods::GltfDocument& accessor_document() {
    static const mods::GltfDocument document = [] {
        mods_test::GltfWriter w;
        std::vector<float> values(kAccessorVertices * 3);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) * 0.001f;
        w.floats(values, "VEC3");
        return mods::read_gltf_document(w.glb(""), {});
    }();
    return document;
}

void BM_ReadAccessor1M(benchmark::State& state) {
    const mods::GltfDocument& document = accessor_document();
    for (auto _ : state) {
        // The result is allocated anew in each pass, so the peer allocates in its loop too.
        mods::AccessorValues<float> values = mods::read_accessor_floats(document, 0);
        benchmark::DoNotOptimize(values.values.data());
    }
    // Three 4-byte floats make 12 bytes a vertex, or 12,000,000 bytes a pass.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAccessorVertices * 12));
}
BENCHMARK(BM_ReadAccessor1M)->Unit(benchmark::kMicrosecond);

void BM_MemcpyAccessor1M(benchmark::State& state) {
    const mods::GltfDocument& document = accessor_document();
    for (auto _ : state) {
        // The vector is zero-filled before the copy, so the peer's time holds an allocation, a
        // fill and a copy.
        std::vector<float> values(kAccessorVertices * 3);
        // Relies on the accessor's floats lying packed at the start of buffer 0, where the only
        // accessor written is expected.
        std::memcpy(values.data(), document.buffers[0].data(), values.size() * sizeof(float));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kAccessorVertices * 12));
}
BENCHMARK(BM_MemcpyAccessor1M)->Unit(benchmark::kMicrosecond);

// Four bones in a chain along the game's z axis, one unit apart, and a skin
// whose joints rest there; the vertices spread along it, each on two bones.
constexpr std::size_t kSkinnedVertices = 200000;

SkeletonDefinition chain_skeleton() {
    SkeletonDefinition skeleton;
    for (int b = 0; b < 4; ++b) {
        SkeletonNode node;
        // Gives -1 for the root, then 0, 1 and 2. Offsets are relative to the parent, so the bones
        // rest at z = 1, 2, 3 and 4.
        node.parent = b - 1;
        node.offset = {0, 0, 1};
        skeleton.nodes.push_back(node);
    }
    return skeleton;
}

const Bytes& skinned_glb() {
    static const Bytes file = [] {
        mods_test::GltfWriter w;
        std::vector<float> ibm, positions, normals, weights;
        std::vector<std::uint8_t> joints;
        std::vector<std::uint32_t> indices;
        for (int b = 0; b < 4; ++b) {
            const float y = static_cast<float>(b + 1);  // game z is file y
            // Column by column, with the translation in elements 12 to 14. Bone 2 rests at y = 3,
            // so its inverse moves by -3 and brings the joint back to the origin.
            const std::vector<float> inv = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1};
            ibm.insert(ibm.end(), inv.begin(), inv.end());
        }
        for (std::size_t v = 0; v < kSkinnedVertices; ++v) {
            const float t = static_cast<float>(v) / kSkinnedVertices;
            // A helix of radius 1 about the y axis, rising from 1 to just under 4, the span of the
            // bones. The normals point straight out from the axis and have unit length.
            positions.insert(positions.end(), {std::sin(t * 400.0f), 1.0f + 3.0f * t, std::cos(t * 400.0f)});
            normals.insert(normals.end(), {std::sin(t * 400.0f), 0.0f, std::cos(t * 400.0f)});
            // Splits the vertices into thirds: vertex 100,000 gives 300,000 / 200,000 = 1, so
            // bones 1 and 2. The cap at 2 keeps bone + 1 within the four joints.
            const auto bone = static_cast<std::uint8_t>(std::min<std::size_t>(2, v * 3 / kSkinnedVertices));
            joints.insert(joints.end(), {bone, static_cast<std::uint8_t>(bone + 1), 0, 0});
            // Each vertex's weights must sum to 1; the two unused slots carry no weight.
            weights.insert(weights.end(), {0.75f, 0.25f, 0.0f, 0.0f});
        }
        // Each vertex starts a triangle with the next two, which makes 199,998 overlapping
        // triangles.
        for (std::uint32_t v = 0; v + 2 < kSkinnedVertices; ++v) indices.insert(indices.end(), {v, v + 1, v + 2});
        // The arrays are written before the JSON, because the members below refer to them by the
        // indices returned here.
        const std::size_t ibm_at = w.floats(ibm, "MAT4");
        const std::size_t pos_at = w.floats(positions, "VEC3");
        const std::size_t nor_at = w.floats(normals, "VEC3");
        const std::size_t joints_at = w.u8s(joints, "VEC4");
        const std::size_t weights_at = w.floats(weights, "VEC4");
        const std::size_t indices_at = w.u32s(indices, "SCALAR");
        // Nodes 0 to 3 are the bones and node 4 carries the mesh. Each bone moves one unit along y
        // from its parent, which adds up to the heights in the inverse bind matrices; the two must
        // stay in step.
        std::string nodes = "\"nodes\":[";
        for (int b = 0; b < 4; ++b)
            nodes += "{\"name\":\"bone_0" + std::to_string(b) + "\",\"translation\":[0,1,0]" +
                     (b < 3 ? ",\"children\":[" + std::to_string(b + 1) + "]" : "") + "},";
        nodes += "{\"mesh\":0,\"skin\":0}]";
        // The joints list follows the order of the inverse bind matrices, and the JOINTS_0 values
        // index this list, not the nodes.
        const std::string members =
            nodes + ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos_at) +
            ",\"NORMAL\":" + std::to_string(nor_at) + ",\"JOINTS_0\":" + std::to_string(joints_at) +
            ",\"WEIGHTS_0\":" + std::to_string(weights_at) + "},\"indices\":" + std::to_string(indices_at) +
            "}]}],\"skins\":[{\"joints\":[0,1,2,3],\"inverseBindMatrices\":" + std::to_string(ibm_at) + "}]";
        return w.glb(members);
    }();
    return file;
}

void BM_ImportSkinnedGlb200k(benchmark::State& state) {
    const Bytes& file = skinned_glb();
    const SkeletonDefinition skeleton = chain_skeleton();
    for (auto _ : state) {
        // Reading the GLB is part of the timed work, as the peer also starts from the raw bytes.
        gfx::ReplacementModel model = mods::import_character_gltf(mods::read_gltf_document(file, {}), skeleton);
        if (model.vertices.size() != kSkinnedVertices) state.SkipWithError("the import lost vertices");
        benchmark::DoNotOptimize(model.vertices.data());
    }
}
BENCHMARK(BM_ImportSkinnedGlb200k)->Unit(benchmark::kMillisecond);

void BM_TinyGltfLoadGlb200k(benchmark::State& state) {
    const Bytes& file = skinned_glb();
    for (auto _ : state) {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        // Stops at the loaded model and fits nothing to a skeleton, so it does less than the
        // import beside it.
        if (!loader.LoadBinaryFromMemory(&model, &error, &warning, file.data(),
                                         static_cast<unsigned int>(file.size())))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(model.buffers.data());
    }
}
BENCHMARK(BM_TinyGltfLoadGlb200k)->Unit(benchmark::kMillisecond);

}  // namespace
