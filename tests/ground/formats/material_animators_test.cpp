/*
 * Tests how materials blend and move: the decoding of a pass's blend value, the arithmetic that
 * clamps and flushes floats, the UV scroll and texture frame animators, the list that runs them,
 * the builder that creates them from a model, and the sharing of surface packets between meshes.
 * The builder turns a model's flags and animation words into animators that write to a packet
 * array and a texman table owned by the caller. The tests step these by hand and look at those two
 * arrays. Many expectations are exact error texts, so rewording a message breaks them.
 */
#include "material_animators.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "material_pass_blend.h"
#include "wxm_fixture.h"

namespace tovik {
namespace {

using test::error_of;

// The expected size of a quotient whose divisor is zero, where IEEE arithmetic would give infinity
// or NaN.
constexpr float kFltMax = std::numeric_limits<float>::max();
// Below the smallest normal float, about 1.18e-38, so flushing turns it into zero.
constexpr float kDenormal = 1e-40f;

// Serves two needs: comparing zeros with their sign, since -0.0f == 0.0f, and storing float rates
// in the integer animation words of a material.
std::uint32_t animator_bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// ---- Pass blending ----------------------------------------------------------------------

TEST(MaterialPassBlend, DecodesTheDrawableSelections) {
    struct Case {
        std::uint64_t value;
        std::optional<AlphaBlend> blend;
    };
    // The low byte holds four 2-bit fields, A in bits 0-1, then B, C and D; FIX is the byte at bit
    // 32. 0x64 is A = 0, B = 1, C = 2, D = 1. With C = 2 the first result is 3 higher than with C
    // = 0, and the second is FIX / 128, so 64 gives 0.5.
    const std::vector<Case> cases{
        {0x44, AlphaBlend{0, 1.0f}},
        {0x48, AlphaBlend{1, 1.0f}},
        {0x42, AlphaBlend{2, 1.0f}},
        {0x64 | (128ull << 32), AlphaBlend{3, 1.0f}},
        {0x64 | (64ull << 32), AlphaBlend{3, 0.5f}},
        {0x68 | (32ull << 32), AlphaBlend{4, 0.25f}},
        {0x62 | (255ull << 32), AlphaBlend{5, 255.0f / 128.0f}},
        {0x44 | (64ull << 32) | (0xABull << 40) | 0xFF00,
         AlphaBlend{0, 1.0f}},  // FIX unused, other bits ignored
        {0x54, std::nullopt},   // C = 1
        {0x74, std::nullopt},   // C = 3
        {0x04, std::nullopt},   // D = 0
        {0x84, std::nullopt},   // D = 2
        {0x45, std::nullopt},   // A = 1
        {0x47, std::nullopt},   // A = 3
        {0x46, std::nullopt},   // A = 2, B = 1
        {0x40, std::nullopt},   // A = 0, B = 0
        {0x4C, std::nullopt},   // A = 0, B = 3
    };
    for (const Case& c : cases) EXPECT_EQ(decode_rq_alpha(c.value), c.blend) << std::hex << c.value;
}

TEST(MaterialPassBlend, PassKindsAndTheRequiredForm) {
    for (const std::uint32_t kind : {2u, 10u, 11u, 12u, 14u})
        EXPECT_EQ(pass_alpha_blend(kind, 0x48), (AlphaBlend{1, 1.0f})) << kind;
    // 0x48 can be decoded, as the loop above shows, so the empty result here comes from the pass
    // kind alone.
    for (const std::uint32_t kind : {0u, 1u, 3u, 9u, 13u, 15u})
        EXPECT_EQ(pass_alpha_blend(kind, 0x48), std::nullopt) << kind;
    EXPECT_EQ(pass_alpha_blend(14, std::nullopt), std::nullopt);
    EXPECT_EQ(pass_alpha_blend(14, 0x54), std::nullopt);

    // This form throws where decode_rq_alpha returns nothing. The message shows all 64 bits,
    // although 0x04 in the low byte is already enough to refuse the value.
    EXPECT_EQ(require_rq_alpha(0x64 | (64ull << 32)), (AlphaBlend{3, 0.5f}));
    EXPECT_EQ(error_of([] { require_rq_alpha(0x54); }), "Unsupported RQ ALPHA_1 selection 0x54");
    EXPECT_EQ(error_of([] { require_rq_alpha(0xDEADBEEF00000004ull); }),
              "Unsupported RQ ALPHA_1 selection 0xdeadbeef00000004");
}

// ---- Console arithmetic -------------------------------------------------------------------

TEST(MaterialAnimators, ConsoleArithmetic) {
    EXPECT_EQ(console_divide(1.0f, 0.0f), kFltMax);
    // The sign for a zero dividend differs from the ordinary rule: 0 / -0 is expected to be
    // positive, while 1 / -0 below is negative.
    EXPECT_EQ(console_divide(0.0f, -0.0f), kFltMax);
    EXPECT_EQ(console_divide(-1.0f, 0.0f), -kFltMax);
    EXPECT_EQ(console_divide(1.0f, -0.0f), -kFltMax);
    // The true quotient, -1e-40, is denormal. It becomes zero but keeps its sign, which a plain
    // float comparison would not notice.
    EXPECT_EQ(animator_bits(console_divide(-1e-30f, 1e10f)), animator_bits(-0.0f));
    EXPECT_EQ(console_divide(3.0f, 2.0f), 1.5f);
    EXPECT_EQ(animator_bits(console_multiply(1e-20f, 1e-20f)), animator_bits(0.0f));
    EXPECT_EQ(animator_bits(console_multiply(-1e-20f, 1e-20f)), animator_bits(-0.0f));
    EXPECT_EQ(console_multiply(3.0f, 0.5f), 1.5f);
}

// ---- UV scroll ------------------------------------------------------------------------------

TEST(MaterialAnimators, UvScrollStepsAndWrapsOncePerStep) {
    SurfacePacket half0, half1;
    half1.u_offset = 0.25f;
    // Non-zero marks in both halves, to show that they are zero after the first update.
    half0.extra0 = half1.extra1 = 7;
    UvScrollAnimator scroll(3, &half0, &half1, 0.5f, -0.25f);
    scroll.update(3.0f);  // u: 1.5 wraps once to 0.5; v: -0.75
    EXPECT_EQ(half0.u_offset, 0.5f);
    EXPECT_EQ(half0.v_offset, -0.75f);
    EXPECT_EQ(half1.u_offset, 0.75f);  // 1.75 - 1
    EXPECT_EQ(half0.extra0, 0);
    EXPECT_EQ(half1.extra1, 0);

    scroll.u_rate = 2.5f;  // retuned from outside: one subtraction only
    // 0 + 2.5 exceeds 1 and loses one unit, leaving 1.5. The following update of length zero adds
    // nothing but wraps again, down to 0.5.
    half0.u_offset = 0;
    scroll.update(1.0f);
    EXPECT_EQ(half0.u_offset, 1.5f);
    scroll.update(0.0f);
    EXPECT_EQ(half0.u_offset, 0.5f);

    // Exactly 1 and -1 stay; below -1 one unit comes back.
    half0.u_offset = 1.0f;
    half0.v_offset = -1.0f;
    half1.v_offset = -1.5f;
    // With both rates at zero, the update does nothing but wrap, so the limits are tested alone.
    scroll.u_rate = scroll.v_rate = 0;
    scroll.update(1.0f);
    EXPECT_EQ(half0.u_offset, 1.0f);
    EXPECT_EQ(half0.v_offset, -1.0f);
    EXPECT_EQ(half1.v_offset, -0.5f);

    // Denormal steps flush: the offset keeps its exact value.
    half0.u_offset = 0.25f;
    scroll.u_rate = kDenormal;
    scroll.update(1.0f);
    EXPECT_EQ(half0.u_offset, 0.25f);

    // Clears the offsets of both halves; the texture index is unaffected.
    scroll.reset();
    EXPECT_EQ(half0.u_offset, 0);
    EXPECT_EQ(half1.v_offset, 0);
    EXPECT_EQ(scroll.texture_index(), 3);
}

// ---- Texture frames -------------------------------------------------------------------------

std::vector<TexmanEntry> texman_with(std::uint16_t frames) {
    // The values are the frame shown, the number of frames and two flags. Entry 0 is there so that
    // the animated entry has a non-zero index, and the flags start at 1 so that clearing them can
    // be seen.
    return {TexmanEntry{0, 1, 1, 1}, TexmanEntry{0, frames, 1, 1}};
}

// The frames texman entry 1 shows over `steps` updates of one period each.
std::vector<std::uint32_t> frames_shown(std::uint32_t mode, std::uint16_t frames, int steps,
                                        MaterialRandomSource random = {}) {
    auto texman = texman_with(frames);
    TextureFrameAnimator animator(1, &texman, std::move(random), mode, 1.0f);
    std::vector<std::uint32_t> shown;
    // An update of length zero passes no period but still writes the starting frame to the entry,
    // which becomes the first result.
    animator.update(0.0f);
    shown.push_back(texman[1].current_frame);
    for (int i = 1; i < steps; ++i) {
        // 1.5 exceeds the period of 1 and causes one frame change. The reset then drops the 0.5
        // left on the timer but keeps the frame, so each round starts alike.
        animator.update(1.5f);
        animator.reset();
        shown.push_back(texman[1].current_frame);
    }
    return shown;
}

TEST(MaterialAnimators, FrameModes) {
    using Frames = std::vector<std::uint32_t>;
    // Mode 4 runs back and forth and shows each end frame twice. Modes 0 and 1 run once forwards
    // or backwards and stop; modes 2 and 3 do the same in a loop. Mode 6 stays on frame 0.
    EXPECT_EQ(frames_shown(4, 3, 8), (Frames{0, 1, 2, 2, 1, 0, 0, 1}));
    EXPECT_EQ(frames_shown(0, 3, 6), (Frames{0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(frames_shown(1, 3, 6), (Frames{2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(frames_shown(2, 3, 7), (Frames{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(frames_shown(3, 3, 7), (Frames{2, 1, 0, 2, 1, 0, 2}));
    EXPECT_EQ(frames_shown(6, 3, 4), (Frames{0, 0, 0, 0}));
    // With a single frame the first and last frame coincide, and looping either way must stay on
    // it.
    EXPECT_EQ(frames_shown(2, 1, 3), (Frames{0, 0, 0}));
    EXPECT_EQ(frames_shown(3, 1, 3), (Frames{0, 0, 0}));

    // Mode 5 scales the random number into the frame range.
    std::vector<std::int32_t> draws{0, 1431655765, -1431655765, 2147483647};
    std::size_t next = 0;
    const auto random = [&] { return draws.at(next++ % draws.size()); };
    // 1431655765 / 2^31 * 3 = 2; frame -2 never reaches the entry, and
    // neither does frame 3 (2^31 - 1 rounds to 2^31 in float).
    EXPECT_EQ(frames_shown(5, 3, 5, random), (Frames{0, 0, 2, 2, 2}));
}

TEST(MaterialAnimators, FrameTimingAndEntryUpdates) {
    auto texman = texman_with(4);
    TextureFrameAnimator animator(1, &texman, {}, 2, 4.0f);  // period 0.25
    EXPECT_EQ(animator.period(), 0.25f);
    EXPECT_EQ(animator.last_frame(), 3);
    animator.update(0.25f);  // not above the period: no change, flags kept
    EXPECT_EQ(animator.current_frame(), 0);
    EXPECT_EQ(texman[1], (TexmanEntry{0, 4, 1, 1}));
    // The timer holds 0.25 from the step before and reaches 1000.25. One change takes off one
    // period, so 1000.0 remains, as checked below.
    animator.update(1000.0f);  // one change per step however long
    EXPECT_EQ(animator.current_frame(), 1);
    // A frame change writes the new frame and clears both flags.
    EXPECT_EQ(texman[1], (TexmanEntry{1, 4, 0, 0}));
    EXPECT_EQ(animator.timer(), 1000.0f);
    // Set by hand so that a needless write to the entry would show up as cleared flags.
    texman[1].flag_a = texman[1].flag_b = 1;
    animator.reset();
    EXPECT_EQ(animator.timer(), 0);
    EXPECT_EQ(animator.current_frame(), 1);  // reset keeps the frame
    animator.update(0.0f);                   // the entry already shows frame 1: flags stay
    EXPECT_EQ(texman[1], (TexmanEntry{1, 4, 1, 1}));

    // A frame rate of 0 never changes the frame.
    TextureFrameAnimator still(1, &texman, {}, 2, 0.0f);
    EXPECT_EQ(still.period(), kFltMax);
    // Five steps add up to 5e30, far below the period of about 3.4e38.
    for (int i = 0; i < 5; ++i) still.update(1e30f);
    EXPECT_EQ(still.current_frame(), 0);

    // Mode 0 stays on its last frame after a reset.
    auto two = texman_with(2);
    TextureFrameAnimator once(1, &two, {}, 0, 1.0f);
    for (int i = 0; i < 4; ++i) once.update(2.0f);
    once.reset();
    // Enough time for another change, but the step is now 0, so the frame stays at the end.
    once.update(2.0f);
    EXPECT_EQ(once.current_frame(), 1);
    EXPECT_EQ(once.step(), 0);
}

TEST(MaterialAnimators, FrameErrors) {
    // The table has entries 0 and 1, so 2 is the first index past it and -1 the first below.
    auto texman = texman_with(3);
    EXPECT_EQ(error_of([&] { TextureFrameAnimator(2, &texman, {}, 2, 1.0f); }),
              "material animator 003d1b14: texture index 2 outside the texman table");
    EXPECT_EQ(error_of([&] { TextureFrameAnimator(-1, &texman, {}, 2, 1.0f); }),
              "material animator 003d1b14: texture index -1 outside the texman table");

    // An empty random source is accepted at construction and fails only when mode 5 needs a draw.
    // The update runs twice because one check looks at the exception's type and the other at its
    // text.
    TextureFrameAnimator no_random(1, &texman, {}, 5, 1.0f);
    EXPECT_THROW(no_random.update(2.0f), std::logic_error);
    EXPECT_EQ(error_of([&] { no_random.update(2.0f); }),
              "material animator 003d1a98: rand 00127dd0 not hosted");

    // A table that shrank after building fails the lookup at the end of a step.
    TextureFrameAnimator fine(
        1, &texman, [] { return 7; }, 5, 1.0f);
    // The animator keeps a pointer to the table, so it sees the shrinking. The lookup runs even
    // though an update of length zero changes no frame.
    texman.resize(1);
    EXPECT_EQ(error_of([&] { fine.update(0.0f); }),
              "material animator 003d1b14: texture index 1 outside the texman table");
}

// ---- The list and the builder ------------------------------------------------------------

class RecordingAnimator final : public MaterialAnimator {
public:
    // The log belongs to the test and must outlive the animator.
    RecordingAnimator(int tag, std::vector<std::string>* log) : tag_(tag), log_(log) {}
    void update(float elapsed) override {
        // The time is cut to a whole number to give short text, so the tests pass whole seconds.
        log_->push_back("update " + std::to_string(tag_) + " " + std::to_string(int(elapsed)));
    }
    void reset() override { log_->push_back("reset " + std::to_string(tag_)); }

private:
    int tag_;
    std::vector<std::string>* log_;
};

TEST(MaterialAnimators, ListRunsLastEntryFirst) {
    MaterialAnimationList list;
    std::vector<std::string> log;
    list.update(1.0f);  // empty: nothing
    EXPECT_TRUE(log.empty());
    for (int tag = 0; tag < 3; ++tag) list.add(std::make_unique<RecordingAnimator>(tag, &log));
    // Goes straight into the public vector, because add() refuses null. count() stays at 3
    // although the vector now holds four entries.
    list.entries.push_back(nullptr);  // an empty entry is skipped
    EXPECT_EQ(list.count(), 3u);
    // The request only sets a flag. The next update resets the animators, last one first, before
    // it updates them, and clears the flag; the second update in the log has no reset.
    list.request_reset();
    list.update(2.0f);
    list.update(3.0f);
    EXPECT_EQ(log,
              (std::vector<std::string>{"reset 2", "reset 1", "reset 0", "update 2 2", "update 1 2",
                                        "update 0 2", "update 2 3", "update 1 3", "update 0 3"}));
    EXPECT_FALSE(list.reset_pending);

    EXPECT_NO_THROW(material_animator_at(list, 2));
    // Index 3 holds the null entry and index 9 lies past the end. Both give the same exception and
    // text.
    EXPECT_THROW(material_animator_at(list, 3), std::out_of_range);
    EXPECT_EQ(error_of([&] { material_animator_at(list, 3); }),
              "material animation list 003d2630: registration is absent");
    EXPECT_EQ(error_of([&] { material_animator_at(list, 9); }),
              "material animation list 003d2630: registration is absent");
    EXPECT_THROW(list.add(nullptr), std::invalid_argument);
    EXPECT_EQ(error_of([&] { list.add(nullptr); }),
              "material animation list 003d2790: null animator");
}

// A scene model of five meshes: plain, UV scroll, texture frames, plain
// shader 13, and a UV scroll again.
WxmModel scene_model() {
    WxmModel model;
    model.textures = {"a", "b", "c"};
    const auto material = [](std::uint32_t texture, std::uint32_t flags, std::uint32_t shader,
                             std::array<std::uint32_t, 2> animation) {
        // Each material gets one pass that repeats its own texture and shader, with no blend
        // value. More than one pass on an animated material is an error, which BuilderErrors
        // provokes.
        WxmMaterial m;
        m.texture = texture;
        m.flags = flags;
        m.shader = shader;
        m.animation = animation;
        m.passes = {{texture, shader, std::nullopt}};
        return m;
    };
    // The flags decide how the two animation words are read: with 0x02 as the float rates for u
    // and v, with 0x04 as a mode number and a float frame rate. Hence the mix of plain numbers and
    // float bits.
    model.materials = {material(0, 0x10, 2, {}), material(1, 0x02, 2, {animator_bits(0.5f), animator_bits(0.25f)}),
                       material(2, 0x04, 2, {4, animator_bits(2.0f)}), material(0, 0x00, 13, {}),
                       material(1, 0x06, 13, {animator_bits(-0.5f), animator_bits(0.0f)})};
    for (std::uint32_t m = 0; m < 5; ++m) model.meshes.push_back({m, 0, 0, 0});
    return model;
}

TEST(MaterialAnimators, BuilderMakesOneAnimatorPerAnimatedMesh) {
    const WxmModel model = scene_model();
    // Two packets per mesh: mesh m owns 2 * m and 2 * m + 1.
    std::vector<SurfacePacket> packets(10);
    // A stale offset on mesh 1, which building the scroll animator must set back to zero.
    packets[2].u_offset = 9;
    std::vector<TexmanEntry> texman{{0, 1, 1, 1}, {0, 1, 1, 1}, {0, 3, 1, 1}};
    MaterialAnimationList list;
    EXPECT_EQ(build_material_animators(model, 0, 5, packets, list, texman, {}), 3u);
    ASSERT_EQ(list.count(), 3u);
    // The flags reach both halves of all five meshes, whether animated or not.
    for (std::size_t m = 0; m < 5; ++m) {
        EXPECT_EQ(packets[2 * m].flags, model.materials[m].flags) << m;
        EXPECT_EQ(packets[2 * m + 1].flags, model.materials[m].flags) << m;
    }
    EXPECT_EQ(packets[2].u_offset, 0);
    // Animators stand in mesh order, so list entries 0, 1 and 2 belong to meshes 1, 2 and 4.
    auto* scroll = dynamic_cast<UvScrollAnimator*>(&material_animator_at(list, 0));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->u_rate, 0.5f);
    EXPECT_EQ(scroll->v_rate, 0.25f);
    auto* frames = dynamic_cast<TextureFrameAnimator*>(&material_animator_at(list, 1));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->mode(), 4u);
    // The frame rate of 2 read from the material becomes a period of 1 / 2.
    EXPECT_EQ(frames->period(), 0.5f);
    EXPECT_EQ(frames->frame_count(), 3u);
    EXPECT_NE(dynamic_cast<UvScrollAnimator*>(&material_animator_at(list, 2)), nullptr);

    list.request_reset();
    list.update(1.0f);
    EXPECT_EQ(packets[2].u_offset, 0.5f);  // mesh 1's halves
    EXPECT_EQ(packets[3].v_offset, 0.25f);
    EXPECT_EQ(packets[8].u_offset, -0.5f);  // mesh 4 scrolls too (0x02 wins over 0x04)
    // One second exceeds the period of 0.5, which gives one change from frame 0 to 1.
    EXPECT_EQ(texman[2].current_frame, 1u);
    // With both bits set, 0x02 decides. 0x19 contains neither bit, so nothing is animated.
    EXPECT_EQ(material_animation_kind(0x06), 1);
    EXPECT_EQ(material_animation_kind(0x04), 2);
    EXPECT_EQ(material_animation_kind(0x19), 0);
}

TEST(MaterialAnimators, BuilderErrors) {
    const WxmModel model = scene_model();
    std::vector<TexmanEntry> texman{{0, 1, 1, 1}, {0, 1, 1, 1}, {0, 3, 1, 1}};
    const std::string range = "material animators 00376ad0: mesh record range or packet halves";
    {
        std::vector<SurfacePacket> packets(10);
        MaterialAnimationList list;
        EXPECT_EQ(
            error_of([&] { build_material_animators(model, 3, 3, packets, list, texman, {}); }),
            range);
        // In 64 bits 6 + (2^64 - 1) wraps round to 5, exactly the number of meshes. A check on the
        // plain sum would let this range through.
        EXPECT_EQ(
            error_of([&] { build_material_animators(model, 6, ~0ull, packets, list, texman, {}); }),
            range);
        // Mesh 0 alone needs two packets, but the array is measured against the whole scene of
        // five meshes, which needs ten.
        std::vector<SurfacePacket> short_packets(8);
        EXPECT_EQ(error_of([&] {
                      build_material_animators(model, 0, 1, short_packets, list, texman, {});
                  }),
                  range);
        // An empty range that starts just past the last mesh is allowed.
        EXPECT_EQ(build_material_animators(model, 5, 0, packets, list, texman, {}), 0u);
    }
    {
        // A failure keeps the animators built before it.
        WxmModel multi = model;
        // Gives the frame-animated mesh 2 a second pass. Mesh 1 is built before it, so its
        // animator and flags remain after the error.
        multi.materials[2].passes.push_back({0, 10, 0x44});
        std::vector<SurfacePacket> packets(10);
        MaterialAnimationList list;
        EXPECT_EQ(
            error_of([&] { build_material_animators(multi, 0, 5, packets, list, texman, {}); }),
            "material animators 00376e38: animated multi-pass material (flags on every "
            "strip)");
        EXPECT_EQ(list.count(), 1u);
        EXPECT_EQ(packets[2].flags, 0x02u);
    }
    {
        WxmModel bad = model;
        // Five materials make 5 the first invalid index. Both the type and the text of the
        // exception are fixed.
        bad.meshes[1].material = 5;
        std::vector<SurfacePacket> packets(10);
        MaterialAnimationList list;
        EXPECT_THROW(build_material_animators(bad, 0, 5, packets, list, texman, {}),
                     std::out_of_range);
        EXPECT_EQ(error_of([&] { build_material_animators(bad, 0, 5, packets, list, texman, {}); }),
                  "invalid vector subscript");
    }
    {
        WxmModel wide = model;
        // 0x8002 is 32770, and 32770 - 65536 = -32766, the index in the message.
        wide.materials[2].texture = 0x8002;  // truncated to a negative 16-bit index
        std::vector<SurfacePacket> packets(10);
        MaterialAnimationList list;
        EXPECT_EQ(
            error_of([&] { build_material_animators(wide, 0, 5, packets, list, texman, {}); }),
            "material animator 003d1b14: texture index -32766 outside the texman table");
    }
}

// ---- Shared surface packets ---------------------------------------------------------------

TEST(SharedSurfacePackets, TargetsTakeTheirTemplatesSources) {
    WxmModel model = scene_model();
    // Meshes 5..9 copy meshes 0..4.
    for (std::uint32_t m = 0; m < 5; ++m) model.meshes.push_back({m, 0, 0, 0});
    auto sources = identity_surface_sources(10);
    EXPECT_EQ(sources[7], 7u);
    // Meshes 5 to 9 take the sources of meshes 0 to 4; the table then names the mesh whose packets
    // each mesh uses.
    build_shared_wxm_packets(model, 5, 0, 5, sources);
    EXPECT_EQ(sources, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));

    // A chain collapses to the first source.
    model.meshes.push_back({1, 0, 0, 0});
    sources.push_back(10);
    // Mesh 10 copies mesh 6, whose source is already mesh 1. The table stores 1 and not 6, so a
    // reader needs a single lookup.
    build_shared_wxm_packets(model, 10, 6, 1, sources);
    EXPECT_EQ(sources[10], 1u);
    build_shared_wxm_packets(model, 3, 0, 0, sources);  // nothing to do
}

TEST(SharedSurfacePackets, MismatchesLeaveTheTableUnchanged) {
    WxmModel model = scene_model();
    // The targets get materials of their own, equal to the templates' ones, so a case can change
    // one side without the other.
    for (std::uint32_t m = 0; m < 5; ++m) model.materials.push_back(model.materials[m]);
    for (std::uint32_t m = 5; m < 10; ++m) model.meshes.push_back({m, 0, 0, 0});
    const auto identity = identity_surface_sources(10);
    const std::string range = "shared WXM packets: invalid or overlapping model surface range";
    const std::string binding = "shared WXM packets: template material/texture binding differs";
    const std::string pass = "shared WXM packets: template material pass differs";
    struct Case {
        const char* name;
        // Spoils a fresh copy of the scene or the source table before the call.
        std::function<void(WxmModel&, std::vector<std::uint64_t>&)> mutate;
        std::uint64_t target, source, count;
        std::string error;
    };
    // An empty error text means the call succeeds, as in the first case. The overlap case has
    // sources 1 to 5 and targets 5 to 9, which meet at mesh 5. The texture case spoils the last
    // mesh, so four good pairs come before the error. The later pass case gives both sides a
    // second pass, so their counts agree and only the kinds differ.
    const std::vector<Case> cases{
        {"matching", [](auto&, auto&) {}, 5, 0, 5, ""},
        {"overlap", [](auto&, auto&) {}, 5, 1, 5, range},
        {"past the end", [](auto&, auto&) {}, 6, 0, 5, range},
        {"short table", [](auto&, auto& s) { s.pop_back(); }, 5, 0, 5, range},
        {"texture", [](auto& m, auto&) { m.materials[9].texture = 2; }, 5, 0, 5, binding},
        {"flags", [](auto& m, auto&) { m.materials[6].flags = 0x04; }, 5, 0, 5, binding},
        {"shader", [](auto& m, auto&) { m.materials[5].shader = 13; }, 5, 0, 5, binding},
        {"animation", [](auto& m, auto&) { m.materials[6].animation[1] = 0; }, 5, 0, 5, binding},
        {"pass count",
         [](auto& m, auto&) {
             m.materials[8].passes.push_back({0, 2, std::nullopt});
         },
         5, 0, 5, binding},
        {"later pass kind",
         [](auto& m, auto&) {
             m.materials[3].passes.push_back({0, 10, std::nullopt});
             m.materials[8].passes.push_back({0, 11, std::nullopt});
         },
         5, 0, 5, pass},
        {"template points forward", [](auto&, auto& s) { s[1] = 7; }, 5, 0, 5, binding},
        {"bad material", [](auto& m, auto&) { m.meshes[9].material = 99; }, 5, 0, 5,
         "invalid vector subscript"},
    };
    for (const Case& c : cases) {
        WxmModel scene = model;
        auto sources = identity;
        c.mutate(scene, sources);
        // Taken after the mutation, since some cases alter the table themselves.
        const auto before = sources;
        EXPECT_EQ(error_of([&] {
                      build_shared_wxm_packets(scene, c.target, c.source, c.count, sources);
                  }),
                  c.error)
            << c.name;
        if (!c.error.empty()) {
            // No target may have been written before the error was found, even when the earlier
            // pairs matched.
            EXPECT_EQ(sources, before) << c.name;
        }
    }
}

TEST(SharedSurfacePackets, UvOffsetsFollowScrollingSources) {
    WxmModel model = scene_model();
    model.meshes.push_back({3, 0, 0, 0});  // shader 13, shares mesh 1's packets
    model.meshes.push_back({0, 0, 0, 0});  // shader 2, shares mesh 1's packets
    std::vector<std::uint64_t> sources = identity_surface_sources(7);
    sources[5] = 1;
    sources[6] = 1;
    std::vector<SurfacePacket> packets(14);
    // The first half of mesh 1. Meshes 5 and 6 both point to it, so only their own shaders can
    // make their results differ.
    packets[2] = {0x02, 0.5f, -0.25f, 0, 0};
    packets[8] = {0x03, 0.75f, 0.75f, 0, 0};  // mesh 4: bit 0x01 set, no offset
    const auto offsets = shared_uv_offsets(model, packets, sources);
    ASSERT_EQ(offsets.size(), 7u);
    // Mesh 5 has shader 13 and takes the offset of its source. Mesh 6 shares that source but has
    // shader 2 and gets none.
    EXPECT_EQ(offsets[5], (SurfaceUvOffset{0.5f, -0.25f}));
    EXPECT_EQ(offsets[6], (SurfaceUvOffset{}));
    EXPECT_EQ(offsets[4], (SurfaceUvOffset{}));
    EXPECT_EQ(offsets[1], (SurfaceUvOffset{}));  // shader 2

    // Leaves 13 packets where seven meshes need 14. The packet is put back afterwards so that the
    // next error comes from the source table.
    packets.pop_back();
    EXPECT_EQ(error_of([&] { shared_uv_offsets(model, packets, sources); }),
              "shared WXM packets: packet/source table size differs from the scene");
    packets.emplace_back();
    // Seven surfaces make 7 the first index outside the scene.
    sources[2] = 7;
    EXPECT_EQ(error_of([&] { shared_uv_offsets(model, packets, sources); }),
              "shared WXM packets: source surface outside the scene");
}

// The builder reads materials decoded from a real model file.
TEST(MaterialAnimators, BuildsFromDecodedModel) {
    test::WxmModelDesc desc;
    desc.textures = {"water", "lava"};
    // The same word layout as in scene_model, but written to bytes and parsed again, so the float
    // bits have to survive the file format.
    desc.materials = {test::WxmMaterialDesc{0x02, {animator_bits(0.125f), animator_bits(0.0f)}, {{0, 2, 0}}},
                      test::WxmMaterialDesc{0x04, {2, animator_bits(1.0f)}, {{1, 2, 0}}}};
    for (std::uint32_t m = 0; m < 2; ++m) {
        test::WxmMeshDesc mesh;
        mesh.material = m;
        test::WxmStripDesc strip;
        strip.halves = {test::zigzag_batch(3), test::zigzag_batch(3, 1024)};
        mesh.strips.push_back(strip);
        desc.meshes.push_back(mesh);
    }
    const WxmModel model = parse_wxm_model(test::write_wxm(desc).bytes);
    // The animators write into this array, so it gets its full size before they are built.
    std::vector<SurfacePacket> packets(2 * model.meshes.size());
    std::vector<TexmanEntry> texman{{0, 1, 1, 1}, {0, 4, 1, 1}};
    MaterialAnimationList list;
    EXPECT_EQ(build_material_animators(model, 0, model.meshes.size(), packets, list, texman, {}),
              2u);
    for (int i = 0; i < 3; ++i) list.update(1.5f);
    // 3 * 1.5 * 0.125 = 0.5625, which a float holds exactly, so a plain comparison works.
    EXPECT_EQ(packets[0].u_offset, 0.5625f);
    EXPECT_EQ(texman[1].current_frame, 3u);  // mode 2 wraps: 1, 2, 3
}

}  // namespace
}  // namespace tovik
