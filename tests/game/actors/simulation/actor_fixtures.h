#pragma once
// Recording stand-ins for the two interfaces an actor is built over: the
// animation model and the AI controller, shared by the actor world's tests.

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor_ai_controller.h"
#include "actor_death_notice.h"
#include "actor_world.h"
#include "solo_actor_animation.h"

namespace tovik::test {

// Names and indexes are mostly ignored: one field often answers for every motion or node, so a
// test that needs two different answers has to extend the class. Queries do not alter the scripted
// answers, but node_index records the name it was asked for.
class RecordingAnimation : public SoloActorAnimation {
public:
    std::vector<std::string> calls;
    std::vector<Matrix16> nodes = std::vector<Matrix16>(21, Matrix16{});
    // Only has_node_collection follows this flag; node_matrices hands out the 21 matrices even
    // when it is false.
    bool skeleton = true;
    // The position given for every node index, not just for index 0.
    Float4 node0{3.0f, 4.0f, 5.0f, 1.0f};
    std::optional<float> edge_value;
    // The last pose given to set_anchor_pose under any code; the code itself is kept only in the
    // calls log.
    RootTransform floor_pose;
    bool sink_installed = false;
    // Anchor states by code; a non-negative count of writes left makes the
    // write after them fail.
    std::map<std::string, RootAnimationState> anchors;
    int anchor_writes_left = -1;
    // Answers resolve_motion, resolve_motion_id and default_root alike, whatever name or id is
    // asked for.
    ActorMotionRegistration retained;
    ActorMotionRegistration blend;  // what every named root (blend) resolves to
    // Empty by default, so every name counts as present. A name put in here makes has_graph_root
    // false and graph_root throw.
    std::set<std::string> absent_roots;  // named roots the graph lacks
    std::optional<float> duration;
    std::optional<float> floor_value;

    std::vector<AnimationChannel> channels;
    std::vector<AnimationChannelCommand> commands;  // every command applied, in order

    std::size_t channel_count() const override { return channels.size(); }
    const AnimationChannel& channel(std::uint64_t index) const override {
        // An index past the end gets the member channel_, which lives as long as this object;
        // returning a local default would leave the caller with a dangling reference.
        return index < channels.size() ? channels[index] : channel_;
    }
    void apply_commands(std::span<const AnimationChannelCommand> applied) override {
        // Commands are only collected. The entries in channels stay as the test set them, so a
        // later channel() does not show a command's effect.
        commands.insert(commands.end(), applied.begin(), applied.end());
    }
    float navigation_metric() const override { return 0.0f; }
    void set_playback_rate(float) override {}
    void set_anchor_position(std::string_view, const Float4&, bool) override {}
    void set_anchor_rotation(std::string_view, const Float4&) override {}
    void set_anchor_pose(std::string_view code, const RootTransform& pose, bool) override {
        calls.push_back("set_anchor_pose " + std::string(code));
        floor_pose = pose;
    }
    void set_anchor_state(std::string_view code, const RootAnimationState& state) override {
        // With 2 writes left, two calls store their state and count down to 0; the third throws
        // before storing anything. Setting -1 first makes the failure happen once, and later
        // writes succeed again.
        if (anchor_writes_left == 0) {
            anchor_writes_left = -1;
            throw std::runtime_error("anchor write refused");
        }
        if (anchor_writes_left > 0) --anchor_writes_left;
        anchors[std::string(code)] = state;
    }
    void set_anchor_reference(std::string_view, const std::optional<RootTransform>&) override {}
    void set_anchor_constraint(std::string_view, const AnchorConstraint&) override {}
    void step(float) override {}
    RootAnimationState anchor_state(std::string_view code) const override {
        // A code that was never written reads as a default state, the same answer as a code
        // written with a default one.
        const auto found = anchors.find(std::string(code));
        return found == anchors.end() ? RootAnimationState{} : found->second;
    }
    ActorMotionRegistration resolve_motion(std::string_view) const override { return retained; }
    ActorMotionRegistration graph_root(std::string_view name) const override {
        if (!has_graph_root(name)) throw std::runtime_error("Animation graph manifest: named root is absent");
        return blend;
    }
    bool has_graph_root(std::string_view name) const override {
        return absent_roots.count(std::string(name)) == 0;
    }
    std::optional<std::uint32_t> node_index(std::string_view name) const override {
        // Logged before the lookup, so names without an index are recorded too. The list is
        // mutable because the query is const.
        names_asked.emplace_back(name);
        const auto found = motion_indexes.find(std::string(name));
        if (found == motion_indexes.end()) return std::nullopt;
        return found->second;
    }
    // Motion indexes by name, and the names asked for.
    std::map<std::string, std::uint32_t> motion_indexes;
    mutable std::vector<std::string> names_asked;
    ActorMotionRegistration resolve_motion_id(std::uint32_t) const override { return retained; }
    ActorMotionRegistration default_root() const override { return retained; }
    void play(const MotionRequest&, MotionInstallMode) override {
        // The entry goes into the log before on_play runs, so whatever the callback causes is
        // logged after its play. An unset callback is skipped.
        calls.push_back("play");
        if (on_play) on_play();
    }
    // Runs at each play, as the motions' events reach the actor's receivers.
    std::function<void()> on_play;
    void set_motion_sink(MotionSink new_sink) override {
        sink = std::move(new_sink);
        // Tested on the member, since the parameter has just been moved from. Installing an empty
        // sink sets the flag back to false.
        sink_installed = static_cast<bool>(sink);
    }
    MotionSink sink;
    std::optional<float> anchor_value(std::string_view code) const override {
        // Only the codes edge and flor can have a value; others give nullopt, although has_anchor
        // answers true for every code.
        if (code == std::string_view("edge", 4)) return edge_value;
        if (code == std::string_view("flor", 4)) return floor_value;
        return std::nullopt;
    }
    bool has_anchor(std::string_view) const override { return true; }
    Float4 node_position(std::int32_t) const override { return node0; }
    Matrix16 node_matrix(std::int32_t) const override { return {}; }
    std::span<const Matrix16> node_matrices() const override { return nodes; }
    bool has_node_collection() const override { return skeleton; }
    std::optional<RootTransform> root_frame() const override { return std::nullopt; }
    RootTransform base_aggregate() const override { return {}; }
    Float4 node0_rotation() const override { return {}; }
    UpperBodyNodes upper_body_nodes() const override { return {}; }
    void apply_upper_body(std::span<const NodeLocalWrite>, const std::optional<Float4>&) override {}
    std::optional<MotionEndpointPlacement> motion_end_placement(std::string_view) const override {
        return std::nullopt;
    }
    std::optional<MotionEndpointPlacement> motion_start_placement(
        std::string_view) const override {
        return std::nullopt;
    }
    std::optional<float> default_duration() const override { return duration; }
    std::optional<AnchorKeyBytes> motion_anchor_key(std::string_view) const override {
        return std::nullopt;
    }
    std::optional<AnchorKeyBytes> node_anchor_key(std::uint64_t) const override {
        return std::nullopt;
    }
    GaitSample gait_sample(std::int32_t group) const override {
        // The lower bound has to be checked before the cast, where a negative group would become a
        // huge index. Groups outside 0 to 5 get a default sample, and has_gait_group answers false
        // for them.
        return group >= 0 && group < 6 ? gaits[static_cast<std::size_t>(group)] : GaitSample{};
    }
    bool has_gait_group(std::int32_t group) const override {
        return group >= 0 && group < 6 && gait_groups[static_cast<std::size_t>(group)];
    }
    std::array<GaitSample, 6> gaits{};
    std::array<bool, 6> gait_groups{};

private:
    AnimationChannel channel_{};
};

// Logs the callbacks that have an entry text and silently accepts the rest. It takes no part in
// message ordering, because next_message_sequence always answers nullopt.
class RecordingController final : public ActorAiController {
public:
    std::vector<std::string> calls;
    ControllerView view{0, 1, 0};
    // Returned by dying_check, which logs the call first; radius_answer does the same for
    // radius_check_enabled.
    bool dying_answer = true;
    bool radius_answer = false;

    void pre_step(SoloActorSimulation&, float) override { calls.push_back("pre_step"); }
    void think(SoloActorSimulation&, float) override { calls.push_back("think"); }
    void activated(SoloActorSimulation&) override { calls.push_back("activated"); }
    void deactivated(SoloActorSimulation&) override { calls.push_back("deactivated"); }
    bool dying_check(SoloActorSimulation&) override {
        calls.push_back("dying_check");
        return dying_answer;
    }
    bool radius_check_enabled() override {
        calls.push_back("radius_check");
        return radius_answer;
    }
    void begin_message_pass() override {}
    void flush_messages(SoloActorSimulation&) override {}
    bool bind_actor(SoloActorSimulation&) override { return true; }
    std::optional<std::uint64_t> next_message_sequence() override { return std::nullopt; }
    void deliver_messages(SoloActorSimulation&, std::uint64_t) override {}
    void discard_messages() override {}
    // The code passes through unchanged, so this controller has no influence on which death code
    // the actor uses.
    std::uint8_t death_code_84(SoloActorSimulation&, std::uint8_t code) override { return code; }
    void hit_notice_78(SoloActorSimulation&, std::uint64_t, std::uint64_t) override {}
    void death_notice_7c(SoloActorSimulation&, const ActorDeathNotice&) override {}
    void dead_state_drop(SoloActorSimulation&) override {}
    void post_ai_event(SoloActorSimulation&, std::int32_t) override {}
    void deliver_hotbox(SoloActorSimulation&, const HotboxActorEvent&) override {
        calls.push_back("deliver_hotbox");
    }
    void body_toss(SoloActorSimulation&, std::int32_t) override {}
    void deliver_ai_event(SoloActorSimulation&, std::int32_t code) override {
        calls.push_back("ai_event " + std::to_string(code));
    }
    void store_1d6() override {}
    void dead_landing_done() override {}
    ControllerView controller_view() override { return view; }
};

// A configuration whose population record gives 100 hit points and the
// given armour.
inline SoloActorConfig npc_config(std::int32_t armour = 30) {
    SoloActorConfig config;
    config.population_parameters.health = 100;
    config.population_parameters.armour = armour;
    config.population_parameters.present = 1;
    return config;
}

// The world is built directly in the caller's object, so ActorWorld needs no copy or move
// constructor for this return.
inline ActorWorld empty_world() { return ActorWorld(SoloCollisionWorld{}); }

// An actor outside any world, over an empty collision world, with the NPC
// configuration above; a model brings its (default) tuning along.
inline std::unique_ptr<SoloActorSimulation> lone_actor(SoloActorAnimation* animation = nullptr,
                                                       ActorAiController* ai = nullptr) {
    SoloActorWorldLink link;
    link.collision_world = std::make_shared<SoloCollisionWorld>();
    std::optional<ActorAnimationTuning> tuning;
    // Without a model the tuning stays empty, so the two are either both given or both absent.
    if (animation != nullptr) tuning.emplace();
    SoloActorController controller;
    controller.ai = ai;
    return SoloActorSimulation::make_alone(link, npc_config(), animation, tuning, {}, controller,
                                           true);
}

}  // namespace tovik::test
