/*
 * Pins two text formats exactly: level names in upper case with digits and underscore kept, and
 * four floats in shortest form, such as 1e-07.
 */
#include "play_script_bindings.h"

#include <gtest/gtest.h>

namespace play_script_bindings_test {
namespace {

TEST(PlayScriptBindings, LevelNamesAndFourFloatsAsTheReportsPrintThem) {
    EXPECT_EQ(tovik::play::upper_level_name("testlvl_2b"), "TESTLVL_2B");
    EXPECT_EQ(tovik::play::format_float4(1.0f, 0.5f, 0.0f, 255.0f), "(1, 0.5, 0, 255)");
    EXPECT_EQ(tovik::play::format_float4(-0.25f, 1e-7f, 3.5f, 100000.0f),
              "(-0.25, 1e-07, 3.5, 100000)");
}

}  // namespace
}  // namespace play_script_bindings_test
