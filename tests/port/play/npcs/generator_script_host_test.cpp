/*
 * Runs the Enable, Disable, Pause and other generator natives through a scripted level and checks
 * what they change in the generator states. Level fills a population, declares its natives, calls
 * open() and then emplaces a GeneratorWorld from the same population, which reaches the natives
 * through the host's generator_ops and the on_generator_world callback. The tests read the states
 * back, and in a network game also the log of messages sent through GeneratorNetHost. The last
 * test builds its level by hand to show where Enable goes for each kind of receiver.
 */
#include "generator_script_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_world.h"
#include "mission_native_level.h"

namespace generator_script_host_test {
using namespace tovik;
using tovik::test::real;

// Generators 20 (enabled) and 30 (disabled) and a GameGOBJ 3, with the
// generator world built from the same population and handed to the natives.
struct Level : tovik::test::MissionNativeLevel {
    std::uint32_t generator_type = 0;
    std::uint32_t gobj_type = 0;
    std::optional<GeneratorWorld> generators;

    Level() {
        add(population.npcs, {1});
        add_object(3, 1);
        add(population.generators, {20, 30});
        // This byte makes 20 start enabled while 30 keeps the default and starts disabled, so
        // Enable and Disable each have a change to show.
        population.generators[0].byte_b = 1;
        generator_type = object_type("Generator");
        gobj_type = object_type("GOBJ");
        declare("Enable", "Enable", {generator_type}, kTypeNone);
        declare("Disable", "Disable", {generator_type}, kTypeNone);
        declare("EnableBy", "EnableBy", {generator_type, gobj_type}, kTypeNone);
        declare("Pause", "Pause", {generator_type}, kTypeNone);
        declare("Unpause", "Unpause", {generator_type}, kTypeNone);
        declare("ResetPulse", "ResetPulse", {generator_type}, kTypeNone);
        declare("SetMinSpawnDistance", "SetMinSpawnDistance", {generator_type, kTypeFloat},
                kTypeNone);
        open();
        host->generator_ops = emplace_generator_world(generators, population);
        // The optional is read at each call, so a world emplaced later is picked up, and an empty
        // one gives null. The lambda captures this, so a Level must stay where it was built.
        world.on_generator_world = [this] { return generators ? &*generators : nullptr; };
    }
    // The result of find is dereferenced unchecked, so id must be a generator of the current
    // world.
    GeneratorState& gen(std::uint32_t id) { return *generators->find(id); }
};

TEST(GeneratorScriptHost, NativesReachTheGeneratorWorld) {
    Level level;
    level.call("Enable", {level.object(30)});
    EXPECT_TRUE(level.served());
    EXPECT_EQ(level.gen(30).enabled, 1);
    level.call("Disable", {level.object(20)});
    EXPECT_EQ(level.gen(20).enabled, 0);
    level.call("EnableBy", {level.object(20), level.object(3)});
    EXPECT_EQ(level.gen(20).enabled, 1);

    level.call("Pause", {level.object(20)});
    EXPECT_EQ(level.gen(20).paused, 1);
    level.call("Unpause", {level.object(20)});
    EXPECT_EQ(level.gen(20).paused, 0);
    // A non-zero count is planted so that the zero read below can come only from ResetPulse.
    level.gen(20).pulse_count = 4;
    level.call("ResetPulse", {level.object(20)});
    EXPECT_EQ(level.gen(20).pulse_count, 0);

    struct Case {
        float distance;
        float stored;
        std::string error;
    };
    // The native stores the square, so 3 gives 9 and -2 gives 4. The rows run in order on one
    // generator: the NaN row expects the 4 left by the row before it, which shows that a refused
    // distance leaves the state alone.
    const std::vector<Case> cases = {
        {3.0f, 9.0f, ""},
        {0.0f, 0.0f, ""},
        {-2.0f, 4.0f, ""},
        {std::numeric_limits<float>::quiet_NaN(), 4.0f,
         "SetMinSpawnDistance: non-finite or denormal distance (ZH FPU operand semantics not "
         "hosted)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level.error("SetMinSpawnDistance", {level.object(30), real(c.distance)}),
                  c.error);
        EXPECT_EQ(level.gen(30).min_spawn_distance_sq, c.stored) << c.distance;
    }
}

TEST(GeneratorScriptHost, GeneratorMissingFromTheWorldIsRefused) {
    Level level;
    // Only the copy loses generator 30. The level's population keeps it, so object 30 is still a
    // valid receiver for the script call while the world knows just 20.
    Population only_20 = level.population;
    only_20.generators.pop_back();
    emplace_generator_world(level.generators, only_20);
    EXPECT_EQ(level.error("Pause", {level.object(30)}),
              "Pause(Generator) on a generator the world does not host: 30");
}

// In a network game Enable and Disable take the network path with slot -1
// and the other changes are sent as GeneratorData after they are made.
TEST(GeneratorScriptHost, NetworkGameSendsTheChanges) {
    Level level;
    std::vector<std::string> sent;
    // The world gets a function that builds the net host. The hooks refer to sent and not to the
    // local net, so they stay valid after it is returned.
    level.generators->net_host = [&] {
        GeneratorNetHost net;
        net.network_game = 1;
        net.local_slot = [] { return 0; };
        net.geninfo_43b190 = [&] { sent.push_back("geninfo"); };
        // The top byte is one more than the slot: 2 means slot 1. The expected "owner 30 1"
        // therefore comes from the nearest player and not from local slot 0.
        net.nearest_player_3ce850 = [](std::uint32_t) {
            return std::optional<std::uint32_t>(0x02000123u);  // slot 1
        };
        net.set_owner_439d00 = [&](std::uint32_t id, std::int32_t slot) {
            sent.push_back("owner " + std::to_string(id) + " " + std::to_string(slot));
        };
        net.clear_interest_43a030 = [&](std::uint32_t id) {
            sent.push_back("clear interest " + std::to_string(id));
        };
        net.send_enable_3ff930 = [&](std::uint32_t id, std::int32_t slot) {
            sent.push_back("enable " + std::to_string(id) + " " + std::to_string(slot));
        };
        net.send_disable_3ff650 = [&](std::uint32_t id, std::int32_t slot) {
            sent.push_back("disable " + std::to_string(id) + " " + std::to_string(slot));
        };
        net.send_data_3c9420 = [&](std::uint32_t id, std::uint8_t type, std::int32_t value) {
            sent.push_back("data " + std::to_string(id) + " " + std::to_string(type) + " " +
                           std::to_string(value));
        };
        return net;
    };
    level.call("Enable", {level.object(30)});
    EXPECT_EQ(level.gen(30).interest_mask, 255u);
    level.call("Disable", {level.object(30)});  // slot -1 withdraws no interest
    // Outside a network game Disable clears this flag; here its message is sent but the generator
    // stays on.
    EXPECT_EQ(level.gen(30).enabled, 1);
    level.call("Pause", {level.object(30)});
    level.call("ResetPulse", {level.object(30)});
    level.call("SetMinSpawnDistance", {level.object(30), real(16.0f)});
    // One shared log also fixes the order between hooks. Enable accounts for the first three
    // entries, Pause sends type 0 with 1, ResetPulse type 2 with 0, and the distance 16 goes out
    // as type 1, already squared to 256.
    EXPECT_EQ(sent,
              (std::vector<std::string>{"geninfo", "owner 30 1", "enable 30 -1", "disable 30 -1",
                                        "data 30 0 1", "data 30 2 0", "data 30 1 256"}));
    // A peer's GeneratorData type 1 with 256 gives the squared distance 256.
    std::uint32_t word = 5;
    EXPECT_TRUE(GeneratorWorld::apply_generator_data(level.gen(20), 1, 256, word, 9));
    EXPECT_EQ(level.gen(20).min_spawn_distance_sq, 256.0f);
    // This type copies the last argument into word, which goes from 5 to 9.
    EXPECT_TRUE(GeneratorWorld::apply_generator_data(level.gen(20), 0x103, 0, word, 9));
    EXPECT_EQ(word, 9u);
    // Type 4 is accepted too but changes neither: word keeps 9 although 11 is passed, and the
    // value 1 does not reach paused.
    EXPECT_TRUE(GeneratorWorld::apply_generator_data(level.gen(20), 4, 1, word, 11));
    EXPECT_EQ(word, 9u);
    EXPECT_EQ(level.gen(20).paused, 0);
}

TEST(GeneratorScriptHost, EachLevelEmplacesItsOwnWorld) {
    Population first;
    first.generators.resize(2);
    first.generators[0].id = 20;
    first.generators[1].id = 30;
    std::optional<GeneratorWorld> slot;
    // The operations take the world as an argument, so the same ops serve the world that replaces
    // this one below.
    const GeneratorScriptHost ops = emplace_generator_world(slot, first);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(ops.find(*slot, 30));
    ops.set_enabled(*slot, 30, true);
    EXPECT_EQ(slot->find(30)->enabled, 1);

    // The next level's world replaces it, fresh.
    Population second = first;
    second.generators[1].id = 40;
    emplace_generator_world(slot, second);
    EXPECT_FALSE(ops.find(*slot, 30));
    EXPECT_EQ(slot->find(20)->enabled, 0);

    // A population the world refuses leaves no world behind.
    second.generators[1].id = 20;
    // The slot held a valid world before this call, so a failed emplace drops the old world as
    // well.
    EXPECT_EQ(tovik::test::error_of([&] { emplace_generator_world(slot, second); }),
              "GeneratorWorld: duplicate generator ID 20");
    EXPECT_FALSE(slot);
}

// Enable on each receiver of its own, with the level's generator world
// installed: generator 20 (disabled), fire zone 21, particle placement 22,
// sound object 23, hotbox 24, event object 25 and a GameGOBJ 3. Each reaches
// a different operation; the sound object has none and is left unserved.
TEST(GeneratorScriptHost, EnableReachesTheOperationOfEachReceiver) {
    struct Case {
        std::string receiver;
        std::uint32_t id;
        std::vector<std::string> world_calls;
        bool served;
    };
    // The served flag is false even in rows whose operation reached the world, so only the empty
    // call log sets the sound object apart from them.
    const std::vector<Case> cases = {
        {"Generator", 20, {"generator_world()"}, true},
        {"FireObj", 21, {"set_fire_enabled(21, true)"}, false},
        {"PARTICLE_GOBJ", 22, {"set_particle_object_enabled(22, true)"}, false},
        {"GameGOBJ", 3, {}, true},
        {"NIEventOBJ", 25, {"set_event_object_enabled(25, true)"}, false},
        {"Hotbox", 24, {"set_hotbox_enabled(24, true)"}, false},
        {"SoundGOBJ", 23, {}, false},
    };
    // Each row gets a fresh level, since Enable is declared for one receiver type at a time and
    // the call log must start empty.
    for (const Case& c : cases) {
        tovik::test::MissionNativeLevel level;
        level.add(level.population.npcs, {1});
        level.add_object(3, 1);
        level.add(level.population.generators, {20});
        level.add(level.population.fire_zones, {21});
        // Object 22 of the PARTICLE_GOBJ row is found through the players list.
        level.add(level.population.players, {22});
        level.add(level.population.sound_objects, {23});
        level.add(level.population.hotboxes, {24});
        level.add(level.population.event_objects, {25});
        level.declare("Enable", "Enable", {level.object_type(c.receiver)}, kTypeNone);
        level.open();
        std::optional<GeneratorWorld> generators;
        level.host->generator_ops = emplace_generator_world(generators, level.population);
        level.world.on_generator_world = [&] { return &*generators; };

        EXPECT_EQ(level.call("Enable", {level.object(c.id)}), std::nullopt) << c.receiver;
        EXPECT_EQ(level.world.call_texts(), c.world_calls) << c.receiver;
        EXPECT_EQ(level.served(), c.served) << c.receiver;
        // Only the generator's own Enable turns the generator on, and only the
        // game object's its enable state.
        EXPECT_EQ(generators->find(20)->enabled, c.receiver == "Generator" ? 1 : 0) << c.receiver;
        EXPECT_EQ(level.host->object_enable_states.contains(3), c.receiver == "GameGOBJ")
            << c.receiver;
    }
}

}  // namespace generator_script_host_test
