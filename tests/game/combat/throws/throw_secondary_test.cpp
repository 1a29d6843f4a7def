/*
 * Checks upper-body motion, and the receivers and fire objects of the combat throws, against a
 * real level. Small hand-built graphs and clip banks go through make_secondary_motion_registry,
 * and CombatThrows takes the result per actor through reset_actor. The fixture catches the hooks
 * CombatThrows would install in the adapter, so the tests call secondary_step themselves and then
 * read the actor's state, the adapter's layer and the events from take_frame. Those events are
 * drained by each take, so a later check sees just what happened since the last one.
 */
#include "secondary_motion_registry.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation_graph.h"
#include "combat_throws.h"
#include "combat_world.h"
#include "error_text.h"
#include "inventory_view.h"
#include "motion_controller.h"
#include "real_combat_level.h"

namespace throw_secondary_test {

using namespace tovik;
using test::RealLevel;
using tovik::test::error_of;

// The leaf key is what ties a node to the clip bank. It matters for kind 0 nodes; a kind 1 node
// gets no clip whatever its key says.
AnimationGraphNode graph_node(std::uint8_t kind, const std::string& name, const std::string& clip) {
    AnimationGraphNode n;
    n.kind = kind;
    n.name = name;
    n.leaf.key = clip;
    n.leaf.duration = 1.0f;
    return n;
}

// Key words hold raw float bits, so the expected values are built as bit patterns and compared
// exactly as integers.
std::uint32_t word(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Two frames of two bones, 16 key words each: the first frame carries its
// root record and bone 1 only a rotation; the second has no root record and
// bone 1 also a translation.
AnimationClip two_frame_clip(std::uint32_t stride) {
    // The stride is stored as given and not checked here. Frame 0 holds rotation, root,
    // translation and rotation, four words each, so 16; frame 1 reaches 16 as well. Passing 15
    // therefore yields a clip that can be built but whose key words cannot match its stride.
    AnimationClip clip;
    clip.version = 7;
    clip.intervals = 1;
    clip.stride = stride;
    clip.bones = 2;
    clip.period = 0.25f;
    clip.loops = true;
    // Distinct bytes 1 to 16 expose the byte order when the header is read as words: bytes 01 02
    // 03 04 must come out as 0x04030201.
    for (std::uint32_t i = 0; i < 16; ++i) clip.header[20 + i] = static_cast<std::uint8_t>(i + 1);
    for (int f = 0; f < 2; ++f) {
        ClipFrame frame;
        // The yaw value is filled in for both frames but flagged for the first alone. The 100 must
        // then be absent from frame 1's words, which shows that the flag decides and not the
        // value.
        frame.has_yaw = f == 0;
        frame.yaw = {100.0f, 0, 0, 0};
        ClipBoneKey first;
        first.has_rotation = true;
        first.rotation = {1.0f + f, 0, 0, 1};
        first.has_translation = true;
        first.translation = {2.0f + f, 0, 0, 0};
        ClipBoneKey second;
        second.has_rotation = true;
        second.rotation = {3.0f + f, 0, 0, 1};
        frame.keys = {first, second};
        clip.frames.push_back(frame);
    }
    // Bone 1's extra translation makes up for the four root words frame 1 lacks. Without it that
    // frame would have 12 words and even the stride of 16 would be wrong.
    clip.frames[1].keys[1].has_translation = true;
    clip.frames[1].keys[1].translation = {5.0f, 0, 0, 0};
    return clip;
}

// A node's ID is its position in the graph: aim 0, turn 1, the two nodes named twice 2 and 3, lost
// 4, crooked 5. Tests use these numbers directly, so new nodes belong at the end, and the
// out-of-range check on ID 6 then has to move. The registry must stay declared after graph and
// clips, because members are initialised in declaration order and it is built from both.
struct Character {
    AnimationGraph graph{{graph_node(0, "aim", "aim_clip"), graph_node(1, "turn", "turn_clip"),
                          graph_node(0, "twice", "aim_clip"), graph_node(0, "twice", "aim_clip"),
                          graph_node(0, "lost", "no_such_clip"),
                          graph_node(0, "crooked", "crooked_clip")}};
    AnimationClipBank clips{{"aim_clip", two_frame_clip(16)}, {"crooked_clip", two_frame_clip(15)}};
    SecondaryMotionRegistry registry = make_secondary_motion_registry(graph, clips);
};

TEST(SecondaryMotionRegistry, NamesResolveToTheirOneNode) {
    Character c;
    EXPECT_EQ(c.registry.resolve("aim"), 0);
    EXPECT_EQ(c.registry.resolve("turn"), 1);
    struct Case {
        const char* name;
        const char* message;
    };
    // "ai" is a prefix of "aim", so the second case shows that a partial name is refused and does
    // not resolve to node 0.
    const Case cases[] = {
        {"twice", "Combat throws: the motion name \"twice\" names two graph nodes"},
        {"ai",
         "Combat throws: the upper-body motion \"ai\" is not a node of the character's graph "
         "(0018a670 would answer registry ID 0; every name the playback installs must "
         "resolve)"},
    };
    for (const Case& k : cases) EXPECT_EQ(error_of([&] { c.registry.resolve(k.name); }), k.message);
}

// The facts are read from the clip when the node is of kind 0. The frame count comes from the
// clip's intervals, 1 here, and not from the two key frames it stores.
TEST(SecondaryMotionRegistry, EntriesCarryTheClipFactsOfClipNodes) {
    Character c;
    const MotionRegistryEntry* aim = c.registry.entry(0);
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->node_kind, 0);
    EXPECT_TRUE(aim->has_clip);
    EXPECT_EQ(aim->clip_version, 7u);
    EXPECT_EQ(aim->clip.clip, 0);
    EXPECT_EQ(aim->clip.frame_count, 1);
    EXPECT_EQ(aim->clip.key_stride, 16);
    EXPECT_EQ(aim->clip.frame_period, 0.25f);
    EXPECT_TRUE(aim->clip.looping);

    // "turn_clip" is not in the bank either, yet this entry raises nothing, because a kind 1
    // node's clip is never looked up. Node 4 below is of kind 0 and does raise.
    const MotionRegistryEntry* turn = c.registry.entry(1);
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->node_kind, 1);
    EXPECT_FALSE(turn->has_clip);

    // An ID outside the graph answers null on both sides of the range, while a valid ID with a
    // missing clip is an error. Callers have to handle the two differently.
    EXPECT_EQ(c.registry.entry(6), nullptr);
    EXPECT_EQ(c.registry.entry(-1), nullptr);
    EXPECT_EQ(error_of([&] { c.registry.entry(4); }),
              "Combat throws: the clip \"no_such_clip\" of motion node 4 is not in the clip bank");
}

TEST(SecondaryMotionRegistry, ClipKeysAreBuiltOnceAndSharedByCopies) {
    Character c;
    const auto keys = c.registry.clip_keys(0);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->header,
              (std::array<std::uint32_t, 4>{0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du}));
    const std::vector<std::uint32_t> expected = {
        // Frame 0: bone 0's rotation, the root, bone 0's translation, bone 1.
        word(1), 0, 0, word(1), word(100), 0, 0, 0, word(2), 0, 0, 0, word(3), 0, 0, word(1),
        // Frame 1 (no root): bone 0's rotation and translation, bone 1's
        // rotation and translation.
        word(2), 0, 0, word(1), word(3), 0, 0, 0, word(4), 0, 0, word(1), word(5), 0, 0, 0};
    EXPECT_EQ(keys->keys, expected);
    // These compare pointers, not contents. The copy is taken after the first build and must hand
    // back the same object, so copying a registry per actor does not rebuild the keys.
    const SecondaryMotionRegistry copy = c.registry;
    EXPECT_EQ(copy.clip_keys(0), keys);
    EXPECT_EQ(c.registry.clip_keys(0), keys);

    // What has no clip answers null every time and is never cached.
    for (const std::int32_t id : {1, 4, 6, 1}) EXPECT_EQ(c.registry.clip_keys(id), nullptr) << id;
    // The stride is checked when the key words are asked for. Constructing the Character with the
    // 15-word clip raises nothing, and neither do the tests that leave node 5 alone.
    EXPECT_EQ(error_of([&] { c.registry.clip_keys(5); }),
              "Combat throws: the key words of clip \"crooked_clip\" do not match its stride");
}

// The throws over the real level with the adapter's hooks caught.
struct HookedLevel {
    RealLevel level;
    CombatThrowHooks hooks;
    // One state for each of actors 0 and 1; at() throws for an index beyond them.
    std::vector<ItemTriggerState> trigger_states{2};
    // Declared last so that it is destroyed first, while the level it was made over and the
    // trigger states its callback refers to still exist.
    std::unique_ptr<CombatThrows> throws;

    HookedLevel() {
        // The callbacks capture this, so a HookedLevel must stay where it was constructed; moving
        // one would leave them pointing at the old object.
        throws = level.make([this](CombatThrowCombatHost& host) {
            host.install_hooks = [this](CombatThrowHooks h) { hooks = std::move(h); };
            host.item_trigger_state = [this](std::uint64_t a) -> ItemTriggerState& {
                return trigger_states.at(a);
            };
        });
    }
};

// Reaching this error is how the reset test tells that the upper-body pass was entered, since the
// level does not host the records that pass needs.
constexpr const char* kNoUpperBody =
    "Combat throws: the upper-body pass (001ccb60) of actor 1 needs the adapter's secondary "
    "record and combat block (ActorWorldCombat::secondary_record / combat_block), which are not "
    "hosted";

TEST(ThrowSecondaryPlayback, OneShotEndsReachTheActorBeforeThePlayback) {
    HookedLevel h;
    ASSERT_TRUE(h.hooks.secondary_step);
    ActorAnimationReceiverState& status = h.level.w.world.actor(1).status_record();
    status.inventory_view = 1;
    h.level.adapter->write_inventory_view(1, *h.level.combat);
    status.hold = {1, 1};
    SecondaryStep step;
    step.ended = {{0, 3, 4, 0, 0.5f}, {1, 4, 4, 0x100000, 0.5f}};
    // The layer has no state with a clip yet: nothing plays, nothing raises.
    h.hooks.secondary_step(1, step, false, 0.1f);
    // Ends 3 and 4 release the two hold bytes.
    EXPECT_EQ(status.hold, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(h.throws->take_frame().secondary_events,
              (std::vector<SecondaryEventEntry>{{1, step.ended[0]}, {1, step.ended[1]}}));
    // The flag passed to secondary_step decides this: false has switched the aim off, while the
    // step with true below leaves it at 1 for actor 0.
    EXPECT_EQ(h.throws->aim_active(1), 0);

    // A first step keeps the aim; a state with a clip on an actor without a
    // registry names the actor and the clip.
    h.hooks.secondary_step(0, SecondaryStep{}, true, 0.1f);
    EXPECT_TRUE(h.throws->take_frame().secondary_events.empty());
    EXPECT_EQ(h.throws->aim_active(0), 1);
    ActorSecondaryState& layer = h.level.adapter->secondary_state(0);
    // State 3 has a clip, so the layer now needs a registry to resolve its name. The same step
    // passed just above while the layer was in a state without one.
    layer.current = layer.next = 3;
    EXPECT_EQ(error_of([&] { h.hooks.secondary_step(0, SecondaryStep{}, true, 0.1f); }),
              "Combat throws: actor 0 has no motion registry for "
              "\"DATA_ID_PistolTwoHandAim_Right\"");
}

// A character whose graph has the pistol aim and the magazine change, each
// a clip of four frames of 0.25 s.
struct PistolCharacter {
    // Four intervals of 0.25 s give the 1.0 s length the timings below rely on, and without
    // looping the clip runs out. It is static so that the goggle test can use it without a
    // PistolCharacter.
    static AnimationClip second_clip() {
        AnimationClip clip = two_frame_clip(16);
        clip.intervals = 4;
        clip.loops = false;
        return clip;
    }
    AnimationGraph graph{{graph_node(0, "DATA_ID_PistolTwoHandAim_Right", "aim_clip"),
                          graph_node(0, "DATA_ID_RifleChangeMagazine_Right", "change_clip")}};
    AnimationClipBank clips{{"aim_clip", two_frame_clip(16)}, {"change_clip", second_clip()}};
    SecondaryMotionRegistry registry = make_secondary_motion_registry(graph, clips);
};

// The reload's one-shot on a registry without clip keys plays on the
// actor's channels and, with less of it left than the blend time, hands the
// adapter's layer the request it held back.
TEST(ThrowSecondaryPlayback, AOneShotOnTheActorsChannelsCommitsIntoTheAdaptersLayer) {
    HookedLevel h;
    PistolCharacter c;
    SecondaryMotionRegistry plain = c.registry;
    // With clip keys present, the second step would enter the upper-body pass and raise
    // kNoUpperBody. Clearing them on a copy keeps the one-shot on the actor's channels and leaves
    // the character's own registry intact.
    plain.clip_keys = nullptr;
    h.throws->reset_actor(1, std::move(plain));
    ActorSecondaryState& layer = h.level.adapter->secondary_state(1);
    layer.current = layer.next = layer.request = 21;
    layer.request2 = 3;
    // The 33 is the length of the name without its terminating null; change the two together.
    layer.one_shots[0].clip_name = secondary_motion_key("DATA_ID_RifleChangeMagazine_Right", 33);
    layer.one_shots[0].clip_set = 1;
    // The first step loads the clip and plays 0.2 s of it.
    h.hooks.secondary_step(1, SecondaryStep{}, true, 0.2f);
    EXPECT_EQ(h.throws->secondary_channels(1).next.clip, 1);
    EXPECT_TRUE(h.throws->secondary_channels(1).next.playing);
    // The cap of 20 turns a request that is never handed over into a failed count instead of an
    // endless loop.
    int steps = 0;
    while (layer.request == 21 && steps < 20) {
        h.hooks.secondary_step(1, SecondaryStep{}, false, 0.25f);
        ++steps;
    }
    // 1.0 s of clip: 0.55 s left after the first of these steps, 0.3 s
    // after the second.
    EXPECT_EQ(steps, 2);
    // Only the request moves on to the 3 held in request2; the current state is still 21
    // afterwards. The blend time must lie above 0.3 s and not above 0.55 s for this to take
    // exactly two steps.
    EXPECT_EQ(layer.request, 3);
    EXPECT_EQ(layer.current, 21);
    EXPECT_EQ(h.throws->aim_active(1), 0);
}

// The goggle switch's one-shot plays on the actor's channels, and the
// actor's own frame (combat frame hook A) switches the goggles on once the
// clip is past 0.4 of its length, not before.
TEST(ThrowSecondaryPlayback, TheActorsFrameSwitchesTheGogglesOnAtTheirClipsSwitchPoint) {
    HookedLevel h;
    AnimationGraph graph{{graph_node(0, "switch_on_ir", "change_clip")}};
    AnimationClipBank clips{{"change_clip", PistolCharacter::second_clip()}};
    SecondaryMotionRegistry plain = make_secondary_motion_registry(graph, clips);
    plain.clip_keys = nullptr;
    h.throws->reset_actor(1, std::move(plain));
    // Filling slot 6 is what gives the actor goggles. The IR switch test gets its goggle event
    // only after the same assignment.
    h.level.combat->inventory(1).slots[6] = {0, test::kRealGrenade, 0, 0};
    h.level.w.world.actor(1).status_record().ir_mode = 1;
    h.trigger_states[1].goggle_state = 1;
    ActorSecondaryState& layer = h.level.adapter->secondary_state(1);
    layer.current = layer.next = layer.request = 21;
    layer.one_shots[0].clip_name = secondary_motion_key("switch_on_ir", 12);
    layer.one_shots[0].clip_set = 1;
    // The hook advances the clip and step_world then runs the frame that reads its progress, so
    // the two must be called in this order. Of a 1.0 s clip, 0.25 s is 0.25, below the 0.4 switch
    // point; the next pair reaches 0.5.
    h.hooks.secondary_step(1, SecondaryStep{}, true, 0.25f);
    h.level.step_world();  // 0.25 of the clip
    EXPECT_EQ(h.trigger_states[1].goggle_state, 1);
    h.hooks.secondary_step(1, SecondaryStep{}, false, 0.25f);
    h.level.step_world();  // 0.5
    EXPECT_EQ(h.trigger_states[1].goggle_state, 2);
    // A single event after two world steps confirms that the one at 0.25 raised none.
    EXPECT_EQ(h.throws->take_frame().item_trigger_events,
              (std::vector<ItemTriggerEvent>{{1, 0x00010000u}}));
}

TEST(ThrowSecondaryPlayback, AResetActorPlaysOnItsNewRegistryWithFreshEntries) {
    HookedLevel h;
    Character c;
    CombatThrows& throws = *h.throws;
    // Flash, stun, fire and aim are each moved off their defaults first; otherwise the checks
    // after the reset would pass even if it did nothing. 0x100001 is the object handle of actor 1.
    throws.receive_sensory_action(1, 69, 2.0f);
    throws.stun(1, true, false, 3.0f, 0.0f);
    throws.area_world().ignite_actor(0x100001, 0x100000);
    ASSERT_EQ(throws.fire_state(1).burning, 1);
    h.hooks.secondary_step(1, SecondaryStep{}, false, 0.1f);
    ASSERT_EQ(throws.aim_active(1), 0);

    throws.reset_actor(1, c.registry);
    EXPECT_EQ(throws.actor_entry(1), ActorFlashTimers{});
    // A fresh stun entry has its timer at -1, not 0.
    EXPECT_EQ(throws.stun_entry(1).timer, -1.0f);
    EXPECT_FALSE(throws.stun_entry(1).lethal);
    EXPECT_EQ(throws.fire_state(1), FireState{});
    EXPECT_EQ(throws.effect_slots(1).fire_light, 0u);
    EXPECT_EQ(throws.aim_active(1), 1);
    // A registry with clip keys runs the upper-body pass after its first step.
    h.hooks.secondary_step(1, SecondaryStep{}, true, 0.1f);
    EXPECT_EQ(error_of([&] { h.hooks.secondary_step(1, SecondaryStep{}, false, 0.1f); }),
              kNoUpperBody);
    // The other actor keeps its own (no) registry.
    h.hooks.secondary_step(0, SecondaryStep{}, false, 0.1f);

    // Taking the registry away ends the upper-body pass: the same step that raised a moment ago
    // now goes through.
    throws.reset_actor(1, std::nullopt);
    h.hooks.secondary_step(1, SecondaryStep{}, false, 0.1f);
    // The level has actors 0 and 1, so 2 is the first index to be refused.
    EXPECT_EQ(error_of([&] { throws.reset_actor(2, std::nullopt); }),
              "Combat throws: reset of an unknown actor");

    // Hooked again: the stun hook still runs the flash timers down.
    throws.receive_sensory_action(1, 69, 1.0f);
    h.level.step_world();
    EXPECT_LT(throws.actor_entry(1).blindness, 1.0f);
}

TEST(ThrowReceiverHost, AttachPointsReleasesAndSoundPresets) {
    HookedLevel h;
    ActorAnimationReceiverHost host = h.throws->receiver_host(1);
    ActorAnimationReceiverState state;
    // Ten points mean slots 0 to 9, so 9 is the last one that answers and 10 the first that
    // raises.
    EXPECT_EQ(host.attach_point_count(0x100001), 10u);
    EXPECT_FALSE(host.attach_point_used(0x100001, 9));
    EXPECT_EQ(error_of([&] { host.attach_point_used(0x100001, 10); }),
              "Combat throws: model slot 10 outside the ten attach points");

    host.release_attached_part(0x100001, 0, std::nullopt, state);  // already empty
    EXPECT_EQ(h.level.combat->attached_models(1)[0], 0);
    // Releasing an empty slot is still recorded, and under the actor's index 1 instead of the
    // handle 0x100001 that was passed in.
    EXPECT_EQ(h.throws->take_frame().releases, (std::vector<std::uint64_t>{1}));
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { host.release_attached_part(0x100001, 0, ActorModelPart{2}, state); },
         "Combat throws: a non-null attached part (record +13c) for model slot 0"},
        {[&] { host.release_attached_part(0x100001, 3, std::nullopt, state); },
         "Combat throws: model slot 3 set by the release"},
        {[&] { host.token_sound_preset(0x9A); },
         "Combat throws: a queued token sound preset other than 0x98 / 0x99"},
        {[&] { host.token_node_matrix(0x5000, 3); },
         "Combat throws: token 0x98: 00133ed0 of a target that is not an actor of the world"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message);
    // The take above emptied the list, so this shows that the two refused releases were not
    // recorded.
    EXPECT_TRUE(h.throws->take_frame().releases.empty());

    const ActorAnimationSoundPreset slit = host.token_sound_preset(0x98);
    const ActorAnimationSoundPreset neck = host.token_sound_preset(0x99);
    // Reading the record as a C string relies on the name starting at its first byte and being
    // followed by a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slit.record.data())), "G_KNIFE_SLIT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(neck.record.data())), "G_NECKBREAK");
    EXPECT_EQ(slit.kind, 1);

    host.selection_sound(0x100001, state);
    EXPECT_EQ(h.throws->take_frame().effect_calls,
              (std::vector<EffectCall>{{1, "selection_sound", 0, 0x4F1950, 0, 0, 0}}));
    const ActorAnimationInventoryOwner owner = host.inventory_owner(0x100001);
    EXPECT_EQ(owner.item, 101u);
    EXPECT_EQ(owner.flag, 1);  // an AI actor is controlled
    EXPECT_EQ(host.none_word(), 0xFFFFFFFFu);
    EXPECT_EQ(host.token_node_matrix(0x100001, 3)[0], 1.0f);
    // Without a lookup in the configuration the answer is empty; the configured test below gets a
    // value for the same handle.
    EXPECT_FALSE(host.receiver_lookup(0x100001));
    EXPECT_FALSE(host.actor_of_object(101));  // the level's lookup knows no object

    // The combat world's flag keeps the receivers from the out-of-ammo notice.
    EXPECT_FALSE(host.release_filter(0x100001));
    // The same host object changes its answer, so the flag is read at each call and not copied
    // when the host is made.
    h.level.combat->no_out_of_ammo_event = 1;
    EXPECT_TRUE(host.release_filter(0x100001));
}

TEST(ThrowReceiverHost, ALaunchGoesThroughTheInventoryView) {
    HookedLevel h;
    ActorAnimationReceiverHost host = h.throws->receiver_host(1);
    ActorAnimationReceiverState& status = h.level.w.world.actor(1).status_record();
    status.inventory_view = 1;
    h.level.adapter->write_inventory_view(1, *h.level.combat);
    // The copy is taken after the view has been written, so its slots start out matching the
    // combat inventory.
    ActorAnimationReceiverState state = status;
    state.projectile_id = 0xFFFFFFFF;
    state.projectile_aim = {0, 10, 0, 1};
    const auto before = state.slots;
    host.launch(0.3f, state, MotionDeliveryView{});
    EXPECT_EQ(h.throws->take_frame().launches.size(), 1u);
    // The grenade used is gone from the combat inventory and from the view.
    EXPECT_EQ(h.level.combat->inventory(1).slots[0].reserve, 4);
    // The expected slots are refilled from the inventory as it stands after the launch, which ties
    // the view to the inventory. The final inequality adds that the slots did change.
    ActorAnimationReceiverState expected = state;
    fill_inventory_view(h.level.combat->inventory(1), expected);
    EXPECT_EQ(state.slots, expected.slots);
    EXPECT_NE(state.slots, before);
}

TEST(ThrowReceiverHost, TheSecondReceiverCallbackOnlyWhenConfigured) {
    RealLevel plain;
    // The throws made here is a temporary that dies with the statement, which is enough because
    // only the presence of the callback is tested.
    EXPECT_FALSE(plain.make()->receiver_host(0).receiver_effect);

    RealLevel configured;
    std::vector<std::int32_t> effects;
    configured.adjust_config = [&](CombatThrowConfig& c) {
        // Actor and value are folded into one number so that a single comparison covers both: 7 +
        // 100 * 1 = 107.
        c.receiver_effect = [&](std::uint64_t a, std::int32_t value, const CombatPoint&,
                                const CombatPoint&) { effects.push_back(value + 100 * a); };
        // The low byte of 0x100001 is 1, the value expected from the lookup below.
        c.receiver_lookup = [](std::uint64_t target) { return std::uint32_t(target & 0xFF); };
    };
    auto throws = configured.make();
    ActorAnimationReceiverHost host = throws->receiver_host(1);
    ActorAnimationReceiverState state;
    host.receiver_effect(7, {}, {}, state);
    EXPECT_EQ(effects, (std::vector<std::int32_t>{107}));
    EXPECT_EQ(host.receiver_lookup(0x100001), std::optional<std::uint32_t>(1));
}

TEST(ThrowIrSwitch, TheSwitchRunsWithOrWithoutGoggles) {
    HookedLevel h;
    h.throws->switch_ir(1, 1);
    // Without goggles: only the vision sound at the actor.
    const std::vector<IrEventEntry> bare = h.throws->take_frame().ir_events;
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].actor, 1u);
    EXPECT_EQ(bare[0].event.kind, 2u);
    EXPECT_EQ(bare[0].event.value, kGoggleViewValue);
    // The event carries the position as 16 raw bytes, so the actor's position is cast to the same
    // form and must match bit for bit.
    const Float4 at = h.level.w.world.actor(1).current_position();
    const auto at_bytes = std::bit_cast<std::array<std::uint8_t, 16>>(at);
    EXPECT_EQ(at_bytes, bare[0].event.data);

    h.level.combat->inventory(1).slots[6] = {0, test::kRealGrenade, 0, 0};
    h.throws->switch_ir(1, 1);
    const std::vector<IrEventEntry> goggles = h.throws->take_frame().ir_events;
    // Goggles put a kind 1 event in front of the sound and do not replace it. Readers of the list
    // can rely on that order.
    ASSERT_EQ(goggles.size(), 2u);
    EXPECT_EQ(goggles[0].event.kind, 1u);
    EXPECT_EQ(goggles[0].event.value, 6u);
    EXPECT_EQ(goggles[0].event.flag, 1);
    EXPECT_EQ(goggles[1].event.kind, 2u);
}

TEST(ThrowFireObjects, FactsOfAuthoredAndRunTimeEffectObjects) {
    RealLevel level;
    auto throws = level.make();
    throws->register_fir_zone(make_fir_zone(0xE00000, {0, 0, 0, 1}, {4, 2, 2, 1}, 1.5f));
    throws->set_fire_object_on(0xE00000, 1);
    // Fields not set here keep their defaults and are part of the comparison too, so a new field
    // in FireObjectFacts is covered at once.
    CombatThrows::FireObjectFacts authored;
    authored.handle = 0xE00000;
    authored.object_id = 0xE00000;
    authored.active = 1;
    authored.on = 1;
    EXPECT_EQ(throws->fire_object_facts(0xE00000), authored);

    throws->area_world().ignite_actor(0x100001, 0x100000);
    const std::uint32_t flames = throws->effect_slots(1).slots.at(0).key;
    ASSERT_NE(flames, 0u);
    // Flames made at run time are not fire objects by this test, yet they do have facts. One call
    // therefore cannot stand in for the other.
    EXPECT_FALSE(throws->is_fire_object(flames));
    const auto facts = throws->fire_object_facts(flames);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->kind, 3);
    EXPECT_EQ(facts->active, 1);  // no zone of its own
    EXPECT_EQ(facts->on, 1);
    EXPECT_EQ(facts->scale, 1.0f);

    EXPECT_FALSE(throws->fire_object_facts(77));
    // The low 32 bits of this handle are 0xE00000, the registered zone. A lookup that cut the
    // handle to 32 bits would find it by mistake.
    EXPECT_FALSE(throws->fire_object_facts(0x1'00E0'0000ull));
}

}  // namespace throw_secondary_test
