/*
 * Calls the player, timer, objective, weapon and reset natives by their script signatures and
 * checks where each call ends up. A Level builds a small script that only declares natives, and
 * its call() passes one of those declarations with arguments to the host. The host's effects come
 * back along three recorded paths: the recording world, the recording NPC interface, and the
 * callbacks that install_callbacks() sets, which write to the level's log. The tests compare those
 * records as text, so both the spelling and the order of entries matter. Refused calls are checked
 * by their exact error text and by an empty log.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_player_natives_test {

using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionNpcs;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// Type number given to the key parameters in the declarations below. The tests pass a std::string
// there for a real key and the word 0 for a null one.
constexpr std::uint32_t kText = 7;

Value word(std::uint32_t w) {
    return Value{w};
}
// A script word holds a float as its raw bits, so the value is reinterpreted and not converted:
// 1.0f travels as 0x3F800000, while word(1) would be the integer 1.
Value seconds(float s) {
    return Value{std::bit_cast<std::uint32_t>(s)};
}

// Player 1, NPC 2, object 3; remote player 9 in a network game.
struct Level {
    // The recorders and the population are declared before the host, so they are constructed
    // earlier and destroyed later than the host that is built on them.
    RecordingMissionWorld world;
    RecordingMissionNpcs npcs;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    // Has to stay above the two type numbers below: members are initialised in declaration order,
    // and both initialisers call this builder.
    ScriptBuilder b;
    std::uint32_t gobj = b.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
    std::uint32_t player = b.type(tovik::ScriptType{"Player", false, std::nullopt, {}});
    // Maps a short test key to the function number the builder returned. Overloads share one
    // script name, so "global1" and "global2" both name game::StartGlobalTimer and differ only in
    // their parameters.
    std::map<std::string, std::uint32_t> declared;
    Script script;
    std::vector<std::string> log;  // the installed callbacks' calls

    Level() {
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        population.objects.resize(1);
        population.objects[0].id = 3;
        // The host gets no scripts of its own, because call() hands it the level's script
        // explicitly.
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, tovik::MissionObjectiveInputs{});
        const auto declare = [this](const std::string& key, const std::string& name,
                                    std::vector<std::uint32_t> params, std::uint32_t result) {
            declared[key] = b.native(name, std::move(params), result);
        };
        declare("objective", "game::IsObjectiveComplete", {gobj, kText}, kTypeInt);
        declare("global2", "game::StartGlobalTimer", {kTypeFloat, kText}, kTypeNone);
        declare("global1", "game::StartGlobalTimer", {kTypeFloat}, kTypeNone);
        declare("personal3", "game::SetPersonalTimer", {gobj, kTypeFloat, kText}, kTypeNone);
        declare("personal2", "game::SetPersonalTimer", {gobj, kTypeFloat}, kTypeNone);
        declare("respawn", "game::ReSpawn", {player}, kTypeNone);
        declare("invulnerability", "game::SetPlayerInvulnerability", {kTypeInt}, kTypeNone);
        declare("invulnerable", "SetInvulnerable", {player, kTypeInt}, kTypeNone);
        declare("add_weapon", "AddWeapon", {player, kTypeInt}, kTypeNone);
        declare("remove_weapon", "RemoveWeapon", {player, kTypeInt}, kTypeNone);
        declare("max_npcs", "SetMaxActiveNpcCount", {player, kTypeInt}, kTypeNone);
        declare("jump1", "game::EnableSuperJump", {gobj}, kTypeNone);
        declare("toss2", "game::ActivateBodyToss", {gobj, kTypeInt}, kTypeNone);
        declare("reset", "game::ResetLevel", {}, kTypeNone);
        declare("backpacks", "game::RemoveAllBackpacks", {}, kTypeNone);
        // Built once every native is declared, since the numbers kept in the map index this
        // script's function list.
        script = b.build();
        // The lambda keeps a pointer to this Level, so a Level must stay at the address where it
        // was constructed.
        world.on_script_npcs = [this] { return &npcs; };
    }
    // The network context comes first, as the host refuses to register a remote player outside a
    // network game.
    void go_online() {
        host->set_network_context(true, true);
        host->register_remote_player(9);
    }
    // Kept out of the constructor so that a test can also see how the host behaves while no
    // callback is set.
    void install_callbacks() {
        // Reports just the key "done" as complete and logs each query, which lets a test prove
        // that a call was answered without asking.
        host->objective_query = [this](const std::string& key) {
            log.push_back("objective " + key);
            return key == "done";
        };
        host->start_global_timer = [this](float s, std::optional<std::string> key) {
            // std::to_string prints a float with six decimals, so 2.5 is logged as "2.500000"; a
            // missing key is logged as "none".
            log.push_back("global " + std::to_string(s) + " " + key.value_or("none"));
        };
        host->set_personal_timer = [this](std::uint32_t id, float s,
                                          std::optional<std::string> key) {
            log.push_back("personal " + std::to_string(id) + " " + std::to_string(s) + " " +
                          key.value_or("none"));
        };
        host->send_super_jump = [this](std::uint32_t id, bool on) {
            log.push_back("jump " + std::to_string(id) + " " + (on ? "on" : "off"));
        };
        host->send_body_toss = [this](std::uint32_t id, bool on) {
            log.push_back("toss " + std::to_string(id) + " " + (on ? "on" : "off"));
        };
        host->send_max_active_npcs = [this](std::uint32_t id, std::uint32_t count) {
            log.push_back("max " + std::to_string(id) + " " + std::to_string(count));
        };
    }
    // Looks an id up with the projection bit set, giving the handle of the game object.
    // component() looks up the same id without the bit and gives a different handle, and the
    // natives do not take one for the other: jump1 accepts object(2) but refuses component(1).
    Value object(std::uint32_t id) const {
        return Value{
            host->objects.registry.lookup(id | tovik::RuntimeObjectRegistry::kProjectionBit)};
    }
    Value component(std::uint32_t id) const { return Value{host->objects.registry.lookup(id)}; }
    // Both at() lookups throw on a wrong key or number, so a mistyped test key fails loudly and
    // does not run some other native.
    std::optional<Value> call(const std::string& key, std::vector<Value> arguments) {
        return host->call(script, script.functions.at(declared.at(key)), arguments);
    }
    // Describes the latest call only, and needs at least one earlier call because back() on an
    // empty list is undefined.
    bool served() const { return host->mission_calls.back().served; }
};

// Each row runs one native in a fresh level and lists every trace it should leave. A call can
// reach the world, a callback, both or neither, and the last column is the served flag, which is
// false for the rows that go through the world.
TEST(MissionPlayerNatives, ServicesAndCallbacks) {
    struct Case {
        const char* what;
        bool online;
        std::function<void(Level&)> call;
        std::vector<std::string> world;  // the world's and NPC interface's calls
        std::vector<std::string> log;
        bool served;
    };
    using L = Level&;
    const std::vector<Case> cases = {
        {"global timer with a key",
         false,
         [](L l) {
             l.call("global2", {seconds(2.5f), Value{std::string("t")}});
         },
         {},
         {"global 2.500000 t"},
         true},
        {"global timer without one",
         false,
         [](L l) { l.call("global1", {seconds(1)}); },
         {},
         {"global 1.000000 none"},
         true},
        {"personal timer",
         false,
         [](L l) {
             // The argument is a projected handle, yet the callback gets the plain id 3, without
             // the projection bit.
             l.call("personal2", {l.object(3), seconds(4)});
         },
         {},
         {"personal 3 4.000000 none"},
         true},
        {"respawn the local player offline",
         false,
         [](L l) { l.call("respawn", {l.component(1)}); },
         {"respawn_player()"},
         {},
         false},
        {"respawn the local player online",
         true,
         [](L l) { l.call("respawn", {l.component(1)}); },
         {"respawn_player()", "send_respawn(none)"},
         {},
         false},
        {"respawn a remote player",
         true,
         [](L l) { l.call("respawn", {l.component(9)}); },
         {"send_respawn(9)"},
         {},
         false},
        {"invulnerability",
         false,
         [](L l) { l.call("invulnerability", {word(2)}); },
         {"set_player_invulnerable(true)"},
         {},
         false},
        {"invulnerable player",
         false,
         [](L l) {
             // The word 0 arrives as false, and the 2 in the row above as true, so the flag is a
             // test for non-zero and not for 1.
             l.call("invulnerable", {l.component(1), word(0)});
         },
         {"set_player_invulnerable(false)"},
         {},
         false},
        {"add a weapon",
         false,
         [](L l) {
             l.call("add_weapon", {l.component(1), word(12)});
         },
         {"add_player_weapon(12)"},
         {},
         false},
        {"remove a weapon",
         false,
         [](L l) {
             l.call("remove_weapon", {l.component(1), word(12)});
         },
         {"remove_player_weapon(12)"},
         {},
         false},
        {"local NPC limit",
         false,
         [](L l) {
             // Leaves no trace in the world or the log: the limit for the local player is stored
             // in the host, where the loop below looks for 5.
             l.call("max_npcs", {l.component(1), word(5)});
         },
         {},
         {},
         true},
        {"remote NPC limit",
         true,
         [](L l) {
             // The limit of remote player 9 is sent through the callback instead, and the host's
             // own limit stays at -1.
             l.call("max_npcs", {l.component(9), word(5)});
         },
         {},
         {"max 9 5"},
         true},
        {"super jump on by default",
         true,
         [](L l) { l.call("jump1", {l.object(2)}); },
         {"enable_super_jump(2, true)"},
         {"jump 2 on"},
         false},
        {"super jump offline sends nothing",
         false,
         [](L l) { l.call("jump1", {l.object(1)}); },
         {"enable_super_jump(1, true)"},
         {},
         false},
        {"body toss of an AI controller",
         false,
         [](L l) {
             // For an NPC the world only supplies the NPC interface, which then gets the toss with
             // the raw word 1.
             l.call("toss2", {l.component(2), word(1)});
         },
         {"script_npcs()", "activate_body_toss(2, 1)"},
         {},
         false},
        {"body toss of the player",
         true,
         [](L l) {
             // For the player the toss goes to the world as a bool, and because this row is online
             // it is sent as well.
             l.call("toss2", {l.object(1), word(0)});
         },
         {"activate_body_toss(1, false)"},
         {"toss 1 off"},
         false},
        {"reset", false, [](L l) { l.call("reset", {}); }, {"reset_level()"}, {}, false},
        {"backpacks",
         false,
         [](L l) { l.call("backpacks", {}); },
         {"remove_all_backpacks()"},
         {},
         false},
    };
    // Only these world calls are compared, so other calls the host makes to the world do not
    // disturb the expected lists.
    const std::vector<std::string> watched = {
        "respawn_player",       "send_respawn",      "set_player_invulnerable", "add_player_weapon",
        "remove_player_weapon", "enable_super_jump", "activate_body_toss",      "reset_level",
        "remove_all_backpacks", "script_npcs"};
    for (const Case& c : cases) {
        Level level;
        if (c.online) level.go_online();
        level.install_callbacks();
        c.call(level);
        // World calls come first and the NPC interface's are appended, so the joined list shows
        // order within each recorder but not between the two.
        std::vector<std::string> calls = level.world.calls_among(watched);
        for (const std::string& call : level.npcs.calls_of("activate_body_toss")) {
            calls.push_back(call);
        }
        EXPECT_EQ(calls, c.world) << c.what;
        EXPECT_EQ(level.log, c.log) << c.what;
        EXPECT_EQ(level.served(), c.served) << c.what;
        // The one row that changes the host's limit is found by its label, so renaming that label
        // also changes what is expected here; the other rows must leave -1.
        const bool local_limit = std::string(c.what) == "local NPC limit";
        EXPECT_EQ(level.host->max_active_npcs, local_limit ? 5 : -1) << c.what;
    }
}

TEST(MissionPlayerNatives, ObjectiveQuery) {
    Level level;
    const Value done{std::string("done")};
    // Runs before the callbacks are installed: without a record to ask, the query is an error and
    // not a plain "not complete".
    EXPECT_EQ(error_of([&] {
                  level.call("objective", {level.object(1), done});
              }),
              "unhosted(0x00333b10): game::IsObjectiveComplete needs the play agent record");
    level.install_callbacks();
    const auto answer = [&](const char* key) {
        return std::get<std::uint32_t>(
            *level.call("objective", {level.object(1), Value{std::string(key)}}));
    };
    EXPECT_EQ(answer("done"), 1u);
    EXPECT_EQ(answer("open"), 0u);
    // Another object's objectives (a LAN partner's player) are not this
    // console's agent record's: not complete, without asking the record.
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("objective", {level.object(2), done})), 0u);
    // Two entries for three answered queries show that the one for object 2 never reached the
    // callback.
    EXPECT_EQ(level.log, (std::vector<std::string>{"objective done", "objective open"}));
}

TEST(MissionPlayerNatives, Refusals) {
    struct Case {
        std::function<void(Level&)> call;
        std::string error;
    };
    using L = Level&;
    // Made by hand and not by a registry lookup, so it stands for a handle whose object is not
    // live.
    const Value stale{RuntimeObjectHandle{0, 1, 99}};
    const std::vector<Case> cases = {
        // The stale handle is refused before the missing key.
        {[stale](L l) {
             l.call("objective", {stale, word(0)});
         },
         "game::IsObjectiveComplete (0032f5c0) without a live GOBJ"},
        {[](L l) {
             l.call("objective", {l.object(1), word(0)});
         },
         "game::IsObjectiveComplete (0032f5c0): a null key reaches 003fda40"},
        {[](L l) {
             // A null key in the two-argument form is refused, whereas the one-argument form has
             // no key to pass and is accepted.
             l.call("global2", {seconds(1), word(0)});
         },
         "game::StartGlobalTimer (0012f820) without a key string"},
        {[](L l) {
             l.call("personal3", {l.object(3), seconds(1), word(0)});
         },
         "game::SetPersonalTimer (00267810) without a key string"},
        {[stale](L l) {
             l.call("personal2", {stale, seconds(1)});
         },
         "game::SetPersonalTimer without a live GOBJ"},
        {[](L l) { l.call("respawn", {l.component(2)}); },
         "game::ReSpawn(Player) requires the local or a remote player's component"},
        {[](L l) {
             // Object 1 is the local player, but this is its projected handle and the native wants
             // the component.
             l.call("add_weapon", {l.object(1), word(1)});
         },
         "AddWeapon(Player) requires the local player's component"},
        {[](L l) {
             // The component is live but belongs to an NPC, so being live is not enough.
             l.call("max_npcs", {l.component(2), word(1)});
         },
         "SetMaxActiveNpcCount(Player) requires a live Player component"},
        {[](L l) { l.call("jump1", {l.component(1)}); }, "EnableSuperJump without a live GOBJ"},
        {[stale](L l) {
             l.call("toss2", {stale, word(1)});
         },
         "game::ActivateBodyToss without a live object"},
    };
    for (const Case& c : cases) {
        Level level;
        level.install_callbacks();
        EXPECT_EQ(error_of([&] { c.call(level); }), c.error);
        // The callbacks are installed, so an empty log proves that the refusal came before
        // anything was passed on.
        EXPECT_TRUE(level.log.empty()) << c.error;
    }
    // Without the timer callbacks the timer natives are unserved.
    Level level;
    level.call("global1", {seconds(1)});
    EXPECT_FALSE(level.served());
    level.call("personal2", {level.object(3), seconds(1)});
    EXPECT_FALSE(level.served());
}

// A level reset empties the HUD's radio log and its ticker.
TEST(MissionPlayerNatives, ResetLevelClearsThePdaListAndTheTicker) {
    Level l;
    tovik::HudObject hud;
    hud.add_pda_message("Kerr", "Go", [](const std::string&) { return std::nullopt; }, false);
    hud.post_ticker_notice("notice");
    l.host->hud = &hud;
    l.call("reset", {});
    EXPECT_TRUE(hud.pda_messages.empty());
    for (const auto& slot : hud.ticker_slots) EXPECT_FALSE(slot.in_use);
    // The counter-check: another level-wide native leaves the ticker alone. The reset freed every
    // slot, so the new notice is expected in slot 0.
    hud.post_ticker_notice("kept");
    l.call("backpacks", {});
    EXPECT_TRUE(hud.ticker_slots[0].in_use);
    // The HUD is declared after the level and is therefore destroyed first; clearing the pointer
    // keeps the host from holding a dangling one.
    l.host->hud = nullptr;
}

}  // namespace mission_player_natives_test
