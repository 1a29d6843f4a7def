/*
 * Checks that an archive registry finds an entry's index by either of its two names, whatever the
 * case of A to Z, and gives the earliest entry when several match.
 */
#include "level_archive_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace level_archive_registry_test {
namespace {

using tovik::LevelArchiveRegistry;

LevelArchiveRegistry sample() {
    LevelArchiveRegistry registry;
    registry.add(4, "GUN.HOG");
    registry.add(7, "CRATE.HOG", "CRATE_B.HOG");
    // The first name repeats index 4's in lower case, so gun.hog still answers 4; OTHER.HOG
    // reaches 9 through the second name.
    registry.add(9, "gun.hog", "OTHER.HOG");
    registry.add(12, "Door.HOG", "door.hog");
    return registry;
}

TEST(LevelArchiveRegistry, FindEitherFoldsLetterCaseAndTakesTheEarliest) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> index;
    };
    const LevelArchiveRegistry registry = sample();
    for (const Case& c : {Case{"gun.hog", 4}, Case{"GUN.HOG", 4}, Case{"crate_b.hog", 7},
                          Case{"other.hog", 9}, Case{"DOOR.HOG", 12}, Case{"GUN.HOGX", std::nullopt},
                          Case{"GUN.HO", std::nullopt}, Case{"", std::nullopt},
                          // Only A..Z fold: '@' is not '`' and '[' is not '{'.
                          Case{"GUN@HOG", std::nullopt}}) {
        EXPECT_EQ(registry.find_either(c.name), c.index) << c.name;
    }
}

TEST(LevelArchiveRegistry, EmptyRegistryFindsNothing) {
    LevelArchiveRegistry registry;
    EXPECT_EQ(registry.find_either("GUN.HOG"), std::nullopt);
    // Index 0 is a real answer and must stay distinct from nullopt.
    registry.add(0, "A.HOG", "B.HOG");
    EXPECT_EQ(registry.find_either("b.hog"), 0u);
}

}  // namespace
}  // namespace level_archive_registry_test
