/*
 * Fires the player's events and checks which of them a mission script takes, using script images
 * built in memory. A Level owns an actor world, a population and a started script host, and its
 * handlers leave numbered marks in host->mission_calls, which marks() reads back. Most tests make
 * the hooks from a Level's player and host, fire one, and compare both the returned flag and the
 * marks. The LAN test has no script part: it compares the printed lines of the broadcasts and then
 * installs them on a Level's player.
 */
#include "level_player_hooks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world.h"
#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "script_image_writer.h"
#include "simulation_script_world.h"
#include "solo_actor_impl.h"
#include "solo_actor_simulation.h"
#include "lan_net_object_manager.h"

namespace level_player_hooks_test {
namespace {

using tovik::HotboxTrigger;
using tovik::MissionScriptHost;
using tovik::Script;
using tovik::ScriptType;
using tovik::test::ScriptBuilder;

// These ids tie the parts of a test together: the population's records carry them, and the
// triggers and the printed lines name the same numbers.
constexpr std::uint32_t kHotbox = 11;
constexpr std::uint32_t kDoor = 15;
constexpr std::uint32_t kMover = 3;

// Handlers of the named messages on every receiver; each reports itself
// through the unhosted native game::Mark with its number in the list.
std::map<std::string, Script> handler_scripts(const std::vector<std::string>& messages) {
    ScriptBuilder init;
    // The native takes one int and returns nothing. A call of it lands in mission_calls with the
    // int as text, so the expected marks are strings such as "1".
    const std::uint32_t mark = init.native("game::Mark", {tovik::kTypeInt}, tovik::kTypeNone);
    init.type(ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(ScriptType{"Thing", false, std::nullopt, {}});
    // The receivers all have Thing as their parent type. A handler whose first parameter is a
    // Thing therefore serves whichever of them a message is sent to, and one function per message
    // is enough.
    for (const char* receiver : {"Player", "GOBJ", "Hotbox", "InteractGOBJ", "GameGOBJ",
                                 "GameGobjController", "PathedGOBJ"}) {
        init.type(ScriptType{receiver, false, std::string("Thing"), {}});
    }
    // The entry points do nothing beyond Init's return of 1, so a mark can come only from a
    // message handler.
    init.function("init::Init", {}, tovik::kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, tovik::kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, tovik::kTypeNone);
    init.enter(0).ret(0);
    // Numbers start at 1 and follow the list: {"HotboxMsg"} gives the function OnHotboxMsg, which
    // marks "1", and a second name would mark "2". The operand of ret is the parameter count, 2
    // for the receiver and the message, where the functions without parameters use 0.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::uint32_t type =
            init.type(ScriptType{messages[i], false, std::string("Message"), {}});
        init.function("On" + messages[i], {thing, type}, tovik::kTypeNone);
        init.enter(0).push_int(static_cast<std::int32_t>(i + 1)).call(mark).ret(2);
    }
    ScriptBuilder utils;
    utils.function("utils::Nothing", {}, tovik::kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

// The player (record 1) with a hotbox the scripts know (11) and one they do
// not (99), an interact object 15, and a started host.
struct Level {
    // Members are initialised in this order, and the order matters: slot comes from actors, and
    // world is built from actors, slot and out. As host is declared after the population and world
    // it is given, it is destroyed before them, and before the actors too.
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t slot = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    tovik::play::SimulationScriptWorld world{actors.actor(slot), *actors.random_state(), out};
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    std::uint64_t known_box = 0;
    std::uint64_t unknown_box = 0;

    // With `networked`, the scripts run as a network game's session host's.
    explicit Level(const std::vector<std::string>& messages, bool networked = false) {
        population.npcs.resize(1);
        population.npcs[0].id = 1;
        population.hotboxes.resize(1);
        population.hotboxes[0].id = kHotbox;
        population.objects.resize(2);
        population.objects[0].id = kDoor;
        population.objects[0].kind = 5;
        // A mover on a path of two points 4 units apart, with one rotation for each point. Only
        // the test of pathed objects uses it.
        tovik::PopulationObject& mover = population.objects[1];
        mover.id = kMover;
        mover.kind = 2;
        mover.path_mode = 1;
        mover.path_points = {{0, 0, 0}, {0, 4, 0}};
        mover.path_rotations = {{0, 0, 0, 1}, {0, 0, 0, 1}};
        mover.path_speed = 1;
        // The population must be filled before this line, since the host is built from it. The
        // hotbox id 99 is left out of it on purpose.
        host = std::make_unique<MissionScriptHost>(handler_scripts(messages), population, world,
                                                   tovik::MissionObjectiveInputs{});
        // The network context is set before the level starts, so that the start already runs as
        // the session host's.
        if (networked) host->set_network_context(true, true);
        host->start_level();
        // Drops whatever the level start recorded, so that marks() holds only what a test itself
        // sets off.
        host->mission_calls.clear();
        // The returned value is the player's own handle for the box, and it is what the hooks
        // take. It is not the object id: known_box leads to id 11, unknown_box to id 99.
        known_box = player().add_object_box(kHotbox, 0, {0, 0, 0}, {1, 1, 1});
        unknown_box = player().add_object_box(99, 0, {0, 0, 0}, {1, 1, 1});
    }
    tovik::SoloActorSimulation& player() { return actors.actor(slot); }
    // Gives the first argument of each recorded call, in call order. A call recorded without
    // arguments would throw from at(0).
    std::vector<std::string> marks() const {
        std::vector<std::string> all;
        for (const auto& call : host->mission_calls) all.push_back(call.arguments.at(0));
        return all;
    }
};

TEST(PlayerScriptHooks, EachEventReachesItsScriptHandler) {
    struct Case {
        const char* message;
        // The Level is passed in because a box handle exists only once that Level is built. The
        // result is the hook's own: true when a script handler took the event.
        std::function<bool(const tovik::play::PlayerScriptHooks&, Level&)> fire;
    };
    const std::vector<Case> cases = {
        {"HotboxMsg",
         [](const auto& hooks, Level& l) { return hooks.hotbox_message(l.known_box, 3); }},
        {"GOBJTriggerEventMsg",
         [](const auto& hooks, Level&) {
             return hooks.gobj_trigger(HotboxTrigger{0, 0, kDoor, 4, 2, 0});
         }},
        {"NotifyCheckpointMsg",
         [](const auto& hooks, Level&) { return hooks.checkpoint_notice(); }},
        {"OutOfAmmoMsg", [](const auto& hooks, Level&) { return hooks.out_of_ammo(6); }},
        {"WeaponVisChangeMsg",
         [](const auto& hooks, Level&) { return hooks.weapon_visibility(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // With a single message in the list its handler has number 1, so one "1" proves that the
        // right handler ran and ran once.
        Level handled({c.message});
        const tovik::play::PlayerScriptHooks hooks =
            tovik::play::make_player_script_hooks(handled.player(), *handled.host);
        EXPECT_TRUE(c.fire(hooks, handled));
        EXPECT_EQ(handled.marks(), std::vector<std::string>{"1"});

        // The same event against scripts that handle only another message must return false and
        // leave no mark.
        Level unhandled({"Unrelated"});
        const tovik::play::PlayerScriptHooks none =
            tovik::play::make_player_script_hooks(unhandled.player(), *unhandled.host);
        EXPECT_FALSE(c.fire(none, unhandled));
        EXPECT_TRUE(unhandled.marks().empty());
    }
}

TEST(PlayerScriptHooks, AMessageOfABoxTheScriptsDoNotKnowDeliversNothing) {
    Level level({"HotboxMsg"});
    const tovik::play::PlayerScriptHooks hooks =
        tovik::play::make_player_script_hooks(level.player(), *level.host);
    // The scripts do have a HotboxMsg handler here; what stops the delivery is that id 99 is not
    // among the population's hotboxes.
    EXPECT_FALSE(hooks.hotbox_message(level.unknown_box, 3));
    EXPECT_TRUE(level.marks().empty());
    // A handle the player never gave out is an error, unlike a box that is merely unknown to the
    // scripts.
    EXPECT_THROW(hooks.hotbox_message(1000, 3), std::out_of_range);
    // Installed and taken off again.
    tovik::play::install_player_script_hooks(level.player(), hooks);
    // An empty set of hooks is how installed ones are removed.
    tovik::play::install_player_script_hooks(level.player(), {});
}

// The player's revive at its checkpoint queues NotifyCheckpointMsg to itself
// (the NPC query's message); the scripts' own checkpoint (AddCheckpointMsg)
// stays behind the script NPCs' gate alone, so a NotifyCheckpointMsg handler
// neither sees it nor keeps it from being stored.
TEST(PlayerScriptHooks, TheReviveNoticeReachesTheScriptsAndAnAddedCheckpointIsStored) {
    Level level({"NotifyCheckpointMsg"});
    tovik::SoloActorSimulation& player = level.player();
    int add_checkpoint_asked = 0;
    // The query answers false, meaning that no script takes the checkpoint, so the player stores
    // it. The counter shows that this gate was asked exactly once.
    player.set_checkpoint_query([&] {
        ++add_checkpoint_asked;
        return false;
    });
    tovik::play::install_player_script_hooks(
        player, tovik::play::make_player_script_hooks(player, *level.host));

    player.add_checkpoint(1.0f, 2.0f, 3.0f, 0.0f, "gate");
    // The added checkpoint travels as a message: the snapshot gathers what is queued and the
    // delivery then acts on it, so both calls are needed, in this order, before the label can be
    // checked.
    level.actors.snapshot_messages();
    level.actors.deliver_snapshots();
    EXPECT_EQ(add_checkpoint_asked, 1);
    EXPECT_EQ(player.checkpoint().label, "gate");
    EXPECT_TRUE(level.marks().empty());

    // A message of kind 11 is the revive's notice. Handing it straight to the player sets off the
    // hook without playing through a death.
    tovik::SoloActorSimulation::Impl::QueuedMessage notice;
    notice.kind = 11;
    player.impl().deliver_queued_message(notice, 0, nullptr, true);
    EXPECT_EQ(level.marks(), std::vector<std::string>{"1"});
    // The hooks were made from the host, which Level destroys before its actors, so they come off
    // while the host still exists.
    tovik::play::install_player_script_hooks(player, {});
}

// On the session host a remote player's message of a box reaches the box's
// script handler with that player as Who, once, with its line; a box the
// scripts do not know, or a level without scripts, leaves the message to
// the box's own links.
TEST(PlayerScriptHooks, ARemotePlayersHotboxMessageGoesToTheScriptsWhenTheyKnowTheBox) {
    constexpr std::uint32_t kRemotePlayer = 0x02000001;
    struct Case {
        const char* name;
        const char* handled_message;
        bool use_known_box;
        bool with_scripts;
        bool taken;
        const char* line;
    };
    // The first two cases print a line because the box is known, whether or not a handler exists.
    // The last two print nothing, and only the first is taken. The line names the box by its
    // object id 11, not by the player's handle.
    const Case cases[] = {
        {"handled", "HotboxMsg", true, true, true,
         "LAN (133lt4): HotboxMsg 0 -> box 11 with Who = player 0x2000001: script handler\n"},
        {"no handler", "Unrelated", true, true, false,
         "LAN (133lt4): HotboxMsg 0 -> box 11 with Who = player 0x2000001: no script handler "
         "(native "
         "receiver)\n"},
        {"unknown box", "HotboxMsg", false, true, false, ""},
        {"no scripts", "HotboxMsg", true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level({c.handled_message}, true);
        // Registered before the message is sent, so that the host can name this player as Who.
        level.host->register_remote_player(kRemotePlayer);
        std::ostringstream out;
        // A null host stands for a level without scripts.
        const auto filter = tovik::play::deliver_remote_hotbox_message(
            level.player(), c.with_scripts ? level.host.get() : nullptr, out);
        EXPECT_EQ(filter(c.use_known_box ? level.known_box : level.unknown_box, 0, kRemotePlayer),
                  c.taken);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_EQ(level.marks(),
                  c.taken ? std::vector<std::string>{"1"} : std::vector<std::string>{});
        // This runs for the case without scripts too, so a bad handle throws there as well instead
        // of being passed on as not taken.
        EXPECT_THROW(filter(1000, 0, kRemotePlayer), std::out_of_range);
    }
}

// In a LAN game the actor events of the player's boxes go to every client
// under the player's key, with their line, but for the types that concern
// this console's player alone (9, 15, 16); installed, the player's actor
// tells them as its hotbox event observer.
TEST(PlayerLanBroadcasts, ThePlayersHotboxActorEventsGoToEveryClientButTheOwnersOwn) {
    tovik::lan::test::NpcCore lan;
    lan.build_npc(0x01000007);
    std::ostringstream out;
    // The callback supplies the frame number, hence "at frame 7" in the lines below.
    tovik::play::PlayerLanBroadcasts broadcasts =
        tovik::play::make_player_lan_broadcasts(*lan.core, [] { return 7u; }, out);
    ASSERT_TRUE(broadcasts.hotbox_event);
    // The key is read from the object manager and written in hex, as the lines show it, so the
    // test does not depend on its value.
    const std::string key = [&] {
        std::ostringstream k;
        k << std::hex << lan.core->object_manager().local_player_key();
        return k.str();
    }();
    struct Case {
        tovik::HotboxActorEvent event;
        std::string line;
    };
    // An event holds type, message number and object: {18, 2, 40} prints as HotboxMsg 2, type 18,
    // object 40.
    const Case cases[] = {
        {{13, 0, 0}, "LAN (133lt4): HotboxMsg 0 (type 13) of object 0 for player 0x" + key +
                         " sent to every client (0x1ffff) at frame 7\n"},
        {{18, 2, 40}, "LAN (133lt4): HotboxMsg 2 (type 18) of object 40 for player 0x" + key +
                          " sent to every client (0x1ffff) at frame 7\n"},
        {{9, 0, 5}, ""},
        {{15, 2, 5}, ""},
        {{16, 0, 5}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.type);
        // Emptied for each case, as the stream would otherwise still hold the lines of earlier
        // ones.
        out.str("");
        broadcasts.hotbox_event(c.event);
        EXPECT_EQ(out.str(), c.line);
    }
    // No handlers are needed; the Level only lends its player. Being declared after lan and out,
    // it is destroyed before them, and the installed observer with it.
    Level level({});
    tovik::play::install_player_lan_broadcasts(level.player(), broadcasts);
    EXPECT_TRUE(level.player().impl().receivers.hotbox_event_observer);
}

TEST(PlayerScriptHooks, PathedObjectMessagesGoToTheScriptsFirst) {
    for (const bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "handled" : "not handled");
        Level level({handled ? "GOBJTriggerEventMsg" : "Unrelated"});
        tovik::PathWorld paths{tovik::PathWorld::kLevelQueueLimit};
        paths.register_receiver(level.population.objects[1]);
        // Bound before the trigger is pumped, so that the scripts are asked first. The trigger
        // only queues a message; pump() delivers it and reports one delivery, whose outcome is
        // consumed only when a handler took it.
        tovik::play::bind_object_messages(paths, *level.host);
        paths.trigger(kMover);
        const std::vector<tovik::ObjectDelivery> deliveries = paths.pump();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].object_id, kMover);
        EXPECT_EQ(deliveries[0].outcome == tovik::ObjectDeliveryOutcome::consumed, handled);
        EXPECT_EQ(level.marks(),
                  handled ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace level_player_hooks_test
