/*
 * Checks the set-up line for the mission time cues and the script calls that start the global and
 * personal timers. The tests drive LevelMissionTimers over a HUD whose timer host has no widgets,
 * so a started timer shows only in the host's update fields and in the text written to a shared
 * stream. Calls that need something the fixture leaves out must stop with an error, whose text is
 * compared.
 */
#include "level_mission_timers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "gui_decor_assets.h"

namespace level_mission_timers_test {

using tovik::test::error_of;

// The timers over a HUD without timer widgets and without a script host.
struct Timers {
    // Declared first so that it is destroyed last: the timer host and the timers both keep a
    // pointer to it.
    std::ostringstream out;
    tovik::play::LevelHud hud;
    tovik::play::LevelMissionTimers timers;
    // The pointers set here refer to this object's own members, so a Timers has to stay where it
    // was built.
    Timers() {
        hud.timers = std::make_unique<tovik::play::PlayHudTimerHost>();
        hud.timers->out = &out;
        timers.hud = &hud;
        timers.out = &out;
        timers.player_object = 0x00010001;
    }
};

TEST(LevelMissionTimers, TheSetUpLineNamesTheParTimeOrWhyThereIsNone) {
    EXPECT_EQ(tovik::play::mission_time_cues_line(nullptr),
              "Mission time cues: not run (00244fa0's head reads the objective manager 00225cd0; "
              "needs --mission-scripts)");
    struct Case {
        std::optional<std::int32_t> par;
        std::string reason;
        std::string line;
    };
    // Without a par time the stored reason is printed, and an empty reason falls back to the
    // missing AWARDS rows.
    for (const Case& c :
         {Case{300, "", "Mission time cues: 00244fa0 head hosted (par 300 s, cue 0)"},
          Case{std::nullopt, "HOG member not found: PARTS.PRN",
               "Mission time cues: 00244fa0 head hosted (par unavailable: HOG member not found: "
               "PARTS.PRN, cue 0)"},
          Case{std::nullopt, "",
               "Mission time cues: 00244fa0 head hosted (par unavailable: no AWARDS level rows, "
               "cue 0)"}}) {
        Timers t;
        t.timers.cues.par_time_seconds = c.par;
        t.timers.cues.par_time_reason = c.reason;
        EXPECT_EQ(tovik::play::mission_time_cues_line(&t.timers), c.line);
    }
}

// The global timer starts from the HUD clock; the personal timer is the
// local player's only; a key needs the scripts' localization.
TEST(LevelMissionTimers, ScriptTimersReachTheHudsValueTimers) {
    Timers t;
    tovik::HudUpdateFields& fields = t.hud.timers->update_fields;
    // An end is the clock plus the duration: 2.5 + 10 = 12.5 and 2.5 + 4 = 6.5, which floats hold
    // exactly, so EXPECT_EQ is enough.
    fields.clock = 2.5f;
    t.hud.timers->frame = 75;
    t.timers.global_timer(10.0f, std::nullopt);
    EXPECT_EQ(fields.global.end, 12.5f);
    // 0x00010002 is 65538, not the player's 0x00010001, so the call only writes its line.
    t.timers.personal_timer(0x00010002, 4.0f, std::nullopt);
    EXPECT_EQ(fields.personal.end, 0.0f);
    t.timers.personal_timer(0x00010001, 4.0f, std::nullopt);
    EXPECT_EQ(fields.personal.end, 6.5f);
    EXPECT_EQ(t.out.str(),
              "StartGlobalTimer at frame 75: HUD timer +6c4 10 s, clock 2.5 -> end 12.5 (00245560; "
              "no timer widgets, nothing drawn)\n"
              "SetPersonalTimer ignored for non-player GOBJ 65538 (00267860: no active player "
              "controller)\n"
              "SetPersonalTimer at frame 75: HUD timer +6ac 4 s, clock 2.5 -> end 6.5 (00267860 -> "
              "00244ee0; no timer widgets, nothing drawn)\n");
    EXPECT_EQ(error_of([&] { t.timers.global_timer(1.0f, std::string("L_TIMER")); }),
              "00245560: StartGlobalTimer's GetString 003fdb50 needs the localization");
    EXPECT_EQ(error_of([&] { t.timers.personal_timer(0x00010001, 1.0f, std::string("L_TIMER")); }),
              "00267860: personal timer key without localization");
    // The expiry goes to the player's script, which needs the mission host.
    EXPECT_EQ(error_of([&] { t.hud.timers->timer_expired(1, 0); }),
              "unhosted(0x244d10): TimerExpiredMsg without the mission scripts");
    // A default-built LevelMissionTimers has no hud, so there is no host to start the timer on.
    EXPECT_EQ(error_of([&] {
                  tovik::play::LevelMissionTimers bare;
                  bare.global_timer(1.0f, std::nullopt);
              }),
              "The mission timers need the HUD's timer host");
}

}  // namespace level_mission_timers_test
