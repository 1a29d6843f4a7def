/*
 * Runs run_play_world_steps with hooks that record their calls, and checks the order of the
 * world's steps, the log lines for path events and the sounds queued by a delay end. RecordedWorld
 * fills in the hooks so that certain IDs exist for some of them and not for others; which calls
 * are missing then matters as much as which are present. Movers advance first, path events are
 * handled next, and the effect and field steps close the frame.
 */
#include "play_world_steps.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace play_world_steps_test {
namespace {

using tovik::play::PlayPathEvent;
using tovik::play::PlayPlacement;
using tovik::play::PlayWorldStepHooks;

// The hooks capture this and hold the addresses of delay_end and triggered, so the object must not
// move once constructed.
struct RecordedWorld {
    std::vector<std::string> calls;
    std::map<std::uint32_t, std::vector<std::uint32_t>> delay_end{{40, {501, 502, 503}}};
    std::vector<std::uint32_t> triggered;
    std::vector<PlayPathEvent> events;
    PlayWorldStepHooks hooks;

    RecordedWorld() {
        hooks.mission_host = true;
        hooks.advance_pathed = [this](std::uint32_t id, float) {
            calls.push_back("pathed " + std::to_string(id));
        };
        // The return value tells whether the lift exists. Asking for lift 8 returns false and
        // leaves no record.
        hooks.advance_lift = [this](std::uint32_t id, float) {
            if (id != 9) return false;  // only lift 9 exists
            calls.push_back("lift " + std::to_string(id));
            return true;
        };
        // Hands out a copy and does not empty the list, so a second run sees the same events
        // again; the second test relies on that.
        hooks.take_path_events = [this] { return events; };
        // An identity matrix with its translation in elements 12 to 14. Using the key as x lets
        // the record show whose placement was passed: key 30 gives "COL 30 to x 30".
        hooks.placement = [](std::uint32_t key) {
            PlayPlacement p{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            p[12] = static_cast<float>(key);
            p[13] = 2.5f;
            p[14] = -1;
            return p;
        };
        hooks.has_collision = [](std::uint32_t key) { return key == 30; };
        hooks.move_collision = [this](std::uint32_t key, const PlayPlacement& p) {
            calls.push_back("COL " + std::to_string(key) + " to x " + std::to_string(int(p[12])));
        };
        // Key 30 has both a collision and a model, 31 only a model and 32 neither, so their three
        // pose events give two calls, one call and none.
        hooks.has_render_model = [](std::uint32_t key) { return key == 30 || key == 31; };
        hooks.move_render_model = [this](std::uint32_t key, const PlayPlacement&) {
            calls.push_back("model " + std::to_string(key));
        };
        hooks.lift_door_extra = [this](std::uint32_t key, const char* tag) {
            calls.push_back("door extra " + std::to_string(key) + " " + tag);
        };
        hooks.delay_end_sounds = &delay_end;
        hooks.sound_objects_enabled = true;
        // 502 is in the delay-end list but unknown, so it must be passed over without a log line
        // and without stopping 503 after it.
        hooks.sound_object_known = [](std::uint32_t id) { return id != 502; };
        hooks.triggered_sounds = &triggered;
        // Makes a hook that records a fixed name. It keeps only the pointer, which is enough
        // because the names are string literals.
        const auto record = [this](const char* step) {
            return [this, step] { calls.push_back(step); };
        };
        hooks.effect_components = record("effects");
        hooks.ni_events = record("NI events");
        hooks.level_lights = record("lights");
        hooks.particle_objects = record("particles");
        hooks.breakable_glass = record("glass");
        hooks.smoke_field = record("smoke");
        hooks.weather_field = record("weather");
    }
};

TEST(PlayWorldSteps, StepsInTheirOrderWithThePathEventLines) {
    RecordedWorld world;
    world.events = {{30, "pose", -1},       {31, "pose", -1},   {32, "pose", -1},
                    {40, "delay_end", -1},  {30, "stopped", 3}, {33, "stopped", 1},
                    {33, "waypoint", 2}};
    std::ostringstream out;
    // Each pair is a kind and an ID. Kind 2 goes to the pathed hook and kind 3 to the lift hook,
    // in list order, while kind 5 reaches neither.
    tovik::play::run_play_world_steps(world.hooks, {{2, 30}, {3, 8}, {3, 9}, {5, 1}, {2, 31}},
                                      0.5f, 12, out);
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"pathed 30", "lift 9", "pathed 31", "COL 30 to x 30",
                                        "model 30", "model 31", "door extra 40 00216cd8", "effects",
                                        "NI events", "lights", "particles", "glass", "smoke",
                                        "weather"}));
    EXPECT_EQ(world.triggered, (std::vector<std::uint32_t>{501, 503}));
    // The queued sounds are logged before the delay-end line itself. Object 30 has a collision, so
    // its stop line adds where that now is; object 33 has none and gets the short form.
    EXPECT_EQ(out.str(),
              "Pathed object 40 (00216cd8): GOBJTriggerEventMsg -> sound object 501 (queued)\n"
              "Pathed object 40 (00216cd8): GOBJTriggerEventMsg -> sound object 503 (queued)\n"
              "Pathed object 40: delay end (00216cd8) at frame 12\n"
              "Pathed object 30: stopped (waypoint 3) at frame 12, its COL now at (30, 2.5, -1)\n"
              "Pathed object 33: stopped (waypoint 1) at frame 12\n"
              "Pathed object 33: waypoint (waypoint 2) at frame 12\n");
}

TEST(PlayWorldSteps, WithoutAMissionHostOnlyTheEffectsStep) {
    RecordedWorld world;
    world.hooks.mission_host = false;
    world.events = {{40, "delay_end", -1}};
    std::ostringstream out;
    tovik::play::run_play_world_steps(world.hooks, {{2, 30}}, 0.5f, 1, out);
    // If the pathed object had advanced, "pathed 30" would come first. The empty log shows that
    // the waiting delay end was not handled either.
    EXPECT_EQ(world.calls.front(), "effects");
    EXPECT_EQ(out.str(), "");
    // A delay end without a sound list logs its fixed line only.
    world.hooks.mission_host = true;
    world.hooks.sound_objects_enabled = false;
    tovik::play::run_play_world_steps(world.hooks, {}, 0.5f, 2, out);
    EXPECT_EQ(out.str(), "Pathed object 40: delay end (00216cd8) at frame 2\n");
    EXPECT_TRUE(world.triggered.empty());
}

}  // namespace
}  // namespace play_world_steps_test
