/*
 * Plays sounds from one small three-sound bank and checks what the engine's controls do to them:
 * volume, pan, glides, restart, pause, bend, stop, user data and effect record leases. Tests start
 * from a fresh Controls, get a handle from play() and turn it into a handler address. Results are
 * then read from the handler, voice and effect records in engine memory and from the voice
 * registers the engine writes. The fixed voice numbers depend on the order of the play() calls,
 * and a child's tone takes its voice before its parent's. Running glides advance with tick(), so
 * the number of ticks before a check matters.
 */
#include <gtest/gtest.h>

// Bank specs name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <string>
#include <vector>

#include "bank_fixture.h"
#include "error_text.h"

namespace tovik::snd743 {
namespace {

using tovik::test::error_of;
using namespace bankfix;
namespace map = addresses;
namespace hd = addresses::handler;
namespace vc = addresses::voice;
namespace fx = addresses::effect;

// As a volume argument this leaves the handler's scale alone: a new handler still has 1024 after
// set_volume_pan(handle, kKeep, 77), while its pan becomes 77.
constexpr std::int32_t kKeep = 0x7fffffff;

// Engine address of effect record i. The pool holds 64 records, so i must stay within 0 to 63; it
// is not checked here.
std::uint32_t effect_at(std::uint32_t i) {
    return map::kEffectPool + fx::kSize * i;
}

// Sound 0: one tone in group 0. Sound 1: a child playing sound 0, then its
// own tone. Sound 2: one tone in group 3.
BankSpec control_bank() {
    BankSpec spec;
    spec.tones = {ToneSpec{.priority = 64, .volume = 100, .center = 60, .pan = 10}};
    spec.children = {ChildSpec{.volume = 100, .pan = 0, .index = 0}};
    // child_offset is handed the spec while this list is being built, so it sees the tones and
    // children filled in and no sounds yet.
    spec.sounds = {
        SoundSpec{.volume = 120, .pan = 30, .grains = {{0, kToneGrain}}, .name = "TONE"},
        SoundSpec{.volume = 120,
                  .grains = {{child_offset(spec, 0), kChildGrain}, {0, kToneGrain}},
                  .name = "PARENT"},
        SoundSpec{.volume = 100, .group = 3, .grains = {{0, kToneGrain}}, .name = "GROUP3"}};
    return spec;
}

// The helpers look the handler up on each call and need a handle that still names one.
// find_handler gives 0 for a handler that has ended, and the field would then be read near address
// 0.
struct Controls : StartedEngine {
    Controls() {
        EXPECT_EQ(engine.load_bank(make_bank(control_bank()), kHead), kHead);
        // Every voice keeps sounding, so handlers live across ticks.
        for (std::int32_t v = 0; v < 48; ++v) voices.set_level(v, 0x100);
    }
    std::uint32_t handler(std::uint32_t handle) { return engine.find_handler(handle); }
    std::int32_t pan_of(std::uint32_t handle) {
        // The field is 16 bits wide, so the cast brings back its sign before it is widened.
        return static_cast<std::int16_t>(engine.read_u16(handler(handle) + hd::kPan));
    }
    // A scale of 1024 leaves a sound's volume as it is; 512 halves it.
    std::int32_t scale_of(std::uint32_t handle) {
        return static_cast<std::int16_t>(engine.read_u16(handler(handle) + hd::kVolumeScale));
    }
    // A volume glide, as a sound library caller would have left one.
    std::uint32_t plant_volume_glide(std::uint32_t handle) {
        const std::uint32_t x = engine.allocate_effect();
        engine.write_u32(x + fx::kFlags, engine.read_u32(x + fx::kFlags) | fx::kVolumeGlide);
        // Suspended before it joins the handler: no routine is set here, and tick() refuses a
        // routine other than the pan glide's. Both flag writes read the word first, so bits
        // already set in the record stay.
        engine.write_u32(x + fx::kFlags, engine.read_u32(x + fx::kFlags) | fx::kSuspended);
        engine.append_effect(handler(handle), x);
        return x;
    }
};

// Uses the sound with a child, so that one call has to reach two handlers and two voices.
TEST(BankControls, VolumeAndPanReachTheVoicesAndTheChildren) {
    Controls e;
    const std::uint32_t handle = e.play(kHead, 1);
    const std::uint32_t parent = e.handler(handle);
    const std::uint32_t child = e.engine.read_u32(parent + hd::kFirstChild);
    ASSERT_NE(child, 0u);
    const std::uint32_t child_handle = e.engine.read_u32(child + hd::kHandle);
    const std::int32_t parent_voice = 1;  // the child's tone took voice 0
    ASSERT_EQ(e.engine.read_u32(voice_at(parent_voice) + vc::kOwner), parent);

    const PanLevels before{
        static_cast<std::int16_t>(e.engine.read_u16(voice_at(1) + vc::kLeftLevel)),
        static_cast<std::int16_t>(e.engine.read_u16(voice_at(1) + vc::kRightLevel))};
    e.engine.set_volume_pan(handle, 512, 200);
    EXPECT_EQ(e.scale_of(handle), 512);
    EXPECT_EQ(e.engine.read_u16(parent + hd::kVolume), 60);  // 120 x 512 >> 10
    EXPECT_EQ(e.pan_of(handle), 200);
    // Starts from the old levels, so a side that voice_pan_levels left alone would keep its old
    // value.
    PanLevels expected = before;
    voice_pan_levels(e.volumes, 127, 0, 60, 200, 100, 10, expected);
    EXPECT_EQ(static_cast<std::int16_t>(e.engine.read_u16(voice_at(1) + vc::kLeftLevel)),
              expected.left);
    EXPECT_EQ(static_cast<std::int16_t>(e.engine.read_u16(voice_at(1) + vc::kRightLevel)),
              expected.right);
    // The register holds half the group-scaled level. The cast comes before the shift, so a
    // negative level is halved as an unsigned 16-bit value: -2 becomes 65534 >> 1 = 32767.
    EXPECT_EQ(e.voices.voice(0, 1),
              static_cast<std::uint16_t>(scale_by_group(e.volumes, expected.left, 0)) >> 1);
    EXPECT_EQ(e.voices.voice(1, 1),
              static_cast<std::uint16_t>(scale_by_group(e.volumes, expected.right, 0)) >> 1);
    // The child follows with the parent's scale times its raw volume / 127.
    EXPECT_EQ(e.scale_of(child_handle), 512 * 120 / 127);
    EXPECT_EQ(e.pan_of(child_handle), 200);

    // The same volume and pan again: the children are not visited.
    e.engine.write_u16(child + hd::kVolumeScale, 999);
    e.engine.set_volume_pan(handle, 512, 200);
    // The planted 999 survives; a visit would have written 61440 / 127 = 483 over it.
    EXPECT_EQ(e.scale_of(child_handle), 999);
    // One degree of pan is change enough, and the visit rewrites the child's scale along with its
    // pan.
    e.engine.set_volume_pan(handle, 512, 201);
    EXPECT_EQ(e.scale_of(child_handle), 512 * 120 / 127);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankControls, VolumeAndPanArguments) {
    // Each case starts from scale 1024 and pan 77. scale and pan_value are what the handler must
    // hold afterwards, and glide_kept tells whether the planted glide is still attached and its
    // record in use.
    struct Case {
        const char* what;
        std::int32_t volume, pan;
        std::int32_t scale, pan_value;
        bool glide_kept;
    };
    const Case cases[] = {
        {"a negative volume is a scale that keeps the volume glide", -300, -2, 300, 77, true},
        {"a scale removes the volume glide", 700, 200, 700, 200, false},
        {"a zero scale removes it too", 0, 5, 0, 5, false},
        {"0x7fffffff and -1: the scale kept, the sound's own pan", kKeep, -1, 1024, 30, true},
        {"-2 keeps the pan", 2048, -2, 2048, 77, false},
    };
    for (const auto& c : cases) {
        Controls e;
        const std::uint32_t handle = e.play(kHead, 0);
        // Moves the pan off the sound's own 30, so that keeping the pan (77) and going back to the
        // sound's pan (30) give different results.
        e.engine.set_volume_pan(handle, kKeep, 77);
        const std::uint32_t glide = e.plant_volume_glide(handle);
        e.engine.set_volume_pan(handle, c.volume, c.pan);
        EXPECT_EQ(e.scale_of(handle), c.scale) << c.what;
        EXPECT_EQ(e.engine.read_u16(e.handler(handle) + hd::kPanValue), c.pan_value) << c.what;
        EXPECT_EQ(e.engine.find_effect(e.handler(handle), fx::kVolumeGlide),
                  c.glide_kept ? glide : 0u)
            << c.what;
        // Read through the record's address, because a removed glide can no longer be found from
        // the handler.
        EXPECT_EQ((e.engine.read_u32(glide) & fx::kInUse) != 0, c.glide_kept) << c.what;
    }

    Controls e;
    const std::uint32_t handle = e.play(kHead, 0);
    EXPECT_EQ(error_of([&] { e.engine.set_volume_pan(0x84000001, 100, 0); }),
              "743snd 000179e4 not hosted: a stream volume in the bank engine");
    // Puts 3 into bits 24 to 28 and keeps the rest of the handle. The call must then change
    // nothing: scale 1024 and pan 30 stay.
    const std::uint32_t other_type = (handle & 0xe0ffffffu) | 0x03000000u;
    e.engine.set_volume_pan(other_type, 100, 100);
    EXPECT_EQ(e.scale_of(handle), 1024);
    EXPECT_EQ(e.pan_of(handle), 30);
    // A paused handler's levels follow, its registers stay silent.
    e.engine.pause_groups(1, true);
    e.engine.set_volume_pan(handle, 512, 100);
    EXPECT_EQ(e.voices.voice(0, 0), 0);
    EXPECT_EQ(e.voices.voice(1, 0), 0);
    // Read during the pause, when the levels already follow scale 512 and pan 100. Resuming has to
    // fill the registers from them without another set_volume_pan.
    PanLevels levels{static_cast<std::int16_t>(e.engine.read_u16(voice_at(0) + vc::kLeftLevel)),
                     static_cast<std::int16_t>(e.engine.read_u16(voice_at(0) + vc::kRightLevel))};
    e.engine.pause_groups(1, false);
    EXPECT_EQ(e.voices.voice(0, 0),
              static_cast<std::uint16_t>(scale_by_group(e.volumes, levels.left, 0)) >> 1);
    // With a left level of 0, a register that stayed silent could pass the comparison above.
    EXPECT_NE(levels.left, 0);
}

// One pan glide: the pan before, how it starts, and the pan after each tick
// until the glide is over.
struct GlideCase {
    const char* what;
    std::int32_t from;
    bool restart;  // restart with flags 2 | 4, else start_pan_glide
    // In a restart row only the target is passed to the engine; direction, time and mode are not
    // used.
    std::int32_t target, direction, time, mode;
    // The pan before any tick: still the starting pan when a glide runs, the target when the
    // change is immediate.
    std::int32_t pan_at_once;
    // One entry per tick, so the size is also the glide's length. Empty means that no glide record
    // may exist.
    std::vector<std::int32_t> pans;
    // Signed change per tick in 1/32 degree: 90 degrees in 15 ticks is 6 a tick, or 192. The slow
    // row differs and expects 1 for one degree every four ticks.
    std::int32_t step = 0;
};

// Lists the pans from first to last in steps of by, wrapping at 360. The steps must land exactly
// on last, the only way out of the loop. every(9, 350, -1) gives 9 down to 0, then 359 down to
// 350: 20 values.
std::vector<std::int32_t> every(std::int32_t first, std::int32_t last, std::int32_t by,
                                std::int32_t times = 1) {
    std::vector<std::int32_t> pans;
    // Adding 360 keeps the remainder from going negative: 0 with a step of -1 gives 359, not -1.
    for (std::int32_t p = first;; p = (p + by + 360) % 360) {
        for (std::int32_t i = 0; i < times; ++i) pans.push_back(p);
        if (p == last) return pans;
    }
}

TEST(BankControls, PanGlides) {
    // Three ticks at 0, four at each of 1 to 9 and one at 10: 3 + 36 + 1 = 40 entries, the glide's
    // full time.
    std::vector<std::int32_t> slow = {0, 0, 0};
    for (std::int32_t p = 1; p <= 10; ++p) {
        slow.push_back(p);
        if (p < 10) slow.insert(slow.end(), 3, p);
    }
    // In the row of 10 degrees over 3 ticks, 320 / 3 is cut to 106. Three ticks reach 318, which
    // is 9 whole degrees, so a fourth is needed to stop on 10. Direction 0 takes the shorter way
    // (10 to 350 is 20 down, not 340 up), while 1 forces up and -1 down.
    const GlideCase cases[] = {
        {"90 degrees in mode 4: 15 ticks of 6", 0, true, 90, 0, 30, 4, 0, every(6, 90, 6), 192},
        {"5 degrees in mode 4 is set at once", 0, true, 5, 0, 30, 4, 5, {}},
        {"6 degrees in mode 4 take one tick", 0, true, 6, 0, 30, 4, 0, {6}, 192},
        {"10 degrees over 40 ticks: 1 degree every 4", 0, false, 10, 0, 40, 0, 0, slow, 1},
        {"350 to 10 goes up through 0", 350, false, 10, 0, 20, 0, 350, every(351, 10, 1), 32},
        {"the last step stops on the target", 0, false, 10, 0, 3, 0, 0, {3, 6, 9, 10}, 106},
        {"downward through 0", 10, false, 350, -1, 20, 0, 10, every(9, 350, -1), -32},
        {"the shorter way round is downward", 10, false, 350, 0, 20, 0, 10, every(9, 350, -1), -32},
        {"upward the long way", 10, false, 350, 1, 34, 0, 10, every(20, 350, 10), 320},
        {"a glide to where it is does nothing", 40, false, 40, 0, 20, 0, 40, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Controls e;
        const std::uint32_t handle = e.play(kHead, 0);
        e.engine.set_volume_pan(handle, kKeep, c.from);
        ASSERT_EQ(e.pan_of(handle), c.from);
        if (c.restart) {
            // Flag 4 turns the pan change of flag 2 into a glide. These rows move 6 degrees a
            // tick, and 5 degrees, less than one such step, is set at once.
            EXPECT_EQ(e.engine.restart(handle, 2 | 4, 0, c.target, 0, 0), handle);
        } else {
            e.engine.start_pan_glide(handle, c.target, c.direction, c.time, c.mode);
        }
        EXPECT_EQ(e.pan_of(handle), c.pan_at_once);
        const std::uint32_t glide = e.engine.find_effect(e.handler(handle), fx::kPanGlide);
        EXPECT_EQ(glide != 0, !c.pans.empty());
        if (glide != 0) {
            EXPECT_EQ(static_cast<std::int32_t>(e.engine.read_u32(glide + fx::kStep)), c.step);
            // tick() goes by this routine value; a record with another one is refused, as
            // EffectsRunLastFirstAndSkipTheSuspended shows.
            EXPECT_EQ(e.engine.read_u32(glide + fx::kRoutine), 0x2ef0u);
        }
        std::vector<std::int32_t> pans;
        for (std::size_t t = 0; t < c.pans.size(); ++t) {
            e.engine.tick();
            pans.push_back(e.pan_of(handle));
        }
        EXPECT_EQ(pans, c.pans);
        // The tick that reaches the target also frees the record, so nothing is left after exactly
        // pans.size() ticks.
        EXPECT_EQ(e.engine.find_effect(e.handler(handle), fx::kPanGlide), 0u);
        EXPECT_TRUE(e.engine.has_free_effect());
        EXPECT_EQ(e.engine.read_u32(effect_at(0)) & fx::kInUse, 0u);
        // One tick past the end must not carry the pan beyond the target.
        e.engine.tick();
        EXPECT_EQ(e.pan_of(handle), c.pans.empty() ? c.pan_at_once : c.pans.back());
    }
}

TEST(BankControls, GlidesOnAnExistingGlideAndWithoutRecords) {
    Controls e;
    const std::uint32_t handle = e.play(kHead, 0);
    e.engine.set_volume_pan(handle, kKeep, 0);
    e.engine.start_pan_glide(handle, 90, 0, 90, 0);  // one degree a tick
    for (int t = 0; t < 10; ++t) e.engine.tick();
    ASSERT_EQ(e.pan_of(handle), 10);
    const std::uint32_t glide = e.engine.find_effect(e.handler(handle), fx::kPanGlide);
    // Mode 3 keeps the record and scales the time by the share of the turn
    // between the old target and the new one (going up, 330 degrees): 50
    // degrees to go in 20 x 50 / 330 = 3 ticks.
    e.engine.start_pan_glide(handle, 60, 0, 20, 3);
    EXPECT_EQ(e.engine.find_effect(e.handler(handle), fx::kPanGlide), glide);
    EXPECT_EQ(e.engine.read_u32(glide + fx::kFlags) & fx::kSuspended, 0u);
    EXPECT_EQ(e.engine.read_u32(glide + fx::kTarget), 60u);
    // The way from 10 to 60 in 3 ticks gives 1600 / 3 = 533, about 16.7 degrees a tick. The 330
    // above is 60 - 90 + 360.
    EXPECT_EQ(static_cast<std::int32_t>(e.engine.read_u32(glide + fx::kStep)), 50 * 32 / 3);
    // Mode 3 towards the target it already has sets the pan at once.
    e.engine.start_pan_glide(handle, 60, 0, 20, 3);
    EXPECT_EQ(e.pan_of(handle), 60);
    EXPECT_EQ(e.engine.find_effect(e.handler(handle), fx::kPanGlide), 0u);

    // With every record leased the glide is a jump.
    std::vector<std::uint32_t> leases;
    while (const std::uint32_t x = e.engine.lease_host_effect()) leases.push_back(x);
    // All 64 are free only because the pan glide has already given its record back; a running one
    // would leave 63.
    EXPECT_EQ(leases.size(), 64u);
    e.engine.start_pan_glide(handle, 100, 0, 40, 0);
    EXPECT_EQ(e.pan_of(handle), 100);
    // The records go back first, because the next glide needs a free one to run at all.
    for (std::uint32_t x : leases) e.engine.return_host_effect(x);

    // A time of 0 drops a running glide and sets the pan.
    e.engine.start_pan_glide(handle, 200, 0, 40, 0);
    e.engine.tick();
    e.engine.start_pan_glide(handle, 300, 0, 0, 0);
    EXPECT_EQ(e.pan_of(handle), 300);
    EXPECT_EQ(e.engine.find_effect(e.handler(handle), fx::kPanGlide), 0u);

    // A stopped handler gives its effects back.
    e.engine.start_pan_glide(handle, 100, 0, 40, 0);
    e.plant_volume_glide(handle);
    e.engine.stop_handle(handle);
    e.engine.tick();
    EXPECT_EQ(e.engine.find_handler(handle), 0u);
    EXPECT_EQ(e.engine.read_u32(effect_at(0)), 0u);
    EXPECT_EQ(e.engine.read_u32(effect_at(1)), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankControls, EffectsRunLastFirstAndSkipTheSuspended) {
    Controls e;
    const std::uint32_t handle = e.play(kHead, 0);
    e.engine.set_volume_pan(handle, kKeep, 0);
    e.engine.start_pan_glide(handle, 90, 0, 90, 0);
    const std::uint32_t glide = e.engine.find_effect(e.handler(handle), fx::kPanGlide);
    e.plant_volume_glide(handle);  // suspended: never run
    e.engine.tick();
    EXPECT_EQ(e.pan_of(handle), 1);
    // The glide stays attached to the handler but no longer moves, so the pan remains 1 through
    // the next tick.
    e.engine.write_u32(glide + fx::kFlags, e.engine.read_u32(glide + fx::kFlags) | fx::kSuspended);
    e.engine.tick();
    EXPECT_EQ(e.pan_of(handle), 1);
    // The later record runs first: its fault is met before the glide moves.
    e.engine.write_u32(glide + fx::kFlags, e.engine.read_u32(glide + fx::kFlags) & ~fx::kSuspended);
    const std::uint32_t other = e.engine.allocate_effect();
    // Any value other than the pan glide's routine serves here. If effects ran first to last, the
    // glide would already have moved the pan to 2 when the error came.
    e.engine.write_u32(other + fx::kRoutine, 0x1234);
    e.engine.append_effect(e.handler(handle), other);
    EXPECT_EQ(error_of([&] { e.engine.tick(); }),
              "743snd 0000e938 not hosted: an effect callback other than the pan glide 00002ef0");
    EXPECT_EQ(e.pan_of(handle), 1);
}

TEST(BankControls, Restart) {
    Controls e;
    const std::uint32_t handle = e.play(kHead, 0);
    // Without its top bit the handle is turned down: the result is 0 and the volume of 500 is not
    // applied.
    EXPECT_EQ(e.engine.restart(handle & ~0x80000000u, 1, 500, 0, 0, 0), 0u);
    EXPECT_EQ(e.scale_of(handle), 1024);
    // The flags choose which arguments count. With 1 alone the pan of 45 is ignored and the
    // sound's own 30 stays; with 2 alone, below, the volume of 900 is ignored and 500 stays.
    EXPECT_EQ(e.engine.restart(handle, 1, 500, 45, 0, 0), handle);
    EXPECT_EQ(e.scale_of(handle), 500);
    EXPECT_EQ(e.pan_of(handle), 30);
    EXPECT_EQ(e.engine.restart(handle, 2, 900, 45, 0, 0), handle);
    EXPECT_EQ(e.scale_of(handle), 500);
    EXPECT_EQ(e.pan_of(handle), 45);
    EXPECT_EQ(e.engine.restart(handle, 1 | 2 | 4, 800, 135, 0, 0), handle);
    EXPECT_EQ(e.scale_of(handle), 800);
    EXPECT_EQ(e.pan_of(handle), 45);  // gliding, not there yet
    // 0xffff is reported as -1, so the argument is taken as a signed 16-bit value. Flag 8 reports
    // the fifth argument and flag 0x10 the sixth.
    EXPECT_EQ(error_of([&] { e.engine.restart(handle, 8, 0, 0, 0xffff, 0); }),
              "743snd 0000c5e4 not hosted: a restart with flag 8 (-1)");
    EXPECT_EQ(error_of([&] { e.engine.restart(handle, 0x10, 0, 0, 0, 300); }),
              "743snd 0000c580 not hosted: a restart with flag 0x10 (300)");
}

TEST(BankControls, PauseAndResumeByGroup) {
    Controls e;
    const std::uint32_t parent = e.handler(e.play(kHead, 1));
    const std::uint32_t child = e.engine.read_u32(parent + hd::kFirstChild);
    const std::uint32_t other = e.handler(e.play(kHead, 2));  // group 3, voice 2
    // With a bend other than 0, a resume that forgot the bend would write a different pitch and
    // fail the comparison with sounding.
    e.engine.set_bend(e.engine.read_u32(parent + hd::kHandle), 8000);
    // Stored voice by voice, so register reg of voice v is at 3 x v + reg; index 6 below is
    // register 0 of voice 2.
    std::vector<std::uint16_t> sounding;
    for (std::int32_t v = 0; v < 3; ++v) {
        for (std::uint32_t reg = 0; reg < 3; ++reg) sounding.push_back(e.voices.voice(reg, v));
    }
    // A register that was 0 from the start would make the check for silence meaningless.
    for (std::uint16_t value : sounding) ASSERT_NE(value, 0);

    e.engine.pause_groups(1u << 0, true);
    for (std::uint32_t h : {parent, child}) EXPECT_EQ(e.engine.read_u8(h + hd::kState) & 2, 2);
    EXPECT_EQ(e.engine.read_u8(other + hd::kState) & 2, 0);
    for (std::int32_t v = 0; v < 2; ++v) {
        for (std::uint32_t reg = 0; reg < 3; ++reg) EXPECT_EQ(e.voices.voice(reg, v), 0) << v;
    }
    EXPECT_EQ(e.voices.voice(0, 2), sounding[6]);
    // Paused handlers do not count as in use: group 0 leaves the mask here and comes back after
    // the resume.
    EXPECT_EQ(e.engine.groups_in_use(), 1u << 3);
    // Paused handlers run nothing; a second pause touches nothing.
    e.engine.start_pan_glide(e.engine.read_u32(parent + hd::kHandle), 90, 0, 10, 0);
    e.engine.tick();
    // Had the tick run the glide, the pan would have left 0: 90 degrees in 10 ticks is 9 a tick.
    EXPECT_EQ(e.engine.read_u16(parent + hd::kPan), 0);
    // This is register 2 of voice 0, set directly as a marker. A pause that acted again would put
    // 0 over it.
    e.voices.parameters[2 * 256] = 0x1111;
    e.engine.pause_groups(1u << 0, true);
    EXPECT_EQ(e.voices.voice(2, 0), 0x1111);

    e.engine.pause_groups(1u << 0, false);
    std::vector<std::uint16_t> resumed;
    for (std::int32_t v = 0; v < 3; ++v) {
        for (std::uint32_t reg = 0; reg < 3; ++reg) resumed.push_back(e.voices.voice(reg, v));
    }
    // No tick may come between the resume and this check, since the glide started during the pause
    // is now free to move the parent's pan.
    EXPECT_EQ(resumed, sounding);
    for (std::uint32_t h : {parent, child}) EXPECT_EQ(e.engine.read_u8(h + hd::kState) & 2, 0);
    EXPECT_EQ(e.engine.groups_in_use(), (1u << 0) | (1u << 3));
    // The same marker for the other direction: resuming a handler that is not paused must not
    // rewrite its registers.
    e.voices.parameters[2 * 256] = 0x2222;
    e.engine.pause_groups(1u << 0, false);
    EXPECT_EQ(e.voices.voice(2, 0), 0x2222);
}

TEST(BankControls, GroupVolumesRefreshOnlyTheGroupsAsked) {
    Controls e;
    e.play(kHead, 0);  // group 0, voice 0
    e.play(kHead, 2);  // group 3, voice 1
    const std::uint16_t group0 = e.voices.voice(0, 0), group3 = e.voices.voice(0, 1);
    // Both masters change, yet the registers keep the old scaling until a refresh names their
    // group.
    e.volumes.group_masters[0] = 256;
    e.volumes.group_masters[3] = 256;
    // Gives the register value expected for voice v: its stored level, which is not yet scaled by
    // group, under the group's current master, then halved.
    const auto scaled = [&](std::int32_t v, std::int32_t group) {
        const auto left =
            static_cast<std::int16_t>(e.engine.read_u16(voice_at(v) + vc::kLeftLevel));
        return static_cast<std::uint16_t>(
            static_cast<std::uint16_t>(scale_by_group(e.volumes, left, group)) >> 1);
    };
    e.engine.refresh_group_volumes(1u << 3);
    EXPECT_EQ(e.voices.voice(0, 0), group0);
    EXPECT_EQ(e.voices.voice(0, 1), scaled(1, 3));
    EXPECT_NE(e.voices.voice(0, 1), group3);
    e.engine.refresh_group_volumes(1u << 0);
    EXPECT_EQ(e.voices.voice(0, 0), scaled(0, 0));
    EXPECT_NE(e.voices.voice(0, 0), group0);
}

TEST(BankControls, Stops) {
    Controls e;
    // a, b and c take voices 0, 1 and 2, and the key-off bits checked below are numbered by voice.
    const std::uint32_t a = e.play(kHead, 0);
    const std::uint32_t b = e.play(kHead, 2);
    const std::uint32_t c = e.play(kHead, 0);
    EXPECT_EQ(e.engine.active_handles(), (std::vector<std::uint32_t>{a, b, c}));
    // A stop keys the voices off; the handler ends with its last voice.
    e.engine.stop_groups(1u << 3);
    EXPECT_EQ(e.engine.active_handles(), (std::vector<std::uint32_t>{a, c}));
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOffMask), 1u << 1);
    e.engine.stop_handle(a);
    // The mask check that follows would show a stray key-off, and error_codes() at the end a
    // recorded error.
    e.engine.stop_handle(a);  // no longer names a handler
    EXPECT_EQ(e.engine.active_handles(), (std::vector<std::uint32_t>{c}));
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOffMask), (1u << 0) | (1u << 1));

    const std::uint32_t parent = e.play(kHead, 1);
    EXPECT_EQ(e.engine.active_handles().size(), 3u);  // c, the parent, its child
    e.engine.stop_all();
    EXPECT_TRUE(e.engine.active_handles().empty());
    for (std::int32_t v = 0; v < 48; ++v) {
        EXPECT_EQ(e.engine.read_u32(voice_at(v) + vc::kStatus), 0u) << v;
        EXPECT_EQ(e.voices.voice(0, v), 0) << v;
    }
    // The 48 voices are split over two words of 24 bits each. stop_all() keys off every voice,
    // including those that never played.
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOffMask), 0xffffffu);
    EXPECT_EQ(e.engine.read_u32(map::kPendingKeyOffMask + 4), 0xffffffu);
    EXPECT_EQ(e.engine.find_handler(parent), 0u);
    EXPECT_TRUE(e.engine.error_codes().empty());
}

TEST(BankControls, Bends) {
    Controls e;
    const std::uint32_t handle = e.play(kHead, 1);
    const std::uint32_t parent = e.handler(handle);
    const std::uint32_t child = e.engine.read_u32(parent + hd::kFirstChild);
    struct Case {
        std::int16_t offset;
        std::int32_t bend;
        std::int32_t semitones;
    };
    // The tone bends two semitones either way.
    for (const Case c : {Case{0, 32767, 2}, Case{0, -32768, -2}, Case{30000, 10000, 2},
                         Case{-30000, -10000, -2}, Case{0, 0, 0}}) {
        // Both handlers need the offset, because each voice bends by its own handler's: voice 0 is
        // the child's, voice 1 the parent's.
        for (std::uint32_t h : {parent, child})
            e.engine.write_u16(h + hd::kBendOffset, static_cast<std::uint16_t>(c.offset));
        // Offset and bend are added and held to the 16-bit range: 30000 + 10000 counts as the full
        // two semitones up. Wrapped to 16 bits, 40000 would be -25536, a bend downward.
        e.engine.set_bend(handle, c.bend);
        // The child stores the bend as given, without the offset: 10000 in the third case, not
        // 40000.
        EXPECT_EQ(static_cast<std::int16_t>(e.engine.read_u16(child + hd::kBendValue)),
                  static_cast<std::int16_t>(c.bend));
        for (std::int32_t v = 0; v < 2; ++v) {
            EXPECT_EQ(e.voices.voice(2, v), BankEngine::tone_pitch(60, 0, 60 + c.semitones, 0))
                << c.bend << " voice " << v;
        }
    }
    // A paused handler keeps its pitch register at 0 until resumed.
    e.engine.pause_groups(1, true);
    // The last case left the offsets at 0, so this is a full bend up. It is kept during the pause
    // and gives note 62 on resume.
    e.engine.set_bend(handle, 32767);
    EXPECT_EQ(e.voices.voice(2, 1), 0);
    e.engine.pause_groups(1, false);
    EXPECT_EQ(e.voices.voice(2, 1), BankEngine::tone_pitch(60, 0, 62, 0));

    const std::uint32_t tone = e.engine.read_u32(voice_at(1) + vc::kTone);
    // The flag is set on the tone of a voice already playing, and the next bend meets it there.
    e.engine.write_u16(tone + map::tone::kFlags, 8);
    EXPECT_EQ(error_of([&] { e.engine.set_bend(handle, 0); }),
              "743snd 000069d8 not hosted: a noise voice bend");
}

TEST(BankControls, UserData) {
    Controls e;
    // A user-data table of 16 bytes per sound, bytes 0x40 + 16 x sound + i.
    const std::uint32_t table = 0x38000;
    e.engine.write_u32(kHead + map::bank::kUserData, table);
    // 48 bytes cover the three sounds, whose data start with 0x40, 0x50 and 0x60.
    for (std::uint32_t i = 0; i < 48; ++i)
        e.engine.write_u8(table + i, static_cast<std::uint8_t>(0x40 + i));
    const std::uint32_t bank_name = 0x2ff80, sound_name = 0x2ffa0, out = 0x2ffc0;
    // Pads with zeros to the full size, or NOPE written over PARENT would read NOPENT. A text as
    // long as size gets no closing zero: TESTBANK fills its 8 bytes.
    const auto write_name = [&](std::uint32_t at, const std::string& text, std::uint32_t size) {
        for (std::uint32_t i = 0; i < size; ++i)
            e.engine.write_u8(at + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    write_name(bank_name, "TESTBANK", 8);
    struct Case {
        const char* what;
        std::uint32_t bank;
        bool by_bank_name;
        std::int32_t index;
        const char* sound;
        std::int32_t result;
        std::uint8_t first_byte;
    };
    // Index -1 asks for a search by sound name, in the given bank or, without one, in every bank.
    // With a bank, -65535 is 0xffff0001, whose low 16 bits name sound 1.
    const Case cases[] = {
        {"by bank and index", kHead, false, 1, "", 1, 0x50},
        {"by bank name", 0, true, 2, "", 1, 0x60},
        {"by sound name in every bank", 0, false, -1, "GROUP3", 1, 0x60},
        {"by sound name in the bank", kHead, false, -1, "PARENT", 1, 0x50},
        {"an unknown sound name", 0, false, -1, "NOPE", 0, 0},
        {"an index without a bank", 0, false, 0, "", 0, 0},
        {"a negative index is a 16-bit one", kHead, false, -65535, "", 1, 0x50},
        {"a head without its tag", 0x31000, false, 0, "", 0, 0},
    };
    for (const auto& c : cases) {
        write_name(sound_name, c.sound, 16);
        // Clears the last case's data, so a first byte of 0 shows that a failed lookup wrote
        // nothing there.
        write_name(out, "", 16);
        EXPECT_EQ(
            e.engine.user_data(c.bank, c.by_bank_name ? bank_name : 0, c.index, sound_name, out),
            c.result)
            << c.what;
        EXPECT_EQ(e.engine.read_u8(out), c.first_byte) << c.what;
        if (c.result == 1) {
            // The last of the 16 bytes, 0x5f for sound 1, shows that the copy reached the end.
            EXPECT_EQ(e.engine.read_u8(out + 15), c.first_byte + 15) << c.what;
        }
    }
    write_name(bank_name, "NOBANK", 8);
    EXPECT_EQ(e.engine.user_data(0, bank_name, 0, 0, out), 0);
    // Uses -2 because -1 without a bank is the search by name.
    EXPECT_EQ(error_of([&] { e.engine.user_data(0, 0, -2, 0, out); }),
              "743snd 0000bc9c not hosted: user data of a negative index without a bank");
}

TEST(BankControls, HostLeasesShareTheEffectPool) {
    Controls e;
    // A fresh pool is handed out in address order, and 64 leases empty it.
    for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(e.engine.lease_host_effect(), effect_at(i));
    EXPECT_EQ(e.engine.lease_host_effect(), 0u);
    EXPECT_FALSE(e.engine.has_free_effect());
    // One byte into a record, one record before the pool, one past its last record, and zero.
    for (std::uint32_t bad : {0x2386du, 0x2386cu - 36, 0x2386cu + 36 * 64, 0u}) {
        EXPECT_EQ(error_of([&] { e.engine.return_host_effect(bad); }),
                  "743snd: invalid host effect lease")
            << bad;
    }
    // A refused return must not free a record.
    EXPECT_FALSE(e.engine.has_free_effect());
    e.engine.return_host_effect(0x2386c + 36 * 63);
    EXPECT_TRUE(e.engine.has_free_effect());
    // Only this record is free, so the lease has to give the same address again.
    EXPECT_EQ(e.engine.lease_host_effect(), 0x2386cu + 36 * 63);
}

TEST(BankControls, GroupPairs) {
    Controls e;
    // 15 is the last pair. At four bytes a pair, its halves lie at 60 and 62.
    e.engine.set_group_pair(15, 0x1234, 0xabcd);
    EXPECT_EQ(e.engine.read_u16(map::kPairTable + 60), 0x1234);
    EXPECT_EQ(e.engine.read_u16(map::kPairTable + 62), 0xabcd);
    // Marks the word right after the table, where a pair 16 would land.
    e.engine.write_u32(map::kPairTable + 64, 0x55555555);
    e.engine.set_group_pair(16, 1, 2);
    // Times 4 in 32 bits this index wraps to -4, the word before the table, which the last check
    // watches.
    e.engine.set_group_pair(0xffffffffu, 1, 2);
    EXPECT_EQ(e.engine.read_u32(map::kPairTable + 64), 0x55555555u);
    EXPECT_EQ(e.engine.read_u32(map::kPairTable - 4), 0u);
}

}  // namespace
}  // namespace tovik::snd743
