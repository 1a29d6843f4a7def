#include "secondary_playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "error_text.h"

namespace secondary_playback_test {

using namespace tovik;
using tovik::test::error_of;

ClipPlayback clip(std::int32_t frames, bool looping, std::int32_t stride = 3) {
    ClipPlayback c;
    c.frame_count = frames;
    c.key_stride = stride;
    c.frame_period = 0.1f;
    c.looping = looping;
    c.playing = true;
    c.rate = 10.0f;
    return c;
}

SecondaryClipName clip_name(const char* text) {
    SecondaryClipName name{};
    std::strncpy(name.data(), text, name.size() - 1);
    return name;
}

// A registry of named clips with ids from 1; unknown names get id 0, which
// has no entry.
struct Registry {
    std::map<std::string, std::int32_t> ids;
    std::map<std::int32_t, MotionRegistryEntry> entries;
    SecondaryMotionRegistry registry;
    Registry() {
        registry.resolve = [this](std::string_view name) {
            const auto it = ids.find(std::string(name));
            return it == ids.end() ? 0 : it->second;
        };
        registry.entry = [this](std::int32_t id) -> const MotionRegistryEntry* {
            const auto it = entries.find(id);
            return it == entries.end() ? nullptr : &it->second;
        };
    }
    void add(const std::string& name, std::int32_t id, std::int32_t frames, float period,
             bool looping) {
        ids[name] = id;
        entries[id] = {true, {id * 100, frames, 2, period, looping}};
    }
};

TEST(SecondaryPlayback, SeekingWrapsALoopAndStopsAClipAtItsEnd) {
    ClipPlayback loop = clip(10, true);
    EXPECT_EQ(seek_clip(loop, 25.0f), 0.0f);
    EXPECT_EQ(loop.time, 5.0f);  // after two wraps
    EXPECT_EQ(seek_clip(loop, 25.25f), 0.25f);
    EXPECT_EQ(loop.time, 5.25f);
    EXPECT_EQ(loop.key, 15);
    EXPECT_EQ(loop.next_key, 18);
    seek_clip(loop, 9.5f);
    EXPECT_EQ(loop.next_key, 0);  // back to the first frame
    EXPECT_EQ(error_of([&] { seek_clip(loop, 41000.0f); }),
              "Secondary playback: more than 4096 loop wraps in one time step");
    EXPECT_EQ(error_of([&] { seek_clip(loop, 40960.0f); }), "");

    ClipPlayback once = clip(10, false);
    EXPECT_EQ(seek_clip(once, 12.0f), 0.0f);
    EXPECT_EQ(once.time, 10.0f);
    EXPECT_TRUE(once.ended);
    EXPECT_EQ(once.key, 30);
    EXPECT_EQ(once.next_key, 30);
    EXPECT_EQ(clip_time_left(once), 0.0f);
    EXPECT_EQ(clip_time_left(loop), std::numeric_limits<float>::max());

    struct Case {
        std::function<void(ClipPlayback&)> change;
        float time;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[](ClipPlayback& c) { c.playing = false; }, 0, "00190b00 on a record without a clip"},
        {[](ClipPlayback& c) { c.frame_count = 0; }, 0,
         "a clip with no frames (the original divides by the count and loops on it)"},
        {[](ClipPlayback& c) { c.key_stride = -1; }, 0, "a negative key stride"},
        {[](ClipPlayback& c) { c.frame_period = 0; }, 0,
         "a clip frame period outside the finite positive domain"},
        {[](ClipPlayback&) {}, -1.0f, "a playback time outside the nonnegative finite domain"},
        {[](ClipPlayback&) {}, std::numeric_limits<float>::quiet_NaN(),
         "a playback time outside the nonnegative finite domain"},
    };
    for (const Case& c : cases) {
        ClipPlayback bad = clip(10, false);
        c.change(bad);
        EXPECT_EQ(error_of([&] { seek_clip(bad, c.time); }),
                  std::string("Secondary playback: ") + c.message);
    }
    ClipPlayback stopped = clip(10, false);
    stopped.rate = 0;
    EXPECT_EQ(error_of([&] { clip_time_left(stopped); }),
              "Secondary playback: a playing record with a zero rate (the original divides by it)");
}

TEST(SecondaryPlayback, EachStateHasItsClip) {
    HoldState hold;
    EXPECT_EQ(secondary_clip_name(hold, 0), "");
    EXPECT_EQ(secondary_clip_name(hold, 3), "DATA_ID_PistolTwoHandAim_Right");
    EXPECT_EQ(secondary_clip_name(hold, 11), "stand_rifle_held_at_shoulder_combat");
    EXPECT_EQ(secondary_clip_name(hold, 20), "throwing_star_pose");
    EXPECT_EQ(secondary_clip_name(hold, 21), "");
    EXPECT_EQ(secondary_clip_name(hold, 24), "dataDualPistolAim");
    hold.custom_names[1] = clip_name("DATA_ID_RifleChangeMagazine_Right");
    hold.custom_present[1] = true;
    EXPECT_EQ(secondary_clip_name(hold, 22), "DATA_ID_RifleChangeMagazine_Right");
    EXPECT_EQ(error_of([&] { secondary_clip_name(hold, 25); }),
              "Secondary playback: state 25 outside the 0049f790 table");
}

TEST(SecondaryPlayback, LoadingTakesTheNextStatesClipFromTheRegistry) {
    Registry r;
    r.add("taser_pose", 4, 8, 0.05f, true);
    SecondaryPlayback playback;
    HoldState hold;
    hold.next_state = 6;
    load_secondary(playback, hold, false, true, false, r.registry);
    EXPECT_TRUE(playback.next.playing);
    EXPECT_EQ(playback.next.clip, 400);
    EXPECT_EQ(playback.next.frame_count, 8);
    EXPECT_EQ(playback.next.rate, 8.0f / (0.05f * 8.0f));
    EXPECT_EQ(playback.next.next_key, 2);
    EXPECT_FALSE(playback.current.playing);

    hold.next_state = 0;  // nothing for state 0
    load_secondary(playback, hold, false, true, false, r.registry);
    EXPECT_FALSE(playback.next.playing);

    hold.next_state = 6;
    r.entries[4].has_clip = false;  // an entry without a clip leaves the record empty
    load_secondary(playback, hold, false, true, false, r.registry);
    EXPECT_FALSE(playback.next.playing);

    hold.next_state = 13;
    EXPECT_EQ(error_of([&] { load_secondary(playback, hold, false, true, false, r.registry); }),
              "Secondary playback: motion registry entry 0 is null (the original dereferences it)");
    r.registry.entry = nullptr;
    EXPECT_EQ(
        error_of([&] { load_secondary(playback, hold, false, true, false, r.registry); }),
        "Secondary playback: the model's motion registry (0018a670 / 0018a660) is not hosted");
}

TEST(SecondaryPlayback, AOneShotCommitsWhenItsTimeLeftFallsBelowTheThreshold) {
    Registry r;
    r.add("DATA_ID_RifleChangeMagazine_Right", 7, 10, 0.1f, false);
    SecondaryPlayback playback;
    HoldState hold;
    hold.next_state = 21;
    hold.custom_names[0] = clip_name("DATA_ID_RifleChangeMagazine_Right");
    hold.custom_present[0] = true;
    hold.pending = 9;
    hold.threshold = 0.25f;
    EXPECT_FALSE(step_secondary(playback, hold, false, true, false, r.registry, 0.5f));
    EXPECT_EQ(hold.committed, 0);
    EXPECT_FLOAT_EQ(clip_time_left_of(playback, hold, "DATA_ID_RifleChangeMagazine_Right"), 0.5f);
    EXPECT_TRUE(step_secondary(playback, hold, false, false, false, r.registry, 0.3f));
    EXPECT_EQ(hold.committed, 9);
    hold.committed = 0;
    EXPECT_FALSE(step_secondary(playback, hold, false, false, false, r.registry, 0.1f));  // once
    EXPECT_EQ(clip_time_left_of(playback, hold, "taser_pose"), -1.0f);

    // With both records blending, the current one-shot commits too.
    playback.current = playback.next;
    seek_clip(playback.current, 5.0f);
    seek_clip(playback.next, 0.0f);
    hold.state = 22;
    hold.blend_count = 1;
    EXPECT_FALSE(step_secondary(playback, hold, false, false, false, r.registry, 0.1f));
    hold.state = 21;
    hold.next_state = 2;
    EXPECT_TRUE(step_secondary(playback, hold, false, false, false, r.registry, 0.2f));

    EXPECT_FALSE(step_secondary(playback, hold, true, false, false, r.registry, -1.0f));
    EXPECT_FALSE(playback.current.playing);
    playback.next = playback.current = ClipPlayback{};
    EXPECT_EQ(
        error_of([&] { step_secondary(playback, hold, false, false, false, r.registry, -1.0f); }),
        "Secondary playback: a frame time outside the nonnegative finite domain");
}

}  // namespace secondary_playback_test
