/*
 * Decodes the numeric data of a glTF document into plain vectors, and its node tree into matrices.
 * read_gltf_accessor checks an accessor and describes it as a GltfAccessorView. The float and
 * integer readers then fill their output by passing that view to walk_elements, which picks the
 * bytes of each element. read_primitive_triangles builds on the integer reader. For the nodes,
 * node_parents inverts the child lists and node_world_matrices combines the local matrices from
 * the root down. The views only point into the document's buffers, so the document must outlive
 * them.
 */
#include "gltf_accessors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tovik::mods {

namespace {

// An absent member counts as 0, while one that is present goes through json_index like a required
// member.
std::uint64_t optional_index(const JsonNode& value, std::string_view key,
                             std::string_view context) {
    return json_member(value, key) != nullptr ? json_index(value, key, context) : 0;
}

// Assembles the bytes lowest first, so the result does not depend on the host's byte order. Any
// size other than 1 or 2 reads four bytes.
std::uint32_t read_unsigned(const std::uint8_t* p, std::uint64_t size) {
    switch (size) {
    case 1: return p[0];
    case 2: return static_cast<std::uint32_t>(p[0] | p[1] << 8);
    default:
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
}

// Normalized signed values are clamped because their range is lopsided: the byte -128 gives -128 /
// 127 = -1.008, which becomes -1. The default branch reads a 32-bit float, the one remaining code
// that accessor_component_size lets through.
float read_component(const std::uint8_t* p, std::uint32_t type, bool normalized) {
    switch (type) {
    case 5120: {
        const float x = static_cast<float>(static_cast<std::int8_t>(p[0]));
        return normalized ? std::max(x / 127.0f, -1.0f) : x;
    }
    case 5121: {
        const float x = static_cast<float>(p[0]);
        return normalized ? x / 255.0f : x;
    }
    case 5122: {
        // Narrowing to 16 bits brings the sign back: 0xFFFF is read as 65535 and becomes -1.
        const float x = static_cast<float>(static_cast<std::int16_t>(read_unsigned(p, 2)));
        return normalized ? std::max(x / 32767.0f, -1.0f) : x;
    }
    case 5123: {
        const float x = static_cast<float>(read_unsigned(p, 2));
        return normalized ? x / 65535.0f : x;
    }
    // A float holds integers exactly only up to 16,777,216, so larger values are rounded here.
    // read_accessor_uints keeps them exact.
    case 5125: return static_cast<float>(read_unsigned(p, 4));
    default: return std::bit_cast<float>(read_unsigned(p, 4));
    }
}

// Calls take(element's first byte or null for a zero element, j) for every
// element, sparse substitutions applied.
template <typename Take>
void walk_elements(const GltfAccessorView& view, Take take) {
    const std::uint64_t element = view.components * view.component_size;
    // The cursor only moves forward, which works because the sparse indices are strictly
    // increasing. With count 4 and indices {1, 3}, elements 0 and 2 come from the base data, and
    // elements 1 and 3 from substitutes 0 and 1.
    std::size_t cursor = 0;
    for (std::uint64_t j = 0; j < view.count; ++j) {
        while (cursor < view.sparse_indices.size() && view.sparse_indices[cursor] < j) ++cursor;
        // Stays null when the element has neither a substitute nor base data. Substitutes are
        // packed and found by cursor, while base elements lie `stride` bytes apart.
        const std::uint8_t* first = nullptr;
        if (cursor < view.sparse_indices.size() && view.sparse_indices[cursor] == j)
            first = view.sparse_values.data() + cursor * element;
        else if (!view.data.empty())
            first = view.data.data() + j * view.stride;
        take(first, j);
    }
}

}  // namespace

// Both the buffer view and its buffer are looked up by index and checked here. `context` names the
// caller's item in the error texts.
std::span<const std::uint8_t> resolve_buffer_view(const GltfDocument& document, std::uint64_t view,
                                                  std::uint64_t offset, std::uint64_t needed,
                                                  std::string_view context) {
    const JsonNode& views = json_array(document.json.root, "bufferViews");
    if (view >= views.items().size()) gltf_error(std::string(context) + " bufferView missing");
    const JsonNode& entry = views.items()[view];
    const std::uint64_t buffer = json_index(entry, "buffer", "bufferView");
    if (buffer >= document.buffers.size())
        gltf_error("bufferView " + std::to_string(view) + " buffer missing");
    const std::uint64_t start = optional_index(entry, "byteOffset", "bufferView");
    const std::uint64_t length = json_index(entry, "byteLength", "bufferView");
    const auto& bytes = document.buffers[buffer];
    if (start + length > bytes.size()) gltf_error("bufferView outside its buffer");
    // The offset is compared first so that the unsigned subtraction cannot wrap. With length 100
    // and offset 40, a need of 60 bytes passes and 61 fails.
    if (length < offset || length - offset < needed)
        gltf_error(std::string(context) + " outside its bufferView");
    // The span runs to the end of the view, not just over `needed` bytes, and does not own them.
    return std::span<const std::uint8_t>(bytes).subspan(start + offset, length - offset);
}

// Also acts as the filter for component types: a code not listed here ends in an error, so
// read_component can rely on seeing one of these six.
std::uint64_t accessor_component_size(std::uint64_t component_type, std::string_view name) {
    switch (component_type) {
    case 5120:
    case 5121: return 1;
    case 5122:
    case 5123: return 2;
    case 5125:
    case 5126: return 4;
    default:
        gltf_error(std::string(name) + " componentType " + std::to_string(component_type));
    }
}

std::uint64_t accessor_component_count(std::string_view type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    gltf_error("unknown accessor type " + std::string(type));
}

// Works in three steps: the element layout and size caps, then the optional base data, then the
// optional sparse substitutions. An accessor may have base data, substitutions, both or neither,
// and whatever is not covered reads as zero.
GltfAccessorView read_gltf_accessor(const GltfDocument& document, std::uint64_t accessor) {
    const std::string name = "accessor " + std::to_string(accessor);
    const JsonNode& accessors = json_array(document.json.root, "accessors");
    if (accessor >= accessors.items().size()) gltf_error(name + " missing");
    const JsonNode& entry = accessors.items()[accessor];
    GltfAccessorView view;
    const std::uint64_t type_code = json_index(entry, "componentType", name);
    view.count = json_index(entry, "count", name);
    const JsonNode* type = json_member(entry, "type");
    if (type == nullptr || type->kind() != JsonKind::string) gltf_error(name + " has no type");
    view.components = accessor_component_count(type->text());
    if (const JsonNode* normalized = json_member(entry, "normalized"))
        view.normalized = normalized->boolean();
    view.component_size = accessor_component_size(type_code, name);
    view.component_type = static_cast<std::uint32_t>(type_code);
    // The values a reader allocates are capped as well as the elements: an
    // accessor without a buffer view costs nothing in the file, however large.
    if (view.count > kAccessorElementLimit || view.count * view.components > kAccessorElementLimit)
        gltf_error(name + " is too large");
    // With at most 16 components of 4 bytes, an element is 64 bytes at most. The cap above also
    // keeps a decoded vector to 67,108,864 values, or 256 MiB.
    const std::uint64_t element = view.component_size * view.components;
    // Elements are packed unless the buffer view gives a byteStride.
    view.stride = element;

    if (json_member(entry, "bufferView") != nullptr) {
        const std::uint64_t v = json_index(entry, "bufferView", name);
        const JsonNode& views = json_array(document.json.root, "bufferViews");
        // This has to come before the byteStride lookup, which indexes the array ahead of the
        // check in resolve_buffer_view.
        if (v >= views.items().size()) gltf_error(name + " bufferView missing");
        const std::uint64_t offset = optional_index(entry, "byteOffset", name);
        if (json_member(views.items()[v], "byteStride") != nullptr)
            view.stride = json_index(views.items()[v], "byteStride", "bufferView");
        if (view.stride < element) gltf_error(name + " stride below its element size");
        // The last element needs only its own bytes, not a whole stride: 3 elements of 12 bytes at
        // stride 16 need 2 x 16 + 12 = 44 bytes, not 48. A count of 0 is handled apart because
        // count - 1 would wrap.
        const std::uint64_t needed = view.count == 0 ? 0 : (view.count - 1) * view.stride + element;
        // Resolved even for a count of 0, so a bad reference still fails. The span is then
        // emptied.
        view.data = resolve_buffer_view(document, v, offset, needed, name);
        if (view.count == 0) view.data = {};
    }

    if (const JsonNode* sparse = json_member(entry, "sparse")) {
        const std::uint64_t n = json_index(*sparse, "count", name + " sparse");
        // Each substitute replaces a different element, so there cannot be more of them than
        // elements.
        if (n == 0 || n > view.count)
            gltf_error(name + " sparse count " + std::to_string(n) + " outside 1.." +
                       std::to_string(view.count));
        const JsonNode* indices = json_member(*sparse, "indices");
        const JsonNode* values = json_member(*sparse, "values");
        if (indices == nullptr || values == nullptr)
            gltf_error(name + " sparse needs indices and values");
        const std::string indices_name = name + " sparse indices";
        const std::uint64_t index_type = json_index(*indices, "componentType", indices_name);
        // accessor_component_size would also accept signed and float codes, so those are refused
        // here first.
        if (index_type != 5121 && index_type != 5123 && index_type != 5125)
            gltf_error(name + " sparse indices are not unsigned integers");
        const std::uint64_t index_size = accessor_component_size(index_type, indices_name);
        const std::span<const std::uint8_t> index_bytes = resolve_buffer_view(
            document, json_index(*indices, "bufferView", indices_name),
            optional_index(*indices, "byteOffset", indices_name), n * index_size, indices_name);
        view.sparse_indices.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            // Every index must lie inside the accessor and exceed the one before it. walk_elements
            // depends on that order: its cursor would pass over a smaller or repeated index and
            // misplace the substitutes after it.
            const std::uint32_t index = read_unsigned(index_bytes.data() + i * index_size, index_size);
            if (index >= view.count)
                gltf_error(name + " sparse index " + std::to_string(index) + " past its count");
            if (i > 0 && index <= view.sparse_indices.back())
                gltf_error(name + " sparse indices are not strictly increasing");
            view.sparse_indices.push_back(index);
        }
        const std::string values_name = name + " sparse values";
        // Substitutes have the accessor's own component type and count, and are read without a
        // stride.
        view.sparse_values = resolve_buffer_view(
            document, json_index(*values, "bufferView", values_name),
            optional_index(*values, "byteOffset", values_name), n * element, values_name);
    }
    return view;
}

// Accepts every component type and converts each value through read_component. The output starts
// as zeros, so elements without stored bytes need no write. A NaN or infinity fails the whole
// accessor.
AccessorValues<float> read_accessor_floats(const GltfDocument& document, std::uint64_t accessor) {
    const GltfAccessorView view = read_gltf_accessor(document, accessor);
    AccessorValues<float> out;
    out.components = view.components;
    out.values.assign(static_cast<std::size_t>(view.count * view.components), 0.0f);
    if constexpr (std::endian::native == std::endian::little) {
        // Tightly packed floats without substitutions are the stored bytes.
        if (view.component_type == 5126 && view.sparse_indices.empty() && !view.data.empty() &&
            view.stride == 4 * view.components) {
            if (!out.values.empty())
                std::memcpy(out.values.data(), view.data.data(), out.values.size() * sizeof(float));
            // The block copy bypasses read_component, so the finite check of the slower path is
            // repeated here.
            for (const float x : out.values)
                if (!std::isfinite(x))
                    gltf_error("accessor " + std::to_string(accessor) + " has a non-finite value");
            return out;
        }
    }
    float* write = out.values.data();
    walk_elements(view, [&](const std::uint8_t* first, std::uint64_t) {
        for (std::uint64_t k = 0; k < view.components; ++k, ++write) {
            // The loop step still advances `write`, so a zero element keeps its place and the
            // later ones stay aligned.
            if (first == nullptr) continue;
            const float x = read_component(first + k * view.component_size, view.component_type,
                                           view.normalized);
            if (!std::isfinite(x))
                gltf_error("accessor " + std::to_string(accessor) + " has a non-finite value");
            *write = x;
        }
    });
    return out;
}

// Only unsigned component types are accepted, and the values are kept as stored: the normalized
// flag has no effect here.
AccessorValues<std::uint32_t> read_accessor_uints(const GltfDocument& document,
                                                  std::uint64_t accessor) {
    const GltfAccessorView view = read_gltf_accessor(document, accessor);
    if (view.component_type != 5121 && view.component_type != 5123 && view.component_type != 5125)
        gltf_error("accessor " + std::to_string(accessor) + " is not unsigned integers");
    AccessorValues<std::uint32_t> out;
    out.components = view.components;
    out.values.assign(static_cast<std::size_t>(view.count * view.components), 0u);
    std::uint32_t* write = out.values.data();
    walk_elements(view, [&](const std::uint8_t* first, std::uint64_t) {
        // `write` moves on for missing elements too, leaving the zeros from the assign above.
        for (std::uint64_t k = 0; k < view.components; ++k, ++write)
            if (first != nullptr)
                *write = read_unsigned(first + k * view.component_size, view.component_size);
    });
    return out;
}

// glTF stores children, not parents, so the lists are inverted here. A node that no list names
// keeps -1 and is a root.
std::vector<std::int32_t> node_parents(const GltfDocument& document) {
    const JsonNode& nodes = json_array(document.json.root, "nodes");
    const std::size_t count = nodes.items().size();
    std::vector<std::int32_t> parents(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        for (const JsonNode& child : json_array(nodes.items()[i], "children").items()) {
            // Written as negated comparisons so that a NaN fails as well. The range has to be
            // checked before the cast, because converting an out-of-range double to an integer is
            // undefined.
            if (child.kind() != JsonKind::number || !(child.number() >= 0.0) ||
                !(child.number() < static_cast<double>(count)))
                gltf_error("node " + std::to_string(i) + " has a bad child");
            const auto c = static_cast<std::size_t>(child.number());
            // Refuses a second parent, a child listed twice under one node, and a node that is its
            // own child. Longer loops pass here and are caught in node_world_matrices.
            if (parents[c] != -1 || c == i)
                gltf_error("node " + std::to_string(c) + " has two parents");
            parents[c] = static_cast<std::int32_t>(i);
        }
    }
    return parents;
}

NodeMatrix identity_matrix() {
    NodeMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Computes parent x local, so a point goes through the local transform first. Swapping the
// arguments gives a different result in general.
NodeMatrix multiply_node_matrices(const NodeMatrix& parent, const NodeMatrix& local) {
    NodeMatrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += parent[k * 4 + r] * local[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

// The defaults apply only when the member is absent. One that is present with the wrong kind or
// length is an error, not a reason to fall back.
std::vector<float> read_node_numbers(const JsonNode& node, std::string_view key, std::size_t n,
                                     std::span<const float> defaults) {
    const JsonNode* member = json_member(node, key);
    if (member == nullptr) return {defaults.begin(), defaults.end()};
    if (member->kind() != JsonKind::array || member->items().size() != n)
        gltf_error("node " + std::string(key) + " needs " + std::to_string(n) + " numbers");
    std::vector<float> out;
    out.reserve(n);
    for (const JsonNode& item : member->items()) {
        if (item.kind() != JsonKind::number) gltf_error("node " + std::string(key) + " has a non-number");
        out.push_back(static_cast<float>(item.number()));
    }
    return out;
}

// A "matrix" member takes precedence, and translation, scale and rotation are then not looked at.
// Otherwise the result is translation x rotation x scale, so scaling acts first.
NodeMatrix node_local_matrix(const JsonNode& node) {
    if (json_member(node, "matrix") != nullptr) {
        const NodeMatrix identity = identity_matrix();
        // The member is known to exist, so the identity is never used as the default. The length
        // check guarantees that all 16 elements are filled.
        const std::vector<float> m = read_node_numbers(node, "matrix", 16, identity);
        NodeMatrix out{};
        std::copy(m.begin(), m.end(), out.begin());
        return out;
    }
    static constexpr float kZero[3] = {0, 0, 0};
    static constexpr float kOne[3] = {1, 1, 1};
    static constexpr float kNoTurn[4] = {0, 0, 0, 1};
    const std::vector<float> t = read_node_numbers(node, "translation", 3, kZero);
    const std::vector<float> s = read_node_numbers(node, "scale", 3, kOne);
    std::vector<float> q = read_node_numbers(node, "rotation", 4, kNoTurn);
    // The formulas below hold for a unit quaternion, so (0, 0, 0, 2) is first brought to (0, 0, 0,
    // 1). An all-zero one is left alone, and the formulas then yield no rotation.
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f)
        for (float& c : q) c /= length;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    NodeMatrix m{};
    // Each column is a rotated axis times its own scale factor. For a quarter turn about z, z = w
    // = 0.7071, so m[0] = 1 - 2 x 0.5 = 0 and m[1] = 2 x 0.5 = 1: the x axis turns onto y.
    m[0] = s[0] * (1 - 2 * (y * y + z * z));
    m[1] = s[0] * (2 * (x * y + z * w));
    m[2] = s[0] * (2 * (x * z - y * w));
    m[4] = s[1] * (2 * (x * y - z * w));
    m[5] = s[1] * (1 - 2 * (x * x + z * z));
    m[6] = s[1] * (2 * (y * z + x * w));
    m[8] = s[2] * (2 * (x * z + y * w));
    m[9] = s[2] * (2 * (y * z - x * w));
    m[10] = s[2] * (1 - 2 * (x * x + y * y));
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1.0f;
    return m;
}

// Every node is computed once, after its parent, whatever order the file lists them in. The chain
// is walked with a vector instead of recursion, so a deep hierarchy does not use up the call
// stack.
std::vector<NodeMatrix> node_world_matrices(const GltfDocument& document) {
    const std::vector<std::int32_t> parents = node_parents(document);
    const JsonNode& nodes = json_array(document.json.root, "nodes");
    std::vector<NodeMatrix> world(parents.size());
    std::vector<std::uint8_t> mark(parents.size(), 0);  // 0 new, 1 on the chain, 2 done
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        chain.clear();
        // Climbs until it passes a root or meets a finished ancestor. With parents {1, 2, -1},
        // node 0 collects the chain 0, 1, 2, and the later passes for nodes 1 and 2 find nothing
        // left to do.
        for (std::int32_t at = static_cast<std::int32_t>(i); at != -1 && mark[at] != 2;
             at = parents[at]) {
            // Earlier climbs have turned all their marks into 2, so a 1 can only come from the
            // current climb, which has therefore returned to a node it already visited.
            if (mark[at] == 1) gltf_error("node hierarchy has a cycle");
            mark[at] = 1;
            chain.push_back(static_cast<std::size_t>(at));
        }
        // Runs backwards, from the topmost node down, so that world[parents[n]] is ready before it
        // is used.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const std::size_t n = *it;
            const NodeMatrix local = node_local_matrix(nodes.items()[n]);
            world[n] = parents[n] == -1 ? local : multiply_node_matrices(world[parents[n]], local);
            mark[n] = 2;
        }
    }
    return world;
}

// Works in three stages: collect the indices, check their range, then cut them into triangles by
// mode. Errors raised directly here are thrown as runtime_error so that they begin with the label.
std::vector<std::array<std::uint32_t, 3>> read_primitive_triangles(const GltfDocument& document,
                                                                   const JsonNode& primitive,
                                                                   const std::string& label,
                                                                   std::uint64_t vertex_count, std::uint64_t mode) {
    std::vector<std::uint32_t> indices;
    if (json_member(primitive, "indices") != nullptr) {
        AccessorValues<std::uint32_t> read = read_accessor_uints(document, json_index(primitive, "indices", label));
        if (read.components != 1) throw std::runtime_error(label + " indices are not SCALAR");
        indices = std::move(read.values);
    } else {
        // Without indices the vertices are used in their stored order, as if the list were 0, 1, 2
        // and so on.
        indices.resize(vertex_count);
        for (std::uint64_t i = 0; i < vertex_count; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    // Checked before any triangle is built, so each corner returned is a valid vertex number, and
    // a bad index fails even if its triangle would have been dropped.
    for (const std::uint32_t index : indices)
        if (index >= vertex_count)
            throw std::runtime_error(label + " index " + std::to_string(index) + " outside its " +
                                     std::to_string(vertex_count) + " vertices");
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // Strips often repeat an index to join two pieces, which produces such empty triangles.
    // Leaving them out does not disturb the winding, because that follows from the position j and
    // not from the number of triangles kept.
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (a != b && b != c && a != c) triangles.push_back({a, b, c});
    };
    // Only 4 and 6 are tested, and any other mode is cut as a strip, so the caller must pass 4, 5
    // or 6.
    if (mode == 4) {
        if (indices.size() % 3 != 0) throw std::runtime_error(label + " index count is not a multiple of 3");
        for (std::size_t i = 0; i < indices.size(); i += 3) add(indices[i], indices[i + 1], indices[i + 2]);
    } else {
        // Starts at the third index, so fewer than three give no triangles, whereas a list of one
        // or two is an error above.
        for (std::size_t j = 2; j < indices.size(); ++j) {
            // Indices 0, 1, 2, 3 as a fan give (0, 1, 2) and (0, 2, 3). As a strip they give (0,
            // 1, 2) and (2, 1, 3): odd positions swap the first two corners so that all triangles
            // keep the same winding.
            if (mode == 6) add(indices[0], indices[j - 1], indices[j]);
            else if (j % 2 == 0) add(indices[j - 2], indices[j - 1], indices[j]);
            else add(indices[j - 1], indices[j - 2], indices[j]);
        }
    }
    return triangles;
}

}  // namespace tovik::mods
