/*
 * Animation events are delivered to an actor's receiver state one code at a time, and the
 * resulting flag words, host calls and error texts are compared with tables. A fixture fills the
 * receiver view, the delivery view and the host callbacks with working defaults, and a test then
 * breaks or replaces the few parts it is about. Callbacks append one text line per call to a
 * shared log, so a log comparison checks order and arguments as well as presence. State carries
 * over between events on the same fixture, which is why table rows build a fresh one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_animation_receivers.h"
#include "animation_fixture.h"
#include "animation_player.h"
#include "error_text.h"

namespace tovik::actor_animation_codes_test {

using test::error_of;
using State = ActorAnimationReceiverState;

// The same key sits in the view and in the events sent by Recorder::code. An event whose key
// differs from the view's is refused as an identity mismatch.
constexpr std::uint64_t kKey = 9;
// The fixture does not put this key into the view. Tests that need a linked actor set it
// themselves, so a request to a linked controller without it shows up as an error, as with code
// 20.
constexpr std::uint64_t kLinked = 44;
// Stored in pending_controller by tests of completion codes. It then turns up as the first number
// of the request, as in "queue 31 13 -1 9 1".
constexpr std::uint64_t kPending = 31;

// Numbers go through default stream formatting, so whole doubles print without a decimal point and
// fractions print briefly: {44, 14, 0.5} becomes "44 14 0.5". With six significant digits, larger
// keys or finer fractions would no longer be told apart in the log.
std::string words(std::initializer_list<double> values) {
    std::ostringstream out;
    bool first = true;
    for (const double v : values) {
        out << (first ? "" : " ") << v;
        first = false;
    }
    return out.str();
}

// The order of the fields is the order of the numbers in the expected logs. "queue 44 6 -1 0 5"
// reads as target 44, kind 6, minus_one -1, key 0 and count 5.
std::string request_text(const char* name, const ActorControllerRequest& r) {
    return std::string(name) + " " +
           words({double(r.target), double(r.kind), double(r.minus_one), double(r.key),
                  double(r.count)});
}

// Of the record, just the first byte is printed, so a sound entry has to differ in that byte to be
// recognised. "code_sound 0 1 11 9 10 0 0 1" reads as kind 0, word 1, record byte 11, keys 9 and
// 10, payload word 0, payload byte 0 and one 1.
std::string sound_text(const char* name, const ActorAnimationSoundRequest& r) {
    return std::string(name) + " " +
           words({double(r.kind), double(r.word), double(r.record[0]), double(r.key),
                  double(r.second_key), double(r.payload_word), double(r.payload_byte),
                  double(r.one)});
}

// An actor with every host member present and logging, a resolved view and a
// delivery view over a player state with anchors 1 and 2 and 22 channels.
struct Recorder {
    std::vector<std::string> log;
    ActorAnimationReceiverHost host;
    ActorReceiverView view;
    // Members are initialised in declaration order, and the player below is built from the
    // skeleton and the anchors. Both must stay declared ahead of it.
    SkeletonDefinition skeleton = test::chain_skeleton(2);
    std::vector<std::uint32_t> anchors{1, 2};
    AnimationPlayerState player{skeleton, anchors, 22, 1};
    MotionDeliveryView delivery;
    State state;
    ActorLinkedActor linked{3, 1};
    // This and the following members are answers that the callbacks read when they are called, so
    // a test can change them after construction without replacing the callback.
    bool player_role = false;
    // The reply of actor_of_object. When it is empty, code 152 ends quietly after the lookup, with
    // no effect and no sound.
    std::optional<std::uint64_t> sound_target = 60;
    std::optional<std::uint32_t> descriptor = 12;
    ActorEffectTransform transform{1, 2, 3, 1, 0, 0, 1, 0};
    // Empty by default, which code 66 treats as an identity rotation.
    std::optional<MotionEndpointPlacement> climb_placement;

    // The callbacks capture this, and the delivery view points at the player member, so a Recorder
    // must stay where it was built. A copy or a move would leave them bound to the old object.
    Recorder() {
        // Builds a logger for the two controller callbacks, which share a signature and differ in
        // the word they log. The name is kept as a bare pointer, which is fine for string literals
        // because they outlive the fixture.
        const auto record = [this](const char* name) {
            return [this, name](const ActorControllerRequest& r, State&,
                                const MotionDeliveryView&) {
                log.push_back(request_text(name, r));
            };
        };
        host.controller_queue = record("queue");
        host.immediate_controller = record("immediate");
        host.code_sound = [this](const ActorAnimationSoundRequest& r, State&,
                                 const MotionDeliveryView&) {
            log.push_back(sound_text("code_sound", r));
        };
        host.linked_actor = [this](std::uint64_t key) {
            log.push_back("linked_actor " + std::to_string(key));
            return linked;
        };
        host.linked_placement = [this](std::uint64_t key, std::uint64_t channel, float weight) {
            log.push_back("linked_placement " + words({double(key), double(channel), weight}));
        };
        // The plain inventory questions answer without logging. A call to one of them therefore
        // does not disturb an expected log, and an empty log does not prove that none was made.
        host.inventory_owner = [](std::uint64_t) { return ActorAnimationInventoryOwner{}; };
        host.attach_point_count = [](std::uint64_t) { return std::uint64_t(12); };
        host.attach_point_used = [](std::uint64_t, std::uint64_t) { return false; };
        host.swap_attach_points = [this](std::uint64_t, std::uint64_t from, std::uint64_t to,
                                         State&) {
            log.push_back("move " + words({double(from), double(to)}));
        };
        host.release_attached_part = [this](std::uint64_t, std::uint64_t,
                                            const std::optional<ActorModelPart>&, State&) {
            log.push_back("release_part");
        };
        host.release_filter = [](std::uint64_t) { return false; };
        host.out_of_ammo = [this](std::uint64_t, std::int32_t, State&) { log.push_back("empty"); };
        host.selection_sound = [](std::uint64_t, State&) {};
        host.clear_root_child = [this](std::uint64_t child, std::int32_t code, std::int32_t sub) {
            log.push_back("clear_root_child " + words({double(child), double(code), double(sub)}));
        };
        host.plays_player_role = [this](std::uint64_t key) {
            log.push_back("player_role " + std::to_string(key));
            return player_role;
        };
        host.world_pop = [this](State&) { log.push_back("world_pop"); };
        // Logs world_pending as it stands during the call. The expected "complete_pending 1" thus
        // proves that the flag was raised before the host was asked, not merely by the end of the
        // event.
        host.complete_pending = [this](State& s) {
            log.push_back("complete_pending " + std::to_string(int(s.world_pending)));
        };
        host.attach_related_root = [this](std::uint64_t root) {
            log.push_back("attach_related_root " + std::to_string(root));
        };
        host.climb_completion_motion = [this](const std::string& name, float value) {
            log.push_back("climb_motion " + name + " " + words({value}));
            return climb_placement;
        };
        host.release_taser = [this](State&, const MotionDeliveryView&) {
            log.push_back("teardown");
        };
        host.reset_state = [this](State&) { log.push_back("reset_state"); };
        host.reset_placement = [] { return std::array<float, 4>{1, 2, 3, 4}; };
        host.queue_sound = [this](const ActorAnimationSoundRequest& r, State&,
                                  const MotionDeliveryView&) {
            log.push_back(sound_text("queue_sound", r));
        };
        // The record byte is derived from the code so the log shows which code asked: 153 gives 53
        // and 152 gives 52. The word 7 appears twice in the logged line, as word and as payload
        // word, and the byte 1 appears as payload byte.
        host.token_sound_preset = [](std::int32_t code) {
            ActorAnimationSoundPreset preset;
            preset.record[0] = std::uint8_t(code - 100);
            preset.word = 7;
            preset.byte = 1;
            return preset;
        };
        // Root 666 is reserved for a height that is not finite, which lets a table row choose the
        // failure by its root key alone. Other roots answer 1.5.
        host.contact_root_height = [this](std::uint64_t root) {
            log.push_back("root_height " + std::to_string(root));
            return root == 666 ? NAN : 1.5f;
        };
        host.actor_of_object = [this](std::uint64_t projectile) {
            log.push_back("sound_target " + std::to_string(projectile));
            return sound_target;
        };
        host.receiver_lookup = [this](std::uint64_t) { return descriptor; };
        host.token_node_matrix = [this](std::uint64_t target, std::int8_t node) {
            log.push_back("transform " + words({double(target), double(node)}));
            return transform;
        };
        // Logs the descriptor, the first origin component and the third direction component. With
        // the default transform this gives "directional 12 1 1".
        host.receiver_effect = [this](std::uint32_t d, const std::array<float, 4>& origin,
                                      const std::array<float, 4>& direction, State&) {
            log.push_back("directional " + words({double(d), origin[0], direction[2]}));
        };
        host.launch = [this](float value, State&, const MotionDeliveryView&) {
            log.push_back("launch " + words({value}));
        };
        // A recognisable value that ends up in projectile_id after codes 160 and 163.
        host.none_word = [] { return std::uint64_t(88); };

        // From here the view gets a usable value for the dependencies under test, along with the
        // matching present flags. The failure table works by taking one away, so a new dependency
        // needs a default here or unrelated rows will start to fail.
        view.key = kKey;
        view.second_key = 10;
        view.present = 1;
        view.tuning = 0.25f;
        view.tuning_present = 1;
        // The first number is the anchor that is written and the second the one it is read from:
        // code 21 moves anchor 2 onto anchor 1.
        view.root_bindings = {2, 1};
        view.root_bindings_present = 1;
        view.climb_motion = "ledge_up";
        view.climb_value = 2.0f;
        view.climb_present = 1;
        view.contact_height = 1.0f;
        view.contact_height_present = 1;
        view.contact_root = 5;
        view.contact_root_present = 1;
        view.contact_sounds_present = 1;
        // The record byte 20 + i and the word i mark the three contact sounds, so "queue_sound 0 1
        // 21 9 10 1 0 1" can come from the entry at index 1 alone.
        for (std::uint8_t i = 0; i < 3; ++i) {
            view.contact_sounds[i].record[0] = std::uint8_t(20 + i);
            view.contact_sounds[i].word = i;
        }
        view.related_root = 55;
        view.related_root_present = 1;
        // The first byte of an entry repeats its code, which is how the log shows that the sound
        // was looked up under the delivered code.
        for (const std::int32_t code : {11, 83, 86, 87, 88, 89, 92, 115})
            view.sounds[code][0] = std::uint8_t(code);
        // The five codes share one child key, so it is the code in the logged line that tells them
        // apart. A code missing from this map has no child to clear.
        for (const std::int32_t code : {117, 118, 125, 127, 128}) view.root_children[code] = 700;
        view.reset_inventory_view = 1;
        view.target_node = 4;
        view.slot_table_present = 1;
        view.slot_table = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        view.item_definitions = true;
        view.item_parts = {ActorModelPart{1}};

        // Both pointers refer to the same player here. One test clears the first alone to see a
        // root transfer refused.
        delivery.state = &player;
        delivery.channel_state = &player;
        delivery.value_callback = [this](std::uint64_t index, float value) {
            log.push_back("value " + words({double(index), value}));
            return value;
        };
        delivery.target_callback = [this](std::uint64_t index, float a, float b, float c,
                                          std::uint8_t flag) {
            log.push_back("target " + words({double(index), a, b, c, double(flag)}));
        };
        // A rotation about the third axis, stored as sine and cosine of half the angle: 0.4 here
        // is a heading of 0.8 radians. Anchor 2 keeps its initial values, so a transfer from
        // anchor 1 is visible in both rotation and position.
        player.find_anchor(1)->root_state.rotation = {0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)};
        player.find_anchor(1)->root_state.position = {1.0f, 2.0f, 3.0f, 1.0f};

        // With this at zero, code 1 leaves the channel flags alone and code 18 skips the tuning,
        // so the tables depend on it being on.
        state.channels_enabled = 1;
        state.inventory_view = 1;
        state.inventory = 5;
        // Events of kind 0 are refused with "Actor animation attachment is unresolved" while this
        // is zero.
        state.activity_known = 1;
    }

    // Sends an event of kind 1 under the actor's own key. Tests of other kinds or keys have to
    // call deliver directly.
    void code(std::int32_t c, std::int32_t sub = 0) {
        state.deliver(view, ActorReceiverEvent{1, kKey, c, sub}, delivery, host);
    }
    // Root state of anchor 2, the side that root transfers write. It is found anew at each call,
    // so it reflects the state after the last event.
    const RootAnimationState& destination() { return player.find_anchor(2)->root_state; }
};

TEST(ActorAnimationCodes, BitsAndHostCallsByCode) {
    struct Case {
        std::int32_t code;
        std::function<void(Recorder&)> setup;
        // The expected values of the five flag words after the event, in the order action mask,
        // motion flags, event flags, channel mask, channel flags. The arguments of start follow
        // the same order, so a row can be read as before and after.
        std::uint32_t actions, motion, events, channels, channel_flags;
        std::vector<std::string> log;
    };
    // Returns a setup step that gives the five flag words their starting values. The inner lambda
    // captures by value because it runs long after this call's arguments are gone.
    const auto start = [](std::uint32_t a, std::uint32_t f, std::uint32_t e, std::uint32_t c,
                          std::uint32_t x = 0) {
        return [=](Recorder& r) {
            // Action and channel bits go through their setters, one bit at a time, while the other
            // three words are assigned whole. Setting an action bit this way also records it in
            // action_seen.
            for (std::uint32_t n = 0; n < 32; ++n)
                if (a >> n & 1) r.state.set_action_flag(n, true);
            r.state.motion_flags = f;
            r.state.event_flags = e;
            for (std::uint32_t n = 0; n < 32; ++n)
                if (c >> n & 1) r.state.set_channel(n, true);
            r.state.channel_flags = x;
        };
    };
    const auto none = start(0, 0, 0, 0);
    const auto linked = [](Recorder& r) { r.view.linked_key = kLinked; };
    // Like start, but with a controller waiting. Completion codes such as 45, 48, 104 and 106 then
    // send a request to it, and the table expects that request in the log.
    const auto pending = [&](std::uint32_t a, std::uint32_t f, std::uint32_t e, std::uint32_t c,
                             std::uint32_t x = 0) {
        return [=](Recorder& r) {
            start(a, f, e, c, x)(r);
            r.state.pending_controller = kPending;
        };
    };
    // In the rows below this action bit goes together with one of bits 12 to 15, and codes such as
    // 75 and 79 set or clear both at once.
    const std::uint32_t b16 = 1u << 16;
    // Code 6 shows how to read a row: it starts with action bit 2, motion flags 0x1C and channel
    // flags 6, and must end with no action, motion 0x10 and no channel flags, so 0x4 and 0x8 are
    // dropped while 0x10 survives. Many codes are tested from zero to show what they set and from
    // set bits to show what they clear. An empty list at the end of a row demands that no logged
    // callback ran.
    const std::vector<Case> cases = {
        {1, none, 1u << 2, 0x4, 0, 0, 2, {}},
        {2,
         [&](Recorder& r) {
             // Two kinds of setup are combined here, since start does not cover state_word. Motion
             // 0xC must be gone afterwards, with action bit 2 and channel flags 2 in its place.
             start(0, 0xC, 0, 0)(r);
             r.state.state_word = 2;
         },
         1u << 2, 0, 0, 0, 2, {}},
        {4, none, 0, 0x8, 0, 0, 0, {}},
        {5, none, 0, 0, 0, 0, 4, {}},
        {6, start(1u << 2, 0x1C, 0, 0, 6), 0, 0x10, 0, 0, 0, {}},
        {9, none, 1u << 4, 0, 0, 0, 0, {}},
        {14, start(0x30, 0, 0, 0), 0x20, 0, 0, 0, 0, {}},
        {16, none, 1u << 5, 0, 0, 0, 0, {}},
        {11, none, 0, 0, 0, 0, 0, {"code_sound 0 1 11 9 10 0 0 1"}},
        {83, none, 0, 0, 0, 0, 0, {"code_sound 0 0 83 9 10 0 0 1"}},
        {12, none, 0, 0x4000, 0, 0, 0, {}},
        {15, start(1u << 4, 0x4000, 0, 0), 0, 0, 0, 0, 0, {}},
        {20, linked, (1u << 7) | (1u << 6), 0, 0, 0x22, 0, {"queue 44 6 -1 0 5"}},
        {22, start(0xC0, 0, 0, 0x22), 0, 0, 0, 0, 0, {}},
        {28, start(0x1C0, 0, 0, 0x22), 0x80, 0, 0, 0, 0, {}},
        {25, none, (1u << 8) | (1u << 6), 0, 0, 0x22, 0, {}},
        {29, none, 1u << 9, 0, 0, 0, 0, {}},
        {32, start(1u << 9, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {33, none, 1u << 10, 0, 0, 0, 0, {}},
        {36, start(1u << 10, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {37, none, 1u << 11, 0, 0, 0, 0, {}},
        {38, start(1u << 11, 0, 0, 0), 0, 0x8000, 0, 0, 0, {}},
        {39, start(1u << 11, 0x8000, 0, 0), 1u << 11, 0, 0, 0, 0, {}},
        {40, start(1u << 11, 0x8000, 0, 0), 0, 0, 0, 0, 0, {}},
        {41, none, 2, 0, 0, 0, 0, {}},
        {46, none, 2, 0x20, 0, 0, 0, {}},
        {51, none, 2, 0x40, 0, 0, 0, {}},
        {56, none, 2, 0x80, 0, 0, 0, {}},
        {44, start(0, 0x11, 0, 0x9), 0, 0x1, 0, 0x1, 0, {}},
        // Climb completions: 43 starts it, 45 finishes it and sends the request.
        {43, start(2, 0, 0, 0x21), 0, 0x10, 0, 0x1, 0, {}},
        {45, pending(2, 0, 0, 0x28), 0, 0, 0, 0, 0, {"queue 31 13 -1 9 1"}},
        {48, pending(2, 0x20, 0, 0x20), 0, 0x10, 0, 0, 0, {"queue 31 15 -1 9 1"}},
        {53, start(2, 0x40, 0, 0x824), 0, 0x10, 0, 0, 0, {}},
        {58, start(2, 0x80, 0, 0x804), 0, 0x10, 0, 0, 0, {}},
        {63, start(1u << 19, 0, 0, 0x804), 0, 0x10, 0, 0, 0, {}},
        {69, start(1u << 19, 0, 0, 0x82C), 0, 0, 0, 0, 0, {}},
        {61, none, 1u << 19, 0, 0, 0x82C, 0, {}},
        {72, [&](Recorder& r) {
             // Motion 0x1020000 holds bits 24 and 17, and the expected 0xA10000 holds bits 23, 21
             // and 16. So 24 gives way to 23, 17 gives way to 16, and 21 is added, while both
             // action bits and channel 9 are cleared.
             start(b16 | (1u << 12), 0x1020000, 0, 1u << 9)(r);
             // Action bit 16 makes the immediate request due, and that request needs a linked key
             // as its target. Without the key the event fails instead, as the table of unresolved
             // hosting shows.
             linked(r);
         },
         0, 0xA10000, 0, 0, 0, {"immediate 44 11 -1 0 5"}},
        {72, start(0, 0, 0, 0), 0, 0x200000, 0, 0, 0, {}},  // action 16 idle: no request
        {74, start(0, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {73, start(0, 0x600000, 0, 0), 0, 0x400000, 0, 0, 0, {}},
        {76, start(0, 0x600000, 0, 0), 0, 0x200000, 0, 0, 0, {}},
        {75, none, b16 | (1u << 13), 0x400000, 0, 1u << 9, 0, {}},
        {79, start(b16 | (1u << 13), 0, 0, 1u << 9), 0, 0, 0, 0, 0, {}},
        {80, none, b16 | (1u << 14), 0, 0, 0x300, 0, {}},
        {82, start(b16 | (1u << 14), 0x1C0000, 0, 0x300), 0, 0, 0, 0, 0, {}},
        {84, start(1u << 14, 0x1C0000, 0, 0x300), 0, 0x1C0000, 0, 0, 0, {}},
        {87, start(b16 | (1u << 14), 0, 0, 0x300), 0, 0, 0, 0, 0,
         {"code_sound 1 0 87 9 10 0 0 1"}},
        {90, none, 0, 0x1000000, 0, 0, 0, {}},
        {91, none, 0, 0x800000, 0, 0, 0, {}},
        {93, none, b16 | (1u << 15), 0, 0, 0x240, 0, {}},
        {94, start(0, 0, 0, 0x40), b16 | (1u << 15), 0, 0, 0x200, 0, {}},
        {98, none, b16 | (1u << 15), 1u << 29, 0, 0x200, 0, {}},
        {95, start(b16 | (1u << 15), 1u << 29, 0, 0x200), 0, 1u << 28, 0, 0x280, 0, {}},
        {97, start(b16 | (1u << 15), 1u << 29, 0, 0x2C0), 0, 0, 0, 0, 0, {}},
        {96, start(0, 1u << 28, 0, 0x281), 0, 0, 0, 1, 0, {}},
        {99, none, 1u << 20, 0, 0, 0x800, 0, {}},
        {100, none, 1u << 20, 0, 0, 0x800, 8, {}},
        {107, none, 1u << 17, 0, 0, 0x800, 0, {}},
        {108, none, 1u << 18, 0, 0, 0x800, 0, {}},
        {103, pending(0, 0, 0, 0), 0, 0, 0, 0, 0, {"queue 31 14 -1 0 1"}},
        {103, none, 0, 0, 0, 0, 0, {}},
        {104, pending(1u << 20, 0, 3, 0x800, 0xA), 0, 0, 2, 0, 2, {"queue 31 15 -1 9 1"}},
        {106, pending(1u << 20, 0, 1, 0x800, 8), 0, 0, 0, 0, 0, {"queue 31 13 -1 9 1"}},
        {110, pending(0x60000, 0, 0, 0x820), 0, 0, 0, 0, 0, {}},
        {113, none, 1u << 21, 0, 2, 1u << 10, 0, {}},
        {116, start(1u << 21, 0, 0, 1u << 10), 0, 0, 4, 0, 0, {}},
        {117, start(0, 0, 7, 0), 0, 0, 1, 0, 0, {"clear_root_child 700 117 0"}},
        {118, start(1u << 21, 0, 0, 1u << 10), 0, 0, 0, 0, 0, {"clear_root_child 700 118 0"}},
        {119, none, 1u << 21, 0, 8, 0, 0, {"attach_related_root 55"}},
        {120, none, 1u << 21, 0, 0, 0, 0, {}},
        {121, start(1u << 21, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {122, start(1u << 21, 0, 8, 0), 1u << 21, 0, 0, 0, 0, {}},
        {123, start(1u << 21, 0, 8, 0), 0, 0, 0, 0, 0, {}},
        {124, none, 1u << 21, 0, 0x10, 1u << 10, 0, {}},
        {125, none, 1u << 21, 0, 0, 0, 0, {"clear_root_child 700 125 0"}},
        {126, start(1u << 21, 0x10, 0x10, 1u << 10), 1u << 21, 0x10, 0x10, 0, 0, {}},
        {127, start(1u << 21, 0, 0x10, 1u << 10), 0, 0, 0, 1u << 10, 0,
         {"clear_root_child 700 127 0"}},
        {128, start(1u << 21, 0, 0x10, 1u << 10), 0, 0, 0, 0, 0, {"clear_root_child 700 128 0"}},
        {129, none, 1u << 22, 0, 0x20, 1u << 10, 0, {}},
        {135, none, 1u << 22, 0, 0, 0, 0, {}},
        {141, start(1u << 22, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {132, start(1u << 22, 0, 0x20, 1u << 10), 1u << 22, 0, 0, 0, 0, {}},
        {133, start(1u << 22, 0, 0x20, 1u << 10), 0, 0, 0, 0, 0, {}},
        {134, none, 1u << 22, 0, 0x40, 1u << 12, 0, {}},
        {136, start(1u << 22, 0, 0x40, 1u << 12), 1u << 22, 0, 0, 0, 0, {}},
        {138, start(1u << 22, 0, 0x40, 1u << 12), 0, 0, 0, 0, 0, {}},
        {139, none, 1u << 22, 0, 0x80, 1u << 10, 0, {}},
        {142, start(1u << 22, 0, 0x80, 1u << 10), 1u << 22, 0, 0, 0, 0, {}},
        {143, start(1u << 22, 0, 0x80, 1u << 10), 0, 0, 0, 0, 0, {}},
        {144, start(1u << 28, 0, 0, 0), 1u << 30, 0, 0, 0, 0, {}},
        {145, start(1u << 28, 0, 0, 0), 1u << 29, 0, 0, 0, 0, {}},
        {148, none, 1u << 23, 0, 0, 0, 0, {}},
        {149, start(1u << 23, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {150, none, 0, 0, 0, 0, 0, {"complete_pending 1"}},
        {151, start(1u << 23, 0, 0, 0), 0, 0, 0, 0, 0, {"complete_pending 1"}},
        {153, none, 0, 0, 0, 0, 0, {"queue_sound 0 7 53 9 10 7 1 1"}},
        {158, none, 1u << 24, 0, 0x200, 0, 0, {}},
        {161, start(1u << 24, 0, 0, 0), 0, 0, 0, 0, 0, {}},
        {160, start(0, 0, 0x200, 0), 0, 0, 0, 0, 0, {"launch 0", }},
        // Unlisted codes change nothing.
        {0, start(0x10, 0x20, 0x40, 0x80, 1), 0x10, 0x20, 0x40, 0x80, 1, {}},
        {162, start(0x10, 0x20, 0x40, 0x80, 1), 0x10, 0x20, 0x40, 0x80, 1, {}},
        {-7, start(0x10, 0x20, 0x40, 0x80, 1), 0x10, 0x20, 0x40, 0x80, 1, {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        c.setup(r);
        // An assertion, unlike the expectations below, leaves the test at once: after an
        // unexpected error the flag words say nothing useful. The code is streamed so the failing
        // row can be found.
        ASSERT_EQ(error_of([&] { r.code(c.code); }), "") << c.code;
        EXPECT_EQ(r.state.action_mask, c.actions) << c.code;
        EXPECT_EQ(r.state.motion_flags, c.motion) << c.code;
        EXPECT_EQ(r.state.event_flags, c.events) << c.code;
        EXPECT_EQ(r.state.channel_mask, c.channels) << c.code;
        EXPECT_EQ(r.state.channel_flags, c.channel_flags) << c.code;
        // The whole log is compared, so an extra, missing or reordered call fails the row even
        // when the flags are right.
        EXPECT_EQ(r.log, c.log) << c.code;
    }
}

// Covers the single bytes and values that the flag table does not compare, and the branches that
// depend on a linked player. The events in a block run on one Recorder, so each starts from what
// the one before left.
TEST(ActorAnimationCodes, BytesAndValues) {
    Recorder r;
    // Raised first so that its fall to zero can be seen. Code 19 copies the view's tuning of 0.25
    // in the same step.
    r.state.tuning_pending = 1;
    r.code(19);
    EXPECT_EQ(r.state.tuning_pending, 0);
    EXPECT_EQ(r.state.tuning_value, 0.25f);
    r.code(139);
    EXPECT_EQ(r.state.completion_state, 3);
    r.code(143);
    EXPECT_EQ(r.state.completion_state, 1);
    // Both bytes start at 1 so the check can tell them apart: code 150 clears the second and
    // leaves the first.
    r.state.hold = {1, 1};
    r.code(150);
    EXPECT_EQ(r.state.world_pending, 1);
    EXPECT_EQ(r.state.hold, (std::array<std::uint8_t, 2>{1, 0}));

    // With channels disabled the tuning is neither checked nor copied.
    Recorder off;
    // Must come after construction, which switches the channels on.
    off.state.channels_enabled = 0;
    off.state.tuning_pending = 1;
    off.view.tuning_present = 0;
    off.code(18);
    EXPECT_EQ(off.state.tuning_pending, 1);
    EXPECT_EQ(off.state.tuning_value, 0.0f);
    // The same code sets channel flags 2 in the table above. Here just action bit 2 (mask 4)
    // appears, so the action part does not depend on the channels being on.
    off.code(1);
    EXPECT_EQ(off.state.channel_flags, 0u);
    EXPECT_EQ(off.state.action_mask, 4u);

    // A controlled actor whose linked actor plays a player role is marked
    // by a climb entry and keeps its completion state.
    Recorder climb;
    // The special case needs the linked key, the controlled flag and a positive role answer
    // together.
    climb.view.linked_key = kLinked;
    climb.state.controlled = 1;
    climb.player_role = true;
    climb.code(46);
    EXPECT_EQ(climb.state.linked_player, 1);
    // Code 143 turned a completion state of 3 into 1 earlier in this test. Here it must stay 3,
    // which shows that the role answer holds it back.
    climb.state.completion_state = 3;
    climb.code(143);
    EXPECT_EQ(climb.state.completion_state, 3);
    EXPECT_EQ(climb.log, (std::vector<std::string>{"player_role 44", "player_role 44"}));

    // A climb completion owes the linked world pop.
    Recorder pop;
    pop.view.linked_key = kLinked;
    pop.state.controlled = 1;
    pop.state.linked_pending = 1;
    pop.player_role = true;
    pop.state.pending_controller = kPending;
    pop.code(65);
    // The order matters: the controller request goes out between two separate role questions, and
    // the world pop comes last. Both debts are settled afterwards, with linked_pending at zero and
    // no controller pending, so a repeated completion would not find them again.
    EXPECT_EQ(pop.log, (std::vector<std::string>{"player_role 44", "queue 31 13 -1 9 1",
                                                 "player_role 44", "world_pop"}));
    EXPECT_EQ(pop.state.linked_pending, 0);
    EXPECT_FALSE(pop.state.pending_controller);
}

TEST(ActorAnimationCodes, LadderFlagAfterImmediateExit) {
    Recorder r;
    r.code(72);
    // The table runs code 74 from empty flags, which cannot show whether it clears anything. Code
    // 72 first raises 0x200000, and 74 must then leave it standing.
    r.code(74);
    EXPECT_EQ(r.state.motion_flags & 0x200000u, 0x200000u);
}

// Code 3 picks one of three contact sounds, and the record byte 20, 21 or 22 in the log shows
// which. At the view's own height of 1.0 no root height is asked and motion bit 0x4 decides
// between the first two. At 2.0 the host is asked first, and the row that completes gets the
// third.
TEST(ActorAnimationCodes, ContactSoundPayloads) {
    struct Case {
        float contact_height;
        std::uint32_t motion_flags;
        std::uint64_t contact_root;
        std::string error;
        std::vector<std::string> log;
    };
    // The failing rows also fix when the check happens. A height that is not a number is refused
    // before the host is asked and so is root 0, while a root height that is not finite is refused
    // after the question, so "root_height 666" stays in the log.
    const std::vector<Case> cases = {
        {1.0f, 0, 5, "", {"queue_sound 0 0 20 9 10 0 0 1"}},
        {1.0f, 4, 5, "", {"queue_sound 0 1 21 9 10 1 0 1"}},
        {2.0f, 4, 5, "", {"root_height 5", "queue_sound 0 2 22 9 10 2 0 1"}},
        {2.0f, 0, 0, "Actor contact model-root query is unresolved", {}},
        {2.0f, 0, 666, "Actor contact root height is nonfinite", {"root_height 666"}},
        {NAN, 0, 5, "Actor contact sound configuration is unresolved", {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        // Code 3 does nothing unless this is set, as the unarmed case at the end shows.
        r.state.contact_armed = 1;
        // This is the state's height. The view has a field of the same name, which the fixture
        // keeps at 1.0.
        r.state.contact_height = c.contact_height;
        r.state.motion_flags = c.motion_flags;
        r.state.contact_root = c.contact_root;
        EXPECT_EQ(error_of([&] { r.code(3); }), c.error) << c.contact_height;
        EXPECT_EQ(r.log, c.log) << c.contact_height;
    }
    Recorder unarmed;
    unarmed.code(3);
    EXPECT_TRUE(unarmed.log.empty());
}

TEST(ActorAnimationCodes, DeliveryViewRoots) {
    const Float4 source{0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)};
    // Composed rotations go through float arithmetic and need a small tolerance, while copied or
    // untouched positions are compared exactly. The signs must agree too: a quaternion and its
    // negative are the same rotation but count as different here.
    const auto near4 = [](const Float4& a, const Float4& b) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(a[i] - b[i]) > 1e-6f) return false;
        return true;
    };
    {
        Recorder r;  // 21 binds anchor 2 onto anchor 1, position and heading
        r.code(21);
        EXPECT_TRUE(near4(r.destination().rotation, source));
        EXPECT_EQ(r.destination().position, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
    }
    {
        Recorder r;  // 42 turns anchor 2 to anchor 1's heading, position kept
        r.code(42);
        EXPECT_TRUE(near4(r.destination().rotation, source));
        EXPECT_EQ(r.destination().position, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
    }
    {
        Recorder r;  // 52 faces the other way: a half turn about the vertical
        r.code(52);
        // Quaternions hold half the angle, so a half turn of the heading adds a quarter turn here:
        // 0.4 + pi/2 is about 1.971, giving a sine of 0.921 and a cosine of -0.389.
        const float turned = 0.4f + std::numbers::pi_v<float> / 2.0f;
        EXPECT_TRUE(near4(r.destination().rotation, {0.0f, 0.0f, std::sin(turned),
                                                     std::cos(turned)}));
    }
    {
        Recorder r;  // 66 takes the completion motion's heading
        MotionEndpointPlacement placement;
        // Half angles about the same axis add up, so 0.1 from the motion and 0.4 from anchor 1
        // give the 0.5 expected below.
        placement.rotation = {0.0f, 0.0f, std::sin(0.1f), std::cos(0.1f)};
        r.climb_placement = placement;
        r.state.set_channel(3, true);
        r.code(66);
        EXPECT_TRUE(near4(r.destination().rotation, {0.0f, 0.0f, std::sin(0.5f),
                                                     std::cos(0.5f)}));
        EXPECT_EQ(r.state.channel_mask, 0u);
        EXPECT_EQ(r.log, (std::vector<std::string>{"climb_motion ledge_up 2"}));
        Recorder identity;  // no placement: the identity
        identity.code(66);
        EXPECT_TRUE(near4(identity.destination().rotation, source));
    }
    {
        Recorder r;  // 70 blends channel 21 to 1 over half a second
        r.view.linked_key = kLinked;
        // Holds bits 26, 25 and 0. Code 70 must drop the upper two and leave bit 0, which shows
        // that the word is masked and not reset.
        r.state.motion_flags = 0x6000001;
        r.code(70);
        // The logged target reads as index 21, value 1, time 0.5 and two zeros. Index 21 is the
        // last of the player's 22 channels, and the controller request has to come before it.
        EXPECT_EQ(r.log, (std::vector<std::string>{"immediate 44 10 -1 0 5",
                                                   "target 21 1 0.5 0 0"}));
        EXPECT_EQ(r.state.motion_flags, 1u);
        EXPECT_EQ(r.state.action_mask, (1u << 16) | (1u << 12));
        EXPECT_EQ(r.state.channel_mask, 1u << 9);
    }
    // 114 detaches: anchor 2 keeps its position, takes anchor 1's heading,
    // and channel 14 goes to one half, for the linked actor too.
    struct Case {
        std::uint64_t linked_actor;
        std::int32_t generation;
        // Scripted replies, handed out in order. Code 114 asks about the linked actor twice, so a
        // second reply that differs from the first stands for an actor that changed between the
        // two checks.
        std::vector<ActorLinkedActor> answers;
        std::string error;
        std::vector<std::string> log;
    };
    // The first number of a reply is held against the stored generation. With 2 stored and 3
    // answered the event skips the linked actor quietly, but a change from 3 to 4 between the
    // checks is an error. When the linked actor is the receiver itself, the second write goes
    // through its own value callback and not through linked_placement.
    const std::vector<Case> cases = {
        {0, 0, {}, "", {"value 14 0.5"}},
        {kLinked, 3, {{3, 1}, {3, 1}}, "",
         {"value 14 0.5", "linked_actor 44", "linked_actor 44", "linked_placement 44 14 0.5"}},
        {kKey, 3, {{3, 1}, {3, 1}}, "",
         {"value 14 0.5", "linked_actor 9", "linked_actor 9", "value 14 0.5"}},
        {kLinked, 2, {{3, 1}}, "", {"value 14 0.5", "linked_actor 44"}},
        {kLinked, 3, {{3, 1}, {4, 1}},
         "Linked actor invalidated between original reference checks",
         {"value 14 0.5", "linked_actor 44", "linked_actor 44"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.state.linked_actor = c.linked_actor;
        r.state.linked_generation = c.generation;
        std::size_t asked = 0;
        r.host.linked_actor = [&](std::uint64_t key) {
            r.log.push_back("linked_actor " + std::to_string(key));
            // The bounds-checked access throws if the host is asked more often than the row
            // allows, so an extra lookup fails the row and does not read past the list.
            return c.answers.at(asked++);
        };
        EXPECT_EQ(error_of([&] { r.code(114); }), c.error) << c.linked_actor << c.generation;
        // The log is checked for the failing row too. The channel value had already been sent by
        // then, so a refused event restores the state but does not take back host calls.
        EXPECT_EQ(r.log, c.log) << c.linked_actor << c.generation;
        if (c.error.empty()) {
            EXPECT_TRUE(near4(r.destination().rotation, source));
            EXPECT_EQ(r.destination().position, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));
            EXPECT_EQ(r.state.action_mask, 1u << 21);
        } else {
            EXPECT_EQ(r.state.action_mask, 0u);  // the failed event left no change
        }
    }
    // Without a frame the delivery view refuses the transfer and the event
    // changes nothing.
    Recorder installing;
    installing.delivery.state = nullptr;
    // A bit set beforehand makes an untouched mask distinguishable from one that was cleared.
    installing.state.set_channel(3, true);
    EXPECT_EQ(error_of([&] { installing.code(42); }),
              "Animation orientation composition requires a model candidate");
    EXPECT_EQ(installing.state.channel_mask, 1u << 3);
}

TEST(ActorAnimationCodes, ResetTargetSoundAndProjectile) {
    {
        Recorder r;
        r.view.linked_key = kLinked;
        // Makes the teardown callback part of the reset. If that callback is missing while this is
        // set, the reset is refused.
        r.state.held_item_active = 1;
        r.state.set_action_flag(27, true);
        r.code(147);
        // The held item is torn down before the state is reset, and the request to the linked
        // controller goes out last.
        EXPECT_EQ(r.log, (std::vector<std::string>{"teardown", "player_role 44", "reset_state",
                                                   "queue 44 16 -1 0 5"}));
        EXPECT_EQ(r.state.reset_placement, (std::array<float, 4>{1, 2, 3, 4}));
        EXPECT_EQ(r.state.action_mask, 0u);
        EXPECT_EQ(r.state.completion_state, 1);
        // Emptied so that the next check sees the calls of the second event alone.
        r.log.clear();
        r.state.set_action_flag(31, true);
        r.code(146);  // already reset: nothing asked
        EXPECT_TRUE(r.log.empty());
        EXPECT_EQ(r.state.action_mask, 1u << 31);
    }
    struct Case {
        std::function<void(Recorder&)> setup;
        std::string error;
        std::vector<std::string> log;
    };
    // The first row shows the full path of code 152: projectile 77 leads to actor 60, node 4 of
    // that actor gives the transform, descriptor 12 gets the effect, and the sound follows. A node
    // of -1 is a valid value that drops the effect but keeps the sound, whereas an empty node is
    // an error. The logs of the failing rows show how far the path got before the refusal.
    const std::vector<Case> target_cases = {
        {[](Recorder&) {}, "",
         {"sound_target 77", "transform 60 4", "directional 12 1 1",
          "queue_sound 0 7 52 9 10 7 1 1"}},
        {[](Recorder& r) { r.view.target_node = -1; }, "",
         {"sound_target 77", "transform 60 -1", "queue_sound 0 7 52 9 10 7 1 1"}},
        {[](Recorder& r) { r.sound_target.reset(); }, "", {"sound_target 77"}},
        {[](Recorder& r) { r.descriptor.reset(); }, "Actor target effect descriptor is absent",
         {"sound_target 77"}},
        {[](Recorder& r) { r.transform[5] = INFINITY; },
         "Actor directional effect transform outside finite domain",
         {"sound_target 77", "transform 60 4"}},
        {[](Recorder& r) { r.view.target_node.reset(); },
         "Actor target effect/audio dependencies are unresolved", {"sound_target 77"}},
        {[](Recorder& r) { r.host.actor_of_object = nullptr; },
         "Actor sound target lookup is unresolved", {}},
    };
    for (std::size_t i = 0; i < target_cases.size(); ++i) {
        Recorder r;
        r.state.projectile_id = 77;
        // Runs after the defaults so that a row can overwrite them.
        target_cases[i].setup(r);
        EXPECT_EQ(error_of([&] { r.code(152); }), target_cases[i].error) << i;
        EXPECT_EQ(r.log, target_cases[i].log) << i;
    }
    // Launch comes before the release of the attached part. The failing rows expect an empty log:
    // the aim, the launch value, the factory and even the later inventory release are checked
    // before the projectile is launched, so no half-finished launch is left behind.
    const std::vector<Case> projectile_cases = {
        {[](Recorder&) {}, "", {"launch 0.75", "release_part"}},
        {[](Recorder& r) { r.state.projectile_aim[2] = NAN; },
         "Actor projectile aim outside finite domain", {}},
        {[](Recorder& r) { r.state.projectile_launch = INFINITY; },
         "Actor projectile launch input outside finite domain", {}},
        {[](Recorder& r) { r.host.none_word = nullptr; },
         "Actor projectile factory dependency is unresolved", {}},
        {[](Recorder& r) { r.view.item_definitions = false; },
         "Actor post-projectile inventory release hosting is unresolved", {}},
    };
    for (std::size_t i = 0; i < projectile_cases.size(); ++i) {
        Recorder r;
        // This bit and action bit 24 are what code 158 leaves behind, so code 163 starts from a
        // prepared projectile.
        r.state.event_flags = 0x200;
        r.state.set_action_flag(24, true);
        r.state.projectile_launch = 0.75f;
        // The release after the launch works on the selected slot, so slot 4 is filled to give it
        // something to release.
        r.state.selection = 4;
        r.state.slots[4] = {0, 2};
        projectile_cases[i].setup(r);
        const std::string error = error_of([&] { r.code(163); });
        EXPECT_EQ(error, projectile_cases[i].error) << i;
        EXPECT_EQ(r.log, projectile_cases[i].log) << i;
        if (error.empty()) {
            EXPECT_EQ(r.state.projectile_id, 88u);
            EXPECT_EQ(r.state.projectile_stage, 0);
            EXPECT_EQ(r.state.event_flags, 0u);
            EXPECT_EQ(r.state.action_mask, 0u);
        } else {
            // The prepared bit is still there after a refusal, which means the event did not use
            // it up.
            EXPECT_EQ(r.state.event_flags, 0x200u);
        }
    }
    Recorder launch;
    launch.state.event_flags = 0x200;
    launch.code(160);
    // Code 160 leaves the stage at 2, unlike 163, which ends at 0. Notice code 2 later brings the
    // stage back to 0.
    EXPECT_EQ(launch.state.projectile_stage, 2);
    EXPECT_EQ(launch.state.projectile_id, 88u);
}

// Takes away one dependency at a time and expects the matching error text with the state
// untouched. Several codes share a message, so the code is streamed to name the row.
TEST(ActorAnimationCodes, UnresolvedHostingLeavesStateUnchanged) {
    struct Case {
        std::int32_t code;
        std::function<void(Recorder&)> setup;
        std::string error;
    };
    // Takes a pointer to a host member and returns a setup step that empties that callback. The
    // generic parameter is needed because the callbacks have different types.
    const auto drop = [](auto member) {
        return [member](Recorder& r) { r.host.*member = nullptr; };
    };
    using H = ActorAnimationReceiverHost;
    const auto linked = [](Recorder& r) { r.view.linked_key = kLinked; };
    // Runs two setup steps in order. Calls can be nested for three, as in the rows for codes 41
    // and 43.
    const auto both = [](auto a, auto b) {
        return [a, b](Recorder& r) {
            a(r);
            b(r);
        };
    };
    const std::vector<Case> cases = {
        {8, [](Recorder&) {}, "Actor animation receiver branch requires an unimplemented gameplay dependency"},
        {154, [](Recorder&) {}, "Actor animation receiver branch requires an unimplemented gameplay dependency"},
        {164, [](Recorder&) {}, "Actor animation receiver branch requires an unimplemented gameplay dependency"},
        {117, [](Recorder& r) { r.view.root_children.clear(); },
         "Actor root-child clearing key or host is unresolved"},
        {128, drop(&H::clear_root_child), "Actor root-child clearing key or host is unresolved"},
        {11, [](Recorder& r) { r.view.present = 0; },
         "Actor animation sound identity or delivery host is unresolved"},
        {86, [](Recorder& r) { r.view.sounds.clear(); },
         "Actor animation sound identity or delivery host is unresolved"},
        {18, [](Recorder& r) { r.view.tuning = NAN; }, "Actor receiver physical tuning is unresolved"},
        {20, [](Recorder&) {}, "Actor animation controller queue is unresolved"},
        {20, both(linked, drop(&H::controller_queue)),
         "Actor animation controller queue is unresolved"},
        {21, [](Recorder& r) { r.view.root_bindings_present = 0; },
         "Actor root bindings are unresolved"},
        {41,
         both(linked,
              both(drop(&H::plays_player_role), [](Recorder& r) { r.state.controlled = 1; })),
         "Actor climb entry player-role query is unresolved"},
        {109, [](Recorder& r) { r.view.root_bindings_present = 0; },
         "Actor orientation roots are unresolved"},
        {45,
         [](Recorder& r) {
             // The waiting controller is what makes the queue necessary, so both lines are needed
             // to reach this error.
             r.state.pending_controller = kPending;
             r.host.controller_queue = nullptr;
         },
         "Actor climb controller queue is unresolved"},
        {43,
         both(linked, both(drop(&H::plays_player_role),
                           [](Recorder& r) { r.state.linked_pending = 1; })),
         "Actor climb player-role query is unresolved"},
        {43,
         both(linked, both(drop(&H::world_pop),
                           [](Recorder& r) { r.state.linked_pending = r.state.controlled = 1; })),
         "Actor climb world pop is unresolved"},
        {66, [](Recorder& r) { r.view.climb_present = 0; },
         "Actor climb completion motion resource is unresolved"},
        {70, [](Recorder&) {}, "Actor ladder entry controller/target hosting is unresolved"},
        {70, both(linked, [](Recorder& r) { r.delivery.target_callback = nullptr; }),
         "Actor ladder entry controller/target hosting is unresolved"},
        {72, [](Recorder& r) { r.state.set_action_flag(16, true); },
         "Actor immediate controller hosting is unresolved"},
        {103,
         [](Recorder& r) {
             // Without a waiting controller code 103 sends nothing, as the flag table shows, so
             // removing the queue alone would not exercise the request.
             r.state.pending_controller = kPending;
             r.host.controller_queue = nullptr;
         },
         "Actor linked controller queue is unresolved"},
        {104, both(linked, drop(&H::plays_player_role)),
         "Actor controller role query is unresolved"},
        {106,
         [](Recorder& r) {
             r.state.pending_controller = kPending;
             r.host.controller_queue = nullptr;
         },
         "Actor linked controller queue is unresolved"},
        {110,
         both(linked, both(drop(&H::world_pop),
                           [](Recorder& r) { r.state.linked_pending = r.state.controlled = 1; })),
         "Actor active-world pop hosting is unresolved"},
        {114, [](Recorder& r) { r.delivery.value_callback = nullptr; },
         "Actor placement/channel callback hosting is unresolved"},
        {114,
         [](Recorder& r) {
             r.state.linked_actor = kLinked;
             r.host.linked_placement = nullptr;
         },
         "Linked actor model hosting is unresolved"},
        {119, [](Recorder& r) { r.view.related_root_present = 0; },
         "Actor related-root attachment key or host is unresolved"},
        {142, both(linked, drop(&H::plays_player_role)),
         "Actor physical completion player-role query is unresolved"},
        {146, [](Recorder&) {}, "Actor reset inventory/controller dependencies are unresolved"},
        {146,
         both(linked,
              both(drop(&H::release_taser), [](Recorder& r) { r.state.held_item_active = 1; })),
         "Actor active inventory component teardown (001a3780 -> 00143770 -> 00263080) is "
         "unresolved"},
        {150, [](Recorder& r) { r.state.channels_enabled = 0; },
         "Actor physical/world pending completion is unresolved"},
        {153, [](Recorder& r) { r.view.present = 0; }, "Actor queued sound preset is unresolved"},
        {3,
         [](Recorder& r) {
             // Armed, and at a height for which no root question is asked, so the missing identity
             // is what stops the event.
             r.state.contact_armed = 1;
             r.state.contact_height = 1.0f;
             r.view.present = 0;
         },
         "Actor contact sound configuration is unresolved"},
    };
    for (const Case& c : cases) {
        Recorder r;
        // Gives the comparison a bit that could be lost. From an all-zero state, a wrongly cleared
        // mask would look unchanged.
        r.state.set_action_flag(3, true);
        c.setup(r);
        // Taken after the setup, which may itself change the state, and before the event. It is
        // the state a refused event has to leave in place.
        const State before = r.state;
        EXPECT_EQ(error_of([&] { r.code(c.code); }), c.error) << c.code;
        EXPECT_EQ(r.state.action_mask, before.action_mask) << c.code;
        EXPECT_EQ(r.state.motion_flags, before.motion_flags) << c.code;
        EXPECT_EQ(r.state.event_flags, before.event_flags) << c.code;
        EXPECT_EQ(r.state.channel_mask, before.channel_mask) << c.code;
        EXPECT_EQ(r.state.pending_controller, before.pending_controller) << c.code;
    }
}

// Events of kind 0 are handled apart from the numbered codes sent by Recorder::code: the same
// numbers have other effects here, such as code 1 clearing activity. Unknown kinds and foreign
// keys are refused.
TEST(ActorAnimationCodes, NoticesAndIdentity) {
    struct Case {
        std::int32_t kind;
        std::uint64_t key;
        std::int32_t code, sub_code;
        std::string error;
        std::uint32_t actions;
        std::array<std::uint8_t, 2> hold;
        std::uint8_t activity;
    };
    // Bits 3 and 4 are set at the start, so the mask is 0x18. Code 0 with sub-code 4 clears bit 3
    // and leaves 0x10. Codes 3 and 4 clear the first and second hold byte, -1 changes nothing, and
    // 5 is refused.
    const std::vector<Case> cases = {
        {0, kKey, 0, 4, "", 0x10, {1, 1}, 2},
        {0, kKey, 0, 3, "", 0x18, {1, 1}, 2},  // sub-code 3: nothing
        {0, kKey, -1, 4, "", 0x18, {1, 1}, 2},
        {0, kKey, 1, 5, "", 0x18, {1, 1}, 0},
        {0, kKey, 3, 5, "", 0x18, {0, 1}, 2},
        {0, kKey, 4, 4, "", 0x18, {1, 0}, 2},
        {0, kKey, 5, 4,
         "Actor animation receiver branch requires an unimplemented gameplay dependency", 0x18,
         {1, 1}, 2},
        {0, kKey + 1, 0, 4, "Actor animation receiver identity mismatch", 0x18, {1, 1}, 2},
        {2, kKey, 0, 4, "Unknown actor animation event kind", 0x18, {1, 1}, 2},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.state.set_action_flag(3, true);
        r.state.set_action_flag(4, true);
        r.state.hold = {1, 1};
        r.state.activity = 2;
        EXPECT_EQ(error_of([&] {
                      // Called directly because the helper fixes both the kind and the key.
                      r.state.deliver(r.view, {c.kind, c.key, c.code, c.sub_code}, r.delivery,
                                      r.host);
                  }),
                  c.error)
            << c.kind << " " << c.code;
        EXPECT_EQ(r.state.action_mask, c.actions) << c.code;
        // Stays 0x18 even in the row where bit 3 leaves the mask, so it remembers bits that were
        // set and does not follow their clearing.
        EXPECT_EQ(r.state.action_seen, 0x18u) << c.code;
        EXPECT_EQ(r.state.hold, c.hold) << c.code;
        EXPECT_EQ(r.state.activity, c.activity) << c.code;
    }
    Recorder unknown;
    unknown.state.activity_known = 0;
    EXPECT_EQ(error_of([&] { unknown.state.deliver(unknown.view, {0, kKey, 1, 4}, unknown.delivery,
                                                    unknown.host); }),
              "Actor animation attachment is unresolved");
    Recorder nobody;
    // View and event agree on key 0 here and the event is still refused: zero does not count as an
    // identity.
    nobody.view.key = 0;
    EXPECT_EQ(error_of([&] { nobody.state.deliver(nobody.view, {1, 0, 1, 0}, nobody.delivery,
                                                   nobody.host); }),
              "Actor animation receiver identity mismatch");
    Recorder release;
    // Both fields start nonzero so that their reset by notice code 2 is visible.
    release.state.projectile_stage = 2;
    release.state.busy = 1;
    release.state.deliver(release.view, {0, kKey, 2, 5}, release.delivery, release.host);
    EXPECT_EQ(release.state.projectile_stage, 0);
    EXPECT_EQ(release.state.busy, 0);
}

TEST(ActorAnimationCodes, ClearRootChildOutsideMap) {
    // Calling the method directly skips the check made on delivery. A code without an entry then
    // ends in the map lookup's own error text, while code 117 delivered with an empty map gives
    // the receiver's message.
    Recorder r;
    EXPECT_EQ(error_of([&] { r.state.clear_root_child(5, 0, r.view, r.host); }),
              "invalid map<K, T> key");
    // A nonzero sub-code shows that it is passed on to the host. The rows of the flag table use
    // zero, which could not prove that.
    r.state.clear_root_child(117, 3, r.view, r.host);
    EXPECT_EQ(r.log, (std::vector<std::string>{"clear_root_child 700 117 3"}));
}

}  // namespace tovik::actor_animation_codes_test
