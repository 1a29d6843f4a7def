/*
 * Checks that the GearLibrary built by gear_library passes table lookups, model bytes, the shells
 * flag and both lookup errors through from a WeaponModelLibrary.
 */
#include "gun_model_draw.h"

#include <gtest/gtest.h>

#include "error_text.h"

namespace gear_library_test {

TEST(GearLibraryTest, TheWeaponModelLibraryServesTheGearDrawing) {
    tovik::WeaponDatabase db;
    tovik::WeaponModelLibrary library(&db, {}, {});
    library.load_mission_weapons({}, nullptr);  // the seven fixed models, empty
    const tovik::GearLibrary services = tovik::gear_library(library);
    EXPECT_EQ(services.table_entry(0), 1u);
    EXPECT_EQ(services.table_entry(5), 6u);
    // The model's bytes are read as a C string, so the name needs a zero byte after its eight
    // characters for this to match.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(services.model(6).bytes.data())),
              "00SHELLS");
    EXPECT_EQ(tovik::test::error_of([&] { (void)services.model(0); }),
              "weapon model handle 0 not loaded");
    EXPECT_EQ(tovik::test::error_of([&] { (void)services.table_entry(7); }),
              "db+b8: table index outside the 7 entries");
    EXPECT_EQ(services.shells_defined, 0);
}

}  // namespace gear_library_test
