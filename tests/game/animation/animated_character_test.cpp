/*
 * Drives AnimatedCharacter through whole frames and compares its state before and after as vectors
 * of raw 32-bit words. The helpers flatten pose, channels, controller, morph state and skin into
 * such a vector, so one comparison shows whether a failed operation left a trace. Most tests build
 * a CharacterScene, start a motion or expression, run frames and then check the skin against a
 * fresh refresh or against a second scene given the same input. Deferred skinning is a
 * process-wide switch, so tests set it right before the call it should affect, and the fixture
 * turns it off afterwards.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "animated_character.h"
#include "character_scene.h"
#include "error_text.h"

namespace tovik::character_tests {
namespace {

using test::CharacterScene;
using test::error_of;
using test::kSceneAnchor;

// The one message expected from the character's own operations when they are called while a frame
// is running.
constexpr const char* kFrameActive = "Animated character frame already active";

// Puts the process-wide deferred skinning mode back to off after a test.
class AnimatedCharacterTest : public ::testing::Test {
protected:
    // GoogleTest also runs this after a failed ASSERT has ended the test body early, so the mode
    // cannot leak into the next test.
    void TearDown() override { set_deferred_skinning(false); }
};

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN
// equals itself when its bits match.
void push_floats(std::vector<std::uint32_t>& out, std::span<const float> values) {
    for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
}

// Of the part's name only the length goes in, so tests that care about names check them
// separately.
std::vector<std::uint32_t> skin_bits(const std::vector<SkinnedPart>& parts) {
    std::vector<std::uint32_t> out;
    for (const SkinnedPart& part : parts) {
        out.push_back(static_cast<std::uint32_t>(part.name.size()));
        for (const auto& v : part.mesh.vertices) push_floats(out, v);
        for (const auto& t : part.mesh.triangles) {
            for (std::int32_t i : t) out.push_back(static_cast<std::uint32_t>(i));
        }
        for (std::int32_t c : part.mesh.triangle_chunks)
            out.push_back(static_cast<std::uint32_t>(c));
    }
    return out;
}

// The whole active array is written, entries past active_count included, so a stray write to an
// unused slot shows up as well. For speech keys only their number is recorded, beside the
// channel's current position between them.
std::vector<std::uint32_t> morph_bits(const MorphHostState& m) {
    std::vector<std::uint32_t> out = {m.base_shape_enabled,
                                      m.speech_active,
                                      m.active_count,
                                      m.sequence_phase,
                                      static_cast<std::uint32_t>(m.periodic_counter),
                                      m.periodic_period,
                                      static_cast<std::uint32_t>(m.speech_start)};
    for (const MorphActiveTarget& t : m.active) {
        out.push_back(static_cast<std::uint32_t>(t.shape));
        push_floats(out, std::array{t.weight});
    }
    for (const MorphHand& h : m.hands) {
        out.insert(out.end(), {h.phase, h.shape_a, h.shape_b, h.carried});
        push_floats(out, std::array{h.weight_a, h.weight_b});
    }
    for (const SpeechChannel& c : m.speech) {
        out.insert(out.end(), {static_cast<std::uint32_t>(c.keys.size()), c.key_index,
                               static_cast<std::uint32_t>(c.prev_time),
                               static_cast<std::uint32_t>(c.next_time)});
        push_floats(out, std::array{c.prev_value, c.next_value});
    }
    return out;
}

// Pose, channels, controller, morph state, skin and the curve states, bit for bit.
std::vector<std::uint32_t> character_bits(const AnimatedCharacter& c,
                                          const AnimationRotationCurveState* rotation = nullptr,
                                          const ActorCurveUpdateState* update = nullptr) {
    // No separators or pose counts are written, so two results are comparable only when both come
    // from calls with the same optional arguments.
    std::vector<std::uint32_t> out;
    const AnimationPlayerState& p = c.model().player();
    for (const Matrix16& m : p.world_matrices) push_floats(out, m);
    for (const BonePose& pose : p.bone_poses) push_floats(out, pose.local);
    push_floats(out, p.root_local);
    push_floats(out, p.root_rotation);
    push_floats(out, p.root_translation);
    push_floats(out, p.scalar_channels);
    for (const AnimationRootAnchor& a : p.anchors) {
        push_floats(out, a.root_state.rotation);
        push_floats(out, a.root_state.position);
        out.push_back(a.root_state.steps);
    }
    for (const AnimationPlayerGroup& g : p.groups) push_floats(out, std::array{g.clock.phase});
    for (const AnimationChannel& ch : c.model().channels()) {
        push_floats(out, std::array{ch.value, ch.velocity, ch.target, ch.remaining});
    }
    const AnimationController& controller = c.model().controller();
    out.push_back(static_cast<std::uint32_t>(controller.active.size()));
    out.push_back(static_cast<std::uint32_t>(controller.next_id));
    out.push_back(static_cast<std::uint32_t>(controller.effects.size()));
    // The record's weight is read through its method, so a change in blending shows even if the
    // number of active records stays the same.
    for (const ControllerRecord& r : controller.active) push_floats(out, std::array{r.weight()});
    const std::vector<std::uint32_t> morph = morph_bits(c.morph_state());
    out.insert(out.end(), morph.begin(), morph.end());
    const std::vector<std::uint32_t> skin = skin_bits(c.skinned_parts());
    out.insert(out.end(), skin.begin(), skin.end());
    out.push_back(c.skin_stale());
    out.push_back(c.frame_active());
    // The curve states belong to the caller and not to the character, so they are appended only
    // when a test hands them in.
    if (rotation != nullptr) {
        const AngleCurve& r = *rotation;
        push_floats(
            out, std::array<float, 12>{r.previous, r.value, r.velocity, r.target, r.damping,
                                       r.start_value, r.start_tangent, r.end_value, r.end_tangent,
                                       r.duration, r.inverse_duration, r.remaining});
    }
    if (update != nullptr) {
        push_floats(out, update->curve.value);
        push_floats(out, update->curve.previous_value);
        push_floats(out, update->curve.velocity);
        out.insert(out.end(), update->pending.begin(), update->pending.end());
    }
    return out;
}

// Everything but the animate flag keeps its default: no gaze and no equipment come from this
// input.
MorphHostInput animate() {
    MorphHostInput input;
    input.animate = true;
    return input;
}

// The two hands get different shapes for the same key, so a mix-up of hands is visible. Key 6
// gives 6 % 4 = 2 for hand 0 and 7 % 4 = 3 for hand 1, all below the shape count of 4.
GripMap grip_map() {
    GripMap map;
    map.shape_counts = {4, 4};
    for (std::size_t k = 0; k < kGripKeys; ++k) {
        map.shapes[0][k] = static_cast<std::uint8_t>(k % 4);
        map.shapes[1][k] = static_cast<std::uint8_t>((k + 1) % 4);
    }
    return map;
}

TEST_F(AnimatedCharacterTest, PartValidation) {
    using Edit = void (*)(std::vector<CharacterPart>&);
    // Each edit spoils one property of an otherwise valid list of four parts, so the expected
    // message can have only that cause.
    struct Case {
        Edit edit;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](std::vector<CharacterPart>& p) { p.clear(); }, "Invalid animated character part count"},
        {[](std::vector<CharacterPart>& p) {
             const CharacterPart first = p[0];
             p.resize(65, first);
         },
         "Invalid animated character part count"},
        {[](std::vector<CharacterPart>& p) { p[2].mesh.bone_count = 15; },
         "Character part skeleton count differs"},
        {[](std::vector<CharacterPart>& p) { p[1].binding = 4; },
         "Unknown character morph binding"},
        {[](std::vector<CharacterPart>& p) { p[0].binding = -1; },
         "Unknown character morph binding"},
        {[](std::vector<CharacterPart>& p) { p[2].morph = nullptr; },
         "Character morph resource/binding mismatch"},
        {[](std::vector<CharacterPart>& p) { p[0].morph = test::morph_table(true); },
         "Character morph resource/binding mismatch"},
        {[](std::vector<CharacterPart>& p) { p[1].morph = test::morph_table(false); },
         "Character morph kind differs from binding"},
        {[](std::vector<CharacterPart>& p) { p[3].morph = test::morph_table(true); },
         "Character morph kind differs from binding"},
    };
    for (const Case& c : cases) {
        std::vector<CharacterPart> parts = test::character_parts(16);
        c.edit(parts);
        // The same message must come from the free validation function and, below, from
        // constructing a character with those parts.
        EXPECT_EQ(error_of([&] { validate_character_parts(16, parts); }), c.error);
        if (parts.empty()) continue;  // an empty list would make the scene's own parts
        EXPECT_EQ(error_of([&] { CharacterScene scene(16, parts); }), c.error);
    }

    // 64 parts are accepted; the vertex budget counts every chunk of every part.
    std::vector<CharacterPart> many(64, test::character_parts(16)[0]);
    EXPECT_EQ(CharacterScene(16, many).character.skinned_parts().size(), 64u);
    // 1,999,000 + 1,000 vertices make exactly 2,000,000, which is accepted; one more vertex in the
    // second chunk is refused. Neither chunk exceeds the limit alone, so the check has to add them
    // up.
    std::vector<CharacterPart> budget(1);
    budget[0].mesh.bone_count = 16;
    budget[0].mesh.chunks.resize(2);
    budget[0].mesh.chunks[0].vertices.resize(1'999'000);
    budget[0].mesh.chunks[1].vertices.resize(1'000);
    EXPECT_NO_THROW(validate_character_parts(16, budget));
    budget[0].mesh.chunks[1].vertices.resize(1'001);
    EXPECT_EQ(error_of([&] { validate_character_parts(16, budget); }),
              "Animated character vertex limit");
}

TEST_F(AnimatedCharacterTest, ConstructionSkinsEveryPart) {
    CharacterScene s;
    const std::vector<SkinnedPart>& skinned = s.character.skinned_parts();
    ASSERT_EQ(skinned.size(), 4u);
    const std::vector<std::string> names = {"body", "face", "hand_r", "hand_l"};
    const std::vector<std::size_t> vertices = {18, 8, 16, 16};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(skinned[i].name, names[i]);
        EXPECT_EQ(skinned[i].mesh.vertices.size(), vertices[i]);
    }
    // The constructor skins right away, so a new character can be drawn before its first frame.
    EXPECT_FALSE(s.character.skin_stale());
    EXPECT_EQ(s.character.morph_state().periodic_counter, -1);

    // Replacement meshes skin with the same palette; a null one stays empty.
    const SkmModel body = s.character.parts()[0].mesh;
    // Slot 3 belongs to the left hand but gets the body mesh, so its result keeps the name hand_l
    // while its vertex count becomes 18 in place of 16.
    const SkmModel* meshes[4] = {&body, nullptr, nullptr, &body};
    // The output starts with one entry that holds three leftover vertices; the call has to resize
    // the list to four parts and overwrite the old content.
    std::vector<SkinnedPart> out(1);
    out[0].mesh.vertices.resize(3);
    s.character.skin_parts(meshes, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(skin_bits({out[0]}), skin_bits({skinned[0]}));
    EXPECT_EQ(out[1].name, "face");
    EXPECT_TRUE(out[1].mesh.vertices.empty());
    EXPECT_EQ(out[3].name, "hand_l");
    EXPECT_EQ(out[3].mesh.vertices.size(), 18u);
    // Three meshes for four parts must be refused, since the list is matched to the parts by
    // position.
    EXPECT_EQ(error_of([&] { s.character.skin_parts(std::span(meshes, 3), out); }),
              "AnimatedCharacter::skin_parts: one mesh per part");

    // Node adjustments must come one per node.
    EXPECT_EQ(error_of([] {
                  AnimatedCharacter broken(test::chain_skeleton(16), test::character_manifest(),
                                           test::character_parts(16), test::character_curves(),
                                           std::vector<Matrix16>(3, kIdentityMatrix16));
              }),
              "SKM palette count mismatch");
}

TEST_F(AnimatedCharacterTest, FramesMoveThePoseAndTheSkin) {
    CharacterScene s;
    // Taken before any motion, to prove below that the frames really moved the skin.
    const std::vector<std::uint32_t> rest = skin_bits(s.character.skinned_parts());
    s.character.play("Walk", MotionInstallMode::replace);
    s.character.set_expression(3, true);
    for (int i = 0; i < 3; ++i) s.frame(animate());
    EXPECT_NE(skin_bits(s.character.skinned_parts()), rest);
    EXPECT_EQ(s.character.morph_state().active_targets(), (MorphTargets{{3, 1.0f}}));
    EXPECT_NE(s.character.model().player().root_translation[0], 0.0f);

    // The skin is the one a refresh makes from the same pose and morph state.
    const std::vector<std::uint32_t> framed = skin_bits(s.character.skinned_parts());
    // Deferred skinning is off here, so the frames already skinned. The refresh computes the skin
    // again from the committed pose, and equal bits show that the two paths agree.
    s.character.refresh_skin();
    EXPECT_EQ(skin_bits(s.character.skinned_parts()), framed);
}

TEST_F(AnimatedCharacterTest, AFailedFrameChangesNothing) {
    struct Case {
        std::string name;
        // A setup receives the scene and every input of the coming frame, and spoils just the one
        // that its case is about.
        std::function<void(CharacterScene&, AnimationClipLibrary&, MorphHostInput&,
                           AnimatedCharacterResourceInput&, ActorAttachmentDraft&)>
            setup;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"step", [](auto&, AnimationClipLibrary& clips, auto&, auto&, auto&) { clips.clear(); },
         "Animation player unresolved clip: walk"},
        {"grip without a map",
         [](auto&, auto&, MorphHostInput& drive, AnimatedCharacterResourceInput& settings, auto&) {
             // The error appears although animate is off, so the need for a grip map does not
             // depend on that flag.
             drive.animate = false;
             settings.grip_request.hand1_enabled = 1;
         },
         "Character equipment requires a grip map"},
        {"grip key",
         [](CharacterScene& s, auto&, auto&, AnimatedCharacterResourceInput& settings, auto&) {
             // The hand is put at phase 1 so that the frame looks up a grip for it; the map is
             // present and only the key in the request is out of range.
             MorphHostState state = s.character.morph_state();
             state.hands[0].phase = 1;
             s.character.set_morph_state(state);
             settings.grip_map = grip_map();
             settings.grip_map_present = true;
             settings.grip_request = {23, 0, 1, 0, 0, 0};
         },
         "Equipment grip lookup outside recovered table"},
        {"gaze twice",
         [](auto&, auto&, MorphHostInput& drive, AnimatedCharacterResourceInput& settings, auto&) {
             drive.gaze_present = true;
             settings.gaze_enabled = true;
         },
         "Character gaze supplied in both local and world space"},
        {"morph host",
         [](CharacterScene& s, auto&, auto&, auto&, auto&) {
             // With counter and period both at 400 the periodic reset falls due in this frame, and
             // the input carries no random value for it.
             MorphHostState state = s.character.morph_state();
             state.periodic_counter = 400;
             state.periodic_period = 400;
             s.character.set_morph_state(state);
         },
         "Morph periodic reset requires original RNG input"},
        {"draft",
         [](auto&, auto&, auto&, auto&, ActorAttachmentDraft& draft) { draft.consumed = true; },
         "Stale or wrong-owner attachment draft"},
    };
    // Both modes are tried because an immediate frame skins before it commits and a deferred one
    // does not, yet each must undo the same faults.
    for (const bool deferred : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (deferred ? " deferred" : ""));
            set_deferred_skinning(deferred);
            CharacterScene s;
            s.character.play("Walk", MotionInstallMode::replace);
            s.character.set_expression(2, true);
            // Two good frames come first, so the state to be kept differs from that of a new
            // character and a reset to defaults would be noticed.
            for (int i = 0; i < 2; ++i) s.frame(animate());
            AnimationRotationCurveState rotation = AngleCurve::make(0.0f);
            // A target with zero duration is reached in a single frame, so a curve that was
            // advanced and not put back would show 0.25 in place of 0.
            AngleCurve::set_target(rotation, 0.25f, 0.0f);
            ActorCurveUpdateState update;
            const ActorCurveRequest curves{&rotation, &update, {}, false};
            // Clips, drive and settings are local to the case; clearing this copy leaves the
            // scene's own library whole.
            AnimationClipLibrary clips = s.clips;
            MorphHostInput drive = animate();
            AnimatedCharacterResourceInput settings;
            RevisedRootAttachments table;
            ActorAttachmentDraft draft = ActorAttachmentDraft::of(table);
            draft.handoff = {{1, 2, 3}};
            c.setup(s, clips, drive, settings, draft);
            // The snapshot follows the setup because some setups change the morph state
            // themselves, and that change is not part of the failed frame.
            const std::vector<std::uint32_t> before =
                character_bits(s.character, &rotation, &update);
            const std::string error = error_of([&] {
                s.character.advance_frame(s.manifest.graph, clips, {}, drive, 0.05f, {}, settings,
                                          &draft, &table, &curves);
            });
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(character_bits(s.character, &rotation, &update), before);
            // The draft keeps its handoff and the table its revision, so a caller still holds what
            // it had before the failed frame.
            EXPECT_EQ(draft.handoff, (std::vector<AttachmentHandoff>{{1, 2, 3}}));
            EXPECT_EQ(table.revision, 0u);
        }
    }

    // The same frame without the fault commits everything, the curves included.
    CharacterScene s;
    AnimationRotationCurveState rotation = AngleCurve::make(0.0f);
    AngleCurve::set_target(rotation, 0.25f, 0.0f);
    ActorCurveUpdateState update;
    const ActorCurveRequest curves{&rotation, &update, {}, false};
    RevisedRootAttachments table;
    ActorAttachmentDraft draft = ActorAttachmentDraft::of(table);
    draft.handoff = {{1, 2, 3}};
    const auto result = s.character.advance_frame(s.manifest.graph, s.clips, {}, animate(), 0.05f,
                                                  {}, {}, &draft, &table, &curves);
    // On success the handoff comes back as the result, the draft is spent and the table's revision
    // goes from 0 to 1. A consumed draft is refused, as the last case above shows, so a next frame
    // needs a new one.
    EXPECT_EQ(result, std::optional<AttachmentResult>(AttachmentResult{{1, 2, 3}}));
    EXPECT_TRUE(draft.consumed);
    EXPECT_EQ(table.revision, 1u);
    // The curve starts at 0 and its target has no duration, so one frame carries it all the way to
    // 0.25.
    EXPECT_EQ(rotation.value, 0.25f);
    // A frame without a draft has nothing to hand off and returns an empty optional.
    EXPECT_FALSE(s.character.advance_frame(s.manifest.graph, s.clips, {}, animate(), 0.05f, {}, {},
                                           nullptr, nullptr, nullptr));
}

TEST_F(AnimatedCharacterTest, OperationsDuringAFrame) {
    CharacterScene s;
    MotionRequest request(0, 0.0f);
    request.callbacks_armed = true;
    request.callbacks[1] = {1, 50};  // fully blended in: delivered by the first frame
    s.character.play(request, MotionInstallMode::crossfade);
    std::vector<std::string> errors;
    bool active = false;
    // The hook runs inside the frame. Each forbidden call is caught by error_of within the hook,
    // so no exception reaches the frame and it can still finish.
    s.character.set_delivery_hooks(
        {[&](const MotionEffect&, const MotionDeliveryView&) {
             AnimatedCharacter& c = s.character;
             active = c.frame_active();
             const NodeLocalWrite none[1] = {};
             errors = {
                 error_of([&] { c.set_morph_state(MorphHostState{}); }),
                 error_of([&] { c.start_speech({}, 0); }),
                 error_of([&] { c.stop_speech(); }),
                 error_of([&] { c.write_node_locals(none, std::nullopt); }),
                 error_of([&] { c.replace_parts(test::character_parts(16)); }),
                 error_of([&] {
                     // This is a frame started from within a frame; it must be refused before it
                     // touches the working state of the outer one.
                     c.advance_frame(s.manifest.graph, s.clips, {}, {}, 0.05f, {}, {}, nullptr);
                 }),
                 // Forwarded to the frame's working model, which is busy.
                 error_of([&] { c.apply_commands({}); }),
             };
         },
         nullptr});
    const std::vector<std::uint32_t> before = character_bits(s.character);
    s.frame();
    EXPECT_TRUE(active);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          kFrameActive, kFrameActive, kFrameActive, kFrameActive, kFrameActive,
                          kFrameActive, "Recursive animation model mutation is unsupported"}));
    // The refused calls must not spoil the outer frame: it commits its changes and clears the
    // active flag.
    EXPECT_NE(character_bits(s.character), before);
    EXPECT_FALSE(s.character.frame_active());

    // A hook that sets the expression fails the whole frame.
    CharacterScene t;
    t.character.play(request, MotionInstallMode::crossfade);
    // Here nothing catches the error inside the hook, so it travels out through the frame. The
    // frame then has to drop its work and clear the active flag on the way, or every later
    // operation would be refused.
    t.character.set_delivery_hooks({[&](const MotionEffect&, const MotionDeliveryView&) {
                                        t.character.set_expression(1, true);
                                    },
                                    nullptr});
    const std::vector<std::uint32_t> kept = character_bits(t.character);
    EXPECT_EQ(error_of([&] { t.frame(); }), kFrameActive);
    EXPECT_EQ(character_bits(t.character), kept);
    EXPECT_FALSE(t.character.frame_active());
}

TEST_F(AnimatedCharacterTest, GazeAndGripsFromTheSettings) {
    AnimatedCharacterResourceInput settings;
    settings.gaze_enabled = true;
    settings.gaze_parent_node14 = true;
    settings.gaze_target = Float4{3.0f, 0.0f, 40.0f, 1.0f};

    // Fourteen bones are numbered 0 to 13, so node 14 is missing; the scene with 15 bones below is
    // the smallest that has it.
    CharacterScene small(14);
    EXPECT_EQ(error_of([&] { small.frame(animate(), settings); }),
              "Character gaze requires model node14");
    // Without `animate` the gaze is not computed.
    EXPECT_NO_THROW(small.frame({}, settings));

    CharacterScene s(15);
    s.frame(animate(), settings);
    const MorphTargets looking = s.character.morph_state().active_targets();
    ASSERT_FALSE(looking.empty());
    // The gaze is expressed through morph shapes 19 to 22, and only shapes with a weight above
    // zero may appear in the target list.
    for (const auto& [shape, weight] : looking) {
        EXPECT_GE(shape, 19u);
        EXPECT_LE(shape, 22u);
        EXPECT_GT(weight, 0.0f);
    }
    // No target and a fallback with w = 0: no gaze.
    settings.gaze_target.reset();
    s.frame(animate(), settings);
    EXPECT_TRUE(s.character.morph_state().active_targets().empty());

    // Grips: a hand at phase 1 blends toward the map's shape for its key.
    MorphHostState state = s.character.morph_state();
    // Only hand 1 is set to phase 1; the frame blends it one step and moves it on to phase 2.
    state.hands[1].phase = 1;
    s.character.set_morph_state(state);
    AnimatedCharacterResourceInput grips;
    grips.grip_map = grip_map();
    grips.grip_map_present = true;
    grips.grip_request = {0, 0, 0, 5, 0, 1};
    s.frame(animate(), grips);
    const MorphHand& hand = s.character.morph_state().hands[1];
    // Key 6 of hand 1 maps to (6 + 1) % 4 = 3. The first step gives that shape 0.125 and leaves
    // 0.875 to the old shape 0, so the two weights add up to 1.
    EXPECT_EQ(hand.shape_b, grip_map().shapes[1][6]);
    EXPECT_EQ(hand.phase, 2);
    EXPECT_EQ(hand.weight_b, 0.125f);
    // The hand part is skinned with those two targets.
    EXPECT_EQ(s.character.morph_state().hand_shapes(1),
              (MorphTargets{{0, 0.875f}, {grip_map().shapes[1][6], 0.125f}}));
}

// A figure whose pose and morph hold still between frames keeps the skin it
// had; whatever moves between frames (a motion, a morph, a node write, the
// root) must still give the skin a fresh skinning of that frame makes.
TEST_F(AnimatedCharacterTest, AKeptSkinIsTheSkinOfTheFramesPose) {
    struct Case {
        const char* what;
        std::function<void(AnimatedCharacter&)> change;
        bool moves;  // whether the change moves the skin
    };
    const float c = std::cos(0.4f), n = std::sin(0.4f);
    // Only entry 2 is filled in: a turn about z by 0.4 radians, with cosine about 0.921 and sine
    // about 0.389. The matrix is twelve numbers, three for each axis row plus a fourth column of
    // zeros.
    std::vector<NodeLocalWrite> writes(3);
    writes[2] = {{c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0}, true};
    const std::vector<Case> cases = {
        {"nothing", [](AnimatedCharacter&) {}, false},
        {"a motion", [](AnimatedCharacter& a) { a.play("Walk", MotionInstallMode::replace); },
         true},
        {"an expression", [](AnimatedCharacter& a) { a.set_expression(1, true); }, true},
        {"a node write",
         [&](AnimatedCharacter& a) {
             a.write_node_locals(writes, Float4{1.0f, 2.0f, 3.0f, 1.0f});
         },
         true},
        {"a hand's shape",
         [](AnimatedCharacter& a) {
             MorphHostState state = a.morph_state();
             state.hands[1].shape_b = 2;
             state.hands[1].weight_b = 0.5f;
             a.set_morph_state(state);
         },
         true},
        {"a deferred frame", [](AnimatedCharacter&) { set_deferred_skinning(true); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_deferred_skinning(false);
        CharacterScene s;
        // Three frames without a motion let the character settle into the state where it may keep
        // its skin, before the change is applied.
        for (int i = 0; i < 3; ++i) s.frame(animate());
        const std::vector<std::uint32_t> still = skin_bits(s.character.skinned_parts());
        k.change(s.character);
        for (int i = 0; i < 3; ++i) {
            s.frame(animate());
            // The deferred case leaves the mode on for its first frame. Turning it off here makes
            // the following frames skin at once, and the refresh below must still give the skin
            // that was showing.
            set_deferred_skinning(false);
            const std::vector<std::uint32_t> framed = skin_bits(s.character.skinned_parts());
            s.character.refresh_skin();
            EXPECT_EQ(skin_bits(s.character.skinned_parts()), framed) << "frame " << i;
            // This frame follows a refresh with no further change from the test, so keeping a skin
            // is tried after a refresh as well as after a frame.
            s.frame(animate());
        }
        // Guards the cases themselves: a change marked as moving must alter the skin, and the
        // other two must leave it bit for bit as it was.
        EXPECT_EQ(skin_bits(s.character.skinned_parts()) != still, k.moves);
    }
}

TEST_F(AnimatedCharacterTest, DeferredSkinningMatchesImmediateSkinning) {
    EXPECT_FALSE(deferred_skinning());
    // Two equal scenes get the same input. One skins in every frame, the other only when asked, so
    // the first serves as the reference.
    CharacterScene now, later;
    for (CharacterScene* s : {&now, &later}) {
        s->character.play("Walk", MotionInstallMode::replace);
        s->character.set_expression(1, true);
    }
    const std::vector<std::uint32_t> rest = skin_bits(later.character.skinned_parts());
    SpeechChannels speech;
    speech[4] = {{0, 0}, {3, 20000}, {9, 0}};
    MorphHostInput drive = animate();
    for (int frame = 1; frame <= 4; ++frame) {
        drive.frame = frame;
        // The mode is shared by both scenes, so it is set again before each of their frames.
        set_deferred_skinning(false);
        now.frame(drive);
        set_deferred_skinning(true);
        later.frame(drive);
        EXPECT_TRUE(later.character.skin_stale());
        // While deferred, the skin shown is still the one from before the first frame, even though
        // the pose has moved on.
        EXPECT_EQ(skin_bits(later.character.skinned_parts()), rest);
    }
    later.character.refresh_skin();
    EXPECT_FALSE(later.character.skin_stale());
    EXPECT_EQ(skin_bits(later.character.skinned_parts()), skin_bits(now.character.skinned_parts()));

    // A morph operation refreshes a stale skin before it changes the state.
    set_deferred_skinning(true);
    later.frame(drive);
    set_deferred_skinning(false);
    now.frame(drive);
    // Only the later scene starts the speech. Its skin still equals that of the other scene, which
    // proves that the refresh used the morph state from before the speech.
    later.character.start_speech(speech, 0);
    EXPECT_FALSE(later.character.skin_stale());
    EXPECT_EQ(skin_bits(later.character.skinned_parts()), skin_bits(now.character.skinned_parts()));

    // Node writes: deferred only marks the skin stale.
    const float c = std::cos(0.4f), n = std::sin(0.4f);
    std::vector<NodeLocalWrite> writes(3);
    writes[2] = {{c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0}, true};
    // The mode is off at this point, so the write skins at once and gives the reference for the
    // deferred write below.
    now.character.write_node_locals(writes, Float4{1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_FALSE(now.character.skin_stale());
    set_deferred_skinning(true);
    const std::vector<std::uint32_t> unwritten = skin_bits(later.character.skinned_parts());
    later.character.write_node_locals(writes, Float4{1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_TRUE(later.character.skin_stale());
    EXPECT_EQ(skin_bits(later.character.skinned_parts()), unwritten);
    later.character.refresh_skin();
    EXPECT_EQ(skin_bits(later.character.skinned_parts()), skin_bits(now.character.skinned_parts()));
    // Without this check a write that had no effect in either mode would pass the comparison
    // above.
    EXPECT_NE(skin_bits(now.character.skinned_parts()), unwritten);

    // A failed immediate node write changes nothing.
    set_deferred_skinning(false);
    const std::vector<std::uint32_t> kept = character_bits(now.character);
    // One entry more than the skeleton's 16 nodes, which must be refused before any of the others
    // takes effect.
    std::vector<NodeLocalWrite> broken(17);
    EXPECT_EQ(error_of([&] { now.character.write_node_locals(broken, std::nullopt); }),
              "Node local write outside the model's skeleton");
    EXPECT_EQ(character_bits(now.character), kept);
}

TEST_F(AnimatedCharacterTest, SetMorphStateRefreshesOnlyWhenSkinningWouldDiffer) {
    CharacterScene s;
    s.character.play("Walk", MotionInstallMode::replace);
    s.character.set_expression(1, true);
    // The frame must leave a stale skin behind, since the question is which state changes force it
    // to be brought up to date.
    set_deferred_skinning(true);
    s.frame(animate());
    ASSERT_TRUE(s.character.skin_stale());

    // Members that skinning does not read: the skin stays stale.
    MorphHostState state = s.character.morph_state();
    state.sequence_phase = 9;
    state.periodic_period = 77;
    state.active[5] = {11, 0.5f};  // beyond active_count
    state.hands[0].phase = 4;
    s.character.set_morph_state(state);
    EXPECT_TRUE(s.character.skin_stale());
    // The new state is stored even though no skinning takes place.
    EXPECT_EQ(s.character.morph_state().periodic_period, 77);

    // A weight that differs only in its bits refreshes first, with the old state.
    CharacterScene reference;
    // Builds the skin that the refresh should give: same motion, expression and single frame, but
    // skinned at once and with the morph state as it was before the edits.
    reference.character.play("Walk", MotionInstallMode::replace);
    reference.character.set_expression(1, true);
    set_deferred_skinning(false);
    reference.frame(animate());
    set_deferred_skinning(true);
    // -0.0 compares equal to 0.0 as a float, so only a comparison of bits notices this change.
    state.hands[1].weight_a = -0.0f;
    s.character.set_morph_state(state);
    EXPECT_FALSE(s.character.skin_stale());
    EXPECT_EQ(skin_bits(s.character.skinned_parts()),
              skin_bits(reference.character.skinned_parts()));
    // The refresh comes before the store and must not swallow it: 0x80000000 is the sign bit
    // alone, that is -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(s.character.morph_state().hands[1].weight_a),
              0x80000000u);
}

TEST_F(AnimatedCharacterTest, ReplacingParts) {
    CharacterScene s;
    s.character.play("Walk", MotionInstallMode::replace);
    s.frame(animate());
    const std::vector<std::uint32_t> before = character_bits(s.character);

    // The allowed count runs from 1 to 64, and these are the values just outside at both ends.
    for (std::size_t count : {std::size_t{0}, std::size_t{65}}) {
        std::vector<CharacterPart> parts(count, test::character_parts(16)[0]);
        EXPECT_EQ(error_of([&] { s.character.replace_parts(parts); }),
                  "Invalid animated character part count");
        EXPECT_EQ(character_bits(s.character), before);
        EXPECT_EQ(s.character.parts().size(), 4u);
    }
    // Valid parts that fail to skin: a face morph shape outside the table.
    MorphHostState state = s.character.morph_state();
    state.set_base_shape(200, true);
    state.active_count = 1;
    std::vector<CharacterPart> faces = test::character_parts(16);
    // Setting shape 200 is accepted, because the skin is not stale and nothing has to be computed.
    // The error appears only when replace_parts skins the new parts, and the old parts must then
    // stay.
    s.character.set_morph_state(state);
    const std::vector<std::uint32_t> staged = character_bits(s.character);
    EXPECT_EQ(error_of([&] { s.character.replace_parts(faces); }),
              "SKM morph shape index outside table");
    EXPECT_EQ(character_bits(s.character), staged);

    state.set_base_shape(2, true);
    s.character.set_morph_state(state);
    std::vector<CharacterPart> two = {test::character_parts(16)[0], test::character_parts(16)[1]};
    two[0].name = "torso";
    two[0].mesh = test::blended_mesh(16, 9, 5);
    // The skin is stale when the parts are replaced. Replacement skins the new parts even in
    // deferred mode, since the old skin would not fit the new list.
    set_deferred_skinning(true);
    s.frame(animate());
    s.character.replace_parts(two);
    EXPECT_FALSE(s.character.skin_stale());
    ASSERT_EQ(s.character.skinned_parts().size(), 2u);
    EXPECT_EQ(s.character.skinned_parts()[0].name, "torso");
    EXPECT_EQ(s.character.skinned_parts()[0].mesh.vertices.size(), 30u);
    const std::vector<std::uint32_t> replaced = skin_bits(s.character.skinned_parts());
    s.character.refresh_skin();
    EXPECT_EQ(skin_bits(s.character.skinned_parts()), replaced);
}

TEST_F(AnimatedCharacterTest, WorldPaletteOverflow) {
    // Adjustments that push every node far out, then a root placed as far.
    Matrix16 far = kIdentityMatrix16;
    // Entry 12 is the x translation. 2e38 fits in a float, and so does the root's 3e38, but their
    // sum of 5e38 exceeds the largest float of about 3.4e38.
    far[12] = 2e38f;
    const AnimationGraphManifest manifest = test::character_manifest();
    const AnimationClipLibrary clips = test::character_clips(16);
    AnimatedCharacter character(test::chain_skeleton(16), manifest, test::character_parts(16),
                                test::character_curves(), std::vector<Matrix16>(16, far));
    // Before the root is placed the palette is large but finite, so the later error comes from the
    // combination and not from the adjustments alone.
    EXPECT_GT(character.world_palette()[3][12], 1e38f);
    character.play("Walk", MotionInstallMode::replace);
    character.set_root_transform(kSceneAnchor, {0.0f, 0.0f, 0.0f, 1.0f}, {3e38f, 0.0f, 0.0f, 1.0f},
                                 false);
    const std::vector<std::uint32_t> before = character_bits(character);
    EXPECT_EQ(error_of([&] {
                  // An immediate frame needs the palette for skinning, so the overflow makes it
                  // fail and the pose must go back too.
                  character.advance_frame(manifest.graph, clips, {}, {}, 0.05f, {}, {}, nullptr);
              }),
              "Character world palette arithmetic overflow");
    EXPECT_EQ(character_bits(character), before);

    set_deferred_skinning(true);
    // A deferred frame does not build the palette and therefore commits. The overflow surfaces at
    // the first call that needs it.
    character.advance_frame(manifest.graph, clips, {}, {}, 0.05f, {}, {}, nullptr);
    EXPECT_EQ(error_of([&] { character.world_palette(); }),
              "Character world palette arithmetic overflow");
    const std::vector<std::uint32_t> stale = skin_bits(character.skinned_parts());
    EXPECT_EQ(error_of([&] { character.refresh_skin(); }),
              "Character world palette arithmetic overflow");
    // A failed refresh keeps the old skin and the stale mark, so a later refresh will try again.
    EXPECT_TRUE(character.skin_stale());
    EXPECT_EQ(skin_bits(character.skinned_parts()), stale);
}

TEST_F(AnimatedCharacterTest, DeferredSkinningWords) {
    EXPECT_TRUE(parse_deferred_skinning("on"));
    EXPECT_FALSE(parse_deferred_skinning("off"));
    // The words must match exactly: case counts, a trailing space is not trimmed and an empty word
    // is not taken as off.
    for (const char* word : {"On", "", "yes", "off "}) {
        EXPECT_EQ(error_of([&] { parse_deferred_skinning(word); }),
                  "Deferred skinning takes \"on\" or \"off\"");
    }
}

}  // namespace
}  // namespace tovik::character_tests
