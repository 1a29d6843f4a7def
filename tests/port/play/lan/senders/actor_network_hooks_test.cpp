// The actor network hooks and the resolvers the LAN core asks, over small
// rosters, a made-up actor world and real LAN cores.

#include "actor_network_hooks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "lan_core_fixture.h"
#include "lan_net_library.h"
#include "play_lan_fixture.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"
#include "weapon_database.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace actor_network_hooks_test {

using tovik::ActorDamageEvent;
using tovik::lan::LanNetCore;
using tovik::play::ActorNetworkHooks;
using tovik::play::ActorNetworkHookSet;
using tovik::play::ActorNetworkWorld;
using tovik::play::NetworkResolverContext;
using tovik::play::netbind::LanActorKeys;
using tovik::play::netbind::NetworkRosters;
using tovik::play::netbind::SpawnedNpc;
using tovik::test::error_of;

// Actors 0..count-1; each actor's handle is 0x100000 + its index.
class MadeUpActors final : public ActorNetworkWorld {
public:
    bool deleted(std::uint64_t actor) const override { return gone.contains(actor); }
    bool traversable(std::uint64_t actor) const override { return !blocked.contains(actor); }
    // Far above the actor indices, so a handle used where an index belongs, or the reverse, shows
    // up in the expected values.
    std::uint64_t handle(std::uint64_t actor) const override { return 0x100000 + actor; }
    std::uint64_t size() const override { return count; }
    bool removal_flag(std::uint64_t actor) const override { return removing.contains(actor); }
    // A different base from handle(), so a test can tell which of the two a resolver returned:
    // actor 3 has world key 0x7003 and handle 0x100003.
    std::uint64_t world_key(std::uint64_t actor) const override { return 0x7000 + actor; }
    // The first coordinate is the actor's index, which makes a pose traceable to its actor: actor
    // 3 stands at 3, 2, 3.
    std::array<float, 4> root_position(std::uint64_t actor) const override {
        return {float(actor), 2.0f, 3.0f, 1.0f};
    }
    std::uint64_t count = 6;
    // Empty by default, so each actor counts as present, traversable and staying until a test
    // names it here.
    std::set<std::uint64_t> gone, blocked, removing;
};

// Kept outside the fixture because record_send is a free function with no access to it. It
// outlives each test, so start() clears it.
std::vector<std::uint32_t> damage_engine_words;

// The engine's send of a game message: its words (flags, world, client, 2,
// registration, size).
std::uint32_t record_send(tovik::lan::LanHne*, tovik::LevelLoadMemory&, std::uint32_t address,
                          std::span<const std::uint32_t> w) {
    // Sends to other addresses are answered with 0 and leave no trace. A send to this one must
    // carry at least six words, since six are copied without a check.
    if (address == 0x002EA0A0) damage_engine_words.assign(w.begin(), w.begin() + 6);
    return 0;
}

// A constant clock lets a test recognize the value again in the frame stamps of the installed
// hooks.
std::uint32_t fixed_clock(tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x55;
}

// The clone a delivery to a block asks of the message: counted; 0 ends it.
int clones = 0;
std::uint32_t count_clone(tovik::LevelLoadMemory&, tovik::LevelLoadHost&, std::span<const std::uint32_t>) {
    ++clones;
    return 0;
}

// Registered with the core and given to actor 3 by start(); the expected log lines show it after
// "+c".
constexpr std::uint32_t kNpc = 0x01000007;

// One console of a network game (the session host or client 1) whose actor
// 3 is a spawned NPC with a key and actor 5 an NPC without one.
class Hooks : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    // Each test calls this before anything else: until then keys is null and hooks has no core,
    // keys, world or output to work with. It leaves hooks.install_hooks unset, which
    // EveryLiveActorGetsItsHooksAnewEachFrame checks first.
    void start(bool host) {
        library.local_index = host ? 0 : 1;
        // The library is changed before the core is constructed from it, so the core starts with
        // the translated routines and with record_send in place of the engine call.
        tovik::lan::LanNetLibrary l = library.library();
        l.routines = tovik::lan::lan_translated_routines();
        l.engine_api_call = record_send;
        core = std::make_unique<LanNetCore>(transport, [] { return std::uint64_t{0}; }, host, l);
        core->memory.write(0x0055C780 + 1, 1, 2);
        // Replaces the clock routine by name, so what asks this core for the network clock gets
        // 0x55.
        core->bind_routine("tovik::lan::network_clock", fixed_clock);
        core->memory.write(0x005721C8, 1, 1);
        core->memory.write(0x005721D0, 1, 1);
        // This word comes back as the registration in the damage message a client sends, where
        // damage_engine_words[4] is expected to be 0x31.
        core->memory.write(0x005716F8, 4, 0x31);
        core->object_manager().register_npc(kNpc, -1);
        // Ties three numbers together: actor 3, network key kNpc and NPC id 2. Actor 5 gets no
        // such entry, which is what leaves it without a key.
        SpawnedNpc s;
        s.key = kNpc;
        s.npc_id = 2;
        rosters.add_spawned_npc(3, s);
        // Needs the finished core. The core belongs to the base class, so at teardown keys, a
        // member of Hooks, is destroyed before it.
        keys = std::make_unique<LanActorKeys>(rosters, core.get(), world);
        hooks.core = core.get();
        hooks.keys = keys.get();
        hooks.world = &world;
        hooks.out = &out;
        damage_engine_words.clear();
    }
    // The resolvers over this console, without mission scripts.
    NetworkResolverContext resolvers() {
        NetworkResolverContext context;
        context.rosters = &rosters;
        context.core = core.get();
        context.keys = keys.get();
        context.world = &world;
        return context;
    }
    // The source is an actor handle such as 0x100003, not an index; the sending code turns it into
    // a network key. The amount appears as the last number of the logged message.
    static ActorDamageEvent damage(std::uint64_t source, std::int32_t amount) {
        ActorDamageEvent e;
        e.kind = 0;
        e.value = amount;
        e.source = source;
        e.type = 2;
        e.zone = 3;
        e.report_code = 2;
        e.report_flag = 1;
        e.report_bits = 0x40;
        return e;
    }
    NetworkRosters rosters;
    MadeUpActors world;
    std::unique_ptr<LanActorKeys> keys;
    ActorNetworkHooks hooks;
    std::ostringstream out;
};

TEST_F(Hooks, AnActorWithoutAKeyKeepsItsDamageAndDeathHereAndSaysSoOnce) {
    start(true);
    // True leaves the damage to this console, although nothing was sent for want of a key.
    EXPECT_TRUE(send_actor_damage_event(hooks, 5, damage(0x100003, 10)));
    EXPECT_TRUE(send_actor_damage_event(hooks, 5, damage(0x100003, 12)));
    ActorDamageEvent death;
    // Kind 4 is a death, with value as its code; damage() builds kind 0. The deaths in these tests
    // return false, with or without a key.
    death.kind = 4;
    death.value = 9;
    EXPECT_FALSE(send_actor_damage_event(hooks, 5, death));
    EXPECT_EQ(out.str(),
              "LAN (PORT-ONLY, 132ln5h14c): actor 5 has no LAN key: its DamageMsg 0x004e08a0 (+20 2) "
              "stays on this console\n")
        << "hit again and killed, it prints nothing more";
    // Another actor without a key has its own line, here for its death.
    out.str("");
    EXPECT_FALSE(send_actor_damage_event(hooks, 1, death));
    EXPECT_EQ(out.str(),
              "LAN (PORT-ONLY, 132ln5h14c): actor 1 has no LAN key: its death action 0x004e01e0 stays "
              "on this console\n");
}

TEST_F(Hooks, TheSessionHostsDamageToItsNpcIsQueuedHereWithTheSourcesKey) {
    start(true);
    hooks.frame = 31;
    // The source is the local player (handle 0x100000): its key.
    EXPECT_TRUE(send_actor_damage_event(hooks, 3, damage(0x100000, 40)));
    // The source key is read from the core instead of being written out, since the core assigns
    // the local player's key.
    EXPECT_EQ(out.str(), "LAN (132ln5h14c): damage message 0x004e08a0 of actor 3 (+c 0x01000007, source "
                         "0x" + tovik::lan::hex8_text(core->object_manager().local_player_key()) +
                             ", +20 2, +2e 1, 40) 003c9420: queued on this console\n");
    // The session host is itself the receiver, so the message is queued without an engine send.
    EXPECT_TRUE(damage_engine_words.empty());
    // A source no actor and no level object has is 0.
    out.str("");
    // An unknown source does not stop the message; it is still handled, with key 0 in the source's
    // place.
    EXPECT_TRUE(send_actor_damage_event(hooks, 3, damage(0x999, 5)));
    EXPECT_NE(out.str().find("source 0x00000000"), std::string::npos) << out.str();
}

TEST_F(Hooks, AClientsDamageGoesToTheSessionHostAndTheDeathActionWithItsFrame) {
    start(false);
    hooks.frame = 8;
    // False on a client: the session host decides about the damage. The source handle 0x100005 is
    // actor 5, which exists but has no key, so its source is 0 as well.
    EXPECT_FALSE(send_actor_damage_event(hooks, 3, damage(0x100005, 7)));
    EXPECT_NE(out.str().find("source 0x00000000, +20 2, +2e 1, 7) 003c9420: sent\n"), std::string::npos)
        << out.str();
    // An assertion, because the next line indexes the vector and must not run if no send was
    // recorded.
    ASSERT_EQ(damage_engine_words.size(), 6u);
    EXPECT_EQ(damage_engine_words[4], 0x31u) << "the DamageMsg's registration";
    out.str("");
    ActorDamageEvent death;
    death.kind = 4;
    death.value = 17;
    // Bound before the death is sent, so that a delivery asking for a clone of the message gets 0
    // and ends there.
    core->bind_routine("tovik::lan::clone_npc_msgs", count_clone);
    EXPECT_FALSE(send_actor_damage_event(hooks, 3, death));
    // Code 17 is the event's value and frame 8 is hooks.frame, set above; the damage line carries
    // no frame.
    EXPECT_EQ(out.str(), "LAN (132ln5h14c): death action 0x42 code 17 of actor 3 (+c 0x01000007) 003c9420 +20 4: "
                         "sent at frame 8\n");
}

TEST_F(Hooks, EveryLiveActorGetsItsHooksAnewEachFrame) {
    start(true);
    // Of the six actors this takes out 1 as deleted and 2 as leaving, so 0, 3, 4 and 5 remain.
    world.gone = {1};
    world.removing = {2};
    // With install_hooks unset the call raises instead of quietly leaving the actors without
    // network hooks.
    EXPECT_EQ(error_of([&] { apply_network_actor_state(hooks, 4); }),
              "apply_network_actor_state: the actor simulation has no network hooks to install "
              "(set_invulnerability_hook, set_ladder_slide_hook, set_network_damage_hook, "
              "set_ai_notification_hook)");
    std::map<std::uint64_t, ActorNetworkHookSet> installed;
    int installs = 0;
    // The counter is needed beside the map: a repeated install overwrites the actor's entry, so
    // the map's size alone could not show the second round.
    hooks.install_hooks = [&](std::uint64_t actor, ActorNetworkHookSet set) {
        ++installs;
        installed[actor] = std::move(set);
    };
    apply_network_actor_state(hooks, 12);
    EXPECT_EQ(hooks.frame, 12u);
    std::set<std::uint64_t> actors;
    for (const auto& [actor, set] : installed) actors.insert(actor);
    EXPECT_EQ(actors, (std::set<std::uint64_t>{0, 3, 4, 5})) << "not the deleted one nor the one leaving";
    EXPECT_EQ(installs, 4);
    const ActorNetworkHookSet& npc = installed.at(3);
    EXPECT_TRUE(npc.network_game);
    EXPECT_TRUE(npc.host);
    // Checked before use, since calling an empty std::function throws.
    ASSERT_TRUE(npc.damage && npc.invulnerability && npc.ladder_slide && npc.frame_stamp);
    // Its respawn notices carry the network clock, every actor's the same.
    EXPECT_EQ(npc.frame_stamp(), 0x55u);
    ASSERT_TRUE(installed.at(5).frame_stamp);
    EXPECT_EQ(installed.at(5).frame_stamp(), 0x55u);
    // The installed hook already knows its actor: it takes just the event, and the log line names
    // actor 3 with its key.
    EXPECT_TRUE(npc.damage(damage(0x100000, 3)));
    EXPECT_NE(out.str().find("of actor 3 (+c 0x01000007"), std::string::npos);
    // An actor without a key mirrors nothing and raises nothing.
    EXPECT_EQ(error_of([&] { installed.at(5).invulnerability(true, 1); }), "");
    apply_network_actor_state(hooks, 13);
    // Four live actors in each of two frames make 8; installing just once per actor would leave it
    // at 4.
    EXPECT_EQ(installs, 8) << "installed again the next frame";
}

TEST_F(Hooks, ATimerReachesTheScriptActorOfItsKey) {
    start(true);
    tovik::play_lan_test::ScriptLevel level;
    NetworkResolverContext context = resolvers();
    // Key 2 resolves below once a mission is set, so the missing scripts are the sole reason for
    // the empty result.
    EXPECT_EQ(timer_binding_of_key(context, 2), std::nullopt) << "no mission scripts";
    context.mission = level.host.get();
    // A key no roster knows is its own script actor: NPC 2 of the level.
    const auto own = timer_binding_of_key(context, 2);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->script_actor, 2u);
    // No spawned actor stands behind this key, so the actor key is 0.
    EXPECT_EQ(own->actor_key, 0u);
    // The spawned NPC's key names its NPC id 2 and its actor's world key.
    const auto spawned = timer_binding_of_key(context, kNpc);
    ASSERT_TRUE(spawned.has_value());
    EXPECT_EQ(spawned->script_actor, 2u);
    // World key 0x7000 + 3, because the rosters give kNpc to actor 3. Key 2 above reaches the same
    // script actor without it.
    EXPECT_EQ(spawned->actor_key, 0x7003u);
    EXPECT_EQ(timer_binding_of_key(context, 77), std::nullopt) << "outside the population";
}

TEST_F(Hooks, ASpecFxTargetIsTheActorsPoseOrTheScriptObjects) {
    start(true);
    tovik::play_lan_test::ScriptLevel level;
    NetworkResolverContext context = resolvers();
    const auto npc = spec_fx_target_of_key(context, kNpc);
    ASSERT_TRUE(npc.has_value());
    // Comes from the actor world and needs no mission scripts: handle 0x100000 + 3 and the first
    // three values of root_position(3).
    EXPECT_EQ(*npc, (tovik::lan::SpecFxTarget{0x100003, {3.0f, 2.0f, 3.0f}, 1.0f}));
    EXPECT_EQ(spec_fx_target_of_key(context, 4), std::nullopt) << "no scripts, no object pose";
    context.mission = level.host.get();
    // Script objects are asked for by a projected number, the key with the top bit set: key 4
    // becomes 0x80000004. The same number is then the target's handle.
    context.script_object_pose = [](std::uint32_t projected) -> std::optional<std::array<float, 3>> {
        if (projected == 0x80000004u) return std::array<float, 3>{9.0f, 8.0f, 7.0f};
        return std::nullopt;
    };
    EXPECT_EQ(spec_fx_target_of_key(context, 4), (tovik::lan::SpecFxTarget{0x80000004u, {9.0f, 8.0f, 7.0f}, 1.0f}));
    // A remote human's key whose token is held while the core has no
    // object for it names no target.
    rosters.human_token_of_key[0x03000001] = 5;
    EXPECT_EQ(spec_fx_target_of_key(context, 0x03000001), std::nullopt);
}

// A weapon database of one record: class byte, clip and clips.
tovik::WeaponDatabase one_weapon(std::uint32_t clip, std::uint32_t clips) {
    tovik::WeaponDatabase db;
    db.records.resize(1);
    tovik::set_weapon_record_u8(db.records[0], 48, 1);
    tovik::set_weapon_record_u32(db.records[0], 112, clip);
    tovik::set_weapon_record_u32(db.records[0], 116, clips);
    return db;
}

// With the unlock, 3 clips grow to 3.6 and count as 4, so a clip of 10 gives 40 rounds; 5 clips
// grow to exactly 6 and give 60. The grant holds the clip size first and then the rounds.
TEST(WeaponGrants, AnAgentWithTheClipUnlockGetsAFifthMore) {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards(3);
    tovik::FrontendServices s;
    // The services point at boot and use the folder, so both are declared before the session and
    // destroyed after it.
    s.boot = &boot;
    s.card_folder = folder.path();
    // Answers each key with the key itself, so no text lookup comes back empty.
    s.text_for_key = [](const std::string& key) -> std::optional<std::string> { return key; };
    tovik::FrontendSession session(std::move(s));
    ASSERT_TRUE(session.card().create_save_directory());
    session.runtime().char_map.loaded = true;
    session.runtime().char_map.count = 222;
    session.boot_init();
    tovik::AgentSlot* agent = session.agent_data_client(0);
    ASSERT_NE(agent, nullptr);
    // Bit 5 of this word is the clip unlock. The other bits are kept, and the last check clears
    // the same bit to get the plain grant back.
    agent->data.set_word(0xB08, agent->data.word(0xB08) | (1 << 5));

    struct Case {
        const char* name;
        std::uint32_t clips;
        // Without a client there is no agent to look up, so the grant stays at 3 x 10 = 30
        // although agent 0 has the unlock set.
        std::optional<std::uint8_t> client;
        tovik::lan::WeaponAmmoGrant grant;
    };
    const Case cases[] = {
        {"3 clips with the unlock", 3, 0, {10, 40}},
        {"5 clips with the unlock", 5, 0, {10, 60}},
        {"3 clips without a client", 3, std::nullopt, {10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tovik::WeaponDatabase db = one_weapon(10, c.clips);
        EXPECT_EQ(tovik::play::weapon_ammo_grant(db, &session, 0, c.client), c.grant);
    }
    agent->data.set_word(0xB08, agent->data.word(0xB08) & ~(1 << 5));
    EXPECT_EQ(tovik::play::weapon_ammo_grant(one_weapon(10, 3), &session, 0, 0),
              (tovik::lan::WeaponAmmoGrant{10, 30}))
        << "without the unlock";
}

TEST(WeaponGrants, TheCoreAsksTheResolversForASlotAndItsRounds) {
    tovik::lan::test::BuiltCore built;
    built.build(true);
    const tovik::WeaponDatabase db = one_weapon(12, 2);
    // The null session means no agent and no unlock, so the rounds are plainly clip times clips:
    // 12 x 2 = 24. The resolvers run after this call returns, and db stays in scope for them.
    tovik::play::install_network_weapon_resolvers(*built.core, db, nullptr);
    ASSERT_TRUE(built.core->humans().weapon_class_slot && built.core->humans().weapon_slot_contents);
    EXPECT_EQ(built.core->humans().weapon_class_slot(0), tovik::weapon_class_slot(1));
    EXPECT_EQ(built.core->humans().weapon_slot_contents(0, 0x101), (std::pair<std::uint32_t, std::uint32_t>{12, 24}));
    // The second argument makes no difference here: 0x101 and 0 give the same contents.
    EXPECT_EQ(built.core->humans().weapon_slot_contents(0, 0), (std::pair<std::uint32_t, std::uint32_t>{12, 24}));
    const tovik::WeaponDatabase empty;
    // Installing again replaces the earlier resolvers. An empty database is accepted at this point
    // and raises when a resolver is asked for a record.
    tovik::play::install_network_weapon_resolvers(*built.core, empty, nullptr);
    EXPECT_EQ(error_of([&] { built.core->humans().weapon_slot_contents(0, 0); }),
              "weapon_ammo_grant: the weapon database has no records");
    EXPECT_EQ(error_of([&] { built.core->humans().weapon_class_slot(0); }),
              "weapon class slot: the weapon database has no records");
}

}  // namespace actor_network_hooks_test
