/*
 * Builds a query over a level's population list: each call scans the list afresh and converts the
 * matching object into a record, so nothing is cached.
 */
#include "placed_object_lookup.h"

#include <bit>

namespace tovik::play {

namespace {

constexpr std::uint32_t kFirstRuntimeObjectKey = 0x01000000;

lan::PlacedObjectRecord placed_record(const PopulationObject& object) {
    lan::PlacedObjectRecord record;
    record.key = object.id;
    // Element (row, column) sits at row * 4 + column: the position, put as row 3, fills matrix[12]
    // to matrix[15].
    const auto put = [&record](std::size_t row, float x, float y, float z, float w) {
        record.matrix[row * 4] = std::bit_cast<std::uint32_t>(x);
        record.matrix[row * 4 + 1] = std::bit_cast<std::uint32_t>(y);
        record.matrix[row * 4 + 2] = std::bit_cast<std::uint32_t>(z);
        record.matrix[row * 4 + 3] = std::bit_cast<std::uint32_t>(w);
    };
    for (std::size_t row = 0; row < 3; ++row) {
        put(row, object.basis[row * 3], object.basis[row * 3 + 1], object.basis[row * 3 + 2], 0.0f);
    }
    put(3, object.position.x, object.position.y, object.position.z, 1.0f);
    return record;
}

}  // namespace

PlacedObjectLookup placed_object_lookup(const std::vector<PopulationObject>& objects) {
    return [&objects](std::uint32_t key) -> std::optional<lan::PlacedObjectRecord> {
        // Tested before the scan, so an object listed under such a key is still not answered.
        if (key == 0 || key >= kFirstRuntimeObjectKey) return std::nullopt;
        for (const PopulationObject& object : objects) {
            if (object.id == key) return placed_record(object);
        }
        return std::nullopt;
    };
}

}  // namespace tovik::play
