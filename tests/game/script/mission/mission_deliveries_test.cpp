#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_deliveries_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::RuntimeObjectRegistry;
using tovik::Script;
using tovik::ScriptOp;
using tovik::ScriptType;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// A handler of one message type on every receiver: it reports each named
// field through the unhosted native game::Mark, so the call log shows the
// delivery's label and the field values in order. A field "!" makes the
// handler read a field no message has, which raises.
struct HandlerSpec {
    std::string message;
    std::vector<std::string> fields;
};

std::map<std::string, Script> level_scripts(const std::vector<HandlerSpec>& handlers) {
    ScriptBuilder init;
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    const std::uint32_t base_message = init.type(ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(ScriptType{"Thing", false, std::nullopt, {}});
    for (const char* receiver : {"Player", "NPC", "GOBJ", "PathedGOBJ", "Backpack", "NIEventOBJ",
                                 "GameGobjController", "Node", "GameGOBJ"}) {
        init.type(ScriptType{receiver, false, std::string("Thing"), {}});
    }
    std::map<std::string, std::uint32_t> getters;
    for (const HandlerSpec& spec : handlers) {
        for (const std::string& field : spec.fields) {
            const std::string name = field == "!" ? "Missing" : field;
            if (!getters.contains(name)) {
                getters[name] = init.native(name, {base_message}, kTypeInt);
            }
        }
    }
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    for (const HandlerSpec& spec : handlers) {
        const std::uint32_t type =
            spec.message == "Message"
                ? base_message
                : init.type(ScriptType{spec.message, false, std::string("Message"), {}});
        init.function("On" + spec.message, {thing, type}, kTypeNone);
        init.enter(0).push_int(0).call(mark);
        for (const std::string& field : spec.fields) {
            init.arg(2).op(ScriptOp::load).call(getters.at(field == "!" ? "Missing" : field));
            init.call(mark);
        }
        init.ret(2);
    }
    ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

// Player 1, NPC 2, pathed object 3, node 4, event object 5, backpacks 7 and
// 16777223, plain object 8.
struct Level {
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;

    explicit Level(const std::vector<HandlerSpec>& handlers, bool start = true) {
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        population.objects.resize(2);
        population.objects[0].id = 3;
        population.objects[0].kind = 2;
        population.objects[1].id = 8;
        population.nodes.resize(1);
        population.nodes[0].id = 4;
        population.event_objects.resize(1);
        population.event_objects[0].id = 5;
        population.crates.resize(2);
        population.crates[0].id = 7;
        population.crates[1].id = 16777223;
        host = std::make_unique<MissionScriptHost>(level_scripts(handlers), population, world,
                                                   tovik::MissionObjectiveInputs{});
        if (start) host->start_level();
        host->mission_calls.clear();
    }
    RuntimeObjectHandle object(std::uint32_t id) const {
        return host->objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
    }
    std::string object_text(std::uint32_t id) const {
        return MissionScriptHost::value_text(Value{object(id)});
    }
    // The label of the first logged call, then the value of every call.
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        if (!host->mission_calls.empty()) out.push_back(host->mission_calls.front().activity);
        for (const auto& call : host->mission_calls) out.push_back(call.arguments.at(0));
        return out;
    }
};

const std::string kNull = "\"runtime 0:0/0\"";

MissionScriptHost::ActorMessageReceiver actor_at(std::uint32_t id, bool controller) {
    return MissionScriptHost::ActorMessageReceiver{id, controller, std::nullopt, false};
}

TEST(MissionDeliveries, FieldsOfEveryDelivery) {
    struct Case {
        HandlerSpec handler;
        std::function<bool(Level&)> deliver;
        std::function<std::vector<std::string>(Level&)> log;  // label, 0, fields
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {{"DamageMsg", {"Damage", "Attacker", "Where", "Type"}},
         [](L l) { return l.host->deliver_damage(2, std::nullopt, -5, 3, 4); },
         [](L l) {
             return std::vector<std::string>{"DamageMsg -> 2", "0", "4294967291",
                                             l.object_text(1), "4", "3"};
         }},
        {{"DamageMsg", {"Damage", "Where", "Type"}},
         [](L l) { return l.host->deliver_unattributed_damage(std::nullopt, 9, 1, 2); },
         [](L) { return std::vector<std::string>{"DamageMsg -> 1", "0", "9", "2", "1"}; }},
        {{"DamageMsg", {"Damage", "Attacker", "Where", "Type"}},
         [](L l) { return l.host->deliver_object_damage(3, 2, 7, 5, 6); },
         [](L l) {
             return std::vector<std::string>{"DamageMsg -> 3", "0", "7", l.object_text(2), "6",
                                             "5"};
         }},
        {{"DamageMsg", {"Damage", "Attacker"}},
         [](L l) { return l.host->deliver_object_damage(5, std::nullopt, 1, 0, 0); },
         [](L l) { return std::vector<std::string>{"DamageMsg -> 5", "0", "1", l.object_text(1)}; }},
        {{"CrateInteractMsg", {"Taken", "Given", "Who"}},
         [](L l) { return l.host->deliver_crate_interact(7, -2, 5, std::nullopt); },
         [](L l) {
             return std::vector<std::string>{"CrateInteractMsg -2/5 -> 7 (backpack)", "0",
                                             "4294967294", "5", l.object_text(1)};
         }},
        {{"CrateInteractMsg", {"Taken", "Given", "Who"}},
         [](L l) {
             return l.host->deliver_received_crate_interact(16777223, 1, 2, l.object(2));
         },
         [](L l) {
             return std::vector<std::string>{"CrateInteractMsg received -> 7", "0", "1", "2",
                                             l.object_text(2)};
         }},
        {{"InventoryMsg", {"Taken", "Count", "Who"}},
         [](L l) { return l.host->deliver_inventory(16777223, 1, 3); },
         [](L l) {
             return std::vector<std::string>{"InventoryMsg 1 x3 -> 7 (backpack)", "0", "1", "3",
                                             l.object_text(1)};
         }},
        {{"InventoryMsg", {"Taken", "Count", "Who"}},
         [](L l) {
             return l.host->deliver_received_inventory(7, 0, 2, RuntimeObjectHandle{0, 2, 99});
         },
         [](L) {
             return std::vector<std::string>{"InventoryMsg received -> 7", "0", "0", "2", kNull};
         }},
        {{"MenuChoiceMsg", {"Choice", "Who"}},
         [](L l) { return l.host->deliver_menu_choice(4, 3, 0); },
         [](L) { return std::vector<std::string>{"MenuChoiceMsg -> 4", "0", "3", kNull}; }},
        {{"MenuChoiceMsg", {"Choice", "Who"}},
         [](L l) { return l.host->deliver_menu_choice(8, 1, 2); },
         [](L l) {
             return std::vector<std::string>{"MenuChoiceMsg -> 8", "0", "1", l.object_text(2)};
         }},
        {{"NotifyCheckpointMsg", {}},
         [](L l) { return l.host->deliver_notify_checkpoint(2); },
         [](L) { return std::vector<std::string>{"NotifyCheckpointMsg -> 2", "0"}; }},
        {{"OutOfAmmoMsg", {"Weapon"}},
         [](L l) { return l.host->deliver_out_of_ammo(6); },
         [](L) { return std::vector<std::string>{"OutOfAmmoMsg -> 1", "0", "6"}; }},
        {{"TimerExpiredMsg", {"IsPersonal"}},
         [](L l) { return l.host->deliver_timer_expired(2); },
         [](L) { return std::vector<std::string>{"TimerExpiredMsg -> 1", "0", "1"}; }},
        {{"WeaponVisChangeMsg", {"Visibility"}},
         [](L l) { return l.host->deliver_weapon_vis_change(1, std::nullopt); },
         [](L) { return std::vector<std::string>{"WeaponVisChangeMsg -> 1", "0", "1"}; }},
        {{"TimerExpiredMsg", {"IsPersonal"}},
         [](L l) {
             return l.host->deliver_actor_message_projected(
                 "TimerExpiredMsg", [] { return actor_at(8, false); }, 5);
         },
         [](L) { return std::vector<std::string>{"Message -> current actor", "0", "1"}; }},
        {{"RespawnMsg", {}},
         [](L l) {
             return l.host->deliver_actor_message_resolved(
                 "RespawnMsg", [] { return std::pair<std::uint32_t, bool>{2, true}; });
         },
         [](L) { return std::vector<std::string>{"Message -> current actor", "0"}; }},
        {{"AddCheckpointMsg", {}},
         [](L l) { return l.host->deliver_actor_message(1, "AddCheckpointMsg", [] { return false; }); },
         [](L) { return std::vector<std::string>{"Message -> current actor", "0"}; }},
        {{"Message", {}},
         [](L l) {
             return l.host->deliver_actor_message_retained("Message", [&l] {
                 return MissionScriptHost::RetainedActorReceiver{l.object(2), false, true};
             });
         },
         [](L) { return std::vector<std::string>{"Message -> retained actor", "0"}; }},
        {{"HotboxMsg", {"Action", "Who"}},
         [](L l) { return l.host->deliver_hotbox_to_actor(2, 12); },
         [](L l) {
             return std::vector<std::string>{"HotboxMsg 12 -> actor 2", "0", "12",
                                             l.object_text(2)};
         }},
        {{"Message", {}},
         [](L l) {
             return l.host->deliver_controller_message(l.host->objects.registry.lookup(2), false);
         },
         [](L) { return std::vector<std::string>{"Message -> exact controller", "0"}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler.message);
        Level handled(std::vector<HandlerSpec>{c.handler});
        EXPECT_TRUE(c.deliver(handled));
        EXPECT_EQ(handled.log(), c.log(handled));
        EXPECT_EQ(handled.host->activity, "running");
        // No handler of that message: the game's own receiver acts.
        Level unhandled(std::vector<HandlerSpec>{{"Unrelated", {}}});
        EXPECT_FALSE(c.deliver(unhandled));
        EXPECT_TRUE(unhandled.host->mission_calls.empty());
    }
}

TEST(MissionDeliveries, BeforeTheStart) {
    struct Case {
        std::function<bool(MissionScriptHost&)> deliver;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](MissionScriptHost& h) { return h.deliver_damage(2, 1, 1, 0, 0); },
         "DamageMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_crate_interact(7, 1, 1, std::nullopt); },
         "CrateInteractMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_inventory(7, 1, 1); },
         "InventoryMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_menu_choice(2, 1, 0); },
         "MenuChoiceMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_timer_expired(1); },
         "TimerExpiredMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_weapon_vis_change(1, 99); },
         "WeaponVisChangeMsg before the mission scripts started"},
        {[](MissionScriptHost& h) { return h.deliver_plain_actor_message(2, [] { return true; }); },
         "Actor Message before the mission scripts started"},
        {[](MissionScriptHost& h) {
             return h.deliver_actor_message_projected(
                 "TimerExpiredMsg", [] { return actor_at(0, false); });
         },
         "Unsupported queued actor script message type"},
        {[](MissionScriptHost& h) {
             return h.deliver_actor_message_retained("AddCheckpointMsg", nullptr);
         },
         "Unsupported queued actor script message type"},
        {[](MissionScriptHost& h) { return h.deliver_hotbox_to_actor(2, 1); },
         "HotboxMsg before the mission scripts started"},
        {[](MissionScriptHost& h) {
             return h.deliver_controller_message(RuntimeObjectHandle{}, false);
         },
         "Controller Message before the mission scripts started"},
    };
    for (const Case& c : cases) {
        Level level(std::vector<HandlerSpec>{{"Message", {}}}, false);
        level.host->activity = "before";
        EXPECT_EQ(error_of([&] { c.deliver(*level.host); }), c.error);
        EXPECT_EQ(level.host->activity, "before") << c.error;
    }
}

TEST(MissionDeliveries, RefusalsOfStartedDeliveries) {
    struct Case {
        std::function<bool(Level&)> deliver;
        std::string error;
        std::string activity;  // "running" once the message was being dispatched
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {[](L l) {
             l.host->objects.registry.project_controller(1, 1);  // the player now reads "ai"
             return l.host->deliver_damage(std::nullopt, 2, 1, 0, 0);
         },
         "DamageMsg to a record that is not an actor controller (props are not hosted): 1",
         "before"},
        {[](L l) { return l.host->deliver_damage(3, 2, 1, 0, 0); },
         "DamageMsg to a record that is not an actor controller (props are not hosted): 3",
         "before"},
        {[](L l) { return l.host->deliver_damage(2, 7, 1, 0, 0); },
         "DamageMsg attacker record that is not hosted: 7", "before"},
        {[](L l) { return l.host->deliver_object_damage(7, 2, 1, 0, 0); },
         "Object DamageMsg to a record that is not a GOB:/NIE:/NIL: object: 7", "before"},
        {[](L l) { return l.host->deliver_object_damage(3, 99, 1, 0, 0); },
         "Object DamageMsg attacker record that is not hosted: 99", "before"},
        {[](L l) { return l.host->deliver_crate_interact(16777223 + 1, 1, 1, std::nullopt); },
         "Receiver outside the population: 16777224", "before"},
        {[](L l) { return l.host->deliver_crate_interact(2, 1, 1, std::nullopt); },
         "CrateInteractMsg to a record that is not a backpack: 2", "before"},
        {[](L l) { return l.host->deliver_inventory(0x01000002u, 1, 1); },
         "InventoryMsg to a record that is not a backpack: 16777218", "before"},
        {[](L l) { return l.host->deliver_menu_choice(77, 1, 0); },
         "Receiver outside the population: 77", "before"},
        {[](L l) { return l.host->deliver_notify_checkpoint(8); },
         "NotifyCheckpointMsg to a record that is not an actor controller: 8", "before"},
        {[](L l) {
             return l.host->deliver_actor_message_projected(
                 "Message", [] { return actor_at(8, true); });
         },
         "Actor Message to a non-actor script receiver: 8", "running"},
        {[](L l) { return l.host->deliver_actor_message(2, "Message", nullptr); },
         "Actor Message without its script projection service", "before"},
        {[](L l) { return l.host->deliver_hotbox_to_actor(3, 1); },
         "HotboxMsg to a non-actor record: 3", "before"},
        {[](L l) { return l.host->deliver_controller_message(l.object(2), false); },
         "Controller Message requires a controller target", "before"},
        // A handler that raises leaves the label at "running" too.
        {[](L l) {
             return l.host->deliver_actor_message_resolved(
                 "RespawnMsg", [] { return std::pair<std::uint32_t, bool>{2, false}; });
         },
         "", "running"},
    };
    for (const Case& c : cases) {
        Level level(std::vector<HandlerSpec>{{"RespawnMsg", {"!"}}, {"Message", {}}});
        level.host->activity = "before";
        const std::string error = error_of([&] { c.deliver(level); });
        if (c.error.empty()) {
            EXPECT_NE(error.find("Message getter is not answered: Missing(RespawnMsg)"),
                      std::string::npos)
                << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(level.host->activity, c.activity) << c.error;
    }
}

TEST(MissionDeliveries, ActorResolutionAndQuietAnswers) {
    Level level(std::vector<HandlerSpec>{{"Message", {}}, {"WeaponVisChangeMsg", {}}});
    MissionScriptHost& host = *level.host;
    // Two spawned NPCs share actor 50: the smaller key receives.
    host.add_spawned_npc(31, 50);
    host.add_spawned_npc(30, 50);
    EXPECT_TRUE(host.deliver_actor_message_projected(
        "Message", [] { return actor_at(50, false); }));
    // The handler's receiver was the object handle of record 30, a GOBJ.
    EXPECT_EQ(host.mission_calls.back().activity, "Message -> current actor");
    EXPECT_EQ(host.actor_receiver(level.object(30), false, false).type_name, "GOBJ");
    EXPECT_EQ(host.actor_receiver(level.object(30), false, true).type_name, "NPC");
    EXPECT_EQ(host.actor_receiver(level.object(1), true, true).type_name, "GameGobjController");
    // A target that is not a registered remote player answers false at once,
    // even the player record.
    host.mission_calls.clear();
    EXPECT_FALSE(host.deliver_weapon_vis_change(1, 1));
    EXPECT_TRUE(host.mission_calls.empty());
    // A stale controller answers false.
    EXPECT_FALSE(host.deliver_controller_message(RuntimeObjectHandle{1, 2, 99}, false));
    EXPECT_EQ(host.projected_actor_handle(std::nullopt), RuntimeObjectHandle{});
    EXPECT_EQ(host.projected_actor_handle(77), RuntimeObjectHandle{});
    EXPECT_EQ(host.projected_actor_handle(3), level.object(3));
}

}  // namespace mission_deliveries_test
