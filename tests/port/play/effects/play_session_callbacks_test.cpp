/*
 * Checks the callbacks that link a play session to its data: words read from a .COL image, to-hit
 * settings read from a script struct, and an NPC position passed to the network core. The first
 * two are plain reads whose bad input must end in an error. The last writes into the core's
 * emulated memory, so its test prepares addresses there first and reads the result back from them.
 */
#include "play_session_callbacks.h"

#include <gtest/gtest.h>

#include <bit>
#include <variant>

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "script_value.h"

namespace play_session_callbacks_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Field k holds k + 0.5, leaving out `missing`.
std::vector<EngineField> to_hit_fields(const std::string& missing = "") {
    std::vector<EngineField> fields;
    float value = 0.5f;
    for (const char* name : play::kToHitSettingNames) {
        if (name != missing) fields.push_back({name, 0, Value{std::bit_cast<std::uint32_t>(value)}});
        // Advances for a left-out field as well, so the fields after it keep their own k + 0.5.
        value += 1.0f;
    }
    return fields;
}

TEST(PlaySessionCallbacks, ColWordsAreLittleEndianInsideTheFile) {
    std::vector<std::uint8_t> col(36, 0);
    col[28] = 4;
    col[32] = 0x78;
    col[33] = 0x56;
    col[34] = 0x34;
    col[35] = 0x12;
    EXPECT_EQ(play::read_col_word(col, 28), 4u);
    // The word at 32 takes bytes 32 to 35, the last four of the 36, so it is the highest offset
    // that still fits.
    EXPECT_EQ(play::read_col_word(col, 32), 0x12345678u);
    EXPECT_EQ(error_of([&] { play::read_col_word(col, 33); }),
              "00231ec0: the .COL word at 33 lies past the end of the file");
    // With the largest offset, adding the word size of 4 would wrap round to 3 and seem to fit, so
    // the bounds check must not rely on that sum.
    EXPECT_EQ(error_of([&] { play::read_col_word(col, ~std::uint64_t{0}); }),
              "00231ec0: the .COL word at 18446744073709551615 lies past the end of the file");
}

TEST(PlaySessionCallbacks, ToHitSettingsAreReadFieldByField) {
    EngineStruct full("ToHitSettings", to_hit_fields());
    const std::array<float, 14> s = play::read_tohit_settings(full);
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_EQ(s[k], float(k) + 0.5f) << k;
    // maxVelocity is the setting at index 7, hence 7.5.
    EXPECT_EQ(play::read_tohit_setting(full, "maxVelocity"), 7.5f);
    // Read afresh on every call.
    full.set("maxVelocity", Value{std::bit_cast<std::uint32_t>(-2.0f)});
    EXPECT_EQ(play::read_tohit_settings(full)[7], -2.0f);

    EngineStruct short_one("ToHitSettings", to_hit_fields("npcNearMul"));
    EXPECT_EQ(error_of([&] { play::read_tohit_settings(short_one); }), "ToHitSettings has no field npcNearMul");

    // A field of the wrong kind fails in the variant access itself, unlike a missing field, which
    // is reported by name.
    EngineStruct wrong("ToHitSettings", {{"runAccFactor", 0, Value{std::string("fast")}}});
    EXPECT_THROW(play::read_tohit_setting(wrong, "runAccFactor"), std::bad_variant_access);
}

// An authored NPC's position report in a network game reaches the core's
// figure routine: the owner's first three floats are published (the fourth
// is not passed on), also inside the load transaction the NPC's network
// control runs it in while the background load pump runs.
class NpcFigureVector : public ::testing::Test, protected lan::test::NpcCore {
protected:
    static constexpr std::uint32_t kKey = 0x0A000001;
    void SetUp() override { build_npc(kKey); }
};

TEST_F(NpcFigureVector, ThePositionReportReachesTheFigureRoutine) {
    const std::uint32_t human = 0x00680000;
    wr(block + 0x3584, human);
    wr(block + 0x14, 1, 1);
    // A marker where a fourth float would land: 0x44 + 4 * 3 = 0x50. It must survive both cases.
    wr(human + 0x50, 0x12345678);
    struct Case {
        const char* name;
        bool pump;
        std::array<float, 4> position;
    };
    // Both cases use the same core, so their positions differ in each of the three floats; values
    // left by the first case cannot satisfy the second.
    for (const Case& c : {Case{"plain", false, {5.0f, 6.0f, 7.0f, 8.0f}},
                          Case{"during the load pump", true, {-1.0f, 2.5f, 3.0f, 9.0f}}}) {
        SCOPED_TRACE(c.name);
        const auto report = [&] {
            core->run_load_transaction(
                [&] { play::forward_npc_figure_vector(*core, kKey, 1, c.position); });
        };
        if (c.pump) {
            // An empty string means the report raised no error while the pump was running.
            EXPECT_EQ(during_load_pump(report), "");
        } else {
            report();
        }
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(std::bit_cast<float>(rd(human + 0x44 + 4 * i)), c.position[i]) << i;
        EXPECT_EQ(rd(human + 0x50), 0x12345678u) << "the fourth float is not passed on";
        // The call must leave the emulated stack balanced, or later calls into the core would
        // start from a shifted pointer.
        EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    }
}

}  // namespace
}  // namespace play_session_callbacks_test
