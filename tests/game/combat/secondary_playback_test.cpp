/*
 * Tests the clip playback that sits under an actor's secondary animation layer. Two channels are
 * involved: `next` holds the clip coming in or playing steadily, and `current` holds the one being
 * blended out. The early tests drive one piece at a time: seeking a record, naming a state's clip,
 * loading it through a registry, and committing a one-shot near its end. The later ones run the
 * layer's state step first and hand its result to the playback, an order the channel switch
 * depends on.
 */
#include "secondary_playback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace secondary_playback_test {

using namespace tovik;
using tovik::test::error_of;

// Time is counted in frames and the rate is 10 frames a second, so ten frames last one second.
// Keys are offsets of frame x stride.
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
    // Copies at most one byte less than the array holds; the zeroed last byte ends the text even
    // when a long name is cut.
    std::strncpy(name.data(), text, name.size() - 1);
    return name;
}

// A registry of named clips with ids from 1; unknown names get id 0, which
// has no entry.
struct Registry {
    std::map<std::string, std::int32_t> ids;
    std::map<std::int32_t, MotionRegistryEntry> entries;
    SecondaryMotionRegistry registry;
    // Both callbacks capture this object's address, so it must stay where it was built: a copy's
    // callbacks would still search the maps of the first one.
    Registry() {
        registry.resolve = [this](std::string_view name) {
            const auto it = ids.find(std::string(name));
            return it == ids.end() ? 0 : it->second;
        };
        // Map nodes do not move, so a returned pointer stays valid while other clips are added.
        registry.entry = [this](std::int32_t id) -> const MotionRegistryEntry* {
            const auto it = entries.find(id);
            return it == entries.end() ? nullptr : &it->second;
        };
    }
    void add(const std::string& name, std::int32_t id, std::int32_t frames, float period,
             bool looping) {
        ids[name] = id;
        // The clip number is the id x 100, so a loaded channel shows which entry it came from: id
        // 4 gives clip 400. The stride here is 2.
        entries[id] = {true, {id * 100, frames, 2, period, looping}};
    }
};

TEST(SecondaryPlayback, SeekingWrapsALoopAndStopsAClipAtItsEnd) {
    ClipPlayback loop = clip(10, true);
    // The return value is the fraction within the frame. 25 less two loops of 10 lands exactly on
    // frame 5, so it is 0, and 25.25 below gives 0.25.
    EXPECT_EQ(seek_clip(loop, 25.0f), 0.0f);
    EXPECT_EQ(loop.time, 5.0f);  // after two wraps
    EXPECT_EQ(seek_clip(loop, 25.25f), 0.25f);
    EXPECT_EQ(loop.time, 5.25f);
    // Frame 5 x stride 3 is 15, and the key to blend towards is one stride on.
    EXPECT_EQ(loop.key, 15);
    EXPECT_EQ(loop.next_key, 18);
    seek_clip(loop, 9.5f);
    EXPECT_EQ(loop.next_key, 0);  // back to the first frame
    // 41000 / 10 is 4100 wraps, over the limit; 40960 takes exactly 4096 and passes.
    EXPECT_EQ(error_of([&] { seek_clip(loop, 41000.0f); }),
              "Secondary playback: more than 4096 loop wraps in one time step");
    EXPECT_EQ(error_of([&] { seek_clip(loop, 40960.0f); }), "");

    ClipPlayback once = clip(10, false);
    // A clip that does not loop is clamped to its end. Both keys become 10 x 3 = 30, so nothing is
    // blended beyond the last one.
    EXPECT_EQ(seek_clip(once, 12.0f), 0.0f);
    EXPECT_EQ(once.time, 10.0f);
    EXPECT_TRUE(once.ended);
    EXPECT_EQ(once.key, 30);
    EXPECT_EQ(once.next_key, 30);
    EXPECT_EQ(clip_time_left(once), 0.0f);
    // A loop has no end, so its time left is the largest float and cannot fall below a commit
    // threshold.
    EXPECT_EQ(clip_time_left(loop), std::numeric_limits<float>::max());

    struct Case {
        std::function<void(ClipPlayback&)> change;
        float time;
        const char* message;
    };
    // Each row breaks one field, or passes a bad time to a good record.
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
    // The time left is derived by dividing by the rate, so zero must be refused and not turned
    // into infinity.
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
    // States 21 and 22 have no fixed clip: they read custom_names[0] and custom_names[1], and give
    // nothing until one is present.
    EXPECT_EQ(secondary_clip_name(hold, 21), "");
    EXPECT_EQ(secondary_clip_name(hold, 24), "dataDualPistolAim");
    hold.custom_names[1] = clip_name("DATA_ID_RifleChangeMagazine_Right");
    hold.custom_present[1] = true;
    EXPECT_EQ(secondary_clip_name(hold, 22), "DATA_ID_RifleChangeMagazine_Right");
    // 24 is the last state with a name, so 25 is the first one refused.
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
    // Frames over clip length: 8 / 0.4 s is 20 frames a second.
    EXPECT_EQ(playback.next.rate, 8.0f / (0.05f * 8.0f));
    EXPECT_EQ(playback.next.next_key, 2);
    EXPECT_FALSE(playback.current.playing);

    // Loading must empty the record as well as fill it, or the earlier clip would go on playing in
    // a state that has none.
    hold.next_state = 0;  // nothing for state 0
    load_secondary(playback, hold, false, true, false, r.registry);
    EXPECT_FALSE(playback.next.playing);

    hold.next_state = 6;
    r.entries[4].has_clip = false;  // an entry without a clip leaves the record empty
    load_secondary(playback, hold, false, true, false, r.registry);
    EXPECT_FALSE(playback.next.playing);

    // This state's clip was never added, so its name resolves to id 0. An entry without a clip is
    // tolerated, but no entry at all is an error.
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
    // The pending value is committed once less than this many seconds of the one-shot remain.
    hold.threshold = 0.25f;
    // The clip lasts 1.0 s, so 0.5 s remain, still above 0.25.
    EXPECT_FALSE(step_secondary(playback, hold, false, true, false, r.registry, 0.5f));
    EXPECT_EQ(hold.committed, 0);
    EXPECT_FLOAT_EQ(clip_time_left_of(playback, hold, "DATA_ID_RifleChangeMagazine_Right"), 0.5f);
    // Another 0.3 s leaves 0.2, the first time below the threshold.
    EXPECT_TRUE(step_secondary(playback, hold, false, false, false, r.registry, 0.3f));
    EXPECT_EQ(hold.committed, 9);
    hold.committed = 0;
    // Still below the threshold, but the commit belongs to the step that crosses it, so it does
    // not repeat.
    EXPECT_FALSE(step_secondary(playback, hold, false, false, false, r.registry, 0.1f));  // once
    EXPECT_EQ(clip_time_left_of(playback, hold, "taser_pose"), -1.0f);

    // With both records blending, the current one-shot commits too.
    playback.current = playback.next;
    // Frame 5 leaves 0.5 s on the current channel. The step of 0.1 brings it to 0.4, too much to
    // commit, and the step of 0.2 brings it to 0.2, which commits although `next` is no longer a
    // one-shot.
    seek_clip(playback.current, 5.0f);
    seek_clip(playback.next, 0.0f);
    hold.state = 22;
    hold.blend_count = 1;
    EXPECT_FALSE(step_secondary(playback, hold, false, false, false, r.registry, 0.1f));
    hold.state = 21;
    hold.next_state = 2;
    EXPECT_TRUE(step_secondary(playback, hold, false, false, false, r.registry, 0.2f));

    // With this flag set the current channel is emptied and the call returns without refusing the
    // negative time.
    EXPECT_FALSE(step_secondary(playback, hold, true, false, false, r.registry, -1.0f));
    EXPECT_FALSE(playback.current.playing);
    // Both channels are empty, yet the time is refused, so the test does not depend on a clip
    // playing.
    playback.next = playback.current = ClipPlayback{};
    EXPECT_EQ(
        error_of([&] { step_secondary(playback, hold, false, false, false, r.registry, -1.0f); }),
        "Secondary playback: a frame time outside the nonnegative finite domain");
}

// The layer of a pistol holder over its two channels, stepped as the
// adapter steps it: each step of the layer, then its playback.
struct Holder {
    Registry r;
    ActorSecondaryState layer;
    SecondaryPlayback channels;
    std::vector<SecondaryOneShotEnd> ended;
    std::vector<int> commits;
    int steps = 0;
    Holder() {
        r.add("DATA_ID_PistolTwoHandAim_Right", 1, 10, 0.1f, true);
        r.add("DATA_ID_RifleChangeMagazine_Right", 2, 10, 0.1f, false);
        layer.request = layer.request2 = 3;
    }
    void step() {
        // Must be read before the layer steps, because that step fills both states in and the
        // first setting would look like any other.
        const bool first = layer.current == 0 || layer.next == 0;
        const SecondaryStep s = step_secondary_states(layer, 0.0f, 0.1f);
        ended.insert(ended.end(), s.ended.begin(), s.ended.end());
        // Stores the index of the step, counted from 0, in which the held-back request was
        // committed.
        if (play_secondary_motion(channels, layer, s, first, 0.1f, r.registry))
            commits.push_back(steps);
        ++steps;
    }
};

// A reload's one-shot plays out and hands the layer back to the aim: the
// aim clip blends to the magazine change (0.4 s), the change commits the
// held-back aim request once less than the blend time of it is left, and the
// blend back ends the one-shot, whose owner is told once.
TEST(SecondaryPlayback, AReloadsOneShotPlaysOutAndTheLayerReturnsToTheAim) {
    Holder h;
    h.step();
    EXPECT_EQ(h.layer.current, 3);
    EXPECT_TRUE(h.channels.next.playing);
    EXPECT_EQ(h.channels.next.clip, 100);
    // A steady layer plays on `next` alone.
    EXPECT_FALSE(h.channels.current.playing);

    SecondaryOneShot shot;
    shot.code = 1;
    shot.owner = 0x100001;
    ASSERT_TRUE(add_secondary_one_shot(h.layer, clip_name("DATA_ID_RifleChangeMagazine_Right"),
                                       1, shot));
    // What the actor asks for meanwhile waits in the second request byte.
    h.layer.request2 = 3;
    // The request for 21 starts a blend: the aim moves over to `current` and the magazine change
    // is loaded into `next`.
    h.step();
    EXPECT_EQ(h.layer.next, 21);
    EXPECT_EQ(h.channels.current.clip, 100);  // the aim plays out
    EXPECT_EQ(h.channels.next.clip, 200);     // the magazine change comes in
    // A frame of ten in: its phase; a clip no channel plays has none.
    EXPECT_FLOAT_EQ(secondary_clip_phase(h.channels, h.layer, "DATA_ID_RifleChangeMagazine_Right"),
                    0.1f);
    EXPECT_EQ(secondary_clip_phase(h.channels, h.layer, "taser_pose"), -1.0f);
    while (h.steps < 30) h.step();

    // Blended in at step 5; 1.0 s of clip loaded at step 1, less than 0.4 s
    // left after the step of step 7.
    EXPECT_EQ(h.commits, (std::vector<int>{7}));
    ASSERT_EQ(h.ended.size(), 1u);
    // Slot 0, the one-shot's code 1, end state 4, its owner, and the time of the step that ended
    // it.
    EXPECT_EQ(h.ended[0], (SecondaryOneShotEnd{0, 1, 4, 0x100001, 0.1f}));
    EXPECT_EQ(h.layer.current, 3);
    EXPECT_EQ(h.layer.next, 3);
    EXPECT_EQ(h.layer.request, 3);
    EXPECT_EQ(h.channels.next.clip, 100);
    EXPECT_FALSE(h.channels.current.playing);
}

TEST(SecondaryPlayback, TheChannelSwitchFollowsTheLayersStep) {
    Registry r;
    r.add("DATA_ID_PistolTwoHandAim_Right", 1, 10, 0.1f, true);
    r.add("taser_pose", 2, 10, 0.1f, true);
    struct Case {
        // `changed` and `target` are the two flags a layer step reports, passed by hand so that
        // every combination can be tried on the same channels.
        const char* name;
        std::uint8_t current, next;
        std::uint8_t changed, target;
        bool first;
        std::int32_t current_clip, next_clip;  // 0 for an empty channel
    };
    // The channels start with the aim on `next` and the taser on `current`.
    const Case cases[] = {
        {"first step", 3, 3, 1, 1, true, 0, 100},
        {"a blend starts", 3, 6, 0, 1, false, 100, 200},
        {"a blend ends, steady", 6, 6, 1, 0, false, 0, 100},
        {"a blend ends into the next", 3, 6, 1, 0, false, 100, 200},
        {"a step without change", 3, 6, 0, 0, false, 200, 100},
        {"a blend to no clip", 3, 1, 0, 1, false, 100, 0},
    };
    for (const Case& c : cases) {
        SecondaryPlayback channels;
        // The numbers match what the registry would load, 100 for the aim and 200 for the taser.
        // In the "steady" row `next` keeps 100 although its state is 6, which shows that the
        // record is left alone and not loaded again.
        channels.next = clip(10, true);
        channels.next.clip = 100;
        channels.current = clip(10, true);
        channels.current.clip = 200;
        ActorSecondaryState layer;
        layer.current = c.current;
        layer.next = c.next;
        setup_upper_body(channels, layer, c.changed, c.target, c.first, r.registry);
        // An emptied record counts as 0 whatever clip number it may still hold.
        EXPECT_EQ(channels.current.playing ? channels.current.clip : 0, c.current_clip) << c.name;
        EXPECT_EQ(channels.next.playing ? channels.next.clip : 0, c.next_clip) << c.name;
    }

    SecondaryPlayback channels;
    ActorSecondaryState layer;
    // A copy, so r stays complete; its remaining callback still reads r's maps.
    SecondaryMotionRegistry missing = r.registry;
    missing.resolve = nullptr;
    const std::string text =
        "Secondary playback: the model's motion registry (0018a670 / 0018a660) is not hosted";
    // Neither state here has a clip, yet the lack of a resolver is reported, so a registry must be
    // supplied even for an idle layer.
    EXPECT_EQ(error_of([&] { setup_upper_body(channels, layer, 0, 0, false, missing); }), text);
    EXPECT_EQ(error_of([&] { advance_secondary_channel(channels, layer, missing, 0.1f); }), text);
    EXPECT_EQ(error_of([&] {
                  play_secondary_motion(channels, layer, SecondaryStep{}, false, 0.1f, missing);
              }),
              text);
}

}  // namespace secondary_playback_test
