/*
 * Holds the engine's own script data as constant tables and turns it into the forms the script
 * side reads. Enum values are found by lower-cased enum name in a map that the first query builds
 * and later queries share. The accuracy keys and the game variables become typed 32-bit words,
 * floats being stored as their bit patterns. Declaring the game variables is the one step that
 * changes something outside: it gives a ScriptContext the variables it lacks.
 */
#include "script_engine_tables.h"

#include <bit>
#include <map>
#include <stdexcept>
#include <string>

#include "script_context.h"
#include "script_names.h"

namespace tovik {

namespace {

// -1 as an unsigned word. The value lists hold std::uint32_t, and a braced list would refuse a
// plain -1 as a narrowing conversion.
constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The second argument is a length, not the last value: counting(1, 12) gives 1 to 12 and
// counting(0, 9) gives 0 to 8. A count of 0 gives an empty list.
std::vector<std::uint32_t> counting(std::uint32_t first, std::uint32_t count) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        values.push_back(first + i);
    }
    return values;
}

// The place of a value in its list is the member position it answers for, so the lists must not be
// sorted or closed up. In GOBJTriggerEventMsg_ActionTypes, position 3 has the value 4 and position
// 6 has the value 3.
std::map<std::string, std::vector<std::uint32_t>> build_enum_tables() {
    const std::pair<const char*, std::vector<std::uint32_t>> tables[] = {
        {"BOOL", {1, 0}},
        {"CAS_Action", {37, 38, 39}},
        {"EffectName", {0, 1, 2, 3, 4, 5, 6, 26, 10, 21, 22, kMinusOne}},
        {"ElevatorGOBJ_ElevatorStates", {0, 1, 2, 3}},
        {"ElevatorNotice_ActionTypes", {0, 1, 2, 3, 4}},
        {"FontType", {0, 1}},
        {"GOBJTriggerEventMsg_ActionTypes", {0, 1, 2, 4, 5, 6, 3}},
        {"GameSound_SndBank", {0, 1, 2, 3, 5, 4, kMinusOne}},
        {"HitLocation", {0, 1, 2, 3, 4}},
        {"HotboxMsg_ActionTypes", {0, 1, 2}},
        {"JoystickButton", counting(1, 12)},
        {"MaterialProperties_DecalBlendMode", {0, 1, 2}},
        {"MaterialProperties_MatPropName", {0, 1, 2, 3, 4}},
        {"NINotice_ActionTypes", {0, 1}},
        {"NPC_Action", {1, 9, 2, 4, 10}},
        {"NPC_AimMode", {0, 1, 2}},
        {"NPC_AimSubtarget", {kMinusOne, 0}},
        {"NPC_CauseForAwareness", counting(0, 9)},
        {"NPC_Mode", {0, 2, 3, 4, 5, 6, 7, 8, 10}},
        {"NPC_TravelSpeed", {0, 1, 2, 3}},
        {"NPC_WeaponPreference", {0, 1}},
        {"Node_TYPES", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}},
        {"Objective_MultiTypes", {0, 1, 2, 3}},
        {"Objective_NotifyTypes", {0, 1, 2}},
        {"Objective_States", {0, 1, 2}},
        {"Objective_Types", {0, 1, 2, 3, 4, 5}},
        {"PathedGOBJ_ObjectStates", {0, 1}},
        {"PathedNotice_ActionTypes", {0, 1, 2}},
        {"VisionFxMan_Flair", {0, 1, 2, 3}},
        {"VisionFxMan_Mode", {0, 1, 2, 3, 4}},
        {"Weapon_WpnSlot", {0, 1, 2, 3, 7, 4, 5, 6}},
        {"WpnDamageType", counting(0, 16)},
        {"testEnum", {12, 13, 5}},
    };
    std::map<std::string, std::vector<std::uint32_t>> map;
    for (const auto& [name, values] : tables) {
        // The key is lowered because the lookup lowers the name it asks for; a key with capitals
        // would never be found. emplace keeps the first entry, so a second table whose name
        // differs only in case would be dropped without notice.
        map.emplace(ascii_lowered(name), values);
    }
    return map;
}

// A tuning default: an integer word, or a float where the value is written
// with a decimal point.
// Float defaults are written as float literals: the compiler rounds the
// decimal straight to the nearest single-precision value.
struct Tuning {
    // Written without the "game::" prefix, which is put in front when the variable is declared.
    const char* key;
    // Selects which of the two value members is read, and with it the script type the variable
    // gets.
    bool is_float;
    std::int32_t integer;
    float real;
};

constexpr Tuning I(const char* key, std::int32_t value) {
    return {key, false, value, 0.0f};
}
constexpr Tuning F(const char* key, float value) {
    return {key, true, 0, value};
}

const Tuning kGameVariables[] = {
    I("DarknessDecreaser", 65),
    I("NpcDarknessDecreaser", 90),
    I("SendStatsTime", 3),
    F("dmgAdjust", 1.0f),
    F("MinNpcAmmoPct", 0.05f),
    F("MaxNpcAmmoPct", 0.3f),
    I("doKnifeDmg", 1),
    F("WorthShootingThreshold", 0.0f),
    F("IncreasedArmorMul", 1.5f),
    F("IncreasedHealthMul", 1.5f),
    F("HumanFireIntensity", 10.0f),
    F("HumanFireRad", 5.0f),
    F("FireReliefPerSecond", 15.0f),
    F("OnFireDmgPerSecond", 40.0f),
    I("FireDmgToIgnite", 20),
    I("ArmorPenetrationResistance", 10),
    I("BodyPenetrationResistance", 4),
    I("HeadPenetrationResistance", 2),
    I("StartingArmor", 250),
    F("humanHeadAim", 0.3f),
    F("humanKneeAim", 0.5f),
    F("HitInnocentNpcChance", 0.3f),
    F("BlindRampUp", 0.3f),
    F("IncreasedAmmoMul", 1.2f),
    I("RadarLosLag", 200),
    I("immediateLos", 1),
    F("globalNpcSkill", 1.0f),
    F("PlayerAimTimePct", 1.0f),
    F("LaserRad", 0.25f),
    I("NightVisionMaskFrames", 10),
    F("ManualAimTurnTopSpeed", 1.4f),
    F("ManualAimTurnAcceleration", 2.0f),
    F("ManualAimStopTurnDeceleration", 20.0f),
    F("QuickLookMaxAngleX_Degrees", 60.0f),
    F("QuickLookMaxAngleZ_Degrees", 160.0f),
    F("QuickLookFractionForRun", 0.47f),
    I("stickyLOSFrames", 50),
    F("SubTargetMaxDist", 32.0f),
    F("FlashDownOff", 750.0f),
    I("MaxPacks", 12),
    F("PackFadeTime", 3.0f),
    F("BlindDuration", 2.0f),
    F("BlindNVFactor", 3.0f),
    F("lockAlpha", 0.9f),
    F("NVlockAlpha", 0.9f),
    I("dangerFirstFrame", 0),
    I("dangerLastFrame", 22),
    I("dangerDimFrame", 28),
    I("RadarPixWid", 55),
    F("RadarMaxDist", 150.0f),
    F("RadarMaxScale", 4.0f),
    F("TremorCamFactor", 0.3f),
    I("TremorMinRumble", 40),
    I("TremorMaxRumble", 255),
    F("TremorRandPct", 0.5f),
    F("DangerMag", 1.25f),
    F("BloodDecalDist", 7.0f),
    F("BloodDecalRad", 2.0f),
    F("MinFTScale", 0.4f),
    F("MaxFTScale", 3.0f),
    I("FTPower", 2),
    F("BulletOffY", -2.0f),
    F("PerformActionOnceThrough", -1.0f),
    F("PerformActionForever", -2.0f),
    I("cursorFlashRate", 15),
    I("cursorFlashDiv", 3),
    I("cursorOff", -2),
    F("NpcDmgAimThresh", 0.9f),
    F("FlashDist", 100.0f),
    F("FlashShortDist", 2.5f),
    F("FlashHitRad", 1.5f),
    F("FlashAdjusty", 1.0f),
    F("FlashMinOuter", 9.0f),
    F("FlashMinInner", 0.0f),
    F("FlashMaxOuter", 25.0f),
    F("FlashMaxInner", 5.0f),
    F("FlashMinRG", 0.1f),
    F("FlashMinB", 0.05f),
    F("FlashVel", 1.0f),
    F("FlashAcc", 200.0f),
    F("FlashDazzleSize", 8.0f),
    F("FlashSqueeze", 0.0f),
};

// Listed in the field order that weapon_accuracy_keys hands out, so a moved line moves the field.
// With floats throughout, no type tag is needed.
const std::pair<const char*, float> kAccuracyKeys[] = {
    {"runAccFactor", 0.7f},      {"runAimFactor", 0.7f},        {"kneelAccFactor", 1.3f},
    {"kneelAimFactor", 2.0f},    {"movingTargAccFactor", 0.7f}, {"crouchTargAccFactor", 0.8f},
    {"rollTargAccFactor", 0.5f}, {"maxVelocity", 20.0f},        {"npcExtraAimTime", 1.5f},
    {"npcMovingTargVal", 0.03f}, {"npcRollingTargVal", 0.02f},  {"reloadAimLoss", 0.1f},
    {"npcNearDist", 12.0f},      {"npcNearMul", 6.0f},
};

// Keeps the bits, not the number: 1.5f gives 0x3FC00000, where a static_cast would give 1.
std::uint32_t float_word(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

}  // namespace

// Only the name of the enum is looked at. The pointer leads into the static map, so the caller
// must not free it, and has to check its member position against the list's size, since the lists
// differ in length.
const std::vector<std::uint32_t>* script_enum_tables(const ScriptEnum& enumeration) {
    // A function-local static is built once, under the language's one-time
    // guard, whichever thread asks first.
    static const std::map<std::string, std::vector<std::uint32_t>> tables = build_enum_tables();
    const auto found = tables.find(ascii_lowered(enumeration.name));
    return found == tables.end() ? nullptr : &found->second;
}

std::vector<EngineField> weapon_accuracy_keys() {
    std::vector<EngineField> fields;
    for (const auto& [name, value] : kAccuracyKeys) {
        // The Value holds a plain word; kTypeFloat beside it is what says that the bits are a
        // float.
        fields.push_back(EngineField{name, kTypeFloat, Value{float_word(value)}});
    }
    return fields;
}

// Asks for each variable's cell first and defines the variable only when that throws, which is how
// a value set earlier survives the defaults.
void declare_game_variables(ScriptContext& context) {
    for (const Tuning& tuning : kGameVariables) {
        const std::string name = std::string("game::") + tuning.key;
        try {
            // Called only to see whether it throws; the result is dropped. A std::runtime_error
            // counts as "no such variable", while another kind of exception leaves the function
            // with the earlier variables already handled.
            context.engine_cell(name);
            continue;  // already defined: keeps its value
        } catch (const std::runtime_error&) {
        }
        // A negative integer keeps its two's complement bits: cursorOff, -2, becomes 0xFFFFFFFE.
        const std::uint32_t word =
            tuning.is_float ? float_word(tuning.real) : static_cast<std::uint32_t>(tuning.integer);
        const std::uint32_t type = tuning.is_float ? kTypeFloat : kTypeInt;
        // The type is spelled as Script::type_name spells a primitive: "primitive:1" for an
        // integer, "primitive:2" for a float.
        context.define_engine_variable(name, Value{word}, "primitive:" + std::to_string(type));
    }
}

}  // namespace tovik
