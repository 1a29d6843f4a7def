/*
 * Checks that each call on SimulationScriptWorld reaches the handler, service or actor it belongs
 * to, and what it answers when nothing is installed. A table with one row per interface slot
 * drives the main test: each row runs once on a Fixture with its handler installed and once on a
 * bare one. Installed handlers write their arguments to the fixture's call log; for slots that the
 * world serves itself, actor_state reads the effect from the player, the NPC or the output. The
 * later tests cover state that one call cannot show, such as seed counting, hotbox enables,
 * recorded atmosphere effects and NPC lookup, and the last one covers the water sink.
 */
#include "simulation_script_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_world.h"
#include "actor_world_random.h"
#include "error_text.h"
#include "solo_actor_simulation.h"

namespace simulation_script_world_test {
namespace {

using tovik::HotboxBounds;
using tovik::MissionScriptWorld;
using tovik::play::SimulationScriptWorld;
using tovik::test::error_of;
using Position = MissionScriptWorld::Position;

// A world over an actor world with the player and one NPC actor; the
// handlers write what they were given to `calls`.
struct Fixture {
    // The members below depend on this order: the slots come from actors, and world is built from
    // the player's simulation, the random state and out. Handlers keep a reference to the fixture,
    // so it must stay where it was built.
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player_slot = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::uint64_t npc_slot = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    // The random state is shared with the actor world and not copied, which is why a seed set
    // through world can be read back from actors.
    SimulationScriptWorld world{actors.actor(player_slot), *actors.random_state(), out};
    std::vector<std::string> calls;

    tovik::SoloActorSimulation& player() { return actors.actor(player_slot); }
    tovik::SoloActorSimulation& npc() { return actors.actor(npc_slot); }
    void log(std::string text) { calls.push_back(std::move(text)); }
    std::string logged() const {
        std::string all;
        // Calls are joined with "; " in the order they came, so a row that triggers two handlers
        // also fixes their order.
        for (const std::string& call : calls) all += (all.empty() ? "" : "; ") + call;
        return all;
    }
    // The script NPC 9 is the second actor.
    void host_npcs() {
        // Both members are needed before an NPC call is served. Tests that leave this function out
        // see such calls answer false.
        world.actor_world = &actors;
        world.npc_actor_key = [this](std::uint32_t npc) -> std::optional<std::uint64_t> {
            // Script NPC 9 maps to the second actor's key; any other number gives no key, which
            // the world answers with false.
            if (npc == 9) return npc_slot;
            return std::nullopt;
        };
    }
};

std::string text(bool value) {
    return value ? "true" : "false";
}
template <class T>
std::string text(const std::optional<T>& value) {
    // An empty optional becomes "none", so a call that gave no answer can be told from one that
    // answered false or 0.
    if (!value) return "none";
    std::ostringstream made;
    // The branch is picked at compile time, since a Position and a TankObjectRef cannot be written
    // to a stream in the general way below.
    if constexpr (std::is_same_v<T, Position>) {
        made << value->x << "," << value->y << "," << value->z << "," << value->w;
    } else if constexpr (std::is_same_v<T, tovik::TankObjectRef>) {
        // The reference is printed in hex and the stream is set back to decimal for the object,
        // giving for example b0000002/66.
        made << std::hex << value->ref << std::dec << "/" << value->object;
    } else if constexpr (std::is_same_v<T, bool>) {
        // Without this branch a bool would be streamed as 1 or 0 and would not match the text of
        // the plain bool overload.
        made << (*value ? "true" : "false");
    } else {
        made << *value;
    }
    return made.str();
}
// Overload for the service getters. A pointer converts to const void* in preference to bool, so
// these do not end up in the bool version. The rows install the fixture's own address cast to the
// service type, which is enough because the tests just compare it with null.
std::string text(const void* pointer) {
    return pointer == nullptr ? "null" : "set";
}

struct Case {
    // Must equal the row's place in the table plus one; the test uses it to look up the slot's
    // name and to pick the state to read.
    int slot;
    // Installs the handler or service the slot needs (nothing for the slots
    // the world serves itself).
    std::function<void(Fixture&)> install;
    // Runs against both the prepared and the bare fixture, so anything it does beyond the tested
    // call happens in both.
    std::function<std::string(Fixture&)> call;
    std::string answer;     // with the handler installed
    // Compared with the call log if that has any text, otherwise with what actor_state returns for
    // the slot. An empty string means that neither shows anything.
    std::string forwarded;  // what reached the target (calls, or the actor's state)
    // Often the same as answer for slots the world serves itself. For slot 68 it is the text of an
    // exception, with "error " in front.
    std::string unserved;   // the answer without the handler
};

std::string queued(Fixture& f) {
    // Counts the messages waiting on the player. On a fresh fixture one successful request gives
    // "queued 1".
    return "queued " + std::to_string(f.player().queued_messages());
}

// Four different values, one of them negative and one fractional, so a swapped or lost component
// shows up in the text 1.5,2,-3,1.
const Position kAt{1.5f, 2.0f, -3.0f, 1.0f};
const HotboxBounds kBox{{0, 0, 0}, {1, 1, 1}};

// Every slot of the interface but the destructor, in slot order.
std::vector<Case> cases() {
    // Rows without an install function are served by the world itself. Their two answers agree,
    // apart from slot 7, whose row is left empty and skipped.
    std::vector<Case> all = {
        {1,
         [](Fixture& f) {
             f.world.body_toss_handler = [&f](std::uint32_t o, bool on) {
                 f.log("toss " + std::to_string(o) + " " + text(on));
                 // Answers true, against false without a handler, so the result shows that the
                 // handler's value is passed back.
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.activate_body_toss(12, true)); }, "true",
         "toss 12 true", "false"},
        {2,
         [](Fixture& f) {
             f.world.super_jump_handler = [&f](std::uint32_t o, bool on) {
                 f.log("jump " + std::to_string(o) + " " + text(on));
                 // Answers false, which is also the answer without a handler. In this row the
                 // logged text alone shows that the call arrived.
                 return false;
             };
         },
         [](Fixture& f) { return text(f.world.enable_super_jump(13, false)); }, "false",
         "jump 13 false", "false"},
        {3, [](Fixture& f) { f.world.hotbox_enables[40] = true; },
         [](Fixture& f) { return text(f.world.set_hotbox_enabled(40, false)); }, "true",
         "map false", "false"},
        {4,
         [](Fixture& f) {
             // The returned index is the box's place in the list, not its id 41, so it can be used
             // directly to reach the box.
             const auto i = f.player().add_runtime_box(41, 0, {0, 0, 0}, {1, 1, 1});
             // An occupancy of 2 has to read as occupied. With no box 41 at all the slot answers
             // "none" and not false.
             f.player().hotboxes().boxes.at(i).occupancy = 2;
         },
         [](Fixture& f) { return text(f.world.hotbox_occupied(41)); }, "true", "", "none"},
        {5,
         [](Fixture& f) {
             // The box must exist first: on the bare fixture there is no box 42 to take the
             // message, and the call answers false.
             f.player().add_runtime_box(42, 0, {0, 0, 0}, {1, 1, 1});
         },
         [](Fixture& f) {
             return text(f.world.set_hotbox_interact_message(42, std::string("Open")));
         },
         "true", "Open", "false"},
        {6, nullptr, [](Fixture& f) { return text(f.world.create_runtime_hotbox(43, 9, kBox)); },
         "true", "box value -1", "true"},
        {7, nullptr, [](Fixture& f) { return std::to_string(f.world.next_random()); }, "", "", ""},
        {8, nullptr, [](Fixture& f) { return text(f.world.randomize_seed()); }, "0", "", "0"},
        {9, nullptr, [](Fixture& f) { return text(f.world.set_random_seed(5)); }, "true", "state 5",
         "true"},
        {10,
         [](Fixture& f) {
             f.world.atmosphere_handler = [&f](const MissionScriptWorld::AtmosphereEffect& e) {
                 f.log("atmosphere " + std::to_string(e.type));
                 // The answer is true with or without this handler, because an effect of type 21
                 // is otherwise recorded by the world. The log entry makes the difference.
                 return true;
             };
         },
         [](Fixture& f) {
             MissionScriptWorld::AtmosphereEffect e;
             // Type 21 is picked with care: type 22 needs a weather handler and would answer false
             // on the bare fixture.
             e.type = 21;
             return text(f.world.atmosphere_effect(e));
         },
         "true", "atmosphere 21", "true"},
        {11, nullptr, [](Fixture& f) { return text(f.world.add_checkpoint(3, kAt, 0.5f, "gate")); },
         "true", "queued 1", "true"},
        {12,
         [](Fixture& f) {
             f.world.path_trigger_notice_handler = [&f](std::uint32_t o, std::uint32_t a,
                                                        std::uint32_t b, std::uint32_t c,
                                                        std::uint32_t d) {
                 // The five arguments have different values, so two that were swapped on the way
                 // would change "path 7 1 2 3 4".
                 f.log("path " + std::to_string(o) + " " + std::to_string(a) + " " +
                       std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.send_path_trigger(7, 1, 2, 3, 4)); }, "true",
         "path 7 1 2 3 4", "false"},
        {13,
         [](Fixture& f) {
             f.world.respawn_notice_handler = [&f](std::optional<std::uint32_t> p) {
                 // The row passes no player, and the handler must see exactly that: "none", and
                 // not some default number.
                 f.log("respawn " + text(p));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.send_respawn(std::nullopt)); }, "true",
         "respawn none", "false"},
        {14,
         [](Fixture& f) {
             f.world.checkpoint_notice_handler = [&f](std::optional<std::uint32_t> p,
                                                      std::uint32_t n, const std::string& l) {
                 // The player is given here, as 2, so together with the respawn row above both
                 // states of the optional are covered.
                 f.log("checkpoint " + text(p) + " " + std::to_string(n) + " " + l);
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.send_checkpoint(2u, 5, "gate")); }, "true",
         "checkpoint 2 5 gate", "false"},
        {15, nullptr,
         [](Fixture& f) {
             // No handler is involved: the action becomes one message on the player's queue, which
             // actor_state reads as "queued 1".
             return text(f.world.player_node_action(4, 77, {0, 1, 2, 3, 0.5f}, 0));
         },
         "true", "queued 1", "true"},
        {16, nullptr,
         [](Fixture& f) {
             MissionScriptWorld::ActionRequest r;
             r.action = 4;
             r.time = 2;
             return text(f.world.player_object_action(r, 77, {}, 0));
         },
         "true", "queued 1", "true"},
        {17, [](Fixture& f) { f.host_npcs(); },
         [](Fixture& f) { return text(f.world.npc_object_action(9, 4, std::nullopt, 77, {}, 0)); },
         "true", "npc queued 1", "false"},
        {18, nullptr,
         [](Fixture& f) {
             // No NPC is named, so the order goes to the player. That is why it is served on the
             // bare fixture, unlike the slots that name NPC 9.
             MissionScriptWorld::ActionOrder o;
             o.action = 6;
             return text(f.world.perform_action(std::nullopt, o));
         },
         "true", "queued 1", "true"},
        {19, [](Fixture& f) { f.host_npcs(); },
         [](Fixture& f) { return text(f.world.stop_performing_action(9u)); }, "true",
         "npc queued 1", "false"},
        {20,
         [](Fixture& f) {
             f.world.radar_blip_handler = [&f](std::uint32_t o, bool on) {
                 // This handler returns nothing. The world itself answers true when one is
                 // installed and false when not.
                 f.log("blip " + std::to_string(o) + " " + text(on));
             };
         },
         [](Fixture& f) { return text(f.world.set_radar_blip(8, true)); }, "true", "blip 8 true",
         "false"},
        {21, [](Fixture& f) { f.world.npcs = reinterpret_cast<tovik::MissionScriptNpcs*>(&f); },
         [](Fixture& f) { return text(f.world.script_npcs()); }, "set", "", "null"},
        {22, [](Fixture& f) { f.world.pathed_objects = reinterpret_cast<tovik::PathWorld*>(&f); },
         [](Fixture& f) { return text(f.world.pathed_world()); }, "set", "", "null"},
        {23, [](Fixture& f) { f.world.lifts = reinterpret_cast<tovik::ElevatorWorld*>(&f); },
         [](Fixture& f) { return text(f.world.lift_world()); }, "set", "", "null"},
        {24, [](Fixture& f) { f.world.generators = reinterpret_cast<tovik::GeneratorWorld*>(&f); },
         [](Fixture& f) { return text(f.world.generator_world()); }, "set", "", "null"},
        {25, [](Fixture& f) { f.world.tanks = reinterpret_cast<tovik::ScriptTankList*>(&f); },
         [](Fixture& f) { return text(f.world.tank_list()); }, "set", "", "null"},
        {26, [](Fixture& f) { f.world.tank_host = reinterpret_cast<tovik::ScriptTankHost*>(&f); },
         [](Fixture& f) { return text(f.world.tank_services()); }, "set", "", "null"},
        {27, nullptr, [](Fixture& f) { return std::to_string(f.world.tank_address(0x12345678u)); },
         std::to_string(0x9C345678u), "", std::to_string(0x9C345678u)},
        {28,
         [](Fixture& f) {
             f.world.tank_target_handler = [&f](std::uint32_t o) {
                 f.log("target " + std::to_string(o));
                 // Passes the object number back inside the reference, so the answer b0000002/66
                 // proves that 66 made the round trip.
                 return tovik::TankObjectRef{0xB0000002u, o};
             };
         },
         [](Fixture& f) { return text(f.world.tank_target(66)); }, "b0000002/66", "target 66",
         "none"},
        {29, [](Fixture& f) { f.world.pathed_objects = reinterpret_cast<tovik::PathWorld*>(&f); },
         [](Fixture& f) { return text(f.world.runs_pathed_objects()); }, "true", "", "false"},
        {30,
         [](Fixture& f) {
             f.world.player_weapons_handler = [&f](std::int32_t a, std::int32_t b) {
                 // The second argument is -1 in the row, which checks that the sign survives the
                 // call.
                 f.log("weapons " + std::to_string(a) + " " + std::to_string(b));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_player_weapons(3, -1)); }, "true", "weapons 3 -1",
         "false"},
        {31,
         [](Fixture& f) {
             f.world.steal_weapons_handler = [&f](std::uint32_t b,
                                                  const MissionScriptWorld::WeaponSlots& s) {
                 // The three slots are written without separators, so {1, 2, 3} reads as 123 after
                 // the first number.
                 f.log("steal " + std::to_string(b) + " " + std::to_string(s[0]) +
                       std::to_string(s[1]) + std::to_string(s[2]));
                 return true;
             };
         },
         [](Fixture& f) {
             return text(f.world.steal_player_weapons(5, {1, 2, 3}));
         },
         "true", "steal 5 123", "false"},
        {32,
         [](Fixture& f) {
             f.world.blast_handler = [&f](std::uint32_t o, std::int32_t k, float a, float b,
                                          float c) {
                 // A stream is used since std::to_string would write 1.5 as 1.500000; streamed
                 // floats give 1.5 and 2, as the row expects.
                 std::ostringstream s;
                 s << "blast " << o << " " << k << " " << a << " " << b << " " << c;
                 f.log(s.str());
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.create_blast(4, 2, 1.5f, 2, 3)); }, "true",
         "blast 4 2 1.5 2 3", "false"},
        {33,
         [](Fixture& f) {
             f.world.tremor_handler = [&f](std::uint32_t o, float a, float b, float c) {
                 std::ostringstream s;
                 s << "tremor " << o << " " << a << " " << b << " " << c;
                 f.log(s.str());
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.add_tremor(4, 0.5f, 1, 2)); }, "true",
         "tremor 4 0.5 1 2", "false"},
        {34,
         [](Fixture& f) {
             f.world.spawn_particle_handler = [&f](std::uint32_t o, std::uint8_t e) {
                 // The effect is a std::uint8_t. std::to_string turns it into a number, where
                 // streaming it would write the character with code 7.
                 f.log("particle " + std::to_string(o) + " " + std::to_string(e));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.spawn_particle(4, 7)); }, "true", "particle 4 7",
         "false"},
        {35,
         [](Fixture& f) {
             f.world.spawn_particle_at_handler = [&f](std::uint32_t o, const Position& p,
                                                      std::uint8_t e) {
                 // The position is wrapped in an optional by hand because template deduction does
                 // not consider the conversion from a plain Position.
                 f.log("particle at " + std::to_string(o) + " " + text(std::optional<Position>(p)) +
                       " " + std::to_string(e));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.spawn_particle_at(4, kAt, 7)); }, "true",
         "particle at 4 1.5,2,-3,1 7", "false"},
        {36,
         [](Fixture& f) {
             f.world.spawn_light_handler = [&f](std::uint32_t o, float a, float b) {
                 std::ostringstream s;
                 s << "light " << o << " " << a << " " << b;
                 f.log(s.str());
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.spawn_light(4, 1, 2)); }, "true", "light 4 1 2",
         "false"},
        {37,
         [](Fixture& f) {
             f.world.spawn_light_at_handler = [&f](std::uint32_t o, const Position& p, float a,
                                                   float b) {
                 std::ostringstream s;
                 // Of the position just x is written, so this row would not notice a change in the
                 // other components; the row for slot 35 checks all four.
                 s << "light at " << o << " " << p.x << " " << a << " " << b;
                 f.log(s.str());
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.spawn_light_at(4, kAt, 1, 2)); }, "true",
         "light at 4 1.5 1 2", "false"},
        {38,
         [](Fixture& f) {
             f.world.shatter_handler = [&f](std::uint32_t g, const Position& p) {
                 f.log("shatter " + std::to_string(g) + " " + text(std::optional<Position>(p)));
                 return true;
             };
             // The second handler of this row. Its entry must follow the one from shatter_handler,
             // which fixes the order: break the object first, then send the notice. The handler
             // returns nothing, so the answer true comes from the first one.
             f.world.shatter_notice_handler = [&f](std::uint32_t g, std::uint32_t o, bool pl) {
                 f.log("shatter notice " + std::to_string(g) + " " + std::to_string(o) + " " +
                       text(pl));
             };
         },
         [](Fixture& f) { return text(f.world.shatter(30, kAt, 31, true)); }, "true",
         "shatter 30 1.5,2,-3,1; shatter notice 30 31 true", "false"},
        {39,
         [](Fixture& f) {
             f.world.fire_enable_handler = [&f](std::uint32_t o, bool on) {
                 f.log("fire " + std::to_string(o) + " " + text(on));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_fire_enabled(14, false)); }, "true",
         "fire 14 false", "false"},
        {40,
         [](Fixture& f) {
             f.world.particle_object_enable_handler = [&f](std::uint32_t o, bool on) {
                 f.log("particle object " + std::to_string(o) + " " + text(on));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_particle_object_enabled(15, true)); }, "true",
         "particle object 15 true", "false"},
        {41,
         [](Fixture& f) {
             f.world.particle_object_scale_handler = [&f](std::uint32_t o, float s) {
                 std::ostringstream m;
                 // 0.25 has an exact binary form, so the streamed text is free of rounding noise.
                 m << "scale " << o << " " << s;
                 f.log(m.str());
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.scale_particle_object(15, 0.25f)); }, "true",
         "scale 15 0.25", "false"},
        {42,
         [](Fixture& f) {
             f.world.sound_object_handler = [&f](std::uint32_t o, bool t) {
                 f.log("sound " + std::to_string(o) + " " + text(t));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.sound_object(16, true)); }, "true", "sound 16 true",
         "false"},
        {43,
         [](Fixture& f) {
             f.world.event_play_handler = [&f](std::uint32_t o, bool l) {
                 // Slots 43 to 48 all use object 17, so the first word of the log is what tells a
                 // call sent to the wrong event handler from the right one.
                 f.log("play " + std::to_string(o) + " " + text(l));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.play_event_object(17, true)); }, "true",
         "play 17 true", "false"},
        {44,
         [](Fixture& f) {
             f.world.event_reset_handler = [&f](std::uint32_t o) {
                 f.log("reset " + std::to_string(o));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.reset_event_object(17)); }, "true", "reset 17",
         "false"},
        {45,
         [](Fixture& f) {
             f.world.event_stop_handler = [&f](std::uint32_t o) {
                 f.log("stop " + std::to_string(o));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.stop_event_object(17)); }, "true", "stop 17",
         "false"},
        {46,
         [](Fixture& f) {
             f.world.event_end_state_handler = [&f](std::uint32_t o) {
                 f.log("end " + std::to_string(o));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.end_event_object(17)); }, "true", "end 17", "false"},
        {47,
         [](Fixture& f) {
             f.world.event_enable_handler = [&f](std::uint32_t o, bool on) {
                 f.log("enable " + std::to_string(o) + " " + text(on));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_event_object_enabled(17, false)); }, "true",
         "enable 17 false", "false"},
        {48,
         [](Fixture& f) {
             f.world.event_camera_handler = [&f](std::uint32_t o, bool d) {
                 f.log("camera " + std::to_string(o) + " " + text(d));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_event_camera(17, true)); }, "true",
         "camera 17 true", "false"},
        {49, nullptr,
         [](Fixture& f) {
             // The frame is set so that the text written to out can be told from one made at the
             // default frame; the expected line names frame 12.
             f.world.frame = 12;
             return text(f.world.request_level_end(0));
         },
         "true", "RequestLevelEnd at frame 12: state 0x13, 1 s fade-out\n", "true"},
        {50, nullptr,
         [](Fixture& f) { return text(f.world.player_position()).empty() ? "none" : "value"; },
         "value", "", "value"},
        {51,
         [](Fixture& f) {
             f.world.object_position_handler = [&f](std::uint32_t o) {
                 // The handler gets the object number and its position comes back unchanged, while
                 // without it the answer is "none" and not a zero position.
                 f.log("object at " + std::to_string(o));
                 return std::optional<Position>(kAt);
             };
         },
         [](Fixture& f) { return text(f.world.object_position(18)); }, "1.5,2,-3,1", "object at 18",
         "none"},
        {52,
         [](Fixture& f) {
             f.world.remote_player_position_handler = [&f](std::uint32_t o) {
                 // Uses a different word and number from the row above, so the two position
                 // handlers cannot be confused with each other.
                 f.log("remote at " + std::to_string(o));
                 return std::optional<Position>(kAt);
             };
         },
         [](Fixture& f) { return text(f.world.remote_player_position(19)); }, "1.5,2,-3,1",
         "remote at 19", "none"},
        {53, nullptr,
         [](Fixture& f) { return f.world.load_level_animation("wave") ? "value" : "none"; }, "none",
         "", "none"},
        {54, nullptr, [](Fixture& f) { return text(f.world.set_player_not_gasable(true)); }, "true",
         "flag 1", "true"},
        {55, nullptr, [](Fixture& f) { return text(f.world.set_player_invulnerable(true)); },
         "true", "invulnerable 1", "true"},
        {56, nullptr, [](Fixture& f) { return text(f.world.set_player_footstep_radius(2.5f)); },
         "true", "", "true"},
        {57, nullptr, [](Fixture& f) { return text(f.world.respawn_player()); }, "true", "queued 1",
         "true"},
        {58,
         [](Fixture& f) {
             f.world.force_holster_handler = [&f] {
                 f.log("holster");
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.force_player_holster()); }, "true", "holster",
         "false"},
        {59,
         [](Fixture& f) {
             f.world.hardpoint_handler = [&f](std::optional<std::uint32_t> n, std::uint8_t s,
                                              bool v) {
                 // The NPC is optional and is given as 9 here. The slot number goes through
                 // std::to_string, so it is written as 2.
                 f.log("hardpoint " + text(n) + " " + std::to_string(s) + " " + text(v));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.set_hardpoint_visible(9u, 2, false)); }, "true",
         "hardpoint 9 2 false", "false"},
        {60, nullptr, [](Fixture& f) { return text(f.world.push_current(0x2001)); }, "true",
         "stack 1 queued 0", "true"},
        {61, nullptr,
         [](Fixture& f) {
             // Pushes an entry first so that the pop has something to remove. Each fixture starts
             // with its own stack, so the push has to be part of the call.
             f.world.push_current(0x2001);
             return text(f.world.pop_current());
         },
         "true", "", "true"},
        {62,
         [](Fixture& f) {
             f.world.active_weapon_handler = [&f] {
                 f.log("active weapon");
                 // The number 4 is wrapped into the optional answer; without the handler it stays
                 // empty, which is not the same as weapon 0.
                 return 4u;
             };
         },
         [](Fixture& f) { return text(f.world.player_active_weapon()); }, "4", "active weapon",
         "none"},
        {63,
         [](Fixture& f) {
             f.world.add_weapon_handler = [&f](std::int32_t w) {
                 f.log("add " + std::to_string(w));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.add_player_weapon(6)); }, "true", "add 6", "false"},
        {64,
         [](Fixture& f) {
             f.world.remove_weapon_handler = [&f](std::int32_t w) {
                 f.log("remove " + std::to_string(w));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.remove_player_weapon(6)); }, "true", "remove 6",
         "false"},
        {65,
         [](Fixture& f) {
             f.world.remove_backpacks_handler = [&f] {
                 f.log("backpacks");
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.remove_all_backpacks()); }, "true", "backpacks",
         "false"},
        {66,
         [](Fixture& f) {
             f.world.reset_level_handler = [&f] {
                 f.log("reset level");
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.reset_level()); }, "true", "reset level", "false"},
        {67,
         [](Fixture& f) {
             f.world.player_body_switch_handler = [&f](bool r, std::uint32_t o) {
                 // Switching and restoring share one handler. The first argument tells them apart
                 // and is false for a switch, followed by the object 21.
                 f.log("player body " + text(r) + " " + std::to_string(o));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.switch_bodies(std::nullopt, 21)); }, "true",
         "player body false 21", "false"},
        {68,
         [](Fixture& f) {
             f.world.npc_body_switch_handler = [&f](bool r, std::uint32_t n, std::uint32_t o) {
                 // A restore passes true and has no object to name, so 0 arrives in its place:
                 // "npc body true 9 0".
                 f.log("npc body " + text(r) + " " + std::to_string(n) + " " + std::to_string(o));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.restore_body(9u)); }, "true", "npc body true 9 0",
         "error 001b46cc: 00391210 on an NPC's model without a figure"},
        {69,
         [](Fixture& f) {
             f.world.shock_to_death_handler = [&f](std::optional<std::uint32_t> n) {
                 // Given an NPC here; the optional lets the same handler take the player when no
                 // number is passed.
                 f.log("shock " + text(n));
                 return true;
             };
         },
         [](Fixture& f) { return text(f.world.shock_to_death(9u)); }, "true", "shock 9", "false"},
    };
    return all;
}

// What the slots the world serves itself did to the player (or the NPC).
std::string actor_state(Fixture& f, int slot) {
    tovik::SoloActorSimulation& p = f.player();
    // Called when the log is empty. Slots that leave nothing to read fall through to the empty
    // string, so a handler row whose handler was never reached also gets an empty string and fails
    // against its expected text.
    switch (slot) {
        case 3:
            // The install step put true into the map, so "map false" shows that the call wrote to
            // the existing entry.
            return "map " + text(f.world.hotbox_enables.at(40));
        case 5:
            // Dereferences two optionals, the box index and the text. That is valid here because
            // the install step made box 42 and the call gave it a text.
            return *p.hotboxes().boxes.at(*p.hotboxes().find_box(42)).text_value;
        case 6:
            // A box made through slot 6 starts with the value -1. The box is looked up by its id
            // 43, as the call hands back no index.
            return "box value " +
                   std::to_string(p.hotboxes().boxes.at(*p.hotboxes().find_box(43)).value);
        case 9:
            // Read from the actor world and not from the script world, which proves that the seed
            // 5 reached the shared state.
            return "state " + std::to_string(*f.actors.random_state());
        case 11:
        case 15:
        case 16:
        case 18:
        case 57:
            return queued(f);
        case 17:
        case 19:
            // Read from the NPC's own queue, so a message sent to the player by mistake would
            // leave this at 0.
            return "npc queued " + std::to_string(f.npc().queued_messages());
        case 49:
            return f.out.str();
        case 54:
            return "flag " + std::to_string(p.script_flag_1());
        case 55:
            return "invulnerable " + std::to_string(p.health().invulnerable);
        case 60:
            // Shows both numbers: the key goes onto the stack at once, and no message is queued
            // for it.
            return "stack " + std::to_string(p.active_world_objects().keys.size()) + " " +
                   queued(f);
        default:
            return "";
    }
}

TEST(SimulationScriptWorld, EverySlotForwardsToItsTargetAndAnswersTheDefaultWithoutIt) {
    const std::vector<Case> table = cases();
    // One slot of the interface, the destructor, has no row. A slot added to the interface makes
    // this fail until a row is written for it.
    ASSERT_EQ(table.size(), MissionScriptWorld::kSlotCount - 1);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Case& row = table[i];
        // Together with the size check this rules out missing, doubled and misplaced rows. It
        // stops the test before the slot number is used as an index into the names.
        ASSERT_EQ(row.slot, static_cast<int>(i) + 1);
        SCOPED_TRACE(std::string(tovik::kMissionScriptWorldSlotNames[row.slot]));
        if (row.slot == 7) continue;  // the random numbers have their own test

        // Each row gets its own two fixtures, so queue lengths and stack sizes start from nothing
        // and do not depend on earlier rows.
        Fixture served;
        // The check is needed because calling an empty std::function throws
        // std::bad_function_call.
        if (row.install) row.install(served);
        EXPECT_EQ(row.call(served), row.answer);
        std::string forwarded = served.logged();
        if (forwarded.empty()) forwarded = actor_state(served, row.slot);
        EXPECT_EQ(forwarded, row.forwarded);

        Fixture bare;
        std::string answer;
        // Only the bare call is guarded: there an exception can be the expected answer, as for
        // restoring an NPC's body. One thrown by the served call above would fail the test.
        try {
            answer = row.call(bare);
        } catch (const std::exception& error) {
            answer = std::string("error ") + error.what();
        }
        EXPECT_EQ(answer, row.unserved);
        EXPECT_TRUE(bare.calls.empty());
    }
}

TEST(SimulationScriptWorld, RandomizeSeedsCountFromZeroWhileThePlayersSerialStays) {
    Fixture f;
    // The count starts at 0 and rises by one for each call as long as the player's state serial
    // stays the same.
    EXPECT_EQ(f.world.randomize_seed(), 0u);
    EXPECT_EQ(f.world.randomize_seed(), 1u);
    EXPECT_EQ(f.world.randomize_seed(), 2u);
    // A new serial starts the count again.
    f.world.randomize_serial = f.player().state_serial() + 1;
    // The stored serial was set to one more than the player's, so the two no longer match and the
    // count starts again at 0 instead of going on to 3.
    EXPECT_EQ(f.world.randomize_seed(), 0u);

    // A seed makes the sequence after it the same in every run.
    f.world.set_random_seed(5);
    const std::uint32_t first = f.world.next_random();
    std::uint64_t state = 5;
    // Steps a separate state from the same seed of 5. Equal results mean that the world adds
    // nothing of its own to the shared generator.
    EXPECT_EQ(first, tovik::next_random(state));
    // The value stays below 2^31, so it is not negative when a script reads it as a signed 32-bit
    // number.
    EXPECT_LT(first, 0x80000000u);
}

TEST(SimulationScriptWorld, HotboxEnablesComeFromTheBoxesOfType5) {
    Fixture f;
    tovik::Population population;
    tovik::PopulationHotbox box;
    box.type = 5;
    box.id = 0x00050001;
    // An ordinary link pair leaves the box enabled. The next box adds a pair with all bits set,
    // and that one is recorded as disabled.
    box.links = {{1, 2}};
    population.hotboxes.push_back(box);
    box.id = 0x00050002;
    box.links = {{1, 2}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    population.hotboxes.push_back(box);
    // The third box keeps the links of the second and changes its type and id, so its type alone
    // is the reason it is left out of the map.
    box.type = 8;
    box.id = 0x00050003;
    population.hotboxes.push_back(box);
    f.world.record_hotbox_enables(population);
    EXPECT_EQ(f.world.hotbox_enables,
              (std::map<std::uint32_t, bool>{{0x00050001, true}, {0x00050002, false}}));

    // A box neither live nor recorded is not served and changes nothing.
    EXPECT_FALSE(f.world.set_hotbox_enabled(0x00050003, true));
    // The refused call for 0x00050003 must not have created an entry, as indexing the map without
    // a check would have done.
    EXPECT_EQ(f.world.hotbox_enables.size(), 2u);
    EXPECT_TRUE(f.world.set_hotbox_enabled(0x00050002, true));
    EXPECT_TRUE(f.world.hotbox_enables.at(0x00050002));

    // A live box of the player takes the value itself.
    const std::uint64_t index = f.player().add_runtime_box(0x00050001, 0, {0, 0, 0}, {1, 1, 1});
    // Box 0x00050001 now exists both as a live box and in the map. The live one takes the new
    // value 0, and the recorded entry keeps its old true, so the map no longer tells the state of
    // a box that is live.
    EXPECT_TRUE(f.world.set_hotbox_enabled(0x00050001, false));
    EXPECT_EQ(f.player().hotboxes().boxes.at(index).value, 0);
    EXPECT_TRUE(f.world.hotbox_enables.at(0x00050001));
}

TEST(SimulationScriptWorld, AtmosphereEffectsWithoutAHandlerAreRecordedAndWeatherIsNot) {
    Fixture f;
    MissionScriptWorld::AtmosphereEffect weather;
    weather.type = 22;
    // A weather effect has nowhere to go without a weather handler. It answers false and must not
    // be kept as the recorded atmosphere either.
    EXPECT_FALSE(f.world.atmosphere_effect(weather));
    EXPECT_FALSE(f.world.atmosphere_recorded);

    MissionScriptWorld::AtmosphereEffect fog;
    fog.type = 21;
    // The values are printed as 1, 3, 4 and 4.5. This fits the second and third being added to the
    // first, 1 + 2 and 1 + 3, while the fourth is used as it is.
    fog.values = {1.0f, 2.0f, 3.0f, 4.5f};
    EXPECT_TRUE(f.world.atmosphere_effect(fog));
    EXPECT_TRUE(f.world.atmosphere_recorded);
    EXPECT_EQ(f.world.atmosphere_replaced, 0u);
    EXPECT_EQ(f.out.str(),
              "Atmosphere effect (00232bf0 -> 00235df0, world +1a4 by 00177060) at frame 0: type "
              "0x15, +a8 1, +ac 3, +b0 4, +b4 4.5 (no particle system: update 00234c40 / draw "
              "00235a00 not hosted, not drawn)\n");
    EXPECT_TRUE(f.world.atmosphere_effect(fog));
    // The first effect left this at 0. A second one, even with the same values, counts as
    // replacing the one recorded before.
    EXPECT_EQ(f.world.atmosphere_replaced, 1u);

    std::vector<std::uint32_t> weathers;
    f.world.weather_handler = [&](const MissionScriptWorld::AtmosphereEffect& e) {
        weathers.push_back(e.type);
        return true;
    };
    // Type 24 goes to the weather handler as well, so the weather path is not limited to type 22.
    weather.type = 24;
    EXPECT_TRUE(f.world.atmosphere_effect(weather));
    EXPECT_EQ(weathers, std::vector<std::uint32_t>{24});
}

TEST(SimulationScriptWorld,
     AShatterWithoutItsHandlerStillTellsThePeersAndBodySwitchesNeedTheirHandler) {
    Fixture f;
    std::vector<std::string> notices;
    f.world.shatter_notice_handler = [&](std::uint32_t glass, std::uint32_t other, bool player) {
        notices.push_back(std::to_string(glass) + " " + std::to_string(other) + " " + text(player));
    };
    // The answer is false because nothing broke the object here, yet the notice is still sent. The
    // two handlers work independently of each other.
    EXPECT_FALSE(f.world.shatter(3, kAt, 4, false));
    EXPECT_EQ(notices, std::vector<std::string>{"3 4 false"});

    // Without a handler an NPC's body switch throws, while the player's restore below answers
    // false.
    EXPECT_EQ(error_of([&] { f.world.switch_bodies(9u, 4); }),
              "001b469c: 00390fc0 on an NPC's model without a figure");
    EXPECT_FALSE(f.world.restore_body(std::nullopt));
}

TEST(SimulationScriptWorld, NpcOperationsNeedTheActorWorldAndTheNpcsKey) {
    Fixture f;
    f.world.actor_world = &f.actors;
    // The actor world is set but there is no function to find an NPC's key, so the call answers
    // false and does not throw.
    EXPECT_FALSE(f.world.stop_performing_action(9u));
    f.host_npcs();
    EXPECT_FALSE(f.world.stop_performing_action(8u));
    // Neither refused call may leave a message behind. The checks after the accepted call then
    // show one on the NPC and none on the player.
    EXPECT_EQ(f.npc().queued_messages(), 0u);
    EXPECT_TRUE(f.world.stop_performing_action(9u));
    EXPECT_EQ(f.npc().queued_messages(), 1u);
    EXPECT_EQ(f.player().queued_messages(), 0u);
}

TEST(PlayWaterSink, AnswersItsTexturesAndHandsRequestsOnOnlyToInstalledHandlers) {
    tovik::play::PlayWaterSink sink;
    tovik::WaterEffectRequest request;
    request.key = 7;
    // A sink without handlers drops requests and does not store them: neither this one nor the
    // splash of kind 17 turns up in seen once the handlers are set.
    sink.deliver(request);  // dropped
    sink.splash(17, {1, 2, 3, 1}, {0, 0, 0, 1});
    sink.textures = {41, 42, 3};
    std::vector<std::string> seen;
    sink.effect_handler = [&](const tovik::WaterEffectRequest& r) {
        seen.push_back("effect " + std::to_string(r.key));
    };
    sink.particle_handler = [&](std::int32_t kind, const tovik::WaterVector& at,
                                const tovik::WaterVector&) {
        // std::to_string writes a float with six decimals, hence "1.000000" in the expected text.
        seen.push_back("splash " + std::to_string(kind) + " at " + std::to_string(at[0]));
    };
    sink.deliver(request);
    sink.splash(18, {1, 2, 3, 1}, {0, 0, 0, 1});
    // Both handlers are called during the request itself and in the order of the calls, with no
    // queue to flush in between.
    EXPECT_EQ(seen, (std::vector<std::string>{"effect 7", "splash 18 at 1.000000"}));
    // The three textures are read by position: the first is the splash id, the second the ripple
    // id and the third the number of ripple frames.
    const tovik::WaterEffectStyle style = sink.style();
    EXPECT_EQ(style.splash_id, 41);
    EXPECT_EQ(style.ripple_id, 42);
    EXPECT_EQ(style.ripple_frames, 3);
}

}  // namespace
}  // namespace simulation_script_world_test
