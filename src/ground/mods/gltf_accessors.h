#pragma once
// Accessors, buffer views and node transforms of a loaded glTF document, for
// the model importers. Every count, offset and stride is checked against the
// buffer view before anything is read, and element counts are capped at
// 67,108,864 before anything is allocated. Failures begin "glTF: ".
//
// Matrices are 16 floats, column-major as in glTF (element c x 4 + r is row
// r of column c; the translation in elements 12, 13, 14).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gltf_document.h"

namespace tovik::mods {

using NodeMatrix = std::array<float, 16>;

inline constexpr std::uint64_t kAccessorElementLimit = 67108864;

struct GltfAccessorView {
    std::span<const std::uint8_t> data;  // first element to the view's end; empty: zeros
    std::uint64_t count = 0;
    std::uint64_t components = 0;
    std::uint64_t stride = 0;
    std::uint64_t component_size = 0;
    std::uint32_t component_type = 0;
    bool normalized = false;
    std::vector<std::uint32_t> sparse_indices;  // strictly increasing
    std::span<const std::uint8_t> sparse_values;  // tightly packed elements
};

template <typename T>
struct AccessorValues {
    std::vector<T> values;  // element j, component k at j x components + k
    std::uint64_t components = 0;
};

// From byte `offset` of the view to its end, at least `needed` bytes long.
std::span<const std::uint8_t> resolve_buffer_view(const GltfDocument& document, std::uint64_t view,
                                                  std::uint64_t offset, std::uint64_t needed,
                                                  std::string_view context);
GltfAccessorView read_gltf_accessor(const GltfDocument& document, std::uint64_t accessor);
std::uint64_t accessor_component_size(std::uint64_t component_type, std::string_view name);
std::uint64_t accessor_component_count(std::string_view type);
AccessorValues<float> read_accessor_floats(const GltfDocument& document, std::uint64_t accessor);
AccessorValues<std::uint32_t> read_accessor_uints(const GltfDocument& document,
                                                  std::uint64_t accessor);

// The triangles of a primitive of mode 4 (list), 5 (strip) or 6 (fan) over
// its own `vertex_count` vertices, from its "indices" or 0..n-1, a triangle
// with two equal corners left out. Errors are prefixed with `label`.
std::vector<std::array<std::uint32_t, 3>> read_primitive_triangles(const GltfDocument& document,
                                                                   const JsonNode& primitive,
                                                                   const std::string& label,
                                                                   std::uint64_t vertex_count, std::uint64_t mode);

// Every node's parent, or -1.
std::vector<std::int32_t> node_parents(const GltfDocument& document);
// Every node's world matrix; any malformed transform fails the whole document.
std::vector<NodeMatrix> node_world_matrices(const GltfDocument& document);
NodeMatrix node_local_matrix(const JsonNode& node);
std::vector<float> read_node_numbers(const JsonNode& node, std::string_view key, std::size_t n,
                                     std::span<const float> defaults);
NodeMatrix multiply_node_matrices(const NodeMatrix& parent, const NodeMatrix& local);
NodeMatrix identity_matrix();

}  // namespace tovik::mods
