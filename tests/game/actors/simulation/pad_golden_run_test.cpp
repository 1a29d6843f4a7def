// A scripted player on a small COL5 level (slab, ledge, ladder, water),
// driven by pad inputs only, through the staged world step: it walks back
// into the pool and wades, walks out, turns right and back, walks up to the
// wall under the ledge and presses the action button there, which starts the
// climb. The frame records of 300 steps, written as text, must equal the
// golden file and come out the same on a second run.
//
// To regenerate the golden file after an intended change, run
//   TOVIK_WRITE_GOLDEN=1 build/linux/tests/game/actors/simulation/tovik_game_actor_simulation_tests
//       --gtest_filter='PadGoldenRun.*'
// which rewrites tests/game/actors/simulation/fixtures/pad_golden_run.txt
// (the build passes its path); then review the difference before committing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace pad_golden_run_test {

using tovik::ActorMessagePump;
using tovik::ActorWorld;
using tovik::Float4;
using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;

constexpr const char* kGolden = TOVIK_PAD_GOLDEN_RUN;

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

std::string vector_text(const Float4& v) {
    return number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + " " + number(v[3]);
}

// The animation model of the run. It keeps its channel values as the frame
// logic's commands set them and, while no motion plays, moves its floor
// anchor by the locomotion channel: channel 4 (0 standing, 1 moving) times a
// walking speed along the direction channel 15 encodes (a fraction of a turn,
// walked round a square instead of a circle so no platform's sine enters),
// turned by the floor anchor's rotation, which the heading sets. A motion it
// is asked to play runs for a second (or the request's duration) in its
// group's layer, carries the floor anchor toward the edge anchor when it is a
// climb, and records the callbacks the request armed. Plays, ends and
// callbacks go to the log.
class RunAnimation final : public tovik::test::RecordingAnimation {
public:
    std::array<float, 32> values{};
    std::vector<std::string> log;
    std::vector<std::string> names;  // motion node - 1 to name
    tovik::RootTransform floor_base;
    Float4 floor_offset{};
    std::optional<Float4> edge_position;
    struct Playing {
        std::string name;
        tovik::MotionRequest request;
        float length = 1.0f;
        float elapsed = 0.0f;
        Float4 from{};
    };
    std::map<std::int32_t, Playing> playing;  // by motion group: one per layer

    tovik::ActorMotionRegistration resolve_motion(std::string_view name) const override {
        tovik::ActorMotionRegistration r;
        auto& known = const_cast<std::vector<std::string>&>(names);
        auto found = std::find(known.begin(), known.end(), name);
        if (found == known.end()) found = known.insert(known.end(), std::string(name));
        r.node = static_cast<std::uint64_t>(found - known.begin()) + 1;
        r.has_node = true;
        r.group = 0;
        return r;
    }
    tovik::ActorMotionRegistration graph_root(std::string_view name) const override {
        return resolve_motion(name);
    }
    void apply_commands(std::span<const tovik::AnimationChannelCommand> applied) override {
        for (const tovik::AnimationChannelCommand& c : applied) {
            if (c.index >= values.size()) continue;
            float& v = values[c.index];
            if (c.kind == 1) {
                v = v < c.a ? std::min(v + c.b, c.a) : std::max(v - c.b, c.a);
            } else {
                v = c.a;
            }
        }
    }
    void set_anchor_pose(std::string_view code, const tovik::RootTransform& pose, bool) override {
        if (code == std::string_view("flor", 4)) {
            floor_base = pose;
            floor_offset = {};
        } else if (code == std::string_view("edge", 4)) {
            edge_position = pose.position;
        }
    }
    void set_anchor_rotation(std::string_view code, const Float4& rotation) override {
        if (code == std::string_view("flor", 4)) floor_base.rotation = rotation;
    }
    void set_anchor_position(std::string_view code, const Float4& at, bool) override {
        if (code == std::string_view("edge", 4)) edge_position = at;
    }
    void play(const tovik::MotionRequest& request, tovik::MotionInstallMode) override {
        const auto running = playing.find(request.group);
        if (running != playing.end()) queue_callback(running->second, 3);  // superseded
        Playing p;
        p.name = request.node >= 1 && request.node <= names.size()
                     ? names[request.node - 1]
                     : "node " + std::to_string(request.node);
        p.request = request;
        if (request.duration > 0.0f) p.length = request.duration;
        p.from = floor_position();
        log.push_back("play " + p.name + " group " + std::to_string(request.group));
        queue_callback(p, 0);  // installed
        playing[request.group] = p;
    }
    void step(float dt) override {
        bool climbing = false;
        for (auto it = playing.begin(); it != playing.end();) {
            Playing& p = it->second;
            const float before = p.elapsed;
            p.elapsed += dt;
            const float t = std::min(p.elapsed / p.length, 1.0f);
            if (p.name.find("Climb") != std::string::npos && edge_position) {
                climbing = true;
                for (int i = 0; i < 3; ++i)
                    floor_offset[i] =
                        p.from[i] + ((*edge_position)[i] - p.from[i]) * t - floor_base.position[i];
            }
            const float fade_in = std::max(p.request.fade_in, 0.0f);
            if (before < fade_in && p.elapsed >= fade_in) queue_callback(p, 1);
            const float near_end = p.length - 0.25f;
            if (before < near_end && p.elapsed >= near_end) queue_callback(p, 2);
            if (t >= 1.0f) {
                log.push_back("end " + p.name);
                queue_callback(p, 4);
                it = playing.erase(it);
            } else {
                ++it;
            }
        }
        if (!climbing) walk(dt);
        deliver();
    }
    void walk(float dt) {
        const float t = values[15] * 4.0f;  // 0..4 round the square
        float x = 0.0f, y = 0.0f;
        if (t < 1.0f) {
            x = -t;
            y = -1.0f + t;
        } else if (t < 2.0f) {
            x = -(2.0f - t);
            y = t - 1.0f;
        } else if (t < 3.0f) {
            x = t - 2.0f;
            y = 3.0f - t;
        } else {
            x = 4.0f - t;
            y = -(t - 3.0f);
        }
        // Turned by the floor anchor's rotation q: v + 2w (u x v) + 2 u x (u x v).
        const Float4& q = floor_base.rotation;
        const float cx = q[1] * 0.0f - q[2] * y, cy = q[2] * x - q[0] * 0.0f,
                    cz = q[0] * y - q[1] * x;
        const float wx = x + 2.0f * (q[3] * cx + (q[1] * cz - q[2] * cy));
        const float wy = y + 2.0f * (q[3] * cy + (q[2] * cx - q[0] * cz));
        const float speed = values[4] * 4.0f * dt;
        floor_offset[0] += wx * speed;
        floor_offset[1] += wy * speed;
    }
    // A callback the motion armed for this stage (0 installed, 1 blended in,
    // 2 near the end, 3 superseded, 4 finished) waits for the next step.
    void queue_callback(const Playing& p, std::size_t slot) {
        if (!p.request.callbacks_armed || slot >= p.request.callbacks.size()) return;
        const tovik::MotionCallbackSlot& c = p.request.callbacks[slot];
        if (c.value == -1 || c.target == 0) return;
        tovik::MotionEffect effect;
        effect.kind = 1;
        effect.target = c.target;
        effect.value = c.value;
        effect.slot = static_cast<std::int32_t>(slot);
        pending.push_back(effect);
    }
    // The callbacks are recorded, not delivered: their receivers read the
    // animation controller's roots through the delivery view, which this
    // model does not have.
    void deliver() {
        for (const tovik::MotionEffect& effect : pending)
            log.push_back("callback " + std::to_string(effect.slot) + " value " +
                          std::to_string(effect.value));
        pending.clear();
    }
    std::vector<tovik::MotionEffect> pending;
    Float4 floor_position() const {
        Float4 at = floor_base.position;
        for (int i = 0; i < 3; ++i) at[i] += floor_offset[i];
        at[3] = 1.0f;
        return at;
    }
    tovik::RootAnimationState anchor_state(std::string_view code) const override {
        tovik::RootAnimationState state;
        if (code == std::string_view("flor", 4)) {
            state.rotation = state.world_rotation = floor_base.rotation;
            state.position = state.world_position = floor_position();
        }
        return state;
    }
};

// Slab at z = 0; a wall facing -y at y = 0 from x = -4 to 4 up to z = 3 with
// a platform on top whose front edge is a marked ledge; a ladder face beside
// it with flagged rungs; a pool's water surface at z = 0.5 over y < -10.
tovik::test::LevelMesh run_level() {
    tovik::test::LevelMesh m = tovik::test::ledge_level(0x06);
    // The ladder: a narrow face facing -y at y = 0, x 5.5 .. 6.5, with rung
    // edges every unit (bottom type 2, steps type 4, top type 6).
    for (int rung = 0; rung < 3; ++rung) {
        const float z0 = static_cast<float>(rung);
        const std::uint8_t type = rung == 0 ? 0x03 : (rung == 2 ? 0x07 : 0x05);
        m.quad({5.5f, 0, z0}, {6.5f, 0, z0}, {6.5f, 0, z0 + 1}, {5.5f, 0, z0 + 1}, 0, {type, 0, 0});
    }
    m.quad({-20, -20, 0.5f}, {20, -20, 0.5f}, {20, -10, 0.5f}, {-20, -10, 0.5f}, 0x80);
    return m;
}

struct PadRun {
    RunAnimation animation;
    std::unique_ptr<ActorWorld> world;
    std::ostringstream text;

    PadRun() {
        tovik::test::PhysicsLevel level;
        level.add(run_level(), "run");
        world = std::make_unique<ActorWorld>(std::move(level.world));
        tovik::SoloActorConfig config = tovik::test::npc_config();
        config.position = {0.0f, -6.0f, 0.0f, 1.0f};
        config.step = 1.0f / 30.0f;
        tovik::ActorAnimationTuning tuning;
        tuning.duration = 2.0f;
        for (std::size_t i = 0; i < tuning.timings.size(); ++i)
            tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
        animation.retained.has_node = true;
        world->add_player(config, &animation, tuning, {}, true);
        tovik::PadCombatHooks hooks;
        hooks.hold_class = [] { return std::uint8_t{1}; };
        world->actor(0).set_pad_combat_hooks(std::move(hooks));
    }

    // The pad of step i: back into the pool to wade, out of it, a turn to
    // the right and back, up to the wall under the ledge, the action button
    // there, and nothing more while the climb plays.
    static SoloActorFrameInput pad(int i) {
        SoloActorFrameInput input;
        input.has_pad = 1;
        if (i < 90) {
            input.pad_move.stick_y = -1.0f;
        } else if (i < 150) {
            input.pad_move.stick_y = 1.0f;
        } else if (i < 160) {
            input.pad_move.stick_x = 1.0f;
        } else if (i < 175) {
            input.pad_move.stick_y = 1.0f;
        } else if (i < 185) {
            input.pad_move.stick_x = -1.0f;
        } else if (i < 225) {
            input.pad_move.stick_y = 1.0f;
        } else if (i >= 230 && i < 234) {
            input.confirm_value = 1.0f;
        }
        return input;
    }

    void record(int i, const SoloActorFrame& f) {
        const tovik::SoloActorSimulation& actor = world->actor(0);
        text << "step " << i << " selector " << f.selector << " position "
             << vector_text(const_cast<tovik::SoloActorSimulation&>(actor).position()) << "\n";
        {
            tovik::SoloActorSimulation::Impl& s = world->actor(0).impl();
            text << "  facing " << vector_text(s.roots.world_transform(s.root_indexes[0]).rotation)
                 << "\n";
        }
        text << "  request " << vector_text(f.pad_request.request.move) << " speed "
             << number(f.pad_request.request.speed) << " turn "
             << number(f.pad_request.request.turn_rate) << "\n";
        text << "  camera " << f.camera_request << " " << f.camera_flags << " events "
             << f.animation_event_counts[0] << " " << f.animation_event_counts[1] << "\n";
        for (const std::string& n : animation.log) text << "  model " << n << "\n";
        animation.log.clear();
        for (const std::string& n : f.notes) text << "  note " << n << "\n";
        for (const std::int32_t a : f.delivered_actions) text << "  action " << a << "\n";
        for (const std::int32_t a : f.pad_actions) text << "  pad action " << a << "\n";
        for (const std::int32_t a : f.ladder_exits) text << "  ladder exit " << a << "\n";
        for (const std::string& s : f.sound_requests) text << "  sound " << s << "\n";
        for (const std::string& s : f.carry_actions) text << "  carry " << s << "\n";
        for (const std::uint32_t e : f.motion_events) text << "  motion event " << e << "\n";
        for (const std::int32_t c : f.note_codes) text << "  note code " << c << "\n";
        if (f.ledge_request.present) text << "  ledge request " << f.ledge_request.word << "\n";
        text << "  edges " << int(f.edges_detected) << " " << f.edge_request_count << "\n";
        text << "  water " << number(f.physical.water_surface) << " "
             << number(world->actor(0).impl().movement_state.response.water_height) << "\n";
        if (f.physical.response) {
            text << "  floor " << (f.physical.response->floor_probe.found ? 1 : 0) << "\n";
        }
    }

    std::string run() {
        for (int i = 0; i < 300; ++i) {
            std::vector<SoloActorFrameInput> inputs{pad(i)};
            const auto frames = world->step_staged(
                inputs,
                [](ActorMessagePump& pump, const std::function<void()>& advance) {
                    pump.deliver_through(UINT64_MAX);
                    advance();
                },
                {});
            record(i, frames.at(0));
        }
        return text.str();
    }
};

TEST(PadGoldenRun, ThreeHundredStepsMatchTheGoldenFileAndRepeat) {
    const std::string first = PadRun().run();
    if (std::getenv("TOVIK_WRITE_GOLDEN") != nullptr) {
        std::ofstream(kGolden, std::ios::binary) << first;
    }
    std::ifstream in(kGolden, std::ios::binary);
    ASSERT_TRUE(in.good()) << kGolden;
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(first, golden.str());
    EXPECT_EQ(PadRun().run(), first);
    // What the run is for, beside the bytes: the actor wades in the pool,
    // asks for the ledge and installs the climb.
    EXPECT_NE(first.find("  water 0.5 0.5\n"), std::string::npos);
    EXPECT_NE(first.find("  ledge request 14\n"), std::string::npos);
    EXPECT_NE(first.find("  model play DATA_ID_Climb4 group 0\n"), std::string::npos);
}

}  // namespace pad_golden_run_test
