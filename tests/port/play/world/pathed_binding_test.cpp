// The pathed objects' bindings as the LAN core uses them: a real path world
// and a real core whose engine answers NetGetObject for one network object,
// so publication moves the object's words into the network object's data
// and an update stops the object at the target the host put there.

#include "pathed_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "path_fixtures.h"
#include "path_world.h"
#include "lan_net_path_objects.h"

namespace pathed_binding_test {

using tovik::PathWorld;
using tovik::lan::LanNetCore;
using tovik::play::pathed_binding_for_key;
using tovik::play::PathedBindingInstall;
using tovik::test::error_of;

constexpr std::uint32_t kObject = 0x00B00000;  // the engine's network object
constexpr std::uint32_t kData = 0x00B00100;    // its PathedGOBJ data
constexpr std::uint32_t kIdentifier = 0x1234;
constexpr std::uint32_t kPathedKey = 0x00050007;
constexpr std::uint32_t kUpdateValue = 0x22;

// Three waypoints 4 apart along x at two units a second.
tovik::PopulationObject platform(std::uint32_t id = kPathedKey) {
    return tovik::test::pathed_object({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, 1, 1.0f, 0.0f, {}, id);
}

struct Level {
    tovik::lan::test::BuiltCore built;
    std::unique_ptr<LanNetCore> core;
    PathWorld paths{PathWorld::kLevelQueueLimit};
    std::ostringstream out;

    Level() {
        paths.register_receiver(platform());
        tovik::lan::LanNetLibrary l = built.library.library();
        const auto serves = l.serves_hne_library;
        const auto served = l.hne_library_call;
        l.serves_hne_library = [serves](std::uint32_t a) { return a == 0x002EB650 || serves(a); };
        l.hne_library_call = [served](tovik::LevelLoadMemory& m, tovik::LevelLoadHost& h,
                                      std::uint32_t a, std::span<const std::uint32_t> args,
                                      std::uint32_t sp) -> std::uint32_t {
            if (a == 0x002EB650) {
                if (args.size() < 2 || args[1] != kIdentifier) return 1;
                m.write(args[0], 4, kObject);
                return 0;
            }
            return served(m, h, a, args, sp);
        };
        core = std::make_unique<LanNetCore>(
            built.transport, [] { return std::uint64_t{0}; }, true, std::move(l));
        core->memory.write(kObject + 0x1C, 4, kData);
        core->memory.write(0x004F5488, 4, kUpdateValue);
        core->memory.write(kData + 0x0E, 2, kPathedKey >> 16);
        core->memory.write(kData + 0x10, 2, kPathedKey & 0xFFFF);
    }
    tovik::PathMotion& motion() { return paths.receiver(kPathedKey); }
    std::uint32_t word(std::uint32_t offset) { return core->memory.read(kData + offset, 4); }
};

// The guard goes while the core's load pump still runs: it stops the pump
// before the lookup goes.
TEST(PathedBinding, TheGuardStopsARunningLoadPumpBeforeTakingTheLookupOff) {
    Level level;
    {
        PathedBindingInstall install(*level.core, level.paths, level.out);
        level.core->start_load_pump();
        ASSERT_TRUE(level.core->load_pump_running());
    }
    EXPECT_FALSE(level.core->load_pump_running());
    EXPECT_FALSE(level.core->path_objects().pathed_binding_lookup);
}

// A client's object published by the host: its local words go to the
// network object's data, its local block goes, and it reads the data from
// then on; the host's new stop target in word 8 stops it there, with its
// line; unpublishing detaches it. The lookup leaves the core with its guard.
TEST(PathedBinding, PublicationMovesTheWordsAndTheHostsTargetMovesTheObject) {
    Level level;
    {
        PathedBindingInstall install(*level.core, level.paths, level.out);
        ASSERT_TRUE(level.core->path_objects().pathed_binding_lookup);
        EXPECT_FALSE(level.core->path_objects().pathed_binding_lookup(0x00050008).has_value()) << "no such object";

        const tovik::PathedStorage local = *level.motion().storage();
        level.core->path_objects().publish_path_object(kIdentifier);
        EXPECT_EQ(level.core->path_objects().published_paths.at(kIdentifier), kPathedKey);
        EXPECT_EQ(level.word(0), 0u) << "the local current waypoint";
        EXPECT_EQ(level.word(4), 1u);
        EXPECT_EQ(error_of([&] { local.read(0); }), "Pathed local block already released");
        ASSERT_TRUE(level.motion().storage().has_value());
        EXPECT_FALSE(level.motion().storage()->local);
        EXPECT_FALSE(level.motion().local_motion()) << "published: the host's words drive it";

        level.core->memory.write(kData + 8, 4, 2);
        level.core->path_objects().update_path_object(kIdentifier, kUpdateValue);
        EXPECT_EQ(level.core->path_objects().path_updates, 1u);
        EXPECT_EQ(level.out.str(),
                  "LAN (134lt5): NetPathedGobj +8 -> PathedGOBJ 327687: 00212540 stop target 2\n");
        EXPECT_EQ(level.motion().stop_target(), 2);
        EXPECT_FALSE(level.motion().stopped());
        for (int i = 0; i < 8; ++i) level.paths.step(kPathedKey, 0.5f);
        EXPECT_TRUE(level.motion().stopped());
        EXPECT_EQ(level.motion().position(), (tovik::PathPoint{8, 0, 0}));
        EXPECT_EQ(level.word(0), 2u) << "its words are written to the network object";

        level.core->path_objects().unpublish_path_object(kIdentifier);
        EXPECT_FALSE(level.motion().storage().has_value());
        EXPECT_TRUE(level.core->path_objects().published_paths.empty());
    }
    EXPECT_FALSE(level.core->path_objects().pathed_binding_lookup) << "the guard takes the lookup off";
}

// The members one by one on the host: the registration's copy restarts the
// segment only when the words moved the object's waypoint; a binding whose
// object is gone refuses from every member, and after the path world
// failed each member gives the world's own refusal.
TEST(PathedBinding, MembersAndTheirRefusals) {
    Level level;
    auto binding = pathed_binding_for_key(level.paths, kPathedKey, level.out);
    ASSERT_TRUE(binding.has_value());
    EXPECT_FALSE(pathed_binding_for_key(level.paths, 0x00050008, level.out).has_value());

    ASSERT_TRUE(binding->storage().has_value());
    EXPECT_TRUE(binding->storage()->local);
    binding->release();
    binding->attach(std::nullopt);
    EXPECT_FALSE(binding->storage().has_value());
    std::array<std::uint32_t, 3> words{0, 1, 0xFFFFFFFFu};
    tovik::PathedStorage network;
    network.read = [&words](std::uint32_t offset) { return words.at(offset / 4); };
    network.write = [&words](std::uint32_t offset, std::int32_t v) {
        words.at(offset / 4) = static_cast<std::uint32_t>(v);
    };
    network.opaque = kIdentifier;
    binding->attach(network);
    EXPECT_EQ(binding->storage()->opaque, kIdentifier);
    tovik::PathedStorage half = network;
    half.write = nullptr;
    EXPECT_EQ(error_of([&] { binding->attach(half); }), "PathedGOBJ incomplete storage accessor");
    EXPECT_EQ(error_of([&] { binding->release(); }),
              "PathedGOBJ local release without a local attachment");

    level.paths.set_stop_target(kPathedKey, 2);
    level.paths.step(kPathedKey, 1.0f);  // half way to waypoint 1
    const float halfway = level.motion().segment_parameter();
    binding->host_registered();
    EXPECT_EQ(level.motion().segment_parameter(), halfway) << "the same waypoint";
    words[0] = 1;
    binding->host_registered();
    EXPECT_EQ(level.motion().current_waypoint(), 1);
    EXPECT_EQ(level.motion().segment_parameter(), 0.0f) << "a moved waypoint restarts the segment";

    // A world made over again (as a level's is) no longer knows the
    // object: every member of its old binding refuses.
    PathWorld remade(PathWorld::kLevelQueueLimit);
    remade.register_receiver(platform(0x0005000a));
    auto moved = pathed_binding_for_key(remade, 0x0005000a, level.out);
    ASSERT_TRUE(moved.has_value());
    remade = PathWorld(PathWorld::kLevelQueueLimit);
    const std::string lost_text = "PathedGOBJ binding lost its published object";
    EXPECT_EQ(error_of([&] { moved->storage(); }), lost_text);
    EXPECT_EQ(error_of([&] { moved->release(); }), lost_text);
    EXPECT_EQ(error_of([&] { moved->attach(std::nullopt); }), lost_text);
    EXPECT_EQ(error_of([&] { moved->published(); }), lost_text);
    EXPECT_EQ(error_of([&] { moved->update(1); }), lost_text);
    EXPECT_EQ(error_of([&] { moved->host_registered(); }), lost_text);

    PathWorld other(PathWorld::kLevelQueueLimit);
    other.register_receiver(platform(0x00050009));
    auto lost = pathed_binding_for_key(other, 0x00050009, level.out);
    ASSERT_TRUE(lost.has_value());
    // A failed world's refusal comes before the binding's.
    EXPECT_NE(error_of([&] { other.step(0x00050009, std::nanf("")); }), "");
    const std::string failed = error_of([&] { other.find_receiver(0x00050009); });
    ASSERT_NE(failed, "");
    EXPECT_EQ(error_of([&] { lost->storage(); }), failed);
    EXPECT_EQ(error_of([&] { lost->update(1); }), failed);
    EXPECT_EQ(level.out.str(), "") << "a refused update prints nothing";
}

}  // namespace pathed_binding_test
