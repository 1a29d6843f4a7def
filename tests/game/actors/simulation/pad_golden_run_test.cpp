// A scripted player on a small COL5 level (slab, ledge, ladder, water),
// driven by pad inputs only, through the staged world step: it backs into
// the pool and wades, walks up to the wall under the ledge and presses the
// action button there, which starts the climb that takes it up onto the
// platform; it walks on to the platform's back edge, the top of a ladder
// that runs down to a lower floor, presses the action button again, gets
// onto the ladder from its top, its feet going over the edge to hang seven
// below the hands, and with the stick down climbs down it to its foot,
// stops on the bottom rung, gets off onto the lower floor and, the stick
// still held, wades away through the water there. The frame records of 300
// steps, written as text, must equal the golden file and come out the same
// on a second run.
//
// To regenerate the golden file after an intended change, run
//   TOVIK_WRITE_GOLDEN=1 build/linux/tests/game/actors/simulation/tovik_game_actor_simulation_tests
//       --gtest_filter='PadGoldenRun.*'
// which rewrites tests/game/actors/simulation/fixtures/pad_golden_run.txt
// (the build passes its path); then review the difference before committing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "animation_fixture.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"
#include "tovik_test_paths.h"

namespace pad_golden_run_test {

using tovik::ActorMessagePump;
using tovik::ActorWorld;
using tovik::Float4;
using tovik::SoloActorFrame;
using tovik::SoloActorFrameInput;

const char* const kGolden = TOVIK_PAD_GOLDEN_RUN;

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

std::string vector_text(const Float4& v) {
    return number(v[0]) + " " + number(v[1]) + " " + number(v[2]) + " " + number(v[3]);
}

// The animation model of the run. It keeps its channel values as the frame
// logic's commands set them and its root anchors ("flor", "edge", "ladd") in
// an animation player state, through which the motion callbacks it delivers
// to the actor move them; a channel the callbacks drive toward a target
// moves on each step. While no climb plays it moves its floor anchor by the
// locomotion channels: channel 16 (the gait's speed, 0 standing, 1 walking
// forward) times a walking speed along the direction channel 15 encodes (a
// fraction of a turn, walked round a square instead of a circle so no
// platform's sine enters), turned by the floor anchor's rotation, which the
// heading sets.
//
// Motions follow the motion controller's life cycle: a crossfade or replace
// cuts what plays (callback slot 6), a queued motion waits until the current
// one nears its end, then supersedes it (slot 3); a motion's installation
// (slot 0, at once and without a frame state, as the controller does it), its
// full blend (slot 1), its end (slot 4) and the pruning of the older of two
// records once the newer is fully in (slot 5) call back. A motion lasts a
// second unless the request says otherwise; a ledge climb carries the floor
// anchor over the edge. Ladder motions carry no gait; a ladder climb is a
// cycle that repeats, moves the floor anchor along the ladder, three rungs
// a second, and calls back its phase events (the slots after the seven
// fixed ones) as its phase steps over them. Channel commands act as the
// animation model's do. Plays, ends and callbacks go to the log.
class RunAnimation final : public tovik::test::RecordingAnimation {
public:
    std::array<float, 32> values{};
    std::vector<std::string> log;
    std::vector<std::string> names;  // motion node - 1 to name
    Float4 floor_offset{};
    struct Record {
        std::string name;
        tovik::MotionRequest request;
        float length = 1.0f;
        float elapsed = 0.0f;
        float progress = 0.0f;
        float phase = 0.0f;  // of the clip's cycle, 0..1
        bool started = false;
        bool superseded = false;
        bool superseded_told = false;
        bool ended = false;
        Float4 from{};
        Float4 to{};  // where getting off a ladder puts the feet
    };
    RunAnimation() { channels.resize(32); }
    std::vector<Record> active;  // oldest first
    std::vector<Record> queued;
    tovik::AnimationPlayerState player{
        *tovik::read_skeleton_definition(tovik::test::write_skeleton({{}})),
        std::array<std::uint32_t, 3>{tovik::anchor_code_key("flor"), tovik::anchor_code_key("edge"),
                                     tovik::anchor_code_key("ladd")},
        32, 0};

    static bool climb(const Record& r) {
        return r.name.find("Climb") != std::string::npos &&
               r.name.find("Ladder") == std::string::npos;
    }

    tovik::RootAnimationState& anchor(std::string_view code) {
        return player.find_anchor(tovik::anchor_code_key(code))->root_state;
    }
    const tovik::RootAnimationState& anchor(std::string_view code) const {
        return player.find_anchor(tovik::anchor_code_key(code))->root_state;
    }
    static bool known(std::string_view code) {
        return code == std::string_view("flor", 4) || code == std::string_view("edge", 4) ||
               code == std::string_view("ladd", 4);
    }

    tovik::ActorMotionRegistration resolve_motion(std::string_view name) const override {
        tovik::ActorMotionRegistration r;
        auto& list = const_cast<std::vector<std::string>&>(names);
        auto found = std::find(list.begin(), list.end(), name);
        if (found == list.end()) found = list.insert(list.end(), std::string(name));
        r.node = static_cast<std::uint64_t>(found - list.begin()) + 1;
        r.has_node = true;
        r.group = 0;
        return r;
    }
    tovik::ActorMotionRegistration graph_root(std::string_view name) const override {
        return resolve_motion(name);
    }
    bool has_graph_root(std::string_view) const override { return true; }
    // The jump to grab's clip ends hanging from the ledge: the hands at the
    // grab pose, the body a little back from the wall and below the edge.
    std::optional<tovik::MotionEndpointPlacement> motion_end_placement(
        std::string_view name) const override {
        if (name != "DATA_ID_JumpGrabLedge") return std::nullopt;
        tovik::MotionEndpointPlacement placement;
        placement.translation = {0.0f, -1.05f, -6.5f, 1.0f};
        return placement;
    }
    // Motion indexes are the motion nodes, registered by name.
    std::optional<std::uint32_t> node_index(std::string_view name) const override {
        return static_cast<std::uint32_t>(resolve_motion(name).node);
    }
    tovik::ActorMotionRegistration resolve_motion_id(std::uint32_t id) const override {
        tovik::ActorMotionRegistration r;
        r.node = id;
        r.has_node = true;
        r.group = 0;
        return r;
    }
    void apply_commands(std::span<const tovik::AnimationChannelCommand> applied) override {
        // As the animation model applies them: a set, a bounded move toward
        // a value, or a transition the channel then runs over its time.
        for (const tovik::AnimationChannelCommand& c : applied) {
            if (c.index >= values.size() || c.kind == 3) continue;
            tovik::AnimationChannel& channel = channels[c.index];
            if (c.kind == 0) channel.set(c.a);
            else if (c.kind == 1) channel.move_toward(c.a, c.b, c.flag);
            else channel.set_target(c.a, c.b, c.c, c.flag);
            values[c.index] = channel.value;
        }
    }
    void set_anchor_pose(std::string_view code, const tovik::RootTransform& pose, bool) override {
        if (!known(code)) return;
        tovik::place_root_transform(anchor(code), pose);
        if (code == std::string_view("flor", 4)) floor_offset = {};
    }
    void set_anchor_rotation(std::string_view code, const Float4& rotation) override {
        if (known(code)) tovik::place_root_rotation(anchor(code), rotation);
    }
    void set_anchor_position(std::string_view code, const Float4& at, bool) override {
        if (!known(code)) return;
        tovik::place_root_position(anchor(code), at);
        if (code == std::string_view("flor", 4)) floor_offset = {};
    }
    void play(const tovik::MotionRequest& request, tovik::MotionInstallMode mode) override {
        // Where the feet hang under the hands on a ladder.
        const Float4 hanging = feet_below(anchor("ladd").position, anchor("ladd").rotation);
        Record r;
        r.name = request.node >= 1 && request.node <= names.size()
                     ? names[request.node - 1]
                     : "node " + std::to_string(request.node);
        r.request = request;
        if (request.duration > 0.0f) r.length = request.duration;
        log.push_back("play " + r.name + " mode " + std::to_string(static_cast<int>(mode)));
        if (climb(r) || getting_off(r))
            log.push_back("edge " + vector_text(anchor("edge").position) + " facing " +
                          vector_text(anchor("edge").rotation));
        // Getting off is rooted where the exit put the edge anchor, the
        // hands' last place on the ladder; it steps the feet down off the
        // bottom rung, a rung below where they stood.
        if (getting_off(r)) {
            r.to = feet_below(anchor("edge").position, anchor("ladd").rotation);
            r.to[2] -= 1.0f;
        }
        if (mode == tovik::MotionInstallMode::queue && !active.empty()) {
            queued.push_back(r);
            return;
        }
        if (mode == tovik::MotionInstallMode::crossfade_unless_playing) {
            const Record* newest = !queued.empty()   ? &queued.back()
                                   : !active.empty() ? &active.back()
                                                     : nullptr;
            if (newest != nullptr && newest->request.node == request.node) return;
        }
        for (Record& old : active) cut(old);
        for (Record& old : queued) cut(old);
        queued.clear();
        if (mode == tovik::MotionInstallMode::replace) active.clear();
        r.progress = mode == tovik::MotionInstallMode::replace ? 1.0f : 0.0f;
        // Getting off eases the feet from where they hung on the ladder.
        r.from = getting_off(r) ? hanging : floor_position();
        active.push_back(r);
        call_back(active.back(), 0, nullptr);
    }
    void step(float dt) override {
        // Channels driven toward a target move on, and tell their values.
        for (std::size_t k = 0; k < channels.size(); ++k) {
            if (channels[k].remaining == 0.0f) continue;
            channels[k].advance(dt);
            values[k] = channels[k].value;
        }
        bool climbing = false;
        std::vector<std::array<bool, 4>> told(active.size());  // started, in, superseded, end
        std::vector<std::array<float, 2>> crossed(active.size());  // the phase stepped over
        for (std::size_t i = active.size(); i-- > 0;) {
            Record& r = active[i];
            const bool was_in = r.progress >= 1.0f;
            const float from = r.phase;
            if (looping(r)) {
                // A climbing cycle repeats: it never ends, its phase wraps.
                r.elapsed += dt;
                r.phase = std::fmod(r.elapsed, r.length) / r.length;
            } else {
                r.elapsed = std::min(r.elapsed + dt, r.length);
                r.phase = r.elapsed / r.length;
            }
            const float fade = std::max(r.request.fade_in, 0.0f);
            r.progress = fade > 0.0f ? std::min(r.elapsed / fade, 1.0f) : 1.0f;
            told[i] = {r.started, !was_in && r.progress >= 1.0f, r.superseded && !r.superseded_told,
                       !r.ended && !looping(r) && r.elapsed >= r.length};
            crossed[i] = {from, r.phase};
            r.started = false;
            if (climb(r) && !r.superseded) {
                climbing = true;
                carry_over_edge(r);
            }
        }
        for (std::size_t i = 0; i < active.size(); ++i) {
            Record& r = active[i];
            // The phase events of a motion whose phase stepped over them, as
            // callbacks in the slots after the seven fixed ones.
            for (std::size_t h = 0; h < r.request.phase_hooks.size(); ++h) {
                const tovik::MotionPhaseHook& hook = r.request.phase_hooks[h];
                if (tovik::phase_hook_crossed(crossed[i][0], crossed[i][1], hook.from, hook.to))
                    deliver(r, 7 + h, hook.value, hook.target, &player);
            }
            if (told[i][0]) call_back(r, 0, &player);
            if (told[i][1]) call_back(r, 1, &player);
            if (told[i][2]) {
                r.superseded_told = true;
                call_back(r, 3, &player);
            }
            if (told[i][3]) {
                r.ended = true;
                log.push_back("end " + r.name);
                call_back(r, 4, &player);
            }
        }
        if (active.size() >= 2) {
            std::size_t found = 0;
            for (std::size_t i = active.size() - 1; i >= 1; --i) {
                if (active[i].progress >= 1.0f) {
                    found = i;
                    break;
                }
            }
            if (found != 0) {
                if (active.size() == 2) call_back(active[0], 5, &player);
                for (std::size_t i = 0; i < found; ++i) log.push_back("pruned " + active[i].name);
                active.erase(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(found));
            }
        } else if (active.size() == 1 && !queued.empty()) {
            Record& current = active[0];
            const Record& next = queued.front();
            if ((next.request.fade_in + next.request.fade_out) * 0.5f >=
                current.length - current.elapsed) {
                current.superseded = true;
                Record promoted = queued.front();
                queued.erase(queued.begin());
                promoted.started = true;
                promoted.from = floor_position();
                log.push_back("promoted " + promoted.name);
                active.push_back(promoted);
            }
        }
        // Ledge and ladder motions carry no gait; a ladder climb carries the
        // body along the ladder instead.
        bool on_ladder = false;
        for (const Record& r : active)
            on_ladder = on_ladder || r.name.find("Ladder") != std::string::npos;
        if (on_ladder) climb_ladder(dt);

        if (!climbing && !on_ladder) walk(dt);
    }
    // A climb's root motion: up the wall to the edge's height, then over the
    // edge onto what it tops, a unit on along the way it faced the wall;
    // done by the time the climb nears its end.
    void carry_over_edge(const Record& r) {
        const float t = std::min(r.elapsed / std::max(r.length - 0.5f, r.length * 0.5f), 1.0f);
        const auto ease = [](float x) { return x * x * (3.0f - 2.0f * x); };
        const float up = ease(std::min(t / 0.5f, 1.0f));
        const float over = ease(std::clamp((t - 0.5f) / 0.5f, 0.0f, 1.0f));
        const Float4 edge = anchor("edge").position;
        float dx = edge[0] - r.from[0], dy = edge[1] - r.from[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            dx = dx / length;
            dy = dy / length;
        }
        const Float4 base = anchor("flor").position;
        floor_offset[0] = r.from[0] + (edge[0] + dx - r.from[0]) * over - base[0];
        floor_offset[1] = r.from[1] + (edge[1] + dy - r.from[1]) * over - base[1];
        floor_offset[2] = r.from[2] + (edge[2] + 0.05f - r.from[2]) * up - base[2];
    }
    // A ladder motion's clip is rooted on the ladder anchor, which sits at
    // the hands, seven above the feet and on the ladder's face; the feet
    // hang out from the face by a little more than the body's radius, clear
    // of the rungs. A climb carries the ladder anchor three
    // rungs (a unit apart) a second, down for a climb down, up for a climb
    // up, while it is the newest ladder motion; getting on eases the feet
    // from where they stood onto the ladder over the motion.
    static bool ladder_motion(const Record& r) { return r.name.find("Ladder") != std::string::npos; }
    static bool getting_off(const Record& r) {
        return r.name.find("LadderGetOff") != std::string::npos;
    }
    // The feet under hands on the ladder's face: seven below, out from the
    // face by kOut along the ladder frame's second axis (the way into the
    // ladder's top) turned round, from the frame's rotation q.
    static Float4 feet_below(const Float4& hands, const Float4& q) {
        constexpr float kOut = 2.25f;
        const float bx = 2.0f * (q[0] * q[1] - q[2] * q[3]);
        const float by = 1.0f - 2.0f * (q[0] * q[0] + q[2] * q[2]);
        return {hands[0] - kOut * bx, hands[1] - kOut * by, hands[2] - 7.0f, 1.0f};
    }
    static bool looping(const Record& r) {
        return r.name.find("LadderClimbDown") != std::string::npos ||
               r.name.find("LadderClimbUp") != std::string::npos;
    }
    void climb_ladder(float dt) {
        const Record* newest = nullptr;
        for (const Record& r : active)
            if (!r.superseded && ladder_motion(r)) newest = &r;
        if (newest == nullptr) return;
        float rate = 0.0f;
        // A clip that has played out holds its last pose.
        if (!looping(*newest) && newest->elapsed >= newest->length) rate = 0.0f;
        else if (newest->name.find("LadderClimbDown") != std::string::npos) rate = -3.0f;
        else if (newest->name.find("LadderClimbUp") != std::string::npos) rate = 3.0f;
        anchor("ladd").position[2] += rate * dt;
        const bool off = getting_off(*newest);
        const Float4 feet = off ? newest->to
                                : feet_below(anchor("ladd").position, anchor("ladd").rotation);
        float t = 1.0f;
        if (off || newest->name.find("GetOn") != std::string::npos) {
            const float x = std::min(newest->elapsed / std::max(newest->length - 0.5f, 0.25f), 1.0f);
            t = x * x * (3.0f - 2.0f * x);
        }
        const Float4 base = anchor("flor").position;
        for (int k = 0; k < 3; ++k)
            floor_offset[k] = newest->from[k] + (feet[k] - newest->from[k]) * t - base[k];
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
        const Float4& q = anchor("flor").rotation;
        const float cx = q[1] * 0.0f - q[2] * y, cy = q[2] * x - q[0] * 0.0f,
                    cz = q[0] * y - q[1] * x;
        const float wx = x + 2.0f * (q[3] * cx + (q[1] * cz - q[2] * cy));
        const float wy = y + 2.0f * (q[3] * cy + (q[2] * cx - q[0] * cz));
        const float speed = values[16] * 4.0f * dt;
        floor_offset[0] += wx * speed;
        floor_offset[1] += wy * speed;
    }
    // A cut record reports its cut (slot 6) and calls back no more.
    void cut(Record& r) {
        if (call_back(r, 6, nullptr)) r.request.callbacks_armed = false;
    }
    // Hands an armed callback to the actor's motion sink, with the player
    // state whose anchors the receivers move (none while installing).
    bool call_back(Record& r, std::size_t slot, tovik::AnimationPlayerState* state) {
        if (slot >= r.request.callbacks.size()) return false;
        const tovik::MotionCallbackSlot c = r.request.callbacks[slot];
        return deliver(r, slot, c.value, c.target, state);
    }
    bool deliver(Record& r, std::size_t slot, std::int32_t code, std::uint64_t target,
                 tovik::AnimationPlayerState* state) {
        if (!r.request.callbacks_armed || code == -1 || target == 0) return false;
        tovik::MotionEffect effect;
        effect.kind = 1;
        effect.target = target;
        effect.value = code;
        effect.slot = static_cast<std::int32_t>(slot);
        log.push_back("callback " + std::to_string(slot) + " value " + std::to_string(code) +
                      " of " + r.name);
        if (!sink) return true;
        // As the animation model binds them, the callbacks' channel writes
        // reach the model's channels; a target is logged, since nothing here
        // moves a channel toward one.
        tovik::MotionDeliveryView view;
        view.state = state;
        view.channel_state = &player;
        view.updating = state != nullptr;
        view.value_callback = [this](std::uint64_t index, float value) {
            if (index >= values.size())
                throw std::runtime_error("Animation callback channel index outside array");
            channels[index].set(value);
            values[index] = value;
            return value;
        };
        view.target_callback = [this](std::uint64_t index, float a, float b, float z,
                                      std::uint8_t flag) {
            if (index >= values.size())
                throw std::runtime_error("Animation callback target index outside array");
            log.push_back("target " + std::to_string(index) + " " + number(a) + " " + number(b) +
                          " " + number(z) + " " + std::to_string(flag));
            channels[index].set_target(a, b, z, flag != 0);
        };
        // Floor anchor movements the receivers make start from where the
        // model has carried it.
        fold_floor_offset();
        sink(effect, view);
        return true;
    }
    void fold_floor_offset() {
        tovik::RootAnimationState& floor = anchor("flor");
        for (int k = 0; k < 3; ++k) floor.position[k] += floor_offset[k];
        floor_offset = {};
    }
    Float4 floor_position() const {
        Float4 at = anchor("flor").position;
        for (int k = 0; k < 3; ++k) at[k] += floor_offset[k];
        at[3] = 1.0f;
        return at;
    }
    // The root weights: a climb's clip is rooted on the edge anchor, so
    // while one plays (until it is superseded) the edge root weighs 1 and
    // the floor root 0; otherwise the floor root carries the body.
    std::optional<float> anchor_value(std::string_view code) const override {
        bool on_edge = false, on_ladder = false;
        for (const Record& r : active) {
            on_edge = on_edge || (climb(r) && !r.superseded);
            on_ladder = on_ladder || (ladder_motion(r) && !r.superseded);
        }
        if (code == std::string_view("edge", 4)) return on_edge ? 1.0f : 0.0f;
        if (code == std::string_view("ladd", 4)) return on_ladder && !on_edge ? 1.0f : 0.0f;
        if (code == std::string_view("flor", 4)) return on_edge || on_ladder ? 0.0f : 1.0f;
        return 0.0f;
    }
    tovik::RootAnimationState anchor_state(std::string_view code) const override {
        if (!known(code)) return {};
        tovik::RootAnimationState state = anchor(code);
        if (code == std::string_view("flor", 4)) state.position = floor_position();
        state.world_rotation = state.rotation;
        state.world_position = state.position;
        return state;
    }
};

// Slab at z = 0 for y < 8; a wall facing -y at y = 0 from x = -4 to 8 up
// to z = 3 (or the given height) under a platform (y 0 to 8) whose front edge is a marked ledge;
// at its back the ground falls away to a lower floor at z = -10 (y > 8) with
// water 0.5 deep on it, and for x 0.5 to 2.5 a ladder runs from the
// platform's back edge (the ladder's top) down the face facing +y to the
// lower floor, thirteen units, long enough to climb down with the ladder
// root riding seven above the feet. The ladder's rungs are plain treads but
// for the two lowest: the bottom rung, a unit above the lower floor, marks
// the ladder's bottom, and the one above it is the step whose nearness to
// the feet lets the climber get off there. A pool's water surface at
// z = 0.5 over y < -10, and water half a unit deep on the lower floor.
tovik::test::LevelMesh run_level(float top) {
    const float h = top;
    tovik::test::LevelMesh m;
    m.quad({-20, -20, 0}, {20, -20, 0}, {20, 8, 0}, {-20, 8, 0});
    m.quad({-20, 8, -10}, {20, 8, -10}, {20, 20, -10}, {-20, 20, -10});
    m.quad({20, 8, -10}, {-20, 8, -10}, {-20, 8, 0}, {20, 8, 0});
    m.quad({-4, 0, 0}, {8, 0, 0}, {8, 0, h}, {-4, 0, h});
    const float xs[] = {-4.0f, 0.5f, 2.5f, 8.0f};
    for (int part = 0; part < 3; ++part) {
        const float x0 = xs[part], x1 = xs[part + 1];
        m.quad({x1, 8, 0}, {x0, 8, 0}, {x0, 8, h}, {x1, 8, h});
        if (part != 1) {
            m.quad({x0, 0, h}, {x1, 0, h}, {x1, 8, h}, {x0, 8, h}, 0, {0x06, 0, 0});
            continue;
        }
        // The first edge of the first triangle is the back edge (ladder top),
        // the second of the second the front edge (ledge).
        m.quad({x1, 8, h}, {x0, 8, h}, {x0, 0, h}, {x1, 0, h}, 0, {0x03, 0, 0}, {0, 0x06, 0});
        // The rungs, a unit apart, each a shallow tread (edges are gathered
        // only from upward-facing triangles); the outer edges of the two
        // lowest carry the ladder edge kinds (bit 0 and the type in bits 1
        // to 3): the bottom (8) and the step above it (4).
        for (int rung = -9; rung < 3; ++rung) {
            const float z = static_cast<float>(rung);
            const std::uint8_t kind = rung == -9 ? 0x09 : rung == -8 ? 0x05 : 0x00;
            m.quad({x1, 8.2f, z}, {x0, 8.2f, z}, {x0, 8, z}, {x1, 8, z}, 0, {kind, 0, 0});
        }
    }
    m.quad({-20, -20, 0.5f}, {20, -20, 0.5f}, {20, -10, 0.5f}, {-20, -10, 0.5f}, 0x80);
    m.quad({-20, 8, -9.5f}, {20, 8, -9.5f}, {20, 20, -9.5f}, {-20, 20, -9.5f}, 0x80);
    return m;
}

struct PadRun {
    RunAnimation animation;
    std::unique_ptr<ActorWorld> world;
    std::ostringstream text;

    explicit PadRun(float ledge = 3.0f) {
        tovik::test::PhysicsLevel level;
        level.add(run_level(ledge), "run");
        world = std::make_unique<ActorWorld>(std::move(level.world));
        tovik::SoloActorConfig config = tovik::test::npc_config();
        config.position = {1.5f, -9.0f, 0.0f, 1.0f};
        config.step = 1.0f / 30.0f;
        tovik::ActorAnimationTuning tuning;
        tuning.duration = 2.0f;
        for (std::size_t i = 0; i < tuning.timings.size(); ++i)
            tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
        animation.retained.has_node = true;
        animation.duration = 0.25f;  // the graph's default crossfade
        world->add_player(config, &animation, tuning, {}, true);
        tovik::PadCombatHooks hooks;
        hooks.hold_class = [] { return std::uint8_t{1}; };
        world->actor(0).set_pad_combat_hooks(std::move(hooks));
        // The combat side's inventory view: an inventory that holds nothing
        // selected, with weapons not blocked.
        tovik::ActorAnimationReceiverState view = world->actor(0).status_record();
        view.inventory = 1;
        world->actor(0).set_inventory_view(view, std::uint8_t{0});
    }

    // The pad of step i: back into the pool to wade, out of it, a turn to
    // the right and back, up to the wall under the ledge, the action button
    // there, and nothing more while the climb plays; on the platform, up to
    // the ladder, the action button, and once on the ladder the stick down
    // to the end: down the ladder, off it and away through the water.
    static SoloActorFrameInput pad(int i) {
        SoloActorFrameInput input;
        input.has_pad = 1;
        if (i < 25) {
            input.pad_move.stick_y = -1.0f;
        } else if (i < 95) {
            input.pad_move.stick_y = 1.0f;
        } else if (i >= 97 && i < 101) {
            input.confirm_value = 1.0f;
        } else if (i >= 145 && i < 165) {
            input.pad_move.stick_y = 1.0f;
        } else if (i >= 168 && i < 172) {
            input.confirm_value = 1.0f;
        } else if (i >= 190) {
            input.pad_move.stick_y = -1.0f;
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
        text << "  actions " << world->actor(0).impl().receiver_state.action_mask << " ladder "
             << int(f.ladder_ran) << "\n";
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

    std::vector<Float4> positions;  // the player's, after each step

    // The world writes each step's frames into the list the run keeps, as
    // the play session's frame loop does.
    void step(int i, std::vector<SoloActorFrame>& frames) {
        std::vector<SoloActorFrameInput> inputs{pad(i)};
        world->step_staged(
            inputs,
            [](ActorMessagePump& pump, const std::function<void()>& advance) {
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {}, frames);
        record(i, frames.at(0));
        positions.push_back(world->actor(0).position());
    }
    std::string run() {
        std::vector<SoloActorFrame> frames;
        for (int i = 0; i < 300; ++i) step(i, frames);
        return text.str();
    }
};

TEST(PadGoldenRun, ThreeHundredStepsMatchTheGoldenFileAndRepeat) {
    PadRun run;
    const std::string first = run.run();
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
    // asks for the ledge, climbs it (the climb's callbacks reach the actor's
    // receivers, which hand the body back when the climb is superseded),
    // stands on the platform, gets onto the ladder from its top (the ladder
    // selector takes the pad), hangs on it below the platform and climbs
    // down it.
    EXPECT_NE(first.find("  water 0.5 0.5\n"), std::string::npos);
    EXPECT_NE(first.find("  ledge request 14\n"), std::string::npos);
    EXPECT_NE(first.find("  model play DATA_ID_Climb4 mode 1\n"), std::string::npos);
    EXPECT_NE(first.find("  model callback 3 value 43 of DATA_ID_Climb4\n"), std::string::npos);
    EXPECT_NE(first.find("  model play animLadderGetOnTop mode 1\n"), std::string::npos);
    EXPECT_NE(first.find(" selector 6 "), std::string::npos);
    EXPECT_NE(first.find("  model play blendLadderClimbDown_LeftHand mode 1\n"), std::string::npos);
    ASSERT_EQ(run.positions.size(), 300u);
    EXPECT_LT(run.positions[90][2], 0.1f);  // on the slab at the wall
    const Float4 up = run.positions[150];
    EXPECT_GT(up[1], 0.0f);          // beyond the wall
    EXPECT_NEAR(up[2], 3.0f, 0.1f);  // on the platform
    const Float4 hanging = run.positions[188];
    EXPECT_GT(hanging[1], 8.0f);   // beyond the platform's back
    EXPECT_LT(hanging[2], -3.5f);  // on the ladder, below its top
    EXPECT_LT(run.positions[215][2], hanging[2] - 2.0f);  // climbed down
    // At the ladder's foot it stops on the bottom rung and gets off onto
    // the lower floor, where the stick, still held, walks it away from the
    // ladder through the water.
    EXPECT_NE(first.find("  model play sliderLadderGetOff_LeftHand mode 1\n"), std::string::npos);
    EXPECT_NE(first.find("  water -9.5 -9.5\n"), std::string::npos);
    const Float4 waded = run.positions[299];
    EXPECT_NEAR(waded[2], -10.0f, 0.01f);   // on the lower floor
    EXPECT_GT(waded[1], hanging[1] + 1.0f);  // away from the ladder
    EXPECT_NE(first.find("step 299 selector 0 "), std::string::npos);
}

// The same pad under a ledge nine above the floor: the action button at the
// wall starts the jump to grab instead of the climb (its take-off and
// in-air motions, no climb), and at the take-off's launch event the body
// flies up toward the ledge, the launch taking the grab clip's end pose
// from the model. In the air the animation step runs the actor's paired
// frame (it holds no body, so its own tuning alone); the body falls back
// to the floor and the pad walks it on.
TEST(PadGoldenRun, JumpToGrabUnderAHighLedge) {
    PadRun run(9.0f);
    std::vector<SoloActorFrame> frames;
    std::string error;
    bool paired = false;
    for (int i = 0; i < 300 && error.empty(); ++i) {
        try {
            run.step(i, frames);
            paired = paired || frames.at(0).linked_body_ran != 0;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    const std::string text = run.text.str();
    EXPECT_NE(text.find("  ledge request 14\n"), std::string::npos);
    EXPECT_NE(text.find("  model play jump_straight_up_for_grab_8_to_10_feet_longer mode 1\n"),
              std::string::npos);
    EXPECT_NE(text.find("  model play jump_idle_in_air mode 0\n"), std::string::npos);
    EXPECT_EQ(text.find("Climb4"), std::string::npos);
    ASSERT_GT(run.positions.size(), 100u);
    EXPECT_LT(run.positions[90][2], 0.1f);  // on the slab at the wall
    float highest = 0.0f;
    for (const Float4& at : run.positions) highest = std::max(highest, at[2]);
    EXPECT_GT(highest, 2.0f);  // launched
    EXPECT_LT(run.positions.back()[1], 0.0f);  // still in front of the wall
    EXPECT_EQ(error, "");
    EXPECT_EQ(run.positions.size(), 300u);
    EXPECT_TRUE(paired);
    EXPECT_LT(std::fabs(run.positions.back()[2]), 0.1f);        // back on the floor
    EXPECT_LT(run.positions.back()[1], run.positions[200][1]);  // walking on
}

}  // namespace pad_golden_run_test
