// The play's stamps of the keys a received message names and its handles of
// a beam's object and beamed key, over a made-up actor world, small rosters,
// a real LAN core fed through its receive routine and a mission script host.

#include "play_key_stamps.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actor_network_hooks.h"
#include "lan_actor_keys.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "mission_script_host.h"
#include "play_lan_fixture.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace play_key_stamps_test {

using tovik::lan::LanNetCore;
using tovik::lan::PlacedObjectRecord;
using tovik::play::ActorNetworkWorld;
using tovik::play::netbind::kPlacedObjectStamp;
using tovik::play::netbind::LanActorKeys;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::PlayKeyStamps;
using tovik::play::netbind::SpawnedNpc;
using tovik::play_lan_test::le_words;
using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

// Actors 0..5, whose world keys carry their slot's generation as the actor
// world's do.
class MadeUpActors final : public ActorNetworkWorld {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t actor) const override { return !blocked.contains(actor); }
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::uint64_t size() const override { return 6; }
    bool removal_flag(std::uint64_t) const override { return false; }
    std::uint64_t world_key(std::uint64_t actor) const override {
        const auto g = generations.find(actor);
        return (std::uint64_t{g == generations.end() ? 1u : g->second} << 32) | (actor + 1);
    }
    std::array<float, 4> root_position(std::uint64_t) const override { return {}; }
    std::set<std::uint64_t> gone, blocked;
    std::map<std::uint64_t, std::uint32_t> generations;
};

// A generator's NPC at actor 3, and the level's crate, a placed object.
constexpr std::uint32_t kNpc = 0x01000007;
constexpr std::uint32_t kCrate = 0x00020001;
// The NI event object and the NPC of the script level.
constexpr std::uint32_t kNie = 40;
constexpr std::uint32_t kScriptNpc = 2;

struct Level {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    NetworkRosters rosters;
    MadeUpActors world;
    std::unique_ptr<LanActorKeys> keys;
    std::ostringstream out;
    bool crate_placed = true;
    tovik::MissionScriptHost* scripts = nullptr;
    PlayKeyStamps stamps;

    Level() {
        SpawnedNpc npc;
        npc.key = kNpc;
        npc.npc_id = 2;
        rosters.add_spawned_npc(3, npc);
        keys = std::make_unique<LanActorKeys>(rosters, &core, world);
        core.object_manager().placed_object_lookup = [this](std::uint32_t key) -> std::optional<PlacedObjectRecord> {
            if (key != kCrate || !crate_placed) return std::nullopt;
            return PlacedObjectRecord{kCrate, {}};
        };
        stamps.core = &core;
        stamps.keys = keys.get();
        stamps.world = &world;
        stamps.scripts = [this] { return scripts; };
        stamps.out = &out;
    }
};

// An actor's stamp is its world key while it is in the world, not deleted
// and in the traversal; a placed object's is its key above every actor's;
// anything else, and the keys of no object, have none.
TEST(PlayKeyStamps, AKeyIsStampedWithWhatItNamesHere) {
    struct Case {
        const char* what;
        std::uint32_t key;
        std::function<void(Level&)> change;
        std::uint64_t stamp;
    };
    const Case cases[] = {
        {"an NPC's actor", kNpc, [](Level&) {}, (std::uint64_t{1} << 32) | 4},
        {"an NPC's rebuilt slot", kNpc, [](Level& l) { l.world.generations[3] = 7; },
         (std::uint64_t{7} << 32) | 4},
        {"an NPC whose actor was deleted", kNpc, [](Level& l) { l.world.gone.insert(3); }, 0},
        {"an NPC out of the traversal", kNpc, [](Level& l) { l.world.blocked.insert(3); }, 0},
        {"a placed object", kCrate, [](Level&) {}, kPlacedObjectStamp | kCrate},
        {"a placed object the level does not place", kCrate, [](Level& l) { l.crate_placed = false; }, 0},
        {"a key of nothing here", 0x00020099, [](Level&) {}, 0},
        {"key 0", 0, [](Level&) {}, 0},
        {"key 0xFFFFFFFF", 0xFFFFFFFFu, [](Level&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        c.change(level);
        EXPECT_EQ(tovik::play::netbind::play_key_stamp(level.stamps, c.key), c.stamp);
    }
}

// Installed, the stamp a stored target took is current while the key names
// the same object, and no longer once it names another or nothing; the
// first stamp is told once a level.
TEST(PlayKeyStamps, TheCoresStoredTargetsStayCurrentUntilTheKeyNamesAnotherObject) {
    Level level;
    LanNetCore& core = level.core;
    const tovik::lan::StoredTarget unstamped{kCrate, 0, 0, 0};
    EXPECT_FALSE(core.object_manager().target_is_current(unstamped, 0)) << "no stamp: never the same object";

    tovik::play::netbind::install_play_key_stamps(level.stamps);
    const tovik::lan::QueuedActorTarget npc = core.object_manager().resolve_target(kNpc, 0);
    EXPECT_EQ(npc.stamp, level.world.world_key(3));
    const tovik::lan::StoredTarget npc_target{kNpc, 0, 0, npc.stamp};
    EXPECT_TRUE(core.object_manager().target_is_current(npc_target, 0));
    const tovik::lan::StoredTarget crate{kCrate, 0, 0, core.object_manager().target_stamp_source(kCrate)};
    EXPECT_TRUE(core.object_manager().target_is_current(crate, 0));
    // A backpack notice's Who without a token takes the victim stamp.
    EXPECT_TRUE(core.object_manager().target_is_current({kCrate, 0, 0, core.generic_messages().victim_stamp_source(kCrate)}, 0));

    level.world.generations[3] = 2;  // the NPC's slot made again
    EXPECT_FALSE(core.object_manager().target_is_current(npc_target, 0));
    level.crate_placed = false;
    EXPECT_FALSE(core.object_manager().target_is_current(crate, 0));

    EXPECT_EQ(level.out.str(),
              "LAN (port-only, 132ln5e): the play stamps key 0x01000007 with its actor's world key "
              "0x100000004 (actor 3) for the core's stored targets\n");

    tovik::play::netbind::remove_play_key_stamps(core);
    EXPECT_FALSE(core.object_manager().target_stamp_source || core.humans().check_stamp_source || core.generic_messages().victim_stamp_source ||
                 core.generic_messages().seen_target_source || core.generic_messages().seen_key_source);
}

// A beam received for an NI event object the scripts project keeps the
// object's and the beamed key's handles; without the scripts, or before the
// play answers, the handle is 0 and the core drops the beam.
TEST(PlayKeyStamps, ABeamKeepsTheScriptHandlesOfItsObjectAndItsKey) {
    Level level;
    ScriptLevel script_level;
    tovik::MissionScriptHost& scripts = *script_level.host;
    const std::uint64_t nie = scripts.projected_actor_handle(kNie).generation;
    const std::uint64_t npc = scripts.projected_actor_handle(kScriptNpc).generation;
    ASSERT_NE(nie, 0u);
    ASSERT_NE(npc, 0u);
    const auto beam = [&] {
        level.cores.deliver_generic(23, kNie, le_words({kScriptNpc}));
        return level.core.generic_messages().take_received_beams();
    };
    EXPECT_TRUE(beam().empty()) << "no seen-target source: the beam is dropped";

    tovik::play::netbind::install_play_key_stamps(level.stamps);
    EXPECT_TRUE(beam().empty()) << "no scripts: no handle";

    level.scripts = &scripts;
    const std::vector<tovik::lan::RemoteBeam> beams = beam();
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0].target_handle, nie);
    EXPECT_EQ(beams[0].beam_key, static_cast<std::int32_t>(kScriptNpc));
    EXPECT_EQ(beams[0].beam_handle, npc);
    EXPECT_EQ(level.out.str(),
              "LAN (port-only, 132ln5e): the play's handle of the seen target 0x00000028 is its script "
              "object's generation " +
                  std::to_string(nie) +
                  "\nLAN (port-only, 132ln5e): the play's handle of the seen key 0x00000002 is its "
                  "script object's generation " +
                  std::to_string(npc) + "\n");
}

}  // namespace play_key_stamps_test
