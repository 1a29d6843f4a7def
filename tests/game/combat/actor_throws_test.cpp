/*
 * Checks the two halves of throws, goggle switches and melee swings: starting a clip, and acting
 * when that clip passes its trigger point. A start call moves a state field from 0 to 1 once the
 * host accepts the clip, and run_item_triggers later moves it to 2 while calling the host and
 * returning a word of result bits. ItemTriggerState is the link between the two halves, so the
 * tests either set it by hand or read it after a start. The goggle commands and the throw ramps
 * are tested on their own at the end.
 */
#include "actor_throws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace actor_throws_test {

using namespace tovik;
using tovik::test::error_of;

// A scripted host: progress says how far each clip has played, and calls logs the callbacks in
// order with their arguments. The callbacks capture this, so the object must stay where it was
// built.
struct Triggers {
    std::map<std::string, float> progress;
    std::vector<std::string> calls;
    ItemTriggerHost host;
    ItemTriggerState state;

    Triggers() {
        host.clip_progress = [this](std::string_view clip) {
            const auto it = progress.find(std::string(clip));
            // A clip that is not in the map reports -1, which lies below the trigger points, so a
            // test lists just the clips that are playing.
            return it == progress.end() ? -1.0f : it->second;
        };
        host.release = [this](float p) { calls.push_back("release " + std::to_string(p)); };
        host.thrown_item = [this] {
            calls.push_back("item");
            return 77;
        };
        host.star_sound = [this] { calls.push_back("star sound"); };
        host.goggle_switch = [this](std::uint8_t b) {
            calls.push_back("goggles " + std::to_string(b));
        };
        host.melee_hit = [this](std::int32_t item) {
            calls.push_back("melee " + std::to_string(item));
        };
    }
    // By default the gate is open and the goggle byte is 4. A host gate or goggle_byte callback,
    // where a test sets one, wins over these arguments.
    std::uint32_t run(std::uint8_t gate = 1, std::uint8_t goggle = 4) {
        return run_item_triggers(state, gate, goggle, host);
    }
};

TEST(ItemTriggers, AThrowReleasesOnlyPastItsTriggerPoint) {
    struct Case {
        const char* clip;
        float progress;
        std::uint32_t word;
        std::vector<std::string> calls;
    };
    // The comparison is strict: 0.515 itself does nothing, and the next float above it releases.
    // The star hands the host 0.04 although release_param is 2.5, and it plays a sound instead of
    // asking for the item.
    const std::vector<Case> cases = {
        {"throw_grenade_forward_stand", 0.515f, 0, {}},
        {"throw_grenade_forward_stand",
         std::nextafter(0.515f, 1.0f),
         0x1,
         {"release 2.500000", "item"}},
        {"throw_chinese_star", 0.515f, 0, {}},
        {"throw_chinese_star", 0.6f, 0x101, {"release 0.040000", "star sound"}},
        {"none", 0.9f, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + std::to_string(c.progress));
        Triggers t;
        t.state.throw_state = 1;
        t.state.release_param = 2.5f;
        t.progress[c.clip] = c.progress;
        EXPECT_EQ(t.run(), c.word);
        EXPECT_EQ(t.calls, c.calls);
        EXPECT_EQ(t.state.throw_state, c.word ? 2 : 1);
        // Only the grenade stores the item the host returns. Its word is 0x1, while the star's
        // 0x101 leaves thrown_item at 0.
        EXPECT_EQ(t.state.thrown_item, c.word == 1 ? 77 : 0);
    }

    Triggers closed;
    closed.state.throw_state = 1;
    closed.progress["throw_grenade_forward_stand"] = 0.9f;
    // A closed gate holds the throw back without using it up: the state stays at 1, so the second
    // run on the same object can still release.
    EXPECT_EQ(closed.run(0), 0u);
    closed.host.gate = [] { return true; };  // the host's gate wins over the byte
    EXPECT_EQ(closed.run(0), 1u);
}

TEST(ItemTriggers, GogglesAndMeleeFireAtTheirPoints) {
    Triggers t;
    t.state.goggle_state = 1;
    t.state.melee_state = 1;
    t.state.thrown_item = 5;
    t.progress["switch_on_ir"] = 0.4f;
    t.progress["stun_baton"] = 0.2f;
    // At exactly 0.4 and 0.2 nothing happens, so these two points are exclusive like those of the
    // throws.
    EXPECT_EQ(t.run(), 0u);
    t.progress["switch_on_ir"] = 0.41f;
    t.progress["stun_baton"] = 0.21f;
    t.host.goggle_byte = [] { return std::uint8_t{9}; };
    // Both actions fire in one run and their bits are merged into one word. The goggles get 9 from
    // the host callback, not the default 4, and the melee hit gets the 5 held in thrown_item.
    EXPECT_EQ(t.run(), 0x01010000u);
    EXPECT_EQ(t.calls, (std::vector<std::string>{"goggles 9", "melee 5"}));
    EXPECT_EQ(t.state.goggle_state, 2);
    EXPECT_EQ(t.state.melee_state, 2);

    // A swing whose clip already finished never hits.
    Triggers finished;
    finished.state.melee_state = 1;
    EXPECT_EQ(finished.run(), 0u);
    EXPECT_EQ(finished.state.melee_state, 1);

    Triggers missing;
    missing.state.melee_state = 1;
    // 0.5 is past the stabbing clip's trigger point, so the run reaches the absent callback. The
    // hit is reported as an error rather than silently dropped.
    missing.progress["knife_stabbing"] = 0.5f;
    missing.host.melee_hit = nullptr;
    EXPECT_EQ(error_of([&] { missing.run(); }),
              "Actor throw: host the melee hit (0040c540 / 00141880 (melee, C5)) required");
}

TEST(ActorThrows, StartsNeedWeaponDataAndAnUnlockedHold) {
    const WeaponRecord weapon{};
    const ThrowTarget target{1, 2, 3};
    std::vector<std::string> started_clips;
    // Accepts each clip and keeps its name. The list is shared by the grenade loop and the star
    // throw below, which is why its front and back can be compared at the end.
    const OneShotStart start = [&](const SecondaryClipName& name) {
        started_clips.emplace_back(name.data());
        return true;
    };
    struct Case {
        std::uint32_t flags;
        std::uint8_t lock;
        bool weapon;
        ThrowStart result;
    };
    // The lock alone or flag 0x1000000 alone still allows a throw, but the two together refuse it.
    // Adding 0x200 to that flag refuses it even with the lock at 0, and so does absent weapon
    // data.
    for (const Case c :
         {Case{0, 1, true, {1, 1, 0}}, Case{0x1000000, 0, true, {1, 1, 0}},
          Case{0x1000000, 1, true, {}}, Case{0x1000200, 0, true, {}}, Case{0, 0, false, {}}}) {
        ItemTriggerState state;
        bool started = false;
        EXPECT_EQ(start_grenade_throw(state, c.flags, c.lock, c.weapon ? &weapon : nullptr, 12,
                                      target, 0.75f, start, started),
                  c.result);
        EXPECT_EQ(started, c.result.one_shot == 1);
        EXPECT_EQ(state.throw_state, c.result.one_shot);
        // The item, target and release parameter are compared after an accepted start, since the
        // release step reads them later from the state.
        if (started) {
            EXPECT_EQ(state.thrown_item, 12);
            EXPECT_EQ(state.throw_target, target);
            EXPECT_EQ(state.release_param, 0.75f);
        }
    }
    ItemTriggerState state;
    bool started = false;
    EXPECT_EQ(start_star_throw(state, &weapon, 3, target, 1.0f, 1, start, started),
              (ThrowStart{1, 1, 1}));
    EXPECT_EQ(started_clips.back(), "throw_chinese_star");
    EXPECT_EQ(started_clips.front(), "throw_grenade_forward_stand");

    // The request itself is valid here but the host turns the clip down. The first result field is
    // still 1, the second is 0, and the state stays at 0, so no release can follow from a clip
    // that is not playing.
    const OneShotStart refused = [](const SecondaryClipName&) { return false; };
    ItemTriggerState idle;
    bool none = false;
    EXPECT_EQ(start_grenade_throw(idle, 0, 0, &weapon, 1, target, 0, refused, none),
              (ThrowStart{1, 0, 0}));
    EXPECT_FALSE(none);
    EXPECT_EQ(idle.throw_state, 0);
    EXPECT_EQ(error_of([&] { start_grenade_throw(idle, 0, 0, &weapon, 1, target, 0, {}, none); }),
              "Actor throw: host the one-shot start (001cae20) required");
}

TEST(ActorThrows, GogglesStartOnceAndReportTheRequest) {
    const WeaponRecord weapon{};
    int starts = 0;
    const OneShotStart start = [&](const SecondaryClipName& name) {
        EXPECT_STREQ(name.data(), "switch_on_ir");
        ++starts;
        return true;
    };
    ItemTriggerState state;
    // The request byte comes back in the top byte of the word: 0x33 gives 0x33010000. No clip is
    // started by this call, as the final count of one start confirms.
    EXPECT_EQ(start_goggles(state, 0x33, false, false, &weapon, true, start), 0x33010000u);
    EXPECT_EQ(state.last_request, 0x33);
    EXPECT_EQ(start_goggles(state, 0x34, false, true, nullptr, false, start), 0u);
    EXPECT_EQ(start_goggles(state, 0x35, true, false, &weapon, true, start), 0x101u);
    EXPECT_EQ(state.goggle_state, 1);
    // While the state is 1 a further request is recorded but returns 0 and starts nothing. Once
    // the state is 2, the request below is not even recorded, so last_request stays 0x36.
    EXPECT_EQ(start_goggles(state, 0x36, false, true, &weapon, false, start), 0u);  // switching
    EXPECT_EQ(state.last_request, 0x36);
    state.goggle_state = 2;
    EXPECT_EQ(start_goggles(state, 0x37, false, true, &weapon, true, start), 0u);
    EXPECT_EQ(state.last_request, 0x36);
    EXPECT_EQ(starts, 1);
}

TEST(GoggleCommands, ModeTwoAndBackHumOnceEach) {
    ItemTriggerState state;
    std::vector<GoggleCommand> commands;
    GoggleRecord goggles;
    goggles.id = 4;
    goggles.flag_a = goggles.flag_b = 1;
    goggles.mode = 2;
    goggles.data = {7};
    goggle_commands_on_mode(state, goggles, commands);
    // Repeating the same mode must queue nothing. The eight commands expected below are four for
    // entering mode 2 and four for going back to 1, so the hum is switched once in each direction.
    goggle_commands_on_mode(state, goggles, commands);
    goggles.mode = 1;
    goggle_commands_on_mode(state, goggles, commands);
    EXPECT_EQ(commands, (std::vector<GoggleCommand>{{3, 2, 0, {}},
                                                    {4, 0, 0, {}},
                                                    {5, 0, 0, {}},
                                                    {6, kGoggleHumValue, 0, {}},
                                                    {3, 1, 0, {}},
                                                    {4, 1, 0, {}},
                                                    {5, 1, 0, {}},
                                                    {7, kGoggleHumValue, 0, {}}}));

    commands.clear();
    state.goggle_state = 2;
    goggles.mode = 3;
    goggle_commands_on_change(state, goggles, true, commands);
    EXPECT_EQ(state.goggle_mode_override, 3);
    EXPECT_EQ(commands, (std::vector<GoggleCommand>{
                            {0, 3, 1, {}}, {1, 6, 1, {}}, {2, kGoggleViewValue, 0, goggles.data}}));
    commands.clear();
    // With an id of -1 the override and the mode both drop to 0 and the command of kind 1
    // disappears, but the view command still goes out with the record's data.
    goggles.id = -1;
    goggle_commands_on_change(state, goggles, true, commands);
    EXPECT_EQ(state.goggle_mode_override, 0);
    EXPECT_EQ(state.goggle_mode, 0);
    EXPECT_EQ(commands,
              (std::vector<GoggleCommand>{{0, 0, 1, {}}, {2, kGoggleViewValue, 0, goggles.data}}));
}

TEST(ThrowRamps, RiseToTheirTopAtOne) {
    EXPECT_EQ(throw_ramp_a(0.0f), 0.1f);
    // Written as the same sum as the ramp's because the comparison is exact, and a plain 0.7f may
    // differ in the last bit. An input of 5 is held at the value for 1.
    EXPECT_EQ(throw_ramp_a(5.0f), 0.1f + (0.7f - 0.1f));
    // Halfway up is 5 + 95 * 0.5 = 52.5, so the ramp is linear between 5 and 100.
    EXPECT_EQ(throw_ramp_b(0.5f), 5.0f + 95.0f * 0.5f);
    EXPECT_EQ(throw_ramp_b(2.0f), 100.0f);
    EXPECT_EQ(error_of([] { throw_ramp_a(std::numeric_limits<float>::quiet_NaN()); }),
              "Actor throw: nonfinite arithmetic");
}

}  // namespace actor_throws_test
