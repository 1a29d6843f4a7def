// The play's lookup of a placed object for the LAN core's floor mirrors.

#include "placed_object_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace placed_object_lookup_test {
namespace {

constexpr std::uint32_t kCrate = 0x00020005, kDoor = 0x00020006;

// Matrix entries are compared as 32-bit patterns, which is stricter than comparing floats: 0.0 and
// -0.0 are equal as floats but differ here.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(PlacedObjectLookup, AnswersThePopulationRecordsByKey) {
    tovik::PopulationObject crate;
    crate.id = kCrate;
    // The first two rows are {0, 1, 0} and {-1, 0, 0}, a quarter turn. The matrix is not
    // symmetric, so swapping rows and columns would change the result.
    crate.basis = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    crate.position = {10, 20, 30};
    tovik::PopulationObject door = crate;
    door.id = kDoor;
    door.position = {-4, 0, 2};
    tovik::PopulationObject second = crate;  // a second record with the crate's ID
    second.position = {99, 99, 99};
    // The order matters: the crate comes before the second record with the same ID, so a lookup
    // that kept the last match would answer 99, 99, 99.
    const std::vector<tovik::PopulationObject> objects{crate, door, second};
    const tovik::play::PlacedObjectLookup lookup = tovik::play::placed_object_lookup(objects);

    struct Case {
        const char* name;
        std::uint32_t key;
        std::optional<std::array<float, 16>> matrix;  // none: no record
    };
    // Each matrix is four rows of four: the three basis rows padded with 0, then the position
    // followed by 1. The crate's position therefore lands in elements 12 to 14.
    const Case cases[] = {
        {"the first record with the key, its basis rows and position", kCrate,
         std::array<float, 16>{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
        {"another record", kDoor,
         std::array<float, 16>{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -4, 0, 2, 1}},
        {"a key no record has", 0x00020007, std::nullopt},
        {"key 0 names nothing", 0, std::nullopt},
        {"a key of an object made at run time", 0x01000001, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<tovik::lan::PlacedObjectRecord> record = lookup(c.key);
        // The assertion ends the test on a mismatch, so the skip below is reached just for keys
        // where no record is expected.
        ASSERT_EQ(record.has_value(), c.matrix.has_value());
        if (!record) continue;
        EXPECT_EQ(record->key, c.key);
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(record->matrix[i], bits((*c.matrix)[i])) << i;
    }
}

}  // namespace
}  // namespace placed_object_lookup_test
