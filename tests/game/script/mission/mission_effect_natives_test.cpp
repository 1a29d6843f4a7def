/*
 * Drives the mission script's effect, checkpoint, animation and HUD natives through a small
 * in-memory level and checks what reaches the world, the host and the HUD settings. Each test
 * builds a Level, whose constructor declares the natives under short keys, opens the script and
 * hooks up the position callbacks. A native is then run by key, either through call(), after which
 * the recorded calls and the served flag are read, or through error(), which gives the refusal
 * text. The world effects are compared as recorded call strings, while the HUD test reads back
 * colours and fonts. Several tests reuse one Level and change it as they go, so the order of their
 * steps matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_interface_settings.h"
#include "hud_object.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_effect_natives_test {

using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::kTypeText;
using tovik::MissionScriptHost;
using tovik::MissionScriptWorld;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionNpcs;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// Handles of the two remote players. A is numerically smaller than B, which the checkpoint case
// relies on to tell handle order from registration order.
constexpr std::uint32_t kRemoteA = 0x02000020;
constexpr std::uint32_t kRemoteB = 0x03000021;

using tovik::test::real;
using tovik::test::word;

// Player 1 at (1, 1, 1), NPCs 2 at (2, 2, 2) and 4 (no position), crate 3,
// node 7 at (5, 6, 7); online with two remote players.
struct Level : tovik::test::MissionNativeLevel {
    // These type ids are member initialisers, so they are ready before the constructor body passes
    // them to declare().
    std::uint32_t gobj = object_type("GOBJ");
    std::uint32_t player = object_type("Player");
    std::uint32_t effect = enum_type("EffectName");
    std::uint32_t font = enum_type("FontType");

    // An offline level has no remote players. The online flag adds both of them and turns on the
    // network context once the script is open.
    explicit Level(bool online = false) {
        add(population.npcs, {1, 2, 4});
        add_object(3, 4);
        add_node(7, {5, 6, 7});
        const std::uint32_t F = kTypeFloat, I = kTypeInt;
        // The first name is the key that call() and error() take, the second is the native's
        // script name, then come the parameter types and the return type. Arguments in the tests
        // must follow this parameter order.
        declare("blast", "game::CreateBlast", {gobj, I, F, F, F}, kTypeNone);
        declare("tremor", "game::AddTremor", {gobj, F, F, F}, kTypeNone);
        declare("particle", "game::SpawnParticle", {effect, gobj}, kTypeNone);
        declare("light", "game::SpawnLight", {gobj, F, F}, kTypeNone);
        declare("shatter", "game::Shatter", {gobj, gobj}, kTypeNone);
        declare("blip", "game::SetRadarBlip", {gobj}, kTypeNone);
        declare("unblip", "game::ClearRadarBlip", {gobj}, kTypeNone);
        declare("end", "game::RequestLevelEnd", {}, kTypeNone);
        declare("checkpoints", "game::SetPlayersCheckpoint", {gobj, kTypeText}, kTypeNone);
        declare("checkpoint", "game::SetCheckpoint", {player, gobj, kTypeText}, kTypeNone);
        declare("animation", "game::LoadAnimation", {kTypeText}, kTypeNone);
        declare("text", "game::SetInterfaceTextColor", {I, I, I, F}, kTypeNone);
        declare("nv_text", "game::SetNVInterfaceTextColor", {I, I, I, F}, kTypeNone);
        declare("lock", "game::SetLockColor", {I, F, I, I, I}, kTypeNone);
        declare("nv_lock", "game::SetNVLockColor", {I, F, I, I, I}, kTypeNone);
        declare("pickup", "game::SetPickupTextColor", {I, I, I, F}, kTypeNone);
        declare("objective", "game::SetObjectiveColor", {I, I, I, F}, kTypeNone);
        declare("info_font", "game::SetInfoBarFont", {font}, kTypeNone);
        declare("interface_font", "game::SetInterfaceFont", {font}, kTypeNone);
        declare("objectives_font", "game::SetObjectivesFont", {font}, kTypeNone);
        // All declarations stand before this call, and the host is touched only after it.
        open();
        world.on_player_position = [] {
            return std::optional<MissionScriptWorld::Position>({1, 1, 1, 1});
        };
        // Only NPC 2 gets a position. NPC 4 exists in the population but yields nullopt, which is
        // what the tests for an NPC that the world does not host depend on. The player's position
        // comes from the separate callback above.
        npcs.on_position = [](std::uint32_t id) {
            return id == 2 ? std::optional<MissionScriptWorld::Position>({2, 2, 2, 1})
                           : std::nullopt;
        };
        if (online) {
            host->set_network_context(true, true);
            // B is registered before A on purpose: the expected checkpoint sends list A first, so
            // a result in registration order would fail.
            host->register_remote_player(kRemoteB);
            host->register_remote_player(kRemoteA);
        }
    }
};

// One row per world effect: the world's calls with their arguments, and the
// served flag while the world leaves the service to its default (false).
TEST(MissionEffectNatives, WorldCalls) {
    // The node's yaw is streamed into text rather than written as a literal, so the expected
    // checkpoint strings hold whatever yaw the fixture's node has. The temporary Level lives until
    // the end of the streaming statement, so its node is still valid while it is read.
    std::ostringstream yaw_text;
    yaw_text << tovik::node_yaw(Level().population.nodes[0]);
    const std::string yaw = yaw_text.str();
    struct Case {
        std::string what;
        bool online;
        std::string key;
        // A function instead of ready values, because object and component handles have to come
        // from the Level that runs the case, and that is built later in the loop.
        std::function<std::vector<Value>(Level&)> arguments;
        std::vector<std::string> calls;
    };
    using L = Level&;
    // Only these calls are compared. Both the plain and the _at form of particle and light are
    // listed, so an effect that takes the wrong route, or both routes, shows up as a mismatch.
    const std::vector<std::string> watched = {
        "create_blast",      "add_tremor",     "spawn_particle", "spawn_particle_at",
        "spawn_light",       "spawn_light_at", "shatter",        "set_radar_blip",
        "request_level_end", "add_checkpoint", "send_checkpoint"};
    const std::vector<Case> cases = {
        {"blast",
         false,
         "blast",
         [](L l) {
             return std::vector{l.object(3), word(2), real(1), real(2), real(3)};
         },
         {"create_blast(3, 2, 1, 2, 3)"}},
        {"tremor",
         false,
         "tremor",
         [](L l) {
             return std::vector{l.object(3), real(0.5f), real(1), real(9)};
         },
         {"add_tremor(3, 0.5, 1, 9)"}},
        {"particle at the player",
         false,
         "particle",
         [](L l) {
             // The effect number is cut to its low byte: 0x104 is 260, and 260 - 256 leaves the 4
             // in the expected call. Actors take the _at form with their position, while the crate
             // below is passed by id alone.
             return std::vector{word(0x104), l.object(1)};
         },
         {"spawn_particle_at(1, (1, 1, 1, 1), 4)"}},
        {"particle at an NPC",
         false,
         "particle",
         [](L l) {
             return std::vector{word(4), l.object(2)};
         },
         {"spawn_particle_at(2, (2, 2, 2, 1), 4)"}},
        {"particle at a crate",
         false,
         "particle",
         [](L l) {
             return std::vector{word(4), l.object(3)};
         },
         {"spawn_particle(3, 4)"}},
        {"light at a crate",
         false,
         "light",
         [](L l) {
             return std::vector{l.object(3), real(3), real(4)};
         },
         {"spawn_light(3, 3, 4)"}},
        {"light at the player",
         false,
         "light",
         [](L l) {
             return std::vector{l.object(1), real(3), real(4)};
         },
         {"spawn_light_at(1, (1, 1, 1, 1), 3, 4)"}},
        {"shatter by an NPC",
         false,
         "shatter",
         [](L l) {
             // The position and id after the crate's come from the second argument, the NPC that
             // does the breaking, and not from the crate.
             return std::vector{l.object(3), l.object(2)};
         },
         {"shatter(3, (2, 2, 2, 1), 2, false)"}},
        // A LAN partner who walks into a box the host's scripts answer
        // breaks the glass where its figure stands here; one whose figure is
        // not placed yet breaks nothing, and the host's level plays on.
        {"shatter by a remote player",
         true,
         "shatter",
         [](L l) {
             // The position (3, 4, 5, 1) comes from the remote position callback set in the loop
             // below, which knows only this player.
             return std::vector{l.object(3), l.object(kRemoteA)};
         },
         {"shatter(3, (3, 4, 5, 1), " + std::to_string(kRemoteA) + ", false)"}},
        {"shatter by a remote player without a figure",
         true,
         "shatter",
         [](L l) {
             return std::vector{l.object(3), l.object(kRemoteB)};
         },
         {}},
        {"radar blip of the player's controller",
         false,
         "blip",
         [](L l) { return std::vector{l.component(1)}; },
         {"set_radar_blip(1, true)"}},
        {"clear a blip",
         false,
         "unblip",
         [](L l) { return std::vector{l.object(3)}; },
         {"set_radar_blip(3, false)"}},
        {"level end",
         false,
         "end",
         [](L) { return std::vector<Value>{}; },
         {"request_level_end(0)"}},
        {"every player's checkpoint",
         true,
         "checkpoints",
         [](L l) {
             // The checkpoint is added once to the local world and then sent to none, A and B in
             // that order. The node's position carries 0 as its fourth number, where the actors'
             // positions carry 1.
             return std::vector{l.object(7), Value{std::string("cp")}};
         },
         {"add_checkpoint(7, (5, 6, 7, 0), " + yaw + ", \"cp\")",
          "send_checkpoint(none, 7, \"cp\")",
          "send_checkpoint(" + std::to_string(kRemoteA) + ", 7, \"cp\")",
          "send_checkpoint(" + std::to_string(kRemoteB) + ", 7, \"cp\")"}},
        {"a remote player's checkpoint",
         true,
         "checkpoint",
         [](L l) {
             // A checkpoint for a remote player is only sent to that player; the local world gets
             // no add_checkpoint.
             return std::vector{l.component(kRemoteA), l.object(7), Value{std::string("cp")}};
         },
         {"send_checkpoint(" + std::to_string(kRemoteA) + ", 7, \"cp\")"}},
        {"the local player's checkpoint",
         true,
         "checkpoint",
         [](L l) {
             // For the local player the checkpoint is added here and sent with none as the
             // receiver. The two remote players get nothing, although the level is online.
             return std::vector{l.component(1), l.object(7), Value{std::string("cp")}};
         },
         {"add_checkpoint(7, (5, 6, 7, 0), " + yaw + ", \"cp\")",
          "send_checkpoint(none, 7, \"cp\")"}},
    };
    for (const Case& c : cases) {
        // A fresh level for each row keeps recorded calls and registered objects from leaking into
        // the next one.
        Level level(c.online);
        // Returning nullopt for B is what makes it the player without a figure.
        level.world.on_remote_player_position = [](std::uint32_t id) {
            return id == kRemoteA ? std::optional<MissionScriptWorld::Position>({3, 4, 5, 1})
                                  : std::nullopt;
        };
        level.call(c.key, c.arguments(level));
        // The whole list is compared, so order, extra calls and missing calls all count; an empty
        // expectation means that none of the watched calls was made.
        EXPECT_EQ(level.world.calls_among(watched), c.calls) << c.what;
        EXPECT_FALSE(level.served()) << c.what;
    }
}

// Checks the refusal text of each bad argument. The later steps remove objects and the NPC service
// from the shared level, so they have to stay at the end.
TEST(MissionEffectNatives, Refusals) {
    Level level;
    // Taken while object 3 is still registered, so that the same handle can be passed again after
    // its removal.
    const Value crate = level.object(3);
    EXPECT_EQ(level.error("shatter", {level.object(3), level.object(3)}),
              "game::Shatter: the other GOBJ is not an actor (+e4 not hosted): 3");
    EXPECT_EQ(level.error("shatter", {level.object(3), level.object(4)}),
              "game::Shatter of an NPC the world does not host: 4");
    EXPECT_EQ(level.error("light", {level.object(4), real(1), real(1)}),
              "game::SpawnLight of an NPC the world does not host: 4");
    EXPECT_EQ(level.error("particle", {word(1), level.object(4)}),
              "game::SpawnParticle of an NPC the world does not host");
    EXPECT_EQ(level.error("blip", {level.component(2)}),
              "game::SetRadarBlip: an AI component handle as the GOBJ (not hosted)");
    EXPECT_EQ(level.error("checkpoints", {level.object(3), Value{std::string("cp")}}),
              "game::SetPlayersCheckpoint on a non-node record (001b3b60 reads node +80 / +8c): 3");
    // The text value sits in one of the float slots, so the argument's kind is refused although
    // the number of arguments is right.
    EXPECT_EQ(
        level.error("blast", {level.object(3), word(2), real(1), Value{std::string("x")}, real(3)}),
        "game::CreateBlast: a float argument is not a word");
    level.host->objects.registry.unregister(2);
    // An empty string means no refusal: the player still takes a light after NPC 2 has been
    // unregistered.
    EXPECT_EQ(level.error("light", {level.object(1), real(1), real(1)}), "");
    // Drops the calls recorded so far, so that the spawn_light check below covers only the call on
    // the removed crate.
    level.world.calls.clear();
    level.host->objects.registry.unregister(3);
    EXPECT_EQ(level.error("light", {crate, real(1), real(1)}),
              "game::SpawnLight without a live world object (00230660 calls its virtual +e4)");
    EXPECT_TRUE(level.world.calls_of("spawn_light").empty());
    // With no NPC service at all the refusal differs from the one above, where the service exists
    // but has no position for NPC 4.
    level.world.on_script_npcs = [] { return nullptr; };
    EXPECT_EQ(level.error("particle", {word(1), level.object(4)}),
              "game::SpawnParticle of an NPC while NPCs are not hosted");
}

// Loading is accepted while the host's activity is start_level and refused once it is running. A
// request is kept only when the world's loader answers.
TEST(MissionEffectNatives, LevelAnimations) {
    Level level;
    level.world.on_load_level_animation = [](const std::string& name) {
        return std::optional<tovik::LoadedAnimation>(
            tovik::LoadedAnimation{name, "clip", false, 7});
    };
    level.host->activity = "start_level";
    level.call("animation", {Value{std::string("wave")}});
    EXPECT_TRUE(level.served());
    // Without a loader the call passes with no refusal but is not served, and "nod" leaves no
    // entry, so the list still holds one request.
    level.world.on_load_level_animation = nullptr;
    level.call("animation", {Value{std::string("nod")}});
    EXPECT_FALSE(level.served());
    // ASSERT stops the test here on a wrong size, since the next line reads element 0.
    ASSERT_EQ(level.host->animation_requests.size(), 1u);
    EXPECT_EQ(level.host->animation_requests[0].key, "wave");
    level.host->activity = "running";
    EXPECT_EQ(level.error("animation", {Value{std::string("wave")}}),
              "game::LoadAnimation outside the script start (SKALEVEL.HOG is closed): wave");
}

// Runs the style natives in three states of the host: no tables, a loaded HUD, and the interface
// script's own record. The pointers set on the host decide where a call writes.
TEST(MissionEffectNatives, HudStyle) {
    Level level;
    // Outside the interface script and before the level load nothing holds
    // the tables.
    EXPECT_EQ(level.error("text", {word(255), word(128), word(0), real(0.5f)}),
              "game::SetInterfaceTextColor: the hud colour tables are not hosted outside the level "
              "load");
    EXPECT_EQ(level.error("lock", {word(1), real(1), word(1), word(1), word(1)}),
              "game::SetLockColor: the lock colour ramps are not hosted outside the level load");
    const MissionScriptHost::Colour objective = level.host->objective_colour;
    // Unlike the two colour calls above, this one and the objectives font raise no refusal without
    // tables; they go unserved and leave the host's values as they were.
    level.call("objective", {word(1), word(2), word(3), real(1)});
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.host->objective_colour, objective);
    level.call("objectives_font", {word(3)});
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.host->objectives_font, 1);

    // The level's HUD after the load.
    tovik::HudObject hud;
    level.host->hud = &hud;
    // Red, green and blue are divided by 255 and alpha is taken as given: 128 / 255 is 0.5019608,
    // and 0.5 stays 0.5. The night vision colour lands in slot 1, the normal one in slot 0.
    level.call("nv_text", {word(255), word(128), word(0), real(0.5f)});
    EXPECT_EQ(hud.interface_settings.text_colour(1),
              (tovik::HudColour{1.0f, 0.5019608f, 0.0f, 0.5f}));
    // Index 10 is dropped and not clamped: clamping to 9 would have left ones in the segment read
    // below.
    level.call("lock", {word(10), real(1), word(1), word(1), word(1)});
    EXPECT_EQ(hud.interface_settings.lock_segment(false, 9), (std::array<float, 4>{}));
    // The word 0xFFFFFFFF is read as the signed index -1, which is refused with an error and not
    // dropped like 10.
    EXPECT_EQ(level.error("lock", {word(static_cast<std::uint32_t>(-1)), real(1), word(1), word(1),
                                   word(1)}),
              "HUD 00260fb0: a negative lock colour index stores before the table (not hosted)");
    // The host only borrows this pointer. The hud local is declared after level and so is
    // destroyed first, which would leave the host pointing at a dead object.
    level.host->hud = nullptr;

    // The interface script's own record and font table.
    tovik::HudInterfaceSettings record;
    const std::vector<std::uint32_t> fonts = {100, 101, 102};
    // From here the calls write to this record, and font numbers can be looked up in the table set
    // next to it.
    level.host->interface_settings = &record;
    level.host->interface_fonts = &fonts;
    level.call("text", {word(255), word(128), word(0), real(0.5f)});
    // Lock colours are stored unscaled, the float first: index 3 receives {0, 9, 8, 7}. The same
    // call marks the night vision ramp as defined.
    level.call("nv_lock", {word(3), real(0), word(9), word(8), word(7)});
    // The pickup colour is kept on the host and not in the record, together with a flag that it
    // was set. 51 / 255 gives the 0.2 expected below.
    level.call("pickup", {word(255), word(0), word(51), real(1)});
    // Fonts are handled in different ways: the info bar keeps the low byte of 0x102, which is 2;
    // the interface font is looked up, so 1 becomes key 101; the objectives font stays the plain
    // number 2 on the host.
    level.call("info_font", {word(0x102)});
    level.call("interface_font", {word(1)});
    level.call("objectives_font", {word(2)});
    // Both pointers are cleared before the locals they point to go out of scope.
    level.host->interface_settings = nullptr;
    level.host->interface_fonts = nullptr;
    EXPECT_EQ(record.text_colour(0), (tovik::HudColour{1.0f, 0.5019608f, 0.0f, 0.5f}));
    EXPECT_EQ(record.lock_segment(true, 3), (std::array<float, 4>{0, 9, 8, 7}));
    EXPECT_TRUE(record.night_vision_ramp_defined());
    EXPECT_EQ(level.host->pickup_text_colour, (MissionScriptHost::Colour{1.0f, 0.0f, 0.2f, 1.0f}));
    EXPECT_TRUE(level.host->pickup_text_colour_set);
    EXPECT_EQ(record.info_bar_font(), 2);
    EXPECT_EQ(record.interface_font_key(), 101u);
    EXPECT_EQ(level.host->objectives_font, 2);
    // The normal text colour went to the record alone, so slot 0 of the HUD still has its default
    // value.
    EXPECT_EQ(hud.interface_settings.text_colour(0), (tovik::HudColour{}));
}

}  // namespace mission_effect_natives_test
