#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "error_text.h"
#include "lan_net_c_library.h"
#include "lan_net_script_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_script_registry_test {

using tovik::test::error_of;

constexpr std::uint32_t kTypes = 0x00554F28;
constexpr std::uint32_t kFunctions = 0x00554F20;
constexpr std::uint32_t kText = 0x00E00000;

class ScriptRegistry : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build();
        // The console's character classes: bit 0 marks upper-case letters.
        for (char c = 'A'; c <= 'Z'; ++c) core->memory.write(0x00499C71 + c, 1, 1);
        core->memory.write_string(0x004BD3D8, "::");
        core->memory.write_string(0x004BD3C8, "%s");
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    std::uint32_t text(std::uint32_t slot, const std::string& s) {
        core->memory.write_string(kText + 0x100 * slot, s.c_str());
        return kText + 0x100 * slot;
    }
    std::string read(std::uint32_t address) {
        std::string s;
        for (std::uint32_t b; (b = core->memory.read(address++, 1)) != 0;) s.push_back(char(b));
        return s;
    }
    std::uint32_t size_of(std::uint32_t global) {
        return core->memory.read(core->memory.read(global, 4) + 4, 4);
    }
    std::string refusal(std::uint32_t address, std::vector<std::uint32_t> args) {
        return error_of([&] { call(address, args); });
    }
};

TEST_F(ScriptRegistry, PrepareRunsOnCleanTablesAndRefusesToOverwriteOrTrustAHalfPublishedOne) {
    EXPECT_FALSE(core->script_registry().script_registry_ready());
    core->memory.write(0x00554F30, 4, 0x1234);
    EXPECT_EQ(refusal(0x003D7E90, {}),
              "unhosted(0x003d7e90): raw registry initialization would overwrite existing table ownership");
    core->memory.write(0x00554F30, 4, 0);
    EXPECT_EQ(call(0x003D7E90, {}), 0u);
    EXPECT_TRUE(core->script_registry().script_registry_ready());
    EXPECT_EQ(core->memory.read(core->memory.read(kTypes, 4), 4), 256u);  // reserved
    EXPECT_EQ(core->memory.read(core->memory.read(kFunctions, 4), 4), 2048u);
    EXPECT_EQ(call(0x003D7E90, {}), 0u);  // prepared once
    // A ready byte over a type table whose used count passes its count.
    core->memory.write(core->memory.read(kTypes, 4) + 4, 4, 300);
    EXPECT_FALSE(core->script_registry().script_registry_ready());
    EXPECT_EQ(refusal(0x003D7E90, {}),
              "unhosted(0x003d7e90): raw script registry has a published ready byte but no usable type table");
    EXPECT_EQ(refusal(0x003D8C50, {text(0, "cThing")}),
              "unhosted(0x003d8c50): raw script-type registration requires a prepared registry");
}

TEST_F(ScriptRegistry, TypesTakeIdsFrom100AndFieldsLandInTheirType) {
    ASSERT_EQ(call(0x003D7E90, {}), 0u);
    EXPECT_EQ(call(0x003D8C50, {text(0, "net::cNetHuman"), 7, 0x101, 0x202}), 100u);
    EXPECT_EQ(call(0x003D8C50, {text(1, "cgenerator"), 0, 0, 0}), 101u);
    const std::uint32_t storage = core->memory.read(core->memory.read(kTypes, 4) + 8, 4);
    const std::uint32_t human = core->memory.read(storage, 4);
    EXPECT_EQ(read(core->memory.read(human, 4)), "NetHuman");
    EXPECT_EQ(read(core->memory.read(core->memory.read(storage + 4, 4), 4)), "cgenerator");
    EXPECT_EQ(core->memory.read(human + 52, 4), 7u);
    EXPECT_EQ(core->memory.read(human + 69, 1), 0x01u);
    EXPECT_EQ(core->memory.read(human + 76, 1), 0x02u);
    EXPECT_EQ(core->memory.read(human + 68, 1), 1u);

    EXPECT_EQ(call(0x003D88E0, {100, text(2, "mHealth"), 4, 8}), 0u);
    ASSERT_EQ(core->memory.read(human + 4 + 4, 4), 1u);
    const std::uint32_t field = core->memory.read(core->memory.read(human + 4 + 8, 4), 4);
    EXPECT_EQ(read(core->memory.read(field, 4)), "Health");
    EXPECT_EQ(core->memory.read(field + 8, 4), 8u);

    struct Case {
        std::vector<std::uint32_t> args;
        std::string refusal;
    };
    const std::string kType = "unhosted(0x003d88e0): raw field registration requires a prepared type and nonnull name";
    const Case cases[] = {
        {{99, text(3, "x"), 0, 0}, kType},
        // Past the types registered but inside the table's reserve: no record.
        {{102, text(3, "x"), 0, 0},
         "unhosted(0x003d88e0): raw field registration requires a prepared field vector"},
        {{100 + 256, text(3, "x"), 0, 0}, kType},
        {{100, 0, 0, 0}, kType},
        {{100, text(3, "m\xe9t"), 0, 0},
         "unhosted(0x003d88e0): raw field registration has an unsupported signed character-class lookup"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(0x003D88E0, c.args), c.refusal);
    // A type whose field vector was never made.
    core->memory.write(human + 4 + 8, 4, 0);
    core->memory.write(human + 4, 4, 4);
    EXPECT_EQ(refusal(0x003D88E0, {100, text(3, "x"), 0, 0}),
              "unhosted(0x003d88e0): raw field registration requires a prepared field vector");
}

TEST_F(ScriptRegistry, ATypeNameOfCFollowedByANonAsciiByteIsRefused) {
    ASSERT_EQ(call(0x003D7E90, {}), 0u);
    EXPECT_EQ(refusal(0x003D8C50, {text(0, "ns::c\xe9lan")}),
              "unhosted(0x003d8c50): a signed character-class lookup outside the hosted ASCII type-name table");
    EXPECT_EQ(refusal(0x003D8C50, {0}),
              "unhosted(0x003d8c50): raw script-type registration requires a nonnull name");
    EXPECT_EQ(call(0x003D8C50, {text(0, "ns::celan")}), 100u);
}

TEST_F(ScriptRegistry, JoinDropsTheClassAndEventLettersOnlyBeforeUpperCase) {
    struct Case {
        const char* qualified;
        const char* joined;
    };
    const Case cases[] = {
        {"cPlayer::eJump", "Player::Jump"},
        {"game::nActor::Run", "Actor::Run"},
        {"cplayer::Go", "cplayer::Go"},
        {"eFire", "Fire"},
        {"evade", "evade"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(0x003D9280, {text(0, c.qualified)}), 0x00554F60u);
        EXPECT_EQ(read(0x00554F60), c.joined) << c.qualified;
    }
}

TEST_F(ScriptRegistry, RollbackReturnsToTheCutoffsAndRefusesANegativeOne) {
    EXPECT_EQ(refusal(0x003D7E30, {}),
              "unhosted(0x003d7e30): script symbol operations require four prepared raw registry tables");
    ASSERT_EQ(call(0x003D7E90, {}), 0u);
    ASSERT_EQ(call(0x003D8C50, {text(0, "cKept")}), 100u);
    ASSERT_EQ(call(0x003D7E30, {}), 0u);
    EXPECT_EQ(core->memory.read(0x00554F48, 4), 1u);
    ASSERT_EQ(call(0x003D8C50, {text(1, "cFirst")}), 101u);
    ASSERT_EQ(call(0x003D88E0, {101, text(2, "mSpeed"), 0, 0}), 0u);
    ASSERT_EQ(call(0x003D8C50, {text(3, "cSecond")}), 102u);
    // A free function: words 1 and 2, the name, a count of two and its words.
    ASSERT_EQ(call(0x003D8740, {5, 6, text(4, "cFirst::eGo"), 2, 11, 12}), 0u);
    EXPECT_EQ(size_of(kFunctions), 1u);
    const std::uint32_t record = core->memory.read(core->memory.read(core->memory.read(kFunctions, 4) + 8, 4), 4);
    EXPECT_EQ(read(core->memory.read(record, 4)), "Go");
    EXPECT_EQ(core->memory.read(record + 28, 4), 5u);
    EXPECT_EQ(core->memory.read(record + 4, 4), 6u);
    EXPECT_EQ(core->memory.read(core->memory.read(record + 16, 4) + 4, 4), 12u);
    const auto frees = core->c_library().heap_free_calls;

    core->memory.write(0x00554F38, 4, 0xFFFFFFFF);
    EXPECT_EQ(refusal(0x003D7960, {}),
              "unhosted(0x003d7960): a negative script-symbol cutoff would walk before the raw table");
    EXPECT_EQ(size_of(kTypes), 3u);
    EXPECT_EQ(call(0x003D7E30, {}), 0u);  // taking the cutoffs again runs
    core->memory.write(0x00554F48, 4, 1);
    core->memory.write(0x00554F40, 4, 0);
    EXPECT_EQ(call(0x003D7960, {}), 0u);
    EXPECT_EQ(size_of(kTypes), 1u);
    EXPECT_EQ(size_of(kFunctions), 0u);
    // Records, name copies and vector blocks went back to the heap; the
    // names the types point into did not.
    EXPECT_GT(core->c_library().heap_free_calls, frees + 5);
    EXPECT_EQ(read(kText + 0x100), "cFirst");
}

}  // namespace lan_script_registry_test
