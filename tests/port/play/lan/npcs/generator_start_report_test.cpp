// A LAN level's generators at the level start: the core learns them and
// their places, takes their messages, and each generator makes its network
// start, summed up in one line.

#include "generator_start_report.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_world.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "population.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace generator_start_report_test {

using tovik::GeneratorWorld;
using tovik::play::LevelStartGenerators;
using tovik::play::LevelStartZoneRequest;
using tovik::test::error_of;

// Generator 5 (enabled) at (1, 2, 3) and generator 6 (enabled) at (4, 5, 6).
tovik::Population enabled_pair() {
    tovik::Population p;
    p.generators.resize(2);
    p.generators[0].id = 5;
    // The first test relies on this byte being 1: its generators count as enabled, which is why it
    // can expect an interest mask of 255.
    p.generators[0].byte_b = 1;
    p.generators[0].position = {1.0f, 2.0f, 3.0f};
    p.generators[1].id = 6;
    p.generators[1].byte_b = 1;
    p.generators[1].position = {4.0f, 5.0f, 6.0f};
    return p;
}

// Owns everything a level start points to. Members are built in declaration order, so population
// has to stay above world, which is constructed from it. The level keeps plain pointers to its
// sibling members, so a copied or moved StartLevel would still point into the old one.
struct StartLevel {
    tovik::lan::test::BuiltCore built;
    tovik::Population population;
    GeneratorWorld world;
    tovik::SpawnedNpcRecords records;
    std::optional<std::int32_t> stamp;
    std::ostringstream out;
    LevelStartGenerators level;

    // The world takes the population member, not the parameter p, which has already been moved
    // from at that point.
    explicit StartLevel(tovik::Population p) : population(std::move(p)), world(population) {
        built.build_with(tovik::lan::lan_translated_routines());
        built.library.session_host_slot = 0;
        // The core pointer can only be taken after build_with, which fills built.core.
        level.core = built.core.get();
        level.world = &world;
        level.population = &population;
        level.records = &records;
        // The stamp starts out empty, so a value found in it later can only come from the report.
        level.start_stamp = &stamp;
        level.out = &out;
    }
    // Reads a four-byte word of the generator's block in core memory and reinterprets its bits as
    // a float, with no numeric conversion. The position lies at 0x30 (x), 0x34 (y) and 0x38 (z).
    float block_float(std::uint32_t id, std::uint32_t offset) {
        return std::bit_cast<float>(built.core->memory.read(built.core->object_manager().generator_block(id) + offset, 4));
    }
};

TEST(GeneratorStartReport, TheCoreLearnsTheGeneratorsAndEachMakesItsNetworkStart) {
    StartLevel s(enabled_pair());
    s.level.present_for_good = {5};
    // 99 is not a generator of the level and is passed over; 6 leaves its zone.
    s.level.zone_requests = {LevelStartZoneRequest{6, false}, LevelStartZoneRequest{99, true},
                             LevelStartZoneRequest{5, true}};
    tovik::play::report_level_start_generators(s.level);

    // Three samples cover both generators and all three axes: x and z of generator 5, y of
    // generator 6.
    EXPECT_EQ(s.block_float(5, 0x30), 1.0f);
    EXPECT_EQ(s.block_float(5, 0x38), 3.0f);
    EXPECT_EQ(s.block_float(6, 0x34), 5.0f);
    EXPECT_EQ(s.world.find(5)->present, 1u);
    EXPECT_EQ(s.world.find(6)->present, 0u) << "its level-start request withdrew it";
    EXPECT_EQ(s.world.find(5)->interest_mask, 255u) << "enabled: every console is interested";
    // The two assertions guard the dereference of the stamp and the call of net_host below,
    // neither of which may run on an empty value.
    ASSERT_TRUE(s.stamp.has_value());
    ASSERT_TRUE(s.world.net_host);
    // The clock is read after the report has run, so the comparison holds only while it does not
    // advance between the two reads.
    const std::int32_t clock = s.world.net_host().clock_42b1a0();
    EXPECT_EQ(*s.stamp, clock + 250);
    // The counts come from the setup: two generators in the population, one identifier in
    // present_for_good, and two of the three zone requests, because the one for 99 is not counted.
    EXPECT_EQ(s.out.str(),
              "LAN (132ln5h11): 001350e0's generators: 2 network constructor tails (0022234c), 1 present for good "
              "(002214b0), 2 level-start zone requests' network parts; stamp 004f56b8 = " +
                  std::to_string(clock + 250) + "\n");

    // The receivers and the created-state provider reach this world.
    ASSERT_TRUE(s.built.core->engine_objects().generator_remote_enable);
    ASSERT_TRUE(s.built.core->engine_objects().generator_activation);
    ASSERT_TRUE(s.built.core->level_network().generator_snapshot_source);
    // The snapshot's active value matches the presence checked above: 1 for generator 5, 0 for the
    // withdrawn generator 6.
    EXPECT_EQ(s.built.core->level_network().generator_snapshot_source(5).active, 1u);
    EXPECT_EQ(s.built.core->level_network().generator_snapshot_source(6).active, 0u);
    // Going through the core's receiver and then looking in the world shows that both work on the
    // same generator: 6 turns from absent to present.
    s.built.core->engine_objects().generator_activation(6, true);
    EXPECT_EQ(s.world.find(6)->present, 1u);
    // Unlike a zone request for an unknown generator, which is passed over, a message for one
    // raises an error.
    EXPECT_EQ(error_of([&] { s.built.core->engine_objects().generator_remote_enable(77, 1, true); }),
              "LAN: a generator message for generator 77 the world does not host");
}

TEST(GeneratorStartReport, ALevelStartRunsOverTheGeneratorsOfThePreviousLevel) {
    StartLevel s(enabled_pair());
    // Generator 40 is not in the population; it plays the part of a block left over from the level
    // before.
    s.built.core->object_manager().register_generator(40, 0, 0, 0);
    tovik::play::report_level_start_generators(s.level);
    EXPECT_FALSE(s.built.core->object_manager().generator_blocks.contains(40));
    // A size of two, with 40 gone, means the old block was dropped and just generators 5 and 6
    // were registered.
    EXPECT_EQ(s.built.core->object_manager().generator_blocks.size(), 2u);
}

TEST(GeneratorStartReport, ALevelWithoutGeneratorsHasNoStartStamp) {
    StartLevel s(tovik::Population{});
    tovik::play::report_level_start_generators(s.level);
    // With no generators the stamp is left empty instead of being set to the clock plus 250, and
    // the line prints it as unknown.
    EXPECT_FALSE(s.stamp.has_value());
    EXPECT_EQ(s.out.str(),
              "LAN (132ln5h11): 001350e0's generators: 0 network constructor tails (0022234c), 0 present for good "
              "(002214b0), 0 level-start zone requests' network parts; stamp 004f56b8 = unknown\n");
}

TEST(GeneratorStartReport, ALevelWithoutAGeneratorWorldLeavesTheCoreAlone) {
    StartLevel s(enabled_pair());
    s.built.core->object_manager().register_generator(40, 0, 0, 0);
    // A null world is not an error, unlike the null parts in the next test: the report returns
    // without clearing old blocks, installing receivers or printing.
    s.level.world = nullptr;
    tovik::play::report_level_start_generators(s.level);
    EXPECT_TRUE(s.built.core->object_manager().generator_blocks.contains(40));
    EXPECT_FALSE(s.built.core->engine_objects().generator_remote_enable);
    EXPECT_EQ(s.out.str(), "");
}

TEST(GeneratorStartReport, AMissingPartOfTheLevelIsNamed) {
    struct Case {
        const char* missing;
        std::string error;
    };
    const Case cases[] = {
        {"population", "report_level_start_generators without the level's population"},
        {"records", "report_level_start_generators without the spawned NPC records"},
        {"stamp", "report_level_start_generators without the level's start stamp"},
    };
    for (const Case& c : cases) {
        // A fresh level for each case keeps exactly one part missing at a time.
        StartLevel s(enabled_pair());
        // The copy into a std::string makes the comparisons below compare text; two const char
        // pointers would compare addresses.
        const std::string missing = c.missing;
        if (missing == "population") s.level.population = nullptr;
        if (missing == "records") s.level.records = nullptr;
        if (missing == "stamp") s.level.start_stamp = nullptr;
        EXPECT_EQ(error_of([&] { tovik::play::report_level_start_generators(s.level); }), c.error) << c.missing;
        // The refusal has to come before any generator is registered, so a failed start leaves no
        // half-filled core behind.
        EXPECT_TRUE(s.built.core->object_manager().generator_blocks.empty()) << c.missing;
    }
}

}  // namespace generator_start_report_test
