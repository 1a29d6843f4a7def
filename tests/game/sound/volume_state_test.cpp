#include "volume_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"

namespace tovik::snd743 {
namespace {

using test::error_of;

TEST(VolumeGroups, MastersAndScaling) {
    VolumeState state;
    EXPECT_EQ(set_group_volume(state, 3, 2000), (GroupVolumeChange{1u << 3, false, -1}));
    EXPECT_EQ(state.group_masters[3], 1024);
    set_group_volume(state, 3, -5);
    EXPECT_EQ(state.group_masters[3], 0);
    EXPECT_EQ(set_group_volume(state, 16, 1024), (GroupVolumeChange{0, false, 0x3fff}));
    EXPECT_EQ(set_group_volume(state, 15, 7), (GroupVolumeChange{0, true, -1}));
    EXPECT_EQ(error_of([&] { set_group_volume(state, 17, 0); }),
              "743snd 1a408: volume group 17 outside its table");
    EXPECT_EQ(error_of([&] { set_group_volume(state, -1, 0); }),
              "743snd 1a408: volume group -1 outside its table");

    const VolumeState full;
    struct Case {
        std::int16_t level;
        std::int32_t group;
        std::int16_t want;
    };
    const Case cases[] = {
        {0x7fff, 0, 32766}, {16383, 0, 8191}, {-16383, 0, -8191},
        {0, 4, 0},          {1234, 15, 1234}, {-9, 16, -9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scale_by_group(full, c.level, c.group), c.want) << c.level;
    VolumeState half;
    half.group_masters[2] = 512;
    EXPECT_EQ(scale_by_group(half, 0x7fff, 2), (16383 * 16383) / 32766);
    EXPECT_EQ(error_of([&] { scale_by_group(full, 1, -2); }),
              "743snd 1ae88: volume group -2 outside its table");
    EXPECT_EQ(group_bit(35), 1u << 3);
}

TEST(VolumeGroups, DuckingDownAndBackUp) {
    VolumeState state;
    // A down time of 8739 gives (8739 x 30) >> 16 = 4 steps of 0x2000.
    set_duck_record(state, 0, DuckDescription{5, (1 << 1) | (1 << 2), 0x8000, 8739, 8739});
    set_duck_record(state, 9, DuckDescription{1, 1, 0, 1, 1});  // ignored
    const std::vector<std::int32_t> down = {0xe000, 0xc000, 0xa000, 0x8000, 0x8000};
    for (std::size_t tick = 0; tick < down.size(); ++tick) {
        const std::uint32_t changed = update_ducking(state, group_bit(5));
        EXPECT_EQ(state.duck_levels[1], down[tick]) << tick;
        EXPECT_EQ(state.duck_levels[2], down[tick]) << tick;
        EXPECT_EQ(state.duck_levels[5], 0x10000);
        EXPECT_EQ(changed, tick < 4 ? 0b110u : 0u) << tick;
    }
    const std::vector<std::int32_t> up = {0xa000, 0xc000, 0xe000, 0x10000, 0x10000};
    for (std::size_t tick = 0; tick < up.size(); ++tick) {
        update_ducking(state, 0);
        EXPECT_EQ(state.duck_levels[1], up[tick]) << tick;
    }
    // Ducked to half (0x8000), a full level sounds as a half level does at no
    // ducking: 0x7fff gives 8191 in the ducked groups, 32766 in the others.
    for (int tick = 0; tick < 4; ++tick) update_ducking(state, group_bit(5));
    EXPECT_EQ(state.duck_levels[1], 0x8000);
    EXPECT_EQ(scale_by_group(state, 0x7fff, 1), 8191);
    EXPECT_EQ(scale_by_group(state, -0x7fff, 2), -8191);
    EXPECT_EQ(scale_by_group(state, 0x7fff, 5), 32766);
    set_duck_record(state, 0, std::nullopt);
    EXPECT_EQ(state.duck_records[0].trigger_group, -1);
}

// Runs a volume fade to its end as the stream host applies its results.
std::vector<std::int32_t> run_fade(VolumeFade& fade, int ticks) {
    std::vector<std::int32_t> volumes;
    for (int t = 0; t < ticks && fade.active; ++t) {
        const FadeResult result = step_volume_fade(fade);
        if (result.valid)
            fade.volumes[0] =
                static_cast<std::int16_t>(volume_to_127(fade.volumes[0], result.value));
        volumes.push_back(fade.volumes[0]);
    }
    return volumes;
}

TEST(Fades, VolumeFadesSlowAndFast) {
    VolumeFade slow;
    EXPECT_EQ(start_volume_fade(slow, true, 100, 200, 0), FadeResult{});
    EXPECT_EQ(slow.wait_mode, 1);
    EXPECT_EQ(slow.wait_reload, 2);
    EXPECT_EQ(slow.step, 1);
    const auto slow_volumes = run_fade(slow, 1000);
    EXPECT_EQ(slow_volumes.size(), 200u);
    EXPECT_EQ(slow_volumes[0], 0);  // step 1 every 2 ticks
    EXPECT_EQ(slow_volumes[1], 1);
    EXPECT_EQ(slow_volumes.back(), 100);

    VolumeFade fast;
    start_volume_fade(fast, true, 100, 50, 0);
    EXPECT_EQ(fast.wait_mode, 0);
    EXPECT_EQ(fast.step, 64);
    const auto fast_volumes = run_fade(fast, 1000);
    EXPECT_EQ(fast_volumes.size(), 50u);
    EXPECT_EQ(fast_volumes[0], 2);
    EXPECT_EQ(fast_volumes.back(), 100);

    // Without a target the fade goes to 0 and reports a stop.
    VolumeFade out;
    out.volumes[0] = 64;
    start_volume_fade(out, true, kNoFadeTarget, 32, 0);
    FadeResult last;
    while (out.active)
        last = step_volume_fade(out), out.volumes[0] = static_cast<std::int16_t>(-last.value);
    EXPECT_EQ(last, (FadeResult{0, 1, 1}));
    EXPECT_EQ(start_volume_fade(out, true, kNoFadeTarget, 0, 0), (FadeResult{0, 1, 0}));
    EXPECT_EQ(start_volume_fade(out, true, 90, 0, 0), (FadeResult{-90, 0, 1}));
    // A fade that may not start gives its target at once; scaled for other types.
    VolumeFade refused;
    refused.volume_scale = 512;
    EXPECT_EQ(start_volume_fade(refused, false, 100, 30, 0), (FadeResult{-50, 0, 1}));
    EXPECT_FALSE(refused.active);
    // Type 5 keeps its volume in the second field and its target unscaled.
    VolumeFade bank;
    bank.header = 5u << 24;
    bank.volume_scale = 512;
    bank.volumes = {0, 40};
    start_volume_fade(bank, true, 100, 120, 0);
    EXPECT_EQ(bank.target, 100);
    EXPECT_EQ(bank.wait_reload, 2);
}

TEST(Fades, PanFadesTakeTheShortWay) {
    struct Case {
        std::int16_t from;
        std::int32_t to;
        std::int32_t time;
        std::int32_t first_step;  // the angle after the first tick
        std::size_t ticks;
    };
    // 350 to 10 goes up through 0 by 20 degrees; 10 to 200 goes down by 170.
    const Case cases[] = {{350, 10, 20, 351, 20}, {10, 200, 170, 9, 170}};
    for (const auto& c : cases) {
        PanFade fade;
        fade.angle = c.from;
        EXPECT_EQ(start_pan_fade(fade, true, c.to, 0, c.time, 0), FadeResult{});
        std::vector<std::int32_t> angles;
        while (fade.active && angles.size() < 1000) {
            const FadeResult result = step_pan_fade(fade);
            ASSERT_TRUE(result.valid);
            fade.angle = static_cast<std::int16_t>(result.value);
            angles.push_back(result.value);
        }
        EXPECT_EQ(angles.front(), c.first_step) << c.from;
        EXPECT_EQ(angles.back(), c.to) << c.from;
        EXPECT_EQ(angles.size(), c.ticks) << c.from;
        EXPECT_TRUE(std::all_of(angles.begin(), angles.end(),
                                [](std::int32_t a) { return a >= 0 && a < 360; }));
    }
    PanFade now;
    EXPECT_EQ(start_pan_fade(now, true, 45, 0, 0, 0), (FadeResult{45, 0, 1}));
    EXPECT_EQ(start_pan_fade(now, false, 45, 1, 10, 0), (FadeResult{45, 0, 1}));
}

TEST(PanLaw, LevelsAndTheRearInversion) {
    VolumeState state;
    PanLevels levels;
    pan_law(state, 16383, 0, levels);
    EXPECT_EQ(levels, (PanLevels{11584, 11584}));
    pan_law(state, 16383, 270, levels);
    EXPECT_EQ(levels, (PanLevels{16383, 0}));
    levels = {};
    pan_law(state, 16383, 180, levels);
    EXPECT_EQ(levels, (PanLevels{-11584, 11584}));
    // The previous signs carry: a rear level seen before keeps its channel.
    pan_law(state, 16383, 0, levels);
    EXPECT_EQ(levels, (PanLevels{11584, 11584}));  // right, the larger on a tie, was positive
    levels = {-100, -100};
    pan_law(state, 16383, 0, levels);
    EXPECT_EQ(levels, (PanLevels{-11584, -11584}));
    state.play_mode = 2;
    levels = {};
    pan_law(state, 16383, 180, levels);
    EXPECT_EQ(levels, (PanLevels{11584, 11584}));
    state.play_mode = 1;
    pan_law(state, 300, 123, levels);
    EXPECT_EQ(levels, (PanLevels{300, 300}));
    pan_law(state, 0, 123, levels);
    EXPECT_EQ(levels, (PanLevels{0, 0}));

    VolumeState normal;
    PanLevels stream;
    // A stereo stream's channel 0 at full volume (127 x 127 x 258 / 127 = 32766
    // through the 127ths) sits at 270 degrees: all left.
    stream_pan_levels(normal, 127, 127, 0, 127, 270, 127, 0, stream);
    EXPECT_EQ(stream, (PanLevels{32766, 0}));
    // Its channel 1 at stream volume 63 (63 x 258 = 16254) sits at 90: all right.
    stream_pan_levels(normal, 127, 63, 0, 127, 90, 127, 0, stream);
    EXPECT_EQ(stream, (PanLevels{0, 16254}));
    // A centred voice at full volume: cos 45 degrees x 0x3fff = 11584, doubled.
    PanLevels voice;
    voice_pan_levels(normal, 127, 0, 127, 0, 127, 0, voice);
    EXPECT_EQ(voice, (PanLevels{23168, 23168}));

    struct Pan {
        std::int32_t pan, want;
    };
    for (const Pan p :
         {Pan{-1, 0}, Pan{-2, 77}, Pan{360, 0}, Pan{725, 5}, Pan{-10, 350}, Pan{-370, 350}}) {
        EXPECT_EQ(normalize_pan(77, p.pan), p.want) << p.pan;
    }
    struct Volume {
        std::int32_t volume, want;
    };
    for (const Volume v : {Volume{-5, 5}, Volume{-500, 127}, Volume{0x7fffffff, 90},
                           Volume{1024, 127}, Volume{512, 63}, Volume{-2147483647 - 1, 127}}) {
        EXPECT_EQ(volume_to_127(90, v.volume), v.want) << v.volume;
    }
}

}  // namespace
}  // namespace tovik::snd743
