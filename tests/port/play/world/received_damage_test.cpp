// A peer's damage messages that the LAN core kept for this console, applied
// to a small combat level: the player and two NPCs (LAN keys 0x01000001,
// 0x02000001, 0x02000002) and two host objects, IDs 40 and 41 with 50
// health each.

#include "received_damage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world_blast_objects.h"
#include "actor_world_combat.h"
#include "combat_world_fixture.h"
#include "error_text.h"
#include "host_object_blast.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace received_damage_test {

using namespace tovik::play;
using tovik::lan::LanNetCore;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// These are 64-bit keys of the combat world, while LAN messages name objects by 32-bit keys. The
// fixture ties kObjectA to ID 40 and kObjectB to ID 41.
constexpr std::uint64_t kObjectA = 0xA0000003, kObjectB = 0xA0000007;
constexpr std::uint32_t kNpcKey = 0x02000001, kOtherNpcKey = 0x02000002;

// A LAN core joined to a combat world through one ReceivedDamageContext. A test places records in
// the core's received_damage and calls apply(), then reads the log lines and the health values.
// The context holds plain pointers into this object, so it must not be moved.
struct DamageConsole : tovik::lan::test::BuiltCore {
    // Declared before blast and combat, which are built on its world; members are destroyed in
    // reverse order, so the world outlives both.
    tovik::test::CombatActorsWorld actors{2};
    std::vector<float> health{50.0f, 50.0f};
    std::unique_ptr<tovik::ActorWorldBlastObjects> blast;
    std::unique_ptr<tovik::ActorWorldCombat> combat;
    std::map<std::uint32_t, std::uint64_t> actor_keys{{kNpcKey, 1}, {kOtherNpcKey, 2}};
    // Empty unless a test fills it. It maps a human's key to the token of the figure that stands
    // for it now.
    std::map<std::uint32_t, std::uint64_t> human_tokens;
    std::ostringstream out;
    ReceivedDamageContext context;

    DamageConsole() {
        build(true);
        // Gives every key the stamp key + 100. from_object() uses the same sum, so its records
        // match by default: source 41 carries 141.
        core->humans().check_stamp_source = [](std::uint32_t key) { return std::uint64_t{key} + 100; };
        blast =
            tovik::test::host_object_blast(actors.world, {{kObjectA, 40}, {kObjectB, 41}}, health);
        combat = std::make_unique<tovik::ActorWorldCombat>(actors.world, actors.config());
        context.core = core.get();
        context.actors = &actors.world;
        // No value means that this console has no actor under the key; the record must then go to
        // a host object or be dropped.
        context.actor_of_key = [this](std::uint32_t key) -> std::optional<std::uint64_t> {
            const auto found = actor_keys.find(key);
            if (found == actor_keys.end()) return std::nullopt;
            return found->second;
        };
        context.human_token_of_key = &human_tokens;
        context.blast_objects = blast.get();
        context.combat = combat.get();
        context.out = &out;
    }
    // A record from a source of no incarnation (a level object) whose stamp
    // is the one it still has.
    static tovik::lan::ReceivedDamage from_object(std::uint32_t target, std::uint32_t source) {
        tovik::lan::ReceivedDamage d;
        d.target_key = target;
        d.source_key = source;
        d.category = 1;
        d.type = 2;
        d.amount = 20.0f;
        // The order is key, incarnation token, a field left at 0 here, and stamp. The token of 0
        // means the source is judged by its stamp.
        d.source = {source, 0, 0, std::uint64_t{source} + 100};
        return d;
    }
    // Applies the waiting records as frame 5 and returns the lines they logged. The log is emptied
    // afterwards so that each call returns only its own lines; if the apply throws, that is
    // skipped and the text stays.
    Lines apply() {
        apply_received_damage_messages(context, 5);
        Lines lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        out.str("");
        return lines;
    }
};

// The opening common to all lines about one record. Keys are printed in hexadecimal, so target 40
// appears as 0x28.
std::string head(std::uint32_t target, std::uint32_t source) {
    std::ostringstream s;
    s << "LAN (132ln5h14c): damage message 0x004e08a0 received for +c 0x" << std::hex << target
      << " (source 0x" << source << std::dec << ", category 1, type 2, 20)";
    return s.str();
}

// Of three records only the first lands, taking object 40 from 50 to 30. The second names a source
// that does not exist here, and the third has a valid source but a target that is neither actor
// nor object.
TEST(ReceivedDamage, ALevelObjectTakesTheDamageOfItsSource) {
    DamageConsole c;
    c.core->humans().received_damage = {DamageConsole::from_object(40, 41),
                               DamageConsole::from_object(40, 0x99),
                               DamageConsole::from_object(0x77, 41)};
    EXPECT_EQ(
        c.apply(),
        (Lines{head(40, 41) + ": 004081e0 -> the virtual +100 of GOB 40 at frame 5",
               head(40, 0x99) + ": source GOBJ absent at delivery (004081e0 drops)",
               head(0x77, 41) + ": no actor of the key here (PORT-ONLY: dropped) at frame 5"}));
    EXPECT_EQ(c.health, (std::vector<float>{30.0f, 50.0f}));
    const auto damage = c.blast->take_host_damage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].host, 0u) << "the first host object";
    EXPECT_EQ(damage[0].hit.amount, 20.0f);
    // The record names its source by the ID 41, but the hit carries the world key, so the ID was
    // translated on the way.
    EXPECT_EQ(damage[0].hit.source, kObjectB) << "done by object 41";
    EXPECT_EQ(damage[0].hit.blast, 1u) << "the category";
    EXPECT_EQ(damage[0].hit.kind, 2u) << "the type";
}

// Each case breaks one part of the source's identity after receipt, so the record must be dropped
// although its key still resolves. The target is valid in all three, which leaves the source as
// the only reason.
TEST(ReceivedDamage, ASourceThatIsNoLongerTheSameIsDropped) {
    DamageConsole c;
    const std::uint64_t token = c.core->object_manager().bind_incarnation(kOtherNpcKey);
    struct Case {
        const char* name;
        tovik::lan::ReceivedDamage d;
    };
    tovik::lan::ReceivedDamage stale_stamp = DamageConsole::from_object(40, 41);
    // The current stamp of source 41 is 141, so 7 cannot match.
    stale_stamp.source.stamp = 7;
    tovik::lan::ReceivedDamage reregistered = DamageConsole::from_object(40, kOtherNpcKey);
    // One more than the token just bound, so the record belongs to a different registration of the
    // same key.
    reregistered.source = {kOtherNpcKey, token + 1, 0, 0};
    tovik::lan::ReceivedDamage remade_human = DamageConsole::from_object(40, kOtherNpcKey);
    remade_human.source = {kOtherNpcKey, token, 0, 0};
    // The token in this record is the current one. The flag brings in the human's own token, which
    // the map gives as token + 5, and that mismatch alone drops the record.
    remade_human.source_remote_human = true;
    c.human_tokens[kOtherNpcKey] = token + 5;
    for (const Case& k : {Case{"a level object's stamp changed", stale_stamp},
                          Case{"the key was registered again", reregistered},
                          Case{"the remote human was made again", remade_human}}) {
        c.core->humans().received_damage = {k.d};
        EXPECT_EQ(c.apply(), (Lines{head(40, k.d.source_key) +
                                    ": source GOBJ no longer matches receipt identity (004081e0)"}))
            << k.name;
    }
    EXPECT_EQ(c.health, (std::vector<float>{50.0f, 50.0f}));
}

TEST(ReceivedDamage, AnActorTakesItAsADamageEffectOnlyWithACombatSession) {
    DamageConsole c;
    const std::uint64_t token = c.core->object_manager().bind_incarnation(kOtherNpcKey);
    tovik::lan::ReceivedDamage d = DamageConsole::from_object(kNpcKey, kOtherNpcKey);
    d.source = {kOtherNpcKey, token, 0, 0};
    c.core->humans().received_damage = {d, DamageConsole::from_object(kNpcKey, 0x99)};
    // Fixes the starting value that the expected 80 depends on: 100 less the record's 20.
    ASSERT_EQ(c.actors.world.actor(1).health().hit_points, 100.0f);
    EXPECT_EQ(c.apply(),
              (Lines{head(kNpcKey, kOtherNpcKey) +
                         ": 004081e0 -> the virtual +100 of actor 1 (health now 80) at frame 5",
                     head(kNpcKey, 0x99) + ": source GOBJ absent at delivery (004081e0 drops)"}));

    EXPECT_EQ(c.actors.world.actor(1).health().hit_points, 80.0f) << "the second found no source";

    // Without a combat session, damage to an actor is an error and not a quiet drop, so a level
    // set up without one is noticed.
    c.context.combat = nullptr;
    c.core->humans().received_damage = {d};
    EXPECT_EQ(error_of([&] { c.apply(); }),
              "Damage message 0x004e08a0: the damage virtual +100 needs --combat");
    // A level object needs no combat session.
    c.core->humans().received_damage = {DamageConsole::from_object(40, 41)};
    // The apply that threw did not reach its own clearing of the log, so any text from it must go
    // before the lines are counted.
    c.out.str("");
    EXPECT_EQ(c.apply().size(), 1u);
    // 50 less 20, applied while combat is still null, because host objects take damage through
    // blast_objects.
    EXPECT_EQ(c.health[0], 30.0f);
}

}  // namespace received_damage_test
