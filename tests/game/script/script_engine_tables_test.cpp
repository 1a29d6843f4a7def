#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <sstream>

#include "error_text.h"
#include "script_context.h"
#include "script_engine_tables.h"
#include "script_test_host.h"

namespace tovik {
namespace {

using test::error_of;

// The single-precision word of a decimal text, as the C library reads it.
std::uint32_t decimal_float_bits(const std::string& text) {
    return std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr));
}

const std::vector<std::uint32_t>* table(const char* name) {
    return script_enum_tables(ScriptEnum{name, true, {}});
}

TEST(ScriptEngineTables, EnumTablesByNameIgnoringCase) {
    ASSERT_NE(table("BOOL"), nullptr);
    EXPECT_EQ(table("bool"), table("BOOL"));
    EXPECT_EQ(table("Bool"), table("BOOL"));
    EXPECT_EQ(table("BOOLs"), nullptr);
    EXPECT_EQ(table("Nothing"), nullptr);
    EXPECT_EQ(*table("BOOL"), (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(table("CAS_Action")->size(), 3u);
    EXPECT_EQ(*table("effectname"),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 26, 10, 21, 22, 0xFFFFFFFF}));
    EXPECT_EQ(*table("JoystickButton"),
              (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(table("WpnDamageType")->size(), 16u);
    EXPECT_EQ(table("WpnDamageType")->back(), 15u);
    EXPECT_EQ(*table("Weapon_WpnSlot"), (std::vector<std::uint32_t>{0, 1, 2, 3, 7, 4, 5, 6}));
    EXPECT_EQ(*table("NPC_AimSubtarget"), (std::vector<std::uint32_t>{0xFFFFFFFF, 0}));
    EXPECT_EQ(*table("testEnum"), (std::vector<std::uint32_t>{12, 13, 5}));
}

TEST(ScriptEngineTables, WeaponAccuracyDefaults) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"runAccFactor", "0.7"},        {"runAimFactor", "0.7"},
        {"kneelAccFactor", "1.3"},      {"kneelAimFactor", "2.0"},
        {"movingTargAccFactor", "0.7"}, {"crouchTargAccFactor", "0.8"},
        {"rollTargAccFactor", "0.5"},   {"maxVelocity", "20.0"},
        {"npcExtraAimTime", "1.5"},     {"npcMovingTargVal", "0.03"},
        {"npcRollingTargVal", "0.02"},  {"reloadAimLoss", "0.1"},
        {"npcNearDist", "12.0"},        {"npcNearMul", "6.0"},
    };
    const std::vector<EngineField> fields = weapon_accuracy_keys();
    ASSERT_EQ(fields.size(), expected.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, expected[i].first);
        EXPECT_EQ(fields[i].type, kTypeFloat);
        EXPECT_EQ(std::get<std::uint32_t>(fields[i].value), decimal_float_bits(expected[i].second))
            << fields[i].name;
    }
    // The mission builds its ToHitSettings struct from them.
    EngineStruct settings("ToHitSettings", weapon_accuracy_keys());
    EXPECT_EQ(std::get<std::uint32_t>(settings.field("npcNearMul").value),
              decimal_float_bits("6.0"));
}

// The tuning variables as the defaults read: key, then the default's text.
const char* const kTuningText =
    "DarknessDecreaser 65, NpcDarknessDecreaser 90, SendStatsTime 3, dmgAdjust 1.0, MinNpcAmmoPct "
    "0.05, MaxNpcAmmoPct 0.3, doKnifeDmg 1, WorthShootingThreshold 0.0, IncreasedArmorMul 1.5, "
    "IncreasedHealthMul 1.5, HumanFireIntensity 10.0, HumanFireRad 5.0, FireReliefPerSecond 15.0, "
    "OnFireDmgPerSecond 40.0, FireDmgToIgnite 20, ArmorPenetrationResistance 10, "
    "BodyPenetrationResistance 4, HeadPenetrationResistance 2, StartingArmor 250, humanHeadAim "
    "0.3, "
    "humanKneeAim 0.5, HitInnocentNpcChance 0.3, BlindRampUp 0.3, IncreasedAmmoMul 1.2, "
    "RadarLosLag "
    "200, immediateLos 1, globalNpcSkill 1.0, PlayerAimTimePct 1.0, LaserRad 0.25, "
    "NightVisionMaskFrames 10, ManualAimTurnTopSpeed 1.4, ManualAimTurnAcceleration 2.0, "
    "ManualAimStopTurnDeceleration 20.0, QuickLookMaxAngleX_Degrees 60.0, "
    "QuickLookMaxAngleZ_Degrees "
    "160.0, QuickLookFractionForRun 0.47, stickyLOSFrames 50, SubTargetMaxDist 32.0, FlashDownOff "
    "750.0, MaxPacks 12, PackFadeTime 3.0, BlindDuration 2.0, BlindNVFactor 3.0, lockAlpha 0.9, "
    "NVlockAlpha 0.9, dangerFirstFrame 0, dangerLastFrame 22, dangerDimFrame 28, RadarPixWid 55, "
    "RadarMaxDist 150.0, RadarMaxScale 4.0, TremorCamFactor 0.3, TremorMinRumble 40, "
    "TremorMaxRumble "
    "255, TremorRandPct 0.5, DangerMag 1.25, BloodDecalDist 7.0, BloodDecalRad 2.0, MinFTScale "
    "0.4, "
    "MaxFTScale 3.0, FTPower 2, BulletOffY -2.0, PerformActionOnceThrough -1.0, "
    "PerformActionForever "
    "-2.0, cursorFlashRate 15, cursorFlashDiv 3, cursorOff -2, NpcDmgAimThresh 0.9, FlashDist "
    "100.0, "
    "FlashShortDist 2.5, FlashHitRad 1.5, FlashAdjusty 1.0, FlashMinOuter 9.0, FlashMinInner 0.0, "
    "FlashMaxOuter 25.0, FlashMaxInner 5.0, FlashMinRG 0.1, FlashMinB 0.05, FlashVel 1.0, FlashAcc "
    "200.0, FlashDazzleSize 8.0, FlashSqueeze 0.0";

struct TuningDefault {
    std::string key;
    std::string text;
};

std::vector<TuningDefault> tuning_defaults() {
    std::vector<TuningDefault> result;
    std::stringstream all(kTuningText);
    std::string entry;
    while (std::getline(all, entry, ',')) {
        std::stringstream parts(entry);
        TuningDefault d;
        parts >> d.key >> d.text;
        result.push_back(d);
    }
    return result;
}

TEST(ScriptEngineTables, DeclaresTheTuningVariables) {
    test::TestHost host;
    ScriptContext context(
        host, [](const std::string&) { return std::nullopt; }, 1000000, 128);
    context.define_engine_variable("game::StartingArmor", Value{std::uint32_t{999}}, "primitive:1");
    declare_game_variables(context);

    const std::vector<TuningDefault> defaults = tuning_defaults();
    ASSERT_EQ(defaults.size(), 82u);
    for (const TuningDefault& d : defaults) {
        const std::uint32_t word = std::get<std::uint32_t>(context.engine_cell("game::" + d.key));
        if (d.key == "StartingArmor") {
            EXPECT_EQ(word, 999u);
        } else if (d.text.find('.') != std::string::npos) {
            EXPECT_EQ(word, decimal_float_bits(d.text)) << d.key;
        } else {
            EXPECT_EQ(word, static_cast<std::uint32_t>(std::stoi(d.text))) << d.key;
        }
    }
    // The declared types bind typed externals: an integer key as primitive:1,
    // a float key as primitive:2.
    Script script;
    script.variables = {ScriptVariable{"cursorOff", kTypeInt, true, 0, {}},
                        ScriptVariable{"FlashVel", kTypeFloat, true, 0, {}},
                        ScriptVariable{"FlashVel", kTypeInt, true, 0, {}}};
    EXPECT_TRUE(context.resolve_external(script, script.variables[0]).has_value());
    EXPECT_TRUE(context.resolve_external(script, script.variables[1]).has_value());
    EXPECT_FALSE(context.resolve_external(script, script.variables[2]).has_value());

    // Declaring again defines nothing and changes nothing.
    context.engine_cell("game::FlashVel") = Value{std::uint32_t{7}};
    EXPECT_EQ(error_of([&] { declare_game_variables(context); }), "");
    EXPECT_EQ(std::get<std::uint32_t>(context.engine_cell("game::FlashVel")), 7u);
    EXPECT_EQ(error_of([&] {
                  context.define_engine_variable("game::flashvel", Value{std::uint32_t{0}},
                                                 std::nullopt);
              }),
              "Engine variable already defined: game::flashvel");
}

}  // namespace
}  // namespace tovik
