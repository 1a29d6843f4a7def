/*
 * Checks the reading of numbers and node transforms from glTF documents. The tests put together
 * buffer views, accessors and nodes with GltfWriter, often as raw JSON so that a single member can
 * be wrong, then write a GLB and load it again before calling the readers. Loading comes first and
 * must succeed even for broken accessors and nodes, because the errors are expected from the later
 * reads. Views and accessors are referred to by number, so the order in which a test adds them is
 * part of its data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gltf_accessors.h"
#include "gltf_fixture.h"

namespace gltf_accessors_test {
namespace {

using namespace tovik::mods;
using namespace tovik::mods_test;
using tovik::test::error_of;

// Copies the floats in the host's byte order. glTF buffers are little-endian, so the tests count
// on a little-endian host.
Bytes float_bytes(const std::vector<float>& v) {
    Bytes b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// `members` is extra JSON for the document's top level, such as the "nodes" array.
GltfDocument load(const GltfWriter& w, const std::string& members = "") {
    return read_gltf_document(w.glb(members), {});
}

TEST(GltfAccessors, ReadsStridedNormalisedAndSparseElements) {
    GltfWriter w;
    // VEC3 floats 16 bytes apart; the last element ends at the view's end.
    const std::size_t strided = w.view(float_bytes({1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9}));
    // Inserts before the closing brace of the view's JSON. Each element takes 12 bytes of a
    // 16-byte stride, and the 99s fill the gaps so that a reader ignoring the stride would return
    // them.
    w.views[strided].insert(w.views[strided].size() - 1, ",\"byteStride\":16");
    w.raw_accessor("{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}");
    // As signed bytes these are -128, 127, 0 and -127. Normalising divides by 127, and -128 would
    // give about -1.008, so it is clamped to -1.
    const std::size_t bytes = w.view({0x80, 0x7F, 0x00, 0x81});
    w.raw_accessor("{\"bufferView\":" + std::to_string(bytes) +
                   ",\"componentType\":5120,\"count\":4,\"normalized\":true,\"type\":\"SCALAR\"}");
    const std::size_t shorts = w.view({0xFF, 0xFF, 0x00, 0x00});
    w.raw_accessor("{\"bufferView\":" + std::to_string(shorts) +
                   ",\"componentType\":5123,\"count\":2,\"normalized\":true,\"type\":\"SCALAR\"}");
    // Sparse over nothing: zeros except elements 1 and 3.
    const std::size_t idx = w.view({1, 3});
    // Two pairs of floats for elements 1 and 3. An element here is a VEC2, so they land at
    // positions 2-3 and 6-7 of the ten values.
    const std::size_t val = w.view(float_bytes({10, 11, 30, 31}));
    w.raw_accessor("{\"componentType\":5126,\"count\":5,\"type\":\"VEC2\",\"sparse\":{\"count\":2,"
                   "\"indices\":{\"bufferView\":" + std::to_string(idx) +
                   ",\"componentType\":5121},\"values\":{\"bufferView\":" + std::to_string(val) + "}}}");
    // Sparse over real data, u16 indices.
    const std::size_t base = w.floats({1, 2, 3, 4}, "SCALAR");
    // The bytes 2, 0 are the little-endian 16-bit index 2, so the third value, 3, is replaced by
    // -3.
    const std::size_t idx16 = w.view({2, 0});
    const std::size_t val1 = w.view(float_bytes({-3}));
    w.accessors[base].insert(w.accessors[base].size() - 1,
                             ",\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":" + std::to_string(idx16) +
                                 ",\"componentType\":5123},\"values\":{\"bufferView\":" + std::to_string(val1) + "}}");
    const GltfDocument doc = load(w);

    const auto a0 = read_accessor_floats(doc, 0);
    EXPECT_EQ(a0.components, 3u);
    EXPECT_EQ(a0.values, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The raw data runs from the first element to the end of the last: 2 x 16 + 12 = 44 bytes,
    // with no padding needed after the final element.
    EXPECT_EQ(read_gltf_accessor(doc, 0).data.size(), 44u);
    EXPECT_EQ(read_accessor_floats(doc, 1).values, (std::vector<float>{-1, 1, 0, -1}));
    EXPECT_EQ(read_accessor_floats(doc, 2).values, (std::vector<float>{1, 0}));
    EXPECT_EQ(read_accessor_floats(doc, 3).values, (std::vector<float>{0, 0, 10, 11, 0, 0, 30, 31, 0, 0}));
    EXPECT_EQ(read_accessor_floats(doc, 4).values, (std::vector<float>{1, 2, -3, 4}));
    // The integer reader ignores "normalized" and returns the stored 65535, where the float reader
    // gives 1.
    EXPECT_EQ(read_accessor_uints(doc, 2).values, (std::vector<std::uint32_t>{65535, 0}));
    EXPECT_EQ(error_of([&] { read_accessor_uints(doc, 0); }), "glTF: accessor 0 is not unsigned integers");
    EXPECT_EQ(error_of([&] { read_accessor_uints(doc, 1); }), "glTF: accessor 1 is not unsigned integers");
}

// One accessor changed at a time, each refused with its message.
TEST(GltfAccessors, RefusesEachBrokenAccessor) {
    struct Case {
        // The accessor's JSON is used as accessor 0; an empty error means that it must be read
        // without complaint.
        std::string accessor;
        std::string error;
    };
    const std::string f = "\"componentType\":5126,";
    // Has no bufferView, so the base values are zeros and only the sparse part can fail. The
    // object is left open: each case adds the sparse object and the last brace.
    const std::string sparse_head = "{" + f + "\"count\":5,\"type\":\"SCALAR\",\"sparse\":";
    // View 0 holds 16 bytes, so four floats fit exactly, while five, or four from offset 4, need
    // 20. A missing view is refused even for a count of 0. The size limit looks at components and
    // not just elements: 67108864 is 2^26, and as VEC2 it means 2^27 numbers. Sparse indexes must
    // rise strictly and stay below the count, so 1, 1 fails and so does 5 in an accessor of five.
    const std::vector<Case> cases = {
        {"{\"bufferView\":0," + f + "\"count\":4,\"type\":\"SCALAR\"}", ""},
        {"{\"bufferView\":7," + f + "\"count\":0,\"type\":\"SCALAR\"}", "glTF: accessor 0 bufferView missing"},
        {"{\"bufferView\":0," + f + "\"count\":5,\"type\":\"SCALAR\"}", "glTF: accessor 0 outside its bufferView"},
        {"{\"bufferView\":0," + f + "\"count\":4,\"byteOffset\":4,\"type\":\"SCALAR\"}",
         "glTF: accessor 0 outside its bufferView"},
        {"{\"bufferView\":0," + f + "\"count\":1}", "glTF: accessor 0 has no type"},
        {"{\"bufferView\":0," + f + "\"count\":1,\"type\":\"VEC5\"}", "glTF: unknown accessor type VEC5"},
        {"{\"bufferView\":0,\"componentType\":5124,\"count\":1,\"type\":\"SCALAR\"}",
         "glTF: accessor 0 componentType 5124"},
        {"{\"bufferView\":0," + f + "\"count\":1.5,\"type\":\"SCALAR\"}",
         "glTF: accessor 0 needs a non-negative integer count"},
        {"{" + f + "\"count\":67108865,\"type\":\"SCALAR\"}", "glTF: accessor 0 is too large"},
        {"{" + f + "\"count\":67108864,\"type\":\"VEC2\"}", "glTF: accessor 0 is too large"},
        {"{\"bufferView\":1," + f + "\"count\":1,\"type\":\"VEC3\"}", "glTF: accessor 0 stride below its element size"},
        {"{\"bufferView\":2," + f + "\"count\":1,\"type\":\"SCALAR\"}", "glTF: bufferView outside its buffer"},
        {"{\"bufferView\":3," + f + "\"count\":1,\"type\":\"SCALAR\"}", "glTF: bufferView 3 buffer missing"},
        {"{\"bufferView\":0," + f + "\"count\":1,\"type\":\"SCALAR\"} ", ""},
        {sparse_head + "{\"count\":0,\"indices\":{},\"values\":{}}}", "glTF: accessor 0 sparse count 0 outside 1..5"},
        {sparse_head + "{\"count\":6,\"indices\":{},\"values\":{}}}", "glTF: accessor 0 sparse count 6 outside 1..5"},
        {sparse_head + "{\"count\":1,\"values\":{}}}", "glTF: accessor 0 sparse needs indices and values"},
        {sparse_head + "{\"count\":1,\"indices\":{\"bufferView\":4,\"componentType\":5122},\"values\":{}}}",
         "glTF: accessor 0 sparse indices are not unsigned integers"},
        {sparse_head + "{\"count\":2,\"indices\":{\"bufferView\":4,\"componentType\":5121},\"values\":{\"bufferView\":0}}}",
         "glTF: accessor 0 sparse indices are not strictly increasing"},
        {sparse_head + "{\"count\":1,\"indices\":{\"bufferView\":4,\"byteOffset\":2,\"componentType\":5121},"
                       "\"values\":{\"bufferView\":0}}}",
         "glTF: accessor 0 sparse index 5 past its count"},
        {sparse_head + "{\"count\":5,\"indices\":{\"bufferView\":4,\"componentType\":5121},\"values\":{\"bufferView\":0}}}",
         "glTF: accessor 0 sparse indices outside its bufferView"},
        {sparse_head + "{\"count\":1,\"indices\":{\"bufferView\":4,\"componentType\":5121},\"values\":{\"bufferView\":9}}}",
         "glTF: accessor 0 sparse values bufferView missing"},
        {sparse_head + "{\"count\":1,\"indices\":{\"componentType\":5121},\"values\":{}}}",
         "glTF: accessor 0 sparse indices needs a non-negative integer bufferView"},
        {"{\"bufferView\":5," + f + "\"count\":1,\"type\":\"SCALAR\"}", "glTF: accessor 0 has a non-finite value"},
    };
    for (const Case& c : cases) {
        // The views are rebuilt for each case in a fixed order, since the cases name them by
        // number. Views 2 and 3 are broken in every document, including those that must pass, so a
        // view is checked only when an accessor uses it.
        GltfWriter w;
        w.view(float_bytes({1, 2, 3, 4}));                                   // view 0: 16 bytes
        // A stride of 8 is enough for a scalar but not for the 12 bytes of a VEC3.
        w.views.push_back("{\"buffer\":0,\"byteLength\":16,\"byteStride\":8}");  // view 1
        // Runs from byte 8 to byte 72, past the end of the buffer.
        w.views.push_back("{\"buffer\":0,\"byteOffset\":8,\"byteLength\":64}");  // view 2
        w.views.push_back("{\"buffer\":3,\"byteLength\":4}");                    // view 3
        // These bytes serve as sparse indexes: 1, 1 from the start is a repeat, and offset 2 gives
        // the out-of-range 5. Four bytes are also too few for five indexes.
        w.view({1, 1, 5, 0});                                                  // view 4
        w.view(float_bytes({std::numeric_limits<float>::infinity()}));         // view 5
        w.raw_accessor(c.accessor);
        // Loaded outside error_of, so a case passes only if the document loads and the accessor
        // read gives the error.
        const GltfDocument doc = load(w);
        EXPECT_EQ(error_of([&] { read_accessor_floats(doc, 0); }), c.error) << c.accessor;
    }
    GltfWriter none;
    EXPECT_EQ(error_of([&] { read_accessor_floats(load(none), 0); }), "glTF: accessor 0 missing");
}

TEST(GltfAccessors, ComputesWorldMatricesThroughTheHierarchy) {
    GltfWriter w;
    // Nodes 0, 1 and 2 form a chain. A rotation of (0, 0, 0.7071068, 0.7071068) is a quarter turn
    // about z, as both numbers are the sine and cosine of 45 degrees. Node 3 has a matrix and a
    // translation, and the matrix wins. Node 4's quaternion has length 2 and must be normalised to
    // give the identity.
    const GltfDocument doc = load(
        w, "\"nodes\":[{\"children\":[1],\"translation\":[1,2,3],\"scale\":[2,2,2]},"
           "{\"children\":[2],\"rotation\":[0,0,0.7071068,0.7071068]},"
           "{\"translation\":[1,0,0]},"
           "{\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1],\"translation\":[9,9,9]},"
           "{\"rotation\":[0,0,0,2]}]");
    // Each entry is the index of the node's parent, with -1 for a root.
    EXPECT_EQ(node_parents(doc), (std::vector<std::int32_t>{-1, 0, 1, -1, -1}));
    const auto world = node_world_matrices(doc);
    // Node 2: (1,0,0) turned 90 degrees about z to (0,1,0), scaled by 2, moved by (1,2,3).
    EXPECT_NEAR(world[2][12], 1.0f, 1e-6);
    // Matrices are column by column, so 12 to 14 hold the translation. The y is 2 + 2 x 1 = 4: the
    // parent's offset plus the turned and doubled unit step.
    EXPECT_NEAR(world[2][13], 4.0f, 1e-6);
    EXPECT_NEAR(world[2][14], 3.0f, 1e-6);
    EXPECT_NEAR(world[2][1], 2.0f, 1e-6);  // x axis now along y, doubled
    EXPECT_EQ(world[3][12], 5.0f);  // the matrix alone
    EXPECT_EQ(world[4], identity_matrix());

    struct Case {
        std::string nodes;
        std::string error;
    };
    // In a loop of two nodes each has just one parent, so only the cycle check can catch it, while
    // a node that lists itself is reported as having two parents. A child must be a non-negative
    // integer that names an existing node: 2 is out of range with two nodes, and the string "1" is
    // not converted. The last case is accepted: "children" that is no array and a node that is no
    // object are both tolerated.
    const std::vector<Case> cases = {
        {"[{\"children\":[0]}]", "glTF: node 0 has two parents"},
        {"[{\"children\":[1]},{\"children\":[0]}]", "glTF: node hierarchy has a cycle"},
        {"[{\"children\":[1]},{},{\"children\":[1]}]", "glTF: node 1 has two parents"},
        {"[{\"children\":[2]},{}]", "glTF: node 0 has a bad child"},
        {"[{\"children\":[\"1\"]},{}]", "glTF: node 0 has a bad child"},
        {"[{\"children\":[-1]}]", "glTF: node 0 has a bad child"},
        {"[{\"translation\":[1,2]}]", "glTF: node translation needs 3 numbers"},
        {"[{\"rotation\":[0,0,\"z\",1]}]", "glTF: node rotation has a non-number"},
        {"[{\"matrix\":{}}]", "glTF: node matrix needs 16 numbers"},
        {"[{\"children\":{}},5]", ""},
    };
    for (const Case& c : cases) {
        GltfWriter empty;
        const GltfDocument bad = load(empty, "\"nodes\":" + c.nodes);
        EXPECT_EQ(error_of([&] { node_world_matrices(bad); }), c.error) << c.nodes;
    }
}

}  // namespace
}  // namespace gltf_accessors_test
