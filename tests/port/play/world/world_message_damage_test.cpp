/*
 * Drives damage through a real blast-object world and checks what the message router makes of the
 * records it leaves. Hits change health when they are applied; the trace, the script delivery or
 * the network send follows at the next pump. In a solo game or on the session host the hit is
 * offered to the scripts, while on a LAN client it goes out through send_damage instead. The
 * sender is resolved on the way, from an actor's key or a host object's ID.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world_blast_objects.h"
#include "combat_world_fixture.h"
#include "error_text.h"
#include "host_object_blast.h"
#include "world_hooks_level.h"
#include "world_message_routing.h"

namespace world_message_damage_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::ActorWorldBlastObjects;
using tovik::test::CombatActorsWorld;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// The handles stand for objects 40 and 41, the IDs that appear in the traces.
constexpr std::uint64_t kHostA = 0xA0000003, kHostB = 0xA0000007;
constexpr std::uint64_t kPlayer = 0x100000, kNpc = 0x100001, kKeylessNpc = 0x100002;

// The small level with a combat session's blast objects over three actors
// (the player and two NPCs) and two host objects, IDs 40 and 41 with 50
// health each.
struct DamageLevel {
    // blast works over actors and health, so it is declared after them: it is built last and
    // destroyed first.
    WorldHooksLevel level;
    CombatActorsWorld actors{2};
    std::vector<float> health{50.0f, 50.0f};
    std::unique_ptr<ActorWorldBlastObjects> blast;
    // Keyed by actor slot and used for network sends. Slots 0 and 1 repeat the level's own keys;
    // slot 2 has key 0, which exercises the fallback for a source with no key.
    std::map<std::uint64_t, std::uint32_t> lan_keys{{0, 0x01000001}, {1, 0x02000001}, {2, 0}};
    Lines sends;
    bool host_machine = false;
    WorldLanCore lan;

    DamageLevel() {
        blast = tovik::test::host_object_blast(actors.world, {{kHostA, 40}, {kHostB, 41}}, health);
        level.router.blast_objects = blast.get();
        level.router.actors = &actors.world;
        level.router.lan_key_of_actor = [this](std::uint64_t i) { return lan_keys.at(i); };
        // Answers the same for whichever byte the router asks for: 1 plays the session host, 0 a
        // client.
        lan.byte = [this](std::uint32_t) -> std::uint8_t { return host_machine ? 1 : 0; };
        lan.send_damage = [this](std::uint32_t object, std::uint32_t key, std::uint32_t word,
                                 std::uint8_t kind, std::uint8_t blast_byte, std::uint8_t byte_2e,
                                 std::int32_t amount) {
            sends.push_back(std::to_string(object) + " key " + std::to_string(key) + " word " +
                            std::to_string(word) + " kind " + std::to_string(kind) + " blast " +
                            std::to_string(blast_byte) + " +2e " + std::to_string(byte_2e) +
                            " amount " + std::to_string(amount));
            return host_machine;
        };
        // Goes through the recorder's answer, so a line in `handle` can take a DamageMsg like
        // other deliveries. It is set on level.scripts, which the router already points to.
        level.scripts.object_damage = [this](std::uint32_t id, std::uint32_t sender,
                                             std::int32_t amount, std::uint8_t kind,
                                             std::uint8_t blast_byte) {
            return level.recording.answer("damage " + std::to_string(id) + " from " +
                                          std::to_string(sender) + " " + std::to_string(amount) +
                                          " kind " + std::to_string(kind) + " blast " +
                                          std::to_string(blast_byte));
        };
    }
    // Sets the role in the blast objects and in the LAN bytes together, because the two must
    // agree. Until this is called router.lan is unset and the game is solo.
    void network(bool host_role) {
        blast->set_network(true, host_role);
        host_machine = host_role;
        level.router.lan = &lan;
    }
};

TEST(WorldMessageDamage, HostObjectDamageIsTracedSentAndOfferedToTheScripts) {
    struct Case {
        const char* name;
        void (*setup)(DamageLevel&);
        Lines trace;
        Lines scripts;
        Lines sends;
    };
    // The arguments after target and source are the blast number, the type, the amount and the
    // byte sent as +2e. Health starts at 50, so the first case's hit of 20 leaves 30, and its
    // sender 33554433 is slot 1's key 0x02000001.
    const Case cases[] = {
        {"an NPC's hit in a solo game reaches the object's scripts with the NPC's key",
         [](DamageLevel& d) { d.blast->host_object_damage(kHostA, kNpc, 1, 0, 20.0f, 0); },
         {"Object damage at frame 1: 40 type 0 amount 20 health 30",
          "DamageMsg 20 from 33554433 -> object 40 at frame 1: no script handler (003cea10 -> "
          "003caca0: empty +0x20 child list, dropped)"},
         {"damage 40 from 33554433 20 kind 0 blast 1"},
         {}},
        {"a host object's hit names the host object; the key override wins for an actor",
         [](DamageLevel& d) {
             // Slot 1 would otherwise send as 33554433; the override 0x0400000b makes it 67108875.
             d.level.key_overrides[1] = 0x0400000b;
             // Takes the hit from object 40 but not the one from the actor, whose line differs in
             // the sender. Health falls in both cases, 50 to 45 to 40: a script handler does not
             // undo the damage.
             d.level.recording.handle = {"damage 41 from 40 5 kind 2 blast 1"};
             d.blast->host_object_damage(kHostB, kHostA, 1, 2, 5.0f, 0);
             d.blast->host_object_damage(kHostB, kNpc, 1, 2, 5.0f, 0);
         },
         {"Object damage at frame 1: 41 type 2 amount 5 health 45",
          "DamageMsg 5 from 40 -> object 41 at frame 1: script handler",
          "Object damage at frame 1: 41 type 2 amount 5 health 40",
          "DamageMsg 5 from 67108875 -> object 41 at frame 1: no script handler (003cea10 -> "
          "003caca0: empty +0x20 child list, dropped)"},
         {"damage 41 from 40 5 kind 2 blast 1", "damage 41 from 67108875 5 kind 2 blast 1"},
         {}},
        {"the hit that destroys, then a hit on the destroyed object with no DamageMsg",
         [](DamageLevel& d) {
             // 60 exceeds the 50 health, which stops at 0. The second hit finds the object already
             // at 0, so it is traced but not delivered, and the scripts log one line for two hits.
             d.blast->host_object_damage(kHostA, kPlayer, 1, 0, 60.0f, 0);
             d.blast->host_object_damage(kHostA, kPlayer, 1, 0, 60.0f, 0);
         },
         {"Object damage at frame 1: 40 type 0 amount 60 health 0 (destroyed: +40 = 0, +10c "
          "without a controller)",
          "DamageMsg 60 from 16777217 -> object 40 at frame 1: no script handler (003cea10 -> "
          "003caca0: empty +0x20 child list, dropped)",
          "Object damage at frame 1: 40 type 0 amount 60 health 0, no DamageMsg (+40 was <= 0)"},
         {"damage 40 from 16777217 60 kind 0 blast 1"},
         {}},
        {"a LAN client sends the hit to the host: an actor's LAN key, else the source's "
         "blast-object ID, else 0",
         [](DamageLevel& d) {
             d.network(false);
             // The three sources resolve differently: the NPC to its key 33554433, the host object
             // to its ID 41 (0x29), the keyless NPC to 0. Health still drops locally, 40, 30, 20,
             // while the scripts hear nothing.
             d.blast->host_object_damage(kHostA, kNpc, 1, 0, 10.0f, 3);
             d.blast->host_object_damage(kHostA, kHostB, 1, 0, 10.0f, 3);
             d.blast->host_object_damage(kHostA, kKeylessNpc, 1, 13, 10.0f, 3);
         },
         {"Object damage at frame 1: 40 type 0 amount 10 health 40, no DamageMsg (+40 was <= 0)",
          "LAN (134lt5): 003ccb00 network DamageMsg 10 of object 40 (source 0x2000001, +20 2, "
          "+2e 3): sent to the host at frame 1",
          "Object damage at frame 1: 40 type 0 amount 10 health 30, no DamageMsg (+40 was <= 0)",
          "LAN (134lt5): 003ccb00 network DamageMsg 10 of object 40 (source 0x29, +20 2, +2e 3): "
          "sent to the host at frame 1",
          "Object damage at frame 1: 40 type 13 amount 10 health 20, no DamageMsg (+40 was <= 0)",
          "LAN (134lt5): 003ccb00 network DamageMsg 10 of object 40 (source 0x0, +20 2, +2e 3): "
          "sent to the host at frame 1"},
         {},
         {"40 key 33554433 word 2 kind 0 blast 1 +2e 3 amount 10",
          "40 key 41 word 2 kind 0 blast 1 +2e 3 amount 10",
          "40 key 0 word 2 kind 13 blast 1 +2e 3 amount 10"}},
        {"the session host keeps the hit for its own scripts",
         [](DamageLevel& d) {
             d.network(true);
             d.blast->host_object_damage(kHostA, kNpc, 1, 0, 10.0f, 3);
         },
         {"Object damage at frame 1: 40 type 0 amount 10 health 40",
          "DamageMsg 10 from 33554433 -> object 40 at frame 1: no script handler (003cea10 -> "
          "003caca0: empty +0x20 child list, dropped)"},
         {"damage 40 from 33554433 10 kind 0 blast 1"},
         {}},
        {"without a mission host the DamageMsg is not handled",
         [](DamageLevel& d) {
             // The record is consumed and traced even with no scripts, unlike the queues that wait
             // for a mission host.
             d.level.router.scripts = nullptr;
             d.blast->host_object_damage(kHostA, kNpc, 1, 0, 1.0f, 0);
         },
         {"Object damage at frame 1: 40 type 0 amount 1 health 49",
          "DamageMsg 1 from 33554433 -> object 40 at frame 1: no script handler (003cea10 -> "
          "003caca0: empty +0x20 child list, dropped)"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        DamageLevel d;
        c.setup(d);
        d.level.pump();
        EXPECT_EQ(d.level.take_trace(), c.trace) << c.name;
        EXPECT_EQ(d.level.recording.log, c.scripts) << c.name;
        EXPECT_EQ(d.sends, c.sends) << c.name;
        // A second pump must stay silent; a record left behind would be delivered twice.
        d.level.pump();
        EXPECT_EQ(d.level.take_trace(), Lines{}) << c.name << ": the records were taken";
    }
}

TEST(WorldMessageDamage, BlastDamageOnActorsIsTracedWithTheVictimsKey) {
    DamageLevel d;
    const float before = d.actors.world.actor(1).health().hit_points;
    tovik::BlastHit hit;
    hit.victim = kNpc;
    hit.source = kHostA;
    hit.blast = 1;
    hit.kind = 2;
    hit.centre = {0, 0, 0, 1};
    hit.amount = 20.0f;
    d.blast->apply_hit(hit);
    const float after = d.actors.world.actor(1).health().hit_points;
    ASSERT_LT(after, before);
    d.level.pump();
    // Formats the float with a stream, as a trace line is, since std::to_string would print six
    // decimals.
    std::ostringstream hp;
    hp << after;
    EXPECT_EQ(d.level.take_trace(),
              Lines{"Blast damage at frame 1: 33554433 type 2 amount 20 health " + hp.str()});
    // Damage to an actor is traced but not offered to the object scripts.
    EXPECT_TRUE(d.level.recording.log.empty());
}

TEST(WorldMessageDamage, ADamageSourceThatIsNeitherAnActorNorAHostObjectStopsThePump) {
    DamageLevel d;
    // The hit itself is accepted. The unknown source is noticed when the pump has to name a
    // sender.
    d.blast->host_object_damage(kHostA, 0x00C00001, 1, 0, 5.0f, 0);
    EXPECT_EQ(error_of([&] { route_world_message(d.level.router, nullptr, nullptr); }),
              "Object DamageMsg: a source that is neither an actor nor a host object");
    d.network(false);
    // A client with no send service must raise an error that names the service, not drop the hit.
    d.lan.send_damage = nullptr;
    d.blast->host_object_damage(kHostA, kNpc, 1, 0, 5.0f, 0);
    EXPECT_EQ(error_of([&] { route_world_message(d.level.router, nullptr, nullptr); }),
              "WorldLanCore: the host has no send_damage service (console routine 003ccb00).");
}

}  // namespace world_message_damage_test
