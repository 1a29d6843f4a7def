// Feeds arbitrary bytes to the COL5 gather index builder, queries what it
// accepts, and reads and expands every triangle. Every outcome must be a
// result or a std::runtime_error; anything else (a crash, a read outside the
// input, a hang, another exception type) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "col5_collision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto index = tovik::build_col5_index(bytes);
        tovik::Col5QueryResult result;
        const tovik::Col5Box boxes[] = {
            {{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}},
            {{0, 0, 0}, {1, 1, 1}},
        };
        for (const auto& box : boxes) {
            try {
                tovik::query_col5(*index, box, 0x0F, result);
                for (const std::uint32_t t : result.triangles)
                    if (t >= index->triangle_bounds.size()) std::abort();
            } catch (const std::runtime_error&) {
            }
        }
    } catch (const std::runtime_error&) {
    }
    try {
        tovik::parse_wxm_collision(bytes);
    } catch (const std::runtime_error&) {
    }
    const tovik::OwnerTransformResolver owner = [] {
        return std::optional<tovik::ColumnMatrix4>(
            tovik::ColumnMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    };
    for (std::uint32_t t = 0; t < 4; ++t) {
        try {
            tovik::expand_collision_triangle(tovik::read_col_triangle(bytes, {1, t, 2}, owner));
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
