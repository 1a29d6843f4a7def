// The sound requests' network binding made from the level's rosters, and the
// core's sound traffic behind the sound requests' LAN interface.

#include "play_lan_sound.h"

#include "error_text.h"
#include "lan_actor_keys.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include <gtest/gtest.h>

namespace play_lan_sound_test {

using tovik::play::netbind::LanActorKeys;
using tovik::play::netbind::LanRemote;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::NpcFigure;
using tovik::play::netbind::SpawnedNpc;

// Answers with no deleted actors, all of them traversable, and a handle equal to the actor number,
// so that roster numbers can be compared directly with those in the sound world.
class LiveActors final : public tovik::play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t actor) const override { return actor; }
};

NpcFigure figure_of(std::uint32_t key, std::uint64_t actor) {
    NpcFigure f;
    f.key = key;
    f.actor = actor;
    return f;
}

TEST(PlayLanSound, TheSoundWorldsNetworkBindingComesFromTheRosters) {
    tovik::lan::test::BuiltCore built;
    built.library.local_index = 1;
    built.build(false);
    NetworkRosters rosters;
    // Tying the figure to actor 5 is what puts 5 and its key into network_npcs.
    rosters.map_figure_actor(5, rosters.add_figure(figure_of(0x00000101, 5)));
    SpawnedNpc spawned;
    spawned.key = 0x00000201;
    rosters.add_spawned_npc(7, spawned);
    // This figure is not mapped to its actor: it is the proxy of a remote player and must not show
    // up among the network NPCs.
    const std::uint64_t proxy = rosters.add_figure(figure_of(0x03000001, 9));
    LanRemote joined;
    joined.client = 2;
    joined.key = 0x03000001;
    joined.figure = &rosters.figure(proxy);
    LanRemote waiting;  // no proxy yet: no remote player
    waiting.client = 3;
    rosters.lan_remotes = {joined, waiting};
    LiveActors actors;
    const LanActorKeys keys(rosters, built.core.get(), actors);

    tovik::play::PlaySoundWorld world;
    // The proxy's actor 9 is found in this table, which supplies the full key 0x00000042; the
    // proxy's own key 0x03000001 becomes the LAN key.
    world.actor_table = {{true, 0x00000042, 9}, {true, 0x00000043, 5}};
    world.spawned_npcs[99] = 1;  // what an earlier level left goes
    tovik::play::bind_sound_network(world, rosters, keys);
    ASSERT_EQ(world.remote_players.size(), 1u);
    EXPECT_EQ(world.remote_players[0].actor_index, 9u);
    EXPECT_EQ(world.remote_players[0].actor_full_key, 0x00000042u);
    EXPECT_EQ(world.remote_players[0].client, 2u);
    EXPECT_EQ(world.remote_players[0].lan_key, 0x03000001u);
    EXPECT_FALSE(world.remote_players[0].removed);
    EXPECT_EQ(world.network_npcs, (std::unordered_map<std::uint64_t, std::uint32_t>{{5, 0x00000101}}));
    EXPECT_EQ(world.spawned_npcs, (std::unordered_map<std::uint64_t, std::uint32_t>{{7, 0x00000201}}));
    // The binding also sets the lookups in both directions: actor 0 gives the local player's key,
    // and the spawned NPC's key leads back to actor 7.
    EXPECT_EQ(world.lan_key_of_actor(0), 0x02000001u);
    EXPECT_EQ(world.actor_of_lan_key(0x00000201), 7u);

    tovik::play::CoreLanSound sound(*built.core);
    EXPECT_EQ(sound.local_player_key(), 0x02000001u);
    // Four values are one too many, and the call throws instead of cutting the list short.
    EXPECT_EQ(tovik::test::error_of([&] { sound.send_npc_message(0x00000101, 59, 8, {1, 2, 3, 4}); }),
              "LAN sound: an NPC message carries at most three values, not 4");
}

}  // namespace play_lan_sound_test
