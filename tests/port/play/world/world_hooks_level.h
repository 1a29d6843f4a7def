/*
 * Builds a level small enough for a test to predict the text of its routed messages. A factory
 * supplies the population; the constructor then wires worlds, queues and recording fakes into one
 * router context. A test pushes records onto the queues, sets the frame, pumps, and compares the
 * trace, the script log and the call lists, which hold one line of text per call, so content and
 * order are checked together. The contexts keep raw pointers to the level's own members and the
 * lambdas capture `this`, so a level has to stay where it was constructed.
 */
#pragma once
// A small level for the world hook tests: one three-floor lift, a sound
// object, an InteractGOBJ, a generator and an NI event object, with the
// mission scripts, the combat session's crates and the session's keys as
// recording fakes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "elevator.h"
#include "generator_world.h"
#include "lift_effects.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "path_fixtures.h"
#include "path_world.h"
#include "population.h"
#include "solo_actor_simulation.h"
#include "sound_objects.h"
#include "world_message_queues.h"
#include "world_message_routing.h"
#include "zone_tracker.h"

namespace tovik::play::world_hooks {

// Traces and logs print these IDs in decimal: 131077 is kLift, 131078 kDoor, 327681 kSound, 196609
// kInteract, 262145 kGenerator and 65538 kNiObject.
inline constexpr std::uint32_t kLift = 0x00020005;
inline constexpr std::uint32_t kDoor = 0x00020006;  // a pathed door
inline constexpr std::uint32_t kSound = 0x00050001;
inline constexpr std::uint32_t kInteract = 0x00030001;
inline constexpr std::uint32_t kGenerator = 0x00040001;
inline constexpr std::uint32_t kNiObject = 0x00010002;
// Actor handles, not keys: 0x100000 plus the actor's slot, so kOtherAgent is slot 3. A handle in a
// script line reads 1048579, while a key such as 0x02000001 reads 33554433.
inline constexpr std::uint64_t kLocalPlayer = 0x100000;
inline constexpr std::uint64_t kOtherAgent = 0x100003;

inline Population world_hooks_population() {
    Population p;
    std::vector<PopulationVec3> floors;
    for (int i = 0; i < 3; ++i) floors.push_back({0, 4.0f * static_cast<float>(i), 0});
    PopulationObject lift = tovik::test::pathed_object(floors, 1, 2.0f, 0.0f, {}, kLift);
    lift.kind = 3;
    lift.label = "CargoLift";
    PopulationObject door =
        tovik::test::pathed_object({{5, 0, 0}, {5, 0, 2}}, 1, 1.0f, 0.0f, {}, kDoor);
    PopulationObject panel;
    panel.kind = 5;
    panel.id = kInteract;
    panel.model = "panel.wxm";
    panel.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    panel.position = {1, 2, 3};
    // The order matters: the level's constructor takes the lift from objects[0] and the path
    // receiver from objects[1], and the panel's place at index 2 shows up in an expected host
    // handle.
    p.objects = {lift, door, panel};
    PopulationGenerator generator;
    generator.id = kGenerator;
    p.generators = {generator};
    p.event_objects = {tovik::test::ni_object(kNiObject, 1)};
    return p;
}

// The mission scripts: every delivery is logged; `handle` lists the
// deliveries a script handler takes, by their log line.
struct RecordingScripts {
    std::vector<std::string> log;
    std::vector<std::string> handle;
    // Logs the line before looking it up, so a delivery that a handler takes is in the log as
    // well. The match is on the whole line: a handler for "sound 327681 0" does not take "sound
    // 327681 256". False leaves the message to the router's native handling.
    bool answer(const std::string& line) {
        log.push_back(line);
        for (const std::string& h : handle) {
            if (h == line) return true;
        }
        return false;
    }
    // Keeps an absent sender apart from a sender of 0: the first reads "none", the second "0".
    static std::string sender_text(std::optional<std::uint32_t> sender) {
        return sender ? std::to_string(*sender) : "none";
    }
    WorldScripts bind() {
        WorldScripts s;
        s.menu_choice = [this](std::uint32_t lift, std::int32_t choice, std::uint32_t who) {
            return answer("menu " + std::to_string(lift) + " " + std::to_string(choice) + " " +
                          std::to_string(who));
        };
        s.lift_notice = [this](std::uint32_t lift, bool elevator, std::int32_t action,
                               std::int32_t data) {
            // E marks an ElevatorNotice and P a PathedNotice, so action 1 with data 2 reads "E1/2"
            // or "P1/2".
            return answer("lift notice " + std::to_string(lift) + " " + (elevator ? "E" : "P") +
                          std::to_string(action) + "/" + std::to_string(data));
        };
        s.gobj_trigger_event = [this](std::uint32_t id, std::int32_t trigger,
                                      std::optional<std::uint32_t> sender, std::uint32_t word) {
            return answer("trigger " + std::to_string(id) + " " + std::to_string(trigger) +
                          " from " + sender_text(sender) + " +28 " + std::to_string(word));
        };
        s.generator_link = [this](std::uint32_t id, bool enable) {
            return answer("generator link " + std::to_string(id) + " " + std::to_string(enable));
        };
        s.sound_object = [this](std::uint32_t id, std::int32_t action) {
            return answer("sound " + std::to_string(id) + " " + std::to_string(action));
        };
        s.interact_link = [this](std::uint32_t id, bool enable) {
            return answer("interact link " + std::to_string(id) + " " + std::to_string(enable));
        };
        s.crate_interact = [this](std::uint32_t crate, std::int32_t taken, std::int32_t given,
                                  std::optional<std::uint32_t> sender) {
            return answer("crate " + std::to_string(crate) + " " + std::to_string(taken) + "/" +
                          std::to_string(given) + " from " + sender_text(sender));
        };
        s.inventory = [this](std::uint32_t backpack, std::int32_t item, std::int32_t count) {
            return answer("inventory " + std::to_string(backpack) + " " + std::to_string(item) +
                          "x" + std::to_string(count));
        };
        s.generator_notice = [this](std::uint32_t generator, bool spawned,
                                    const std::function<std::optional<std::uint32_t>()>& slot) {
            // The slot arrives as a callback and is asked for here, during the delivery. No slot
            // and slot 0 both print as 0.
            return answer(std::string(spawned ? "spawned " : "despawned ") +
                          std::to_string(generator) + " slot " + std::to_string(slot().value_or(0)));
        };
        return s;
    }
};

// The combat session's crates and backpacks: each one's console object as
// a word map.
struct FakeBackpack {
    std::uint32_t address = 0;
    bool removed = false;
    std::map<std::uint32_t, std::uint32_t> words;
};

// Word 0x28 points back into the object itself, which the router takes for an empty child list.
// For address 0x1000 it is 0x1024; the failure tests overwrite it with 0x2000 to make the list
// non-empty.
inline FakeBackpack live_crate(std::uint32_t address, std::uint32_t id) {
    return {address, false, {{4, 0xbebaafdeu}, {12, id}, {0x28, address + 0x24}}};
}

// Declaration order is construction order: population comes first because the generator and NI
// event worlds are built from it by their initializers.
struct WorldHooksLevel {
    Population population = world_hooks_population();
    ElevatorWorld lifts;
    ElevatorGOBJ* lift = nullptr;
    std::vector<std::string> sound_calls;
    std::unique_ptr<SoundGOBJ> sounds;
    GeneratorWorld generators{population};
    NiEventWorld ni{population, NiEventWorldHost{}};
    PathWorld path_world{PathWorld::kLevelQueueLimit};
    std::vector<std::uint32_t> pathed_ids{kDoor};
    WorldMessageQueues queues;
    RecordingScripts recording;
    WorldScripts scripts;
    std::vector<FakeBackpack> backpacks;
    std::vector<std::string> combat_calls;
    WorldCombat combat;
    // Indexed by actor slot: a record from slot 1 is delivered with key 0x02000001.
    std::vector<std::uint32_t> actor_keys{0x01000001, 0x02000001, 0x00000007, 0x0300000a};
    // Keyed by actor slot; an entry here replaces that slot's key in actor_keys.
    std::map<std::uint64_t, std::uint32_t> key_overrides;
    // Starts empty, and an object without an entry counts as enabled: its first Disable traces
    // "+2c 1 -> 0".
    std::map<std::uint32_t, std::uint8_t> interact_states;
    std::uint32_t frame = 1;
    // How many links at the head of the queue count as sent at level load. With 1 and two queued
    // links, the first is load-time and the second is ordinary play.
    std::uint32_t generator_load = 0;
    std::uint32_t interact_load = 0;
    std::vector<std::string> attached_sounds;
    std::ostringstream trace;
    LiftEffectsContext lift_fx;
    WorldRouterContext router;

    WorldHooksLevel() {
        lift = &lifts.add(kLift, std::make_unique<ElevatorGOBJ>(population.objects[0], 0));
        lift->set_floor_name(0, "Dock");
        lift->set_floor_name(1, "Office");
        lift->set_floor_name(2, "Roof");
        PopulationSoundObject hum;
        hum.id = kSound;
        hum.label = "hum";
        SoundGOBJHost host;
        host.start = [this](const PopulationSoundObject& r, std::uint32_t) {
            sound_calls.push_back("start " + std::to_string(r.id));
        };
        host.stop = [this](const PopulationSoundObject& r, std::uint32_t) {
            sound_calls.push_back("stop " + std::to_string(r.id));
        };
        host.stop_query = [] { return false; };
        sounds = std::make_unique<SoundGOBJ>(std::vector<PopulationSoundObject>{hum}, host);
        // Drops anything recorded while the sound set was being constructed, so that tests see
        // just the calls made by routing.
        sound_calls.clear();
        path_world.register_receiver(population.objects[1]);
        scripts = recording.bind();
        combat.ai_sound = [this](const AiSoundEvent& e) {
            combat_calls.push_back("ai sound " + std::to_string(e.kind));
        };
        combat.backpack_count = [this] { return backpacks.size(); };
        combat.backpack = [this](std::size_t i) {
            return WorldBackpack{backpacks.at(i).address, backpacks.at(i).removed};
        };
        combat.backpack_field_u32 = [this](std::size_t i, std::uint32_t offset) {
            return backpacks.at(i).words.at(offset);
        };
        combat.unregister_host_object = [this](std::uint64_t handle) {
            combat_calls.push_back("unregister " + std::to_string(handle));
        };

        lift_fx.frame = &frame;
        lift_fx.queues = &queues;
        lift_fx.local_player = kLocalPlayer;
        lift_fx.pathed_ids = &pathed_ids;
        lift_fx.path_world = &path_world;
        lift_fx.population = &population.objects;
        lift_fx.trace = &trace;

        // The router holds addresses, not copies, so a test can change the frame, the scripts or
        // the combat hooks after construction and the next pump uses the new values.
        router.queues = &queues;
        router.has_overlay = true;
        router.scripts = &scripts;
        router.ni_world = &ni;
        router.combat = &combat;
        router.sound_objects = sounds.get();
        router.lifts = &lifts;
        router.generators = &generators;
        router.actor_keys = &actor_keys;
        router.key_overrides = &key_overrides;
        router.interact_states = &interact_states;
        router.population = &population.objects;
        router.local_player = kLocalPlayer;
        router.frame = &frame;
        router.generator_load_messages = &generator_load;
        router.interact_load_messages = &interact_load;
        router.lift_effects = &lift_fx;
        router.trigger_attached_sounds = [this](std::uint32_t object, SoundGOBJ* set) {
            attached_sounds.push_back(std::to_string(object) + (set != nullptr ? " with" : " without"));
        };
        router.trace = &trace;
    }

    // One frame's pump: the path world's around the router.
    void pump() {
        // Passes no sound pump; tests that need one, or that need a bare call, use
        // route_world_message directly.
        path_world.pump([this](PathWorld::MessagePump& pump) {
            route_world_message(router, &pump, nullptr);
        });
    }

    // Reading also empties the trace, so successive calls return just what was written in between.
    // It reads the level's own stream: lines sent to another stream through router.trace do not
    // appear here.
    std::vector<std::string> take_trace() {
        std::vector<std::string> lines;
        std::istringstream in(trace.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        trace.str("");
        return lines;
    }
};

}  // namespace tovik::play::world_hooks
