/*
 * Checks how the mission host adds, replaces and removes records while a level runs, and how it
 * answers questions about them. The tests work directly on the host's methods, with a small
 * population that has one record of each needed sort, and follow a record through the registry,
 * the table of kinds and the stores for inventories and script cells. Registration, removal and
 * reuse of an id depend on order, so many checks build on the state left by the lines before them.
 * Refusals are compared by their full text, and several are followed by a check that the refused
 * call changed nothing.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_tanks.h"
#include "script_image_writer.h"

namespace mission_registrations_test {

using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::RuntimeObjectRegistry;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// Player 1, NPC 2 (script "guard", two cells), object 3 (script "crate"
// without a module), node 4, event object 5, placement 6.
struct Level {
    // World and population are declared before the host and so outlive it, since members are
    // destroyed in reverse order.
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;

    // The population is filled completely before the host is constructed from it; the ids 1 to 6
    // are all different, so an id alone picks out one record.
    Level() {
        tovik::PopulationNpc player;
        player.id = 1;
        tovik::PopulationNpc guard;
        guard.id = 2;
        guard.label = "guard";
        population.npcs = {player, guard};
        tovik::PopulationObject crate;
        crate.id = 3;
        crate.kind = 1;
        // No module of this name is loaded below, which makes the crate a scripted object without
        // cells.
        crate.label = "crate";
        population.objects = {crate};
        tovik::PopulationNode node;
        node.id = 4;
        population.nodes = {node};
        tovik::PopulationEventObject event;
        event.id = 5;
        population.event_objects = {event};
        tovik::PopulationPlayer placement;
        placement.id = 6;
        population.players = {placement};
        ScriptBuilder guard_module;
        // The two integer fields are what give NPC 2 its two storage cells, slots 0 and 1.
        guard_module.type(tovik::ScriptType{
            "Guard", false, std::nullopt, {{"a", tovik::kTypeInt}, {"b", tovik::kTypeInt}}});
        guard_module.function("guard::Idle", {}, tovik::kTypeNone);
        guard_module.enter(0).ret(0);
        // The module is written out as an image and parsed again, so the host gets a script that
        // came through the image reader. The map key has to equal the NPC's label for the two to
        // be matched.
        std::map<std::string, Script> scripts = {
            {"guard", tovik::parse_script_image(guard_module.image())}};
        host = std::make_unique<MissionScriptHost>(std::move(scripts), population, world,
                                                   tovik::MissionObjectiveInputs{});
    }
    // Gives the projected handle of a record; the tests call registry.lookup(id) without the bit
    // where they need the component.
    RuntimeObjectHandle object(std::uint32_t id) const {
        return host->objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
    }
};

TEST(MissionRegistrations, RemotePlayers) {
    Level level;
    MissionScriptHost& host = *level.host;
    // Must run before the network context is set, as the same registration succeeds two lines
    // later.
    EXPECT_EQ(error_of([&] { host.register_remote_player(2); }),
              "A remote player outside a network game");
    host.set_network_context(true, true);
    // A key that is also a population NPC: taken over, then given back.
    host.register_remote_player(2);
    EXPECT_EQ(host.population_receiver(2).kind, "player");
    EXPECT_EQ(host.population_receiver(2).receiver.type_name, "GameGobjController");
    // The host remembers which kind the key had before the takeover, and this entry is what lets
    // the removal below put "npc" back.
    EXPECT_EQ(host.previous_kinds.at(2), std::optional<std::string>("npc"));
    // Removal returns a handle to the departed player's owner object, which stays live although
    // key 2 belongs to the NPC again.
    const RuntimeObjectHandle owner = host.unregister_remote_player(2);
    EXPECT_TRUE(host.objects.registry.is_live(owner));
    EXPECT_EQ(host.objects.kinds.at(2), "npc");
    EXPECT_EQ(host.population_receiver(2).kind, "ai");
    EXPECT_TRUE(host.departed_remote_players.contains(2));
    EXPECT_TRUE(host.previous_kinds.empty());
    // Removing the same key twice is not an error; the second call has nothing to retain and
    // returns the empty handle.
    EXPECT_EQ(host.unregister_remote_player(2), RuntimeObjectHandle{});
    EXPECT_EQ(error_of([&] { host.set_remote_player_figure(9, 1); }),
              "A remote player figure for an unregistered key");
    // A fresh key: its figure's inventory moves to the retained one.
    host.register_remote_player(9);
    host.set_remote_player_figure(9, 9);
    host.item_list(9).add(12, 3, true);
    const RuntimeObjectHandle departed = host.unregister_remote_player(9);
    // Key 9 had no kind before it was registered, so its entry disappears, unlike that of key 2,
    // which went back to "npc".
    EXPECT_FALSE(host.objects.kinds.contains(9));
    // The three items added under key 9 are now reached through the handle only.
    EXPECT_EQ(host.item_list_of(departed).count(12), 3);
    // Destroying the retained player ends the life of its handle, so the lookup after it fails as
    // stale and does not return an empty list.
    EXPECT_EQ(host.destroy_retained_player(departed), 1u);
    EXPECT_EQ(error_of([&] { host.item_list_of(departed); }),
              "Item list through a stale actor handle");
}

TEST(MissionRegistrations, InventoriesAndTheirSenders) {
    Level level;
    MissionScriptHost& host = *level.host;
    std::vector<std::string> sent;
    // Installed although the level is offline, so that the empty list below shows a withheld
    // message and not a missing sender.
    host.send_inventory_change = [&sent](std::uint32_t actor, std::int16_t item, std::uint8_t count,
                                         bool added) {
        sent.push_back(std::to_string(actor) + ":" + std::to_string(item) + "x" +
                       std::to_string(count) + (added ? "+" : "-"));
    };
    host.item_list(1).add(7, 2, false);  // single player: nothing is sent
    EXPECT_TRUE(sent.empty());
    // The spawned NPC has the id 100 and the actor ID 2000, and both lead to one list: what is
    // added through 2000 is counted through 100.
    host.add_spawned_npc(100, 2000);
    host.item_list(2000).add(8, 1, true);  // the spawned NPC's actor ID reaches its list
    EXPECT_EQ(host.item_list(100).count(8), 1);
    // Record 4 is a node and object 3 below is a crate; the ids exist but are of the wrong sort,
    // and the two methods word their refusals differently.
    EXPECT_EQ(error_of([&] { host.item_list(4); }),
              "Item list +3528 of a record that is not an actor: 4");
    EXPECT_EQ(error_of([&] { host.reset_npc_item_list(3); }),
              "Item list +3528 reset of a record that is not an NPC: 3");
    host.reset_npc_item_list(100);
    EXPECT_EQ(host.item_list(100).count(8), 0);

    // A second level, because the first one stays offline and its list already has entries.
    Level network;
    MissionScriptHost& net = *network.host;
    net.set_network_context(true, false);
    std::vector<std::string> net_sent;
    net.send_inventory_change = [&net_sent](std::uint32_t actor, std::int16_t item, std::uint8_t,
                                            bool) {
        net_sent.push_back(std::to_string(actor) + ":" + std::to_string(item));
    };
    net.item_list(1).add(7, 2, false);
    net.item_list(2).add(7, 1, false);
    // Sending a received change on would echo it back to the network. The list compared below
    // therefore has "1:7" and "2:7" but no "2:9".
    net.apply_inventory_change(2, 9, 4, true);  // received: applied quietly
    EXPECT_EQ(net.item_list(2).count(9), 4);
    EXPECT_EQ(net_sent, (std::vector<std::string>{"1:7", "2:7"}));
    // A departed player's retained inventory needs its own sender.
    net.register_remote_player(40);
    const RuntimeObjectHandle owner = net.unregister_remote_player(40);
    // The ordinary sender is installed here and does not serve this list, so a change made through
    // the handle is refused.
    EXPECT_EQ(error_of([&] { net.item_list_of(owner).add(1, 1, false); }),
              "Retained inventory message owner is not hosted");
}

TEST(MissionRegistrations, BackpacksHotboxesAndTanks) {
    Level level;
    MissionScriptHost& host = *level.host;
    // Asking twice with the same number, 77, must give the same backpack and not create a second
    // one.
    const std::uint32_t first = host.runtime_backpack_id(77);
    EXPECT_EQ(host.runtime_backpack_id(77), first);
    EXPECT_EQ(host.objects.kinds.at(first), "backpack");
    // Bits 16 to 23 of a dynamic id hold its category, and 245 is 0xF5.
    EXPECT_EQ((first >> 16) & 0xFF, 245u);
    EXPECT_EQ(error_of([&] { host.add_runtime_backpack(first); }),
              "A run-time backpack ID already in the population: " + std::to_string(first));
    // 0x00F50999 is 16058777 in decimal and has the right category byte, but no live object has
    // that id, so the category alone is not accepted.
    EXPECT_EQ(error_of([&] { host.add_runtime_backpack(0x00F50999); }),
              "A run-time backpack that is not a live world object: 16058777");

    // A received hotbox consumes one category-244 dynamic ID first.
    const auto before = host.objects.registry.dynamic_id_counters()[244];
    host.register_received_npc_hotbox(500);
    EXPECT_EQ(host.objects.registry.dynamic_id_counters()[244], before + 1);
    EXPECT_EQ(host.population_receiver(500).receiver.type_name, "Hotbox");
    EXPECT_EQ(error_of([&] { host.register_received_npc_hotbox(500); }),
              "00170360: received NPC hotbox ID already registered");

    // These three calls get one step further each time. Id 2 is taken; id 600 is free but 4 is a
    // node and not a usable body; with event object 5 as the body only the world's tank list is
    // missing.
    EXPECT_EQ(error_of([&] { host.register_received_tank(2, 5); }),
              "00283e10: received tank ID already registered");
    EXPECT_EQ(error_of([&] { host.register_received_tank(600, 4); }),
              "00283e10: received tank body NIE is absent");
    EXPECT_EQ(error_of([&] { host.register_received_tank(600, 5); }),
              "00283e10: received tank world is absent");
    // The refused attempts leave no kind behind, otherwise the registration of 600 further down
    // would fail as a duplicate.
    EXPECT_FALSE(host.objects.kinds.contains(600));

    // With the world's tanks the received tank joins them on its body and is
    // a registered tank of the level; the same ID again is refused.
    tovik::ScriptTankList tanks;
    tovik::ScriptTankHost services;
    std::vector<std::uint32_t> bodies;
    services.register_body = [&bodies](std::uint32_t body) { bodies.push_back(body); };
    level.world.on_tank_list = [&tanks] { return &tanks; };
    level.world.on_tank_services = [&services] { return &services; };
    host.register_received_tank(600, 5);
    ASSERT_NE(tanks.find(600), nullptr);
    EXPECT_EQ(tanks.find(600)->body, 5u);
    // One entry: the body is registered once, by the successful call.
    EXPECT_EQ(bodies, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(host.objects.kinds.at(600), "tank");
    EXPECT_TRUE(host.objects.registry.has_registration(600));
    EXPECT_EQ(error_of([&] { host.register_received_tank(600, 5); }),
              "00283e10: received tank ID already registered");
    // The refused duplicate has not added a second tank to the list.
    EXPECT_EQ(tanks.tanks().size(), 1u);
}

TEST(MissionRegistrations, ScriptReattachmentAndGroups) {
    Level level;
    MissionScriptHost& host = *level.host;
    // Puts a 9 into the first cell so that the reset can be seen: after the reattachment the cell
    // reads 0 again.
    host.entity_store.records.at(2).cells[0] = Value{std::uint32_t{9}};
    host.reattach_npc_script(2);
    EXPECT_EQ(std::get<std::uint32_t>(host.entity_store.records.at(2).cells[0]), 0u);
    host.reattach_npc_script(1);  // no entity record: nothing happens
    EXPECT_FALSE(host.entity_store.records.contains(1));
    EXPECT_EQ(error_of([&] { host.reattach_npc_script(3); }),
              "NPC reattachment requested for scripted GOB");
    EXPECT_EQ(error_of([&] { host.remove_npc_from_groups(3); }),
              "003d9f40 for a record that is not an NPC: 3");
    EXPECT_EQ(error_of([&] { host.remove_npc_from_groups(1); }),
              "003d9f40: NPC 1 has no live actor and AI component");  // the player's is kind 2
    // NPC 2 has both an actor and an AI component, so this call passes by not throwing.
    host.remove_npc_from_groups(2);
}

TEST(MissionRegistrations, ScriptInterfaceSlots) {
    Level level;
    MissionScriptHost& host = *level.host;
    // For an NPC and for a node the text is the record's id; object 3 is live as well, but its
    // kind has no hosted text.
    EXPECT_EQ(host.object_text(level.object(2)), 2u);
    EXPECT_EQ(host.object_text(level.object(4)), 4u);
    EXPECT_EQ(error_of([&] { host.object_text(level.object(3)); }),
              "Object text (0040c1f0): the vt+10 of a object object (3) is not hosted");
    const RuntimeObjectHandle loose = host.create_world_object(12);
    // The object stays live in the registry and only loses its kind, which separates
    // "unregistered" from the stale handle tested next.
    host.objects.kinds.erase(loose.id);
    EXPECT_EQ(error_of([&] { host.object_text(loose); }),
              "Object text (0040c1f0): the vt+10 of a unregistered object (" +
                  std::to_string(loose.id) + ") is not hosted");
    EXPECT_EQ(error_of([&] { host.object_text(RuntimeObjectHandle{}); }),
              "Object text of a stale world object");
    EXPECT_EQ(error_of([&] { host.runtime_object_id(Value{std::uint32_t{1}}); }),
              "Object ID of a non-runtime object");
    tovik::ScriptEnum enumeration;
    enumeration.name = "Colours";
    EXPECT_EQ(error_of([&] { host.external_enum(enumeration, 0); }),
              "External enum table not hosted: Colours");

    // Entity storage: the NPC's controller and the scripted object are holders.
    const Value guard{host.objects.registry.lookup(2)};
    // The address names the holder by its record id, 2, in the frame field and resolves through
    // the store it points to; slot 1 is still 0.
    const auto address = host.entity_storage(guard, 1);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->frame, 2u);
    EXPECT_EQ(std::get<std::uint32_t>(address->space->resolve(*address)), 0u);
    // With two cells, slot 2 is the first one outside.
    EXPECT_EQ(error_of([&] { host.entity_storage(guard, 2); }),
              "003d9d20: entity slot outside NPC 2's storage");
    EXPECT_EQ(host.entity_storage(Value{level.object(3)}, 0), std::nullopt);  // no cells
    EXPECT_EQ(error_of([&] { host.entity_storage(Value{level.object(4)}, 0); }),
              "003de680: entity member of an object that is not an AI component or a scripted GOB "
              "record");
    // An address made by hand skips the check in entity_storage, so the store has to check the
    // slot again when it resolves it.
    EXPECT_EQ(error_of([&] {
                  host.entity_store.resolve(tovik::Address{2, 2, &host.entity_store});
              }),
              "Entity script storage word outside its holder");
    EXPECT_EQ(host.entity_holder_type(guard), std::optional<std::string>("guard"));
    // An empty name means a scripted object without a module, which differs from the std::nullopt
    // expected below for an AI controller without a record.
    EXPECT_EQ(host.entity_holder_type(Value{level.object(3)}), std::optional<std::string>(""));
    // For a plain word this lookup answers with nothing, while entity_holder_type on the same word
    // throws.
    EXPECT_EQ(host.entity_holder_of(Value{std::uint32_t{5}}), std::nullopt);
    EXPECT_EQ(error_of([&] { host.entity_holder_type(Value{std::uint32_t{5}}); }),
              "003de4f8: script holder of an object that is not an AI component or a scripted GOB "
              "record");
    host.add_spawned_npc(300, std::nullopt);  // an AI controller without a record
    EXPECT_EQ(host.entity_holder_type(Value{host.objects.registry.lookup(300)}), std::nullopt);
}

TEST(MissionRegistrations, HotboxMessageAndHelpers) {
    Level level;
    MissionScriptHost& host = *level.host;
    const RuntimeObjectHandle player = level.object(1);
    auto message = host.make_hotbox_message(3, player);
    EXPECT_EQ(message.name, "HotboxMsg");
    EXPECT_EQ(std::get<std::uint32_t>(message.fields.at("Action")), 3u);
    // Computed fields are functions that run when they are read. The message was made with the
    // projected handle, but the field gives the player's component.
    EXPECT_EQ(std::get<RuntimeObjectHandle>(message.computed.at("WhoPlayer")()),
              host.objects.registry.lookup(1));
    EXPECT_EQ(std::get<RuntimeObjectHandle>(message.computed.at("WhoNPC")()),
              RuntimeObjectHandle{});
    // A crate is neither player nor NPC, so the field gives the empty handle and no error.
    const auto from_object = host.make_hotbox_message(1, level.object(3));
    EXPECT_EQ(std::get<RuntimeObjectHandle>(from_object.computed.at("WhoPlayer")()),
              RuntimeObjectHandle{});
    // Building a message without an owner succeeds; the error appears only when a computed field
    // is read.
    const auto from_nobody = host.make_hotbox_message(1, RuntimeObjectHandle{});
    EXPECT_EQ(error_of([&] { from_nobody.computed.at("WhoNPC")(); }),
              "Actor projection requires a live owner");

    std::map<std::string, Value> fields;
    // The first value for a name wins: "A" stays 1 and the later 2 is dropped.
    MissionScriptHost::add_message_fields(
        fields, {{"A", Value{std::uint32_t{1}}}, {"A", Value{std::uint32_t{2}}}});
    EXPECT_EQ(std::get<std::uint32_t>(fields.at("A")), 1u);
    for (const char* kind : {"npc", "remote_player", "fire", "object", "event_object",
                             "event_light", "node", "tank"}) {
        EXPECT_TRUE(MissionScriptHost::is_hosted_kind(kind)) << kind;
    }
    // The last entry shows that the comparison is case-sensitive: "npc" is hosted and "NPC" is
    // not.
    for (const char* kind : {"sound", "hotbox", "backpack", "generator", "placement", "NPC"}) {
        EXPECT_FALSE(MissionScriptHost::is_hosted_kind(kind)) << kind;
    }
    // This level never starts its mission scripts, so the question is refused and not answered
    // with false.
    EXPECT_EQ(error_of([&] { host.has_gobj_trigger_handler(3); }),
              "GOBJTriggerEventMsg before the mission scripts started");
}

}  // namespace mission_registrations_test
