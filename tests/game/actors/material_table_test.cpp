/*
 * Follows material properties from a mission's init script into the table and on to resolved
 * effect and texture numbers. Small script images are built in memory and run through the preload,
 * whose native call goes by way of PreloadHost to the table. Other tests call the host or the
 * table directly to reach argument errors, the row limit and name handling. Names must be added
 * before effects are resolved, because resolving replaces the stored names with numbers.
 */
#include "material_table.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "script_image_writer.h"

namespace tovik::material_table_test {

using test::error_of;
using test::ScriptBuilder;

// Builds a 16-byte surface record with the name starting at byte 2. The zeroed array supplies the
// terminator for names of up to 13 characters; one of 14 or more would fill the record and leave
// no NUL.
std::array<std::uint8_t, 16> surface_record(const std::string& name) {
    std::array<std::uint8_t, 16> record{};
    record[0] = 0x11;
    for (std::size_t i = 0; i < name.size() && i < 14; ++i) record[2 + i] = std::uint8_t(name[i]);
    return record;
}

// One native call, with its fields in the order of the script arguments.
struct Call {
    std::string surface;
    std::int32_t index;
    std::string effect;
    std::int32_t sound_value;
    std::string sound;
    std::string decal;
    float scale;
    std::int32_t blend;
};

// An init module whose preload adds one property per call.
Script preload_script(const std::vector<Call>& calls) {
    ScriptBuilder s;
    const std::uint32_t add = s.native(
        "game::AddMaterialProperties",
        {kTypeText, kTypeInt, kTypeText, kTypeInt, kTypeText, kTypeText, kTypeFloat, kTypeInt},
        kTypeInt);
    // The strings are registered before any code is emitted, and their numbers are kept so that
    // the push instructions can refer to them.
    std::vector<std::array<std::uint32_t, 5>> strings;
    for (const Call& c : calls)
        strings.push_back(
            {s.string(c.surface), s.string(c.effect), s.string(c.sound), s.string(c.decal), 0});
    s.function("init::preload");
    s.enter(0);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const Call& c = calls[k];
        // Arguments go on the stack last first.
        s.push_int(c.blend).push_float(c.scale);
        s.op(ScriptOp::push_string, std::int32_t(strings[k][3]));
        s.op(ScriptOp::push_string, std::int32_t(strings[k][2]));
        s.push_int(c.sound_value);
        s.op(ScriptOp::push_string, std::int32_t(strings[k][1]));
        s.push_int(c.index);
        s.op(ScriptOp::push_string, std::int32_t(strings[k][0]));
        // The native is declared to return an int, so each call leaves a value that must be
        // dropped to keep the stack level from one call to the next.
        s.call(add).op(ScriptOp::drop);
    }
    s.ret(0);
    return parse_script_image(s.image());
}

TEST(MaterialPreload, MissionScriptFillsTheTable) {
    // The first and third calls name the same surface with different indices, so they share a row.
    // With the default row at 0, concrete lands in row 1 and water in row 2, three rows in all.
    const std::vector<Call> calls = {
        {"F_CONCRETE_M", 1, "dust_puff", 7, "STEP_CONC", "crack", 0.5f, 2},
        {"F_WATER", 0, "NONE", 3, "none", "none", 0.2f, 0},
        {"F_CONCRETE_M", 4, "", 9, "", "hole.tdx", 1.0f, 1},
    };
    const MaterialPropertyTable table = run_material_preload({{"init", preload_script(calls)}});
    ASSERT_EQ(table.row_count(), 3u);
    EXPECT_EQ(table.row(0).surface_name, "DEFAULT");
    const MaterialRow& concrete = table.row(1);
    EXPECT_EQ(concrete.surface_name, "F_CONCRETE_M");
    // The effect and decal numbers stay -1 here because nothing has resolved those names yet.
    EXPECT_EQ(concrete.properties[1],
              (MaterialProperty{"dust_puff", -1, 7, "STEP_CONC", "crack", -1, 0.5f, 2}));
    EXPECT_EQ(concrete.properties[4], (MaterialProperty{"", -1, -1, "", "hole.tdx", -1, 1.0f, 1}));
    // An index no call has filled holds the defaults: no names, -1 for the numbers, scale 0.2 and
    // blend 0.
    EXPECT_EQ(concrete.properties[0], (MaterialProperty{"", -1, -1, "", "", -1, 0.2f, 0}));
    EXPECT_EQ(table.row(2).properties[0], (MaterialProperty{"", -2, -2, "none", "", -2, 0.2f, 0}));

    const auto record = surface_record("F_CONCRETE_M");
    EXPECT_EQ(table.surface_row(record), 1);
    // An unknown surface gets row 0, the DEFAULT row.
    EXPECT_EQ(table.surface_row(surface_record("F_GRASS")), 0);
    EXPECT_EQ(error_of([&] { table.surface_row(std::span(record).first(15)); }),
              "Material surface: a COL surface record is 16 bytes (003c20c8)");
    // With all 16 bytes set to a letter, the name has no end inside the record, and the lookup
    // throws instead of reading on.
    std::array<std::uint8_t, 16> unterminated;
    unterminated.fill('A');
    EXPECT_EQ(error_of([&] { table.surface_row(unterminated); }),
              "Material surface: a COL surface name without a NUL (003c20c8)");
    EXPECT_EQ(error_of([&] { table.row(3); }),
              "Material table: row 3 outside the table (00189560)");
}

TEST(MaterialPreload, MissionsWithoutPreload) {
    // The script is found by the module name "init", so the same preload code under "level1" does
    // not count.
    EXPECT_EQ(error_of([] {
                  run_material_preload({{"level1", preload_script({})}});
              }),
              "Material preload: the mission has no init script");
    // An init module without a preload function is accepted and leaves the table empty. Lookups
    // still return 0 then, although there is no row 0, so that result does not prove that a row
    // exists.
    ScriptBuilder other;
    other.function("init::setup");
    other.enter(0).ret(0);
    const MaterialPropertyTable empty =
        run_material_preload({{"init", parse_script_image(other.image())}});
    EXPECT_FALSE(empty.defaults_installed());
    EXPECT_EQ(empty.row_count(), 0u);
    EXPECT_EQ(empty.row_index("F_CONCRETE_M"), 0);
    EXPECT_EQ(empty.surface_row(surface_record("F_CONCRETE_M")), 0);
}

TEST(PreloadHost, ChecksTheNativesArguments) {
    // The shortest accepted argument list has six entries; the eight-entry form adds decal scale
    // and blend mode. A Value holds either a string or a 32-bit word, and a float travels as its
    // bit pattern.
    const Value name{std::string("F_METAL")}, text{std::string("x")}, word{std::uint32_t(1)};
    const std::vector<Value> six = {name, word, text, word, text, text};
    struct Case {
        const char* label;
        std::string native;
        std::vector<Value> arguments;
        std::string error;
    };
    // Takes the base list by value, so swapping one argument leaves the shared lists untouched and
    // calls can be nested to spoil two arguments at once.
    auto with = [&](std::size_t i, Value v, std::vector<Value> base) {
        base[i] = std::move(v);
        return base;
    };
    std::vector<Value> eight = six;
    eight.push_back(Value{std::bit_cast<std::uint32_t>(0.75f)});
    eight.push_back(Value{std::uint32_t(0x103)});
    // An empty error text means that the call must succeed. Index 5 is refused, but 0x102 passes
    // because just its low byte, 2, is used.
    const std::vector<Case> cases = {
        {"other native", "game::Spawn", six, "Material preload: unhosted native game::Spawn"},
        {"five",
         "game::AddMaterialProperties",
         {name, word, text, word, text},
         "Material preload: AddMaterialProperties with 5 arguments"},
        {"nine",
         "game::AddMaterialProperties",
         {name, word, text, word, text, text, word, word, word},
         "Material preload: AddMaterialProperties with 9 arguments"},
        {"word name", "game::AddMaterialProperties", with(0, word, six),
         "Material preload: AddMaterialProperties expects a string"},
        {"string index", "game::AddMaterialProperties", with(1, text, six),
         "Material preload: AddMaterialProperties expects a word"},
        // Argument 3 is checked before the strings 5, 4 and 2.
        {"string sound value", "game::AddMaterialProperties", with(3, text, with(2, word, six)),
         "Material preload: AddMaterialProperties expects a word"},
        {"word decal", "game::AddMaterialProperties", with(5, word, six),
         "Material preload: AddMaterialProperties expects a string"},
        {"index 5", "game::AddMaterialProperties", with(1, Value{std::uint32_t(5)}, six),
         "Material table: property index outside MaterialProperties_MatPropName (004085a0)"},
        {"index low byte", "game::AddMaterialProperties",
         with(1, Value{std::uint32_t(0x102)}, eight), ""},
    };
    // Each case gets a new table and host, so no row carries over from an earlier one.
    for (const Case& c : cases) {
        MaterialPropertyTable table;
        PreloadHost host(table);
        Function function;
        function.name = c.native;
        EXPECT_EQ(error_of([&] { host.call(Script{}, function, c.arguments); }), c.error)
            << c.label;
    }
    MaterialPropertyTable table;
    PreloadHost host(table);
    Function function;
    function.name = "game::AddMaterialProperties";
    // The eight-argument call returns 1 and creates row 1. Its blend word 0x103 is cut to the low
    // byte, giving 3.
    EXPECT_EQ(std::get<std::uint32_t>(*host.call(Script{}, function, eight)), 1u);
    EXPECT_EQ(table.row(1).properties[1].decal_scale, 0.75f);
    EXPECT_EQ(table.row(1).properties[1].decal_blend_mode, 3);
    // The six-argument form replaces the whole property, so the scale returns to the default 0.2
    // instead of keeping 0.75.
    host.call(Script{}, function, six);
    EXPECT_EQ(table.row(1).properties[1].decal_scale, 0.2f);
    EXPECT_EQ(error_of([&] {
                  host.external_enum(ScriptEnum{"Weather", true, {}}, 0);
              }),
              "Material preload: unregistered enum Weather");
}

TEST(MaterialPropertyTable, RowsAreBoundedAndReplaced) {
    MaterialPropertyTable table;
    const MaterialProperty first = make_material_property("a", 1, "S1", "", 0.2f, 0);
    const MaterialProperty second = make_material_property("b", 2, "S2", "", 0.2f, 0);
    EXPECT_TRUE(table.add_properties("F_WOOD", 2, first));
    EXPECT_TRUE(table.add_properties("F_WOOD", 2, second));
    EXPECT_TRUE(table.add_properties("F_WOOD", 3, first));
    ASSERT_EQ(table.row_count(), 2u);
    EXPECT_EQ(table.row(1).properties[2], second);
    EXPECT_EQ(table.row(1).properties[3], first);
    // The default row and F_WOOD already take two places, so the 126 names S2 to S127 bring the
    // table to exactly 128 rows, and each number matches its row.
    for (int i = 2; i < 128; ++i)
        EXPECT_TRUE(table.add_properties("S" + std::to_string(i), 0, first));
    EXPECT_EQ(table.row_count(), 128u);
    EXPECT_EQ(table.row_index("S127"), 127);
    // A full table refuses a new surface by returning false, not by throwing, and the refused name
    // then looks up as row 0.
    EXPECT_FALSE(table.add_properties("S128", 0, first));
    EXPECT_EQ(table.row_count(), 128u);
    EXPECT_EQ(table.row_index("S128"), 0);
    EXPECT_TRUE(table.add_properties("S127", 1, second));  // an existing row still takes changes
    EXPECT_EQ(table.row_index(""), 0);
}

TEST(MaterialPropertyTable, MakeProperty) {
    struct Case {
        std::optional<std::string> effect, sound, decal;
        MaterialProperty expected;
    };
    // "none" matches in any letter case but as a whole word, so "nones" is an ordinary name. It
    // sets the number to -2 and clears effect and decal names, while the sound text is kept.
    // Absent and empty both give -1, and the passed sound value 12 survives only beside a real
    // sound name.
    const std::vector<Case> cases = {
        {"NONE", "None", "nOnE", {"", -2, -2, "None", "", -2, 0.5f, 3}},
        {std::nullopt, std::nullopt, std::nullopt, {"", -1, -1, "", "", -1, 0.5f, 3}},
        {"spark", "", "scorch", {"spark", -1, -1, "", "scorch", -1, 0.5f, 3}},
        {"nones", "STEP", "", {"nones", -1, 12, "STEP", "", -1, 0.5f, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make_material_property(c.effect, 12, c.sound, c.decal, 0.5f, 3), c.expected)
            << c.effect.value_or("(absent)");
}

TEST(MaterialPropertyTable, ResolvesEffectsAndDecalsOnce) {
    MaterialPropertyTable table;
    // Two properties share the decal "bullet" to show that a texture is loaded once.
    // "glass.tdx.old" already contains the extension, so nothing is appended, while "mud" becomes
    // "mud.tdx".
    table.add_properties("F_METAL", 0, make_material_property("sparks", 1, "", "bullet", 0.2f, 0));
    table.add_properties("F_METAL", 1, make_material_property("none", 1, "", "bullet", 0.2f, 0));
    table.add_properties("F_GLASS", 0, make_material_property("", 1, "", "glass.tdx.old", 0.2f, 0));
    table.add_properties("F_MUD", 0, make_material_property("", 1, "", "mud", 0.2f, 0));
    std::vector<std::string> effects, textures;
    table.resolve_effects(
        [&](const std::string& name) {
            effects.push_back(name);
            // The size is read after the push, so the first effect gets 41 and, below, the first
            // texture gets 11.
            return std::int32_t(40 + effects.size());
        },
        [&](const std::string& name) {
            textures.push_back(name);
            return std::int32_t(10 + textures.size());
        });
    EXPECT_EQ(effects, (std::vector<std::string>{"sparks"}));
    EXPECT_EQ(textures, (std::vector<std::string>{"bullet.tdx", "glass.tdx.old", "mud.tdx"}));
    // Resolved names are cleared and their numbers stored. An effect of "none" keeps its -2 and
    // makes no request.
    EXPECT_EQ(table.row(1).properties[0], (MaterialProperty{"", 41, -1, "", "", 11, 0.2f, 0}));
    EXPECT_EQ(table.row(1).properties[1], (MaterialProperty{"", -2, -1, "", "", 11, 0.2f, 0}));
    EXPECT_EQ(table.row(3).properties[0].decal_texture, 13);

    MaterialPropertyTable unresolved;
    // An empty callback is an error once a name needs it: first an effect without a particle
    // service, then a decal without a texture loader.
    unresolved.add_properties("F_METAL", 0, make_material_property("sparks", 1, "", "", 0.2f, 0));
    EXPECT_EQ(error_of([&] { unresolved.resolve_effects({}, {}); }),
              "Material effects: the particle request 00398070 is not hosted");
    MaterialPropertyTable decal;
    decal.add_properties("F_METAL", 0, make_material_property("", 1, "", "hole", 0.2f, 0));
    EXPECT_EQ(error_of([&] { decal.resolve_effects({}, {}); }),
              "Material effects: the decal texture load 00380a40 is not hosted");

    MaterialPropertyTable never_filled;
    // With nothing to resolve, the empty callbacks are not needed. Resolving also installs the
    // DEFAULT row in a table that was never filled.
    never_filled.resolve_effects({}, {});
    ASSERT_EQ(never_filled.row_count(), 1u);
    EXPECT_EQ(never_filled.row(0).surface_name, "DEFAULT");
}

}  // namespace tovik::material_table_test
