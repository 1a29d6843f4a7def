/*
 * Drives the game-flow state machine one step at a time against a fake host that logs each request
 * and plays movies as simple countdowns. A test sets the starting state and inputs in a Flow,
 * calls step with the pad bits, and then checks the new state, the log and the movies started.
 * Movies play in state 13, where previous tells the flow what to do once they end, so many tests
 * call play_out to get past it. One step can pass through several states, which is why the
 * expected state is often not the next one.
 */
#include "game_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace game_flow_test {

using tovik::GameFlowInputs;
using tovik::GameFlowState;
using tovik::GameFlowVideo;
using tovik::test::error_of;

// Records what the flow asked for; a movie plays for a set number of steps.
class FlowHost : public tovik::GameFlowHost {
public:
    // The log in call order, for tests that check a sequence. counts holds the totals by name, so
    // clearing this list leaves the totals standing.
    std::vector<std::string> calls;
    std::vector<std::string> movies;
    std::int32_t demo_count = 1;
    std::uint16_t random = 0;
    // The length given to each new movie. play_movie copies it to frames_left, so changing it has
    // no effect on a movie already running.
    int movie_frames = 3;
    int frames_left = 0;
    bool skip_forbidden = false;
    // Byte 0 forbids skipping and byte 1 asks for a stop. The flow receives a pointer to this cell
    // and shares it with the host.
    tovik::GameFlowMovieCell cell{};
    std::map<std::string, int> counts;

    void call(const std::string& name) {
        calls.push_back(name);
        ++counts[name];
    }
    void routine_001694b0() override { call("flow_boot"); }
    void set_video_mode(const tovik::GameFlowVideoRequest& m) override {
        call("video " + std::to_string(m.flags));
    }
    void routine_00165950() override { call("video_applied"); }
    void init_canvas_and_fonts(std::int32_t) override { call("canvas"); }
    void show_splash(std::int32_t show) override { call("splash " + std::to_string(show)); }
    void splash_step(const std::string&) override { call("splash_step"); }
    void boot_init() override { call("boot_init"); }
    std::int32_t enter_front_end() override { call("enter"); return 60; }
    void front_end_frame() override { call("frame"); }
    void mark_gui_stepped() override { call("stepped"); }
    void routine_0037e320() override { call("idle"); }
    void clear_schedules() override { call("clear_schedules"); }
    void unload_level() override { call("unload_level"); }
    void routine_003c8c70() override { call("level_prepare"); }
    void routine_003f9470() override { call("level_begin"); }
    void routine_002ca580() override { call("final"); }
    void routine_002c9420() override { call("pad_check"); }
    void leave_front_end(std::int32_t) override { call("leave"); }
    // Answers no the first time and yes from the second on. call raises the count before it is
    // compared, and without that the flow's wait for the loading screen would not end.
    bool loading_screen_done() override { call("ready"); return counts["ready"] >= 2; }
    void reset_pads() override { call("reset_pads"); }
    float frame_seconds() override { return 1.0F / 60.0F; }
    bool movie_step(tovik::GameFlowMovieCell* movie) override {
        EXPECT_EQ(movie, &cell);
        // The stop request is looked at before the countdown, so a skipped movie ends at once
        // whatever frames are left.
        if (cell[1]) return false;  // stop requested
        // False means the movie is over. With movie_frames = 3 the calls return true, true, false,
        // and with 1 the first call already ends it.
        return --frames_left > 0;
    }
    void no_op_23() override { call("pause"); }
    void no_op_24() override { call("resume"); }
    void release_movie() override { call("release"); }
    void note_heap(std::int32_t) override {}
    void end_movie(std::int32_t) override { call("end_movie"); }
    void play_movie(GameFlowState& flow, const std::string& name) override {
        movies.push_back(name);
        // A fresh cell for each movie: a stop request left over from the last one would end the
        // new one on its first step.
        cell = {static_cast<std::uint8_t>(skip_forbidden ? 1 : 0), 0};
        frames_left = movie_frames;
        flow.movie = &cell;
    }
    void set_level_state(std::int32_t level, std::int32_t field, std::int32_t value) override {
        // The label in the log is not the method's name: this one logs as add_level_state, and
        // level_state below logs as set_level_state. Look-ups in counts have to use the labels.
        call("add_level_state " + std::to_string(level) + "," + std::to_string(field) + "," +
             std::to_string(value));
    }
    std::int32_t level_state(std::int32_t level, std::int32_t, std::int32_t, std::int32_t) override {
        call("set_level_state " + std::to_string(level));
        return 0;
    }
    std::int32_t demo_count_1302f0() override { return demo_count; }
    std::uint16_t timer_word() override { return random; }
    bool always_true() override { call("queue_ready"); return true; }
    void no_op_34() override { call("queue_done"); }
};

struct Flow {
    GameFlowState state;
    GameFlowInputs inputs;
    GameFlowVideo video;
    FlowHost host;
    void step(std::uint16_t pad = 0) { tovik::game_flow_step(state, inputs, video, host, pad); }
    // Steps until the flow leaves state 13 (bounded).
    void play_out(std::uint16_t pad = 0) {
        // The limit keeps a movie that does not end from hanging the run. If it is reached, the
        // state is still 13 and the caller's check of the state fails.
        for (int i = 0; i < 100 && state.state == 13; ++i) step(pad);
    }
};

TEST(GameFlow, BootPlaysTheIntroThenEntersTheFrontEnd) {
    Flow f;
    // No state is set first, so this also fixes the starting state of a new GameFlowState.
    f.step();  // state 9: waits for the loading screen, then the intro
    EXPECT_EQ(f.host.counts["ready"], 2);
    EXPECT_EQ(f.host.movies, std::vector<std::string>{"INTRO.MVX"});
    EXPECT_EQ(f.state.state, 13);
    EXPECT_EQ(f.state.previous, 9);
    EXPECT_EQ(f.host.calls.back(), "video_applied");
    EXPECT_EQ(f.host.calls[f.host.calls.size() - 2], "video 9");  // flags 0 | 0x8 | 0x1
    f.play_out();
    EXPECT_EQ(f.state.state, 1);
    EXPECT_EQ(f.state.previous, 13);
    EXPECT_EQ(f.host.counts["end_movie"], 1);
    EXPECT_EQ(f.host.counts["leave"], 1);
    // Only the log is emptied, so that the list below can be compared from its first entry.
    f.host.calls.clear();
    f.step();  // boot, splash, front-end entry and the first front-end frame in one call
    // The order matters as much as the calls: the video mode is applied before the canvas is made,
    // and the splash is up before boot_init runs.
    const std::vector<std::string> boot = {"flow_boot", "video 0", "video_applied", "canvas", "splash 1",
                                           "boot_init", "enter", "frame", "stepped", "idle"};
    EXPECT_EQ(f.host.calls, boot);
    EXPECT_EQ(f.state.state, 2);
}

TEST(GameFlow, AttractMoviesNeverRepeatBackToBack) {
    struct Case {
        std::int32_t count;
        bool all_intro;
    };
    for (const Case c : {Case{2, false}, Case{3, false}, Case{1, true}}) {
        // One Flow serves all 24 rounds, because the flow has to remember the last movie between
        // them. Only the state is put back to 7.
        Flow f;
        f.host.demo_count = c.count;
        std::string last;
        for (int round = 0; round < 24; ++round) {
            // 7919 leaves 4 when divided by 5, so the words run 0, 4, 3, 2, 1 and start again.
            f.host.random = static_cast<std::uint16_t>(round * 7919 % 5);  // repeats often
            f.state.state = 7;
            f.step();
            f.play_out();
            ASSERT_EQ(f.state.state, 1);
            const std::string played = f.host.movies.back();
            if (c.all_intro) {
                EXPECT_EQ(played, "INTRO.MVX");
            } else {
                // last is empty in the first round, so that comparison passes whatever movie is
                // chosen.
                EXPECT_NE(played, last) << "count " << c.count << " round " << round;
            }
            last = played;
        }
    }
}

TEST(GameFlow, RefusalsLeaveTheStateAlone) {
    Flow zero;
    // The count serves as a divisor when a movie is picked, so zero has to be refused before the
    // division and before the state changes.
    zero.host.demo_count = 0;
    zero.state.state = 7;
    EXPECT_EQ(error_of([&] { zero.step(); }), "Game flow 001301d0: a DEMOnn count <= 0 (div) is not hosted");
    EXPECT_EQ(zero.state.state, 7);

    Flow empty;
    empty.state.state = 4;
    EXPECT_EQ(error_of([&] { empty.step(); }), "Game flow: a GUI movie-list name is missing");

    Flow short_list;
    short_list.state.state = 8;
    short_list.inputs.movie_list = {"A"};
    // The queue asks for two names and the list holds one, so the missing second name is what gets
    // refused.
    short_list.inputs.queue_count = 2;
    EXPECT_EQ(error_of([&] { short_list.step(); }), "Game flow: a GUI movie-list name is missing");

    Flow scale;
    scale.state.state = 1;
    scale.state.video_scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { scale.step(); }), "Game flow: a video scale outside the cvt.w.s range is not hosted");
    // 2.0e7 would itself fit a 32-bit integer, so the limit on the scale is tighter than the
    // integer range alone.
    scale.state.video_scale = 2.0e7F;
    EXPECT_EQ(error_of([&] { scale.step(); }), "Game flow: a video scale outside the cvt.w.s range is not hosted");

    Flow foreign;
    foreign.state.state = 12;
    // Two bytes above 0x7F, then LN. The second escape stops at L because that is no hex digit; a
    // letter from A to F there would be read as part of it.
    foreign.state.level_name = "\xC3\xB6LN";
    EXPECT_EQ(error_of([&] { foreign.step(); }), "Game flow 00128e80: a byte >= 0x80 is not hosted");
}

TEST(GameFlow, GuiListQueuesSixteenAndPlaysThemInOrder) {
    Flow f;
    f.state.state = 4;
    for (int i = 0; i < 17; ++i) f.inputs.movie_list.push_back("M" + std::to_string(i));
    // One more name than the queue takes: M0 to M15 are queued and M16 is dropped without an
    // error.
    f.inputs.queue_count = 17;
    f.host.movie_frames = 1;
    f.step();
    EXPECT_EQ(f.state.state, 13);
    // State 4 hands over to state 8 within the same step, so 8 is the state on record when the
    // movies begin.
    EXPECT_EQ(f.state.previous, 8);
    EXPECT_EQ(f.state.queued, 16);
    EXPECT_TRUE(f.host.movies.empty());  // queued, none started yet
    f.play_out();
    ASSERT_EQ(f.host.movies.size(), 16U);
    EXPECT_EQ(f.host.movies.front(), "M0.MVX");
    EXPECT_EQ(f.host.movies.back(), "M15.MVX");
    EXPECT_EQ(f.host.counts["queue_done"], 1);
    EXPECT_EQ(f.state.queue_active, 0);
    EXPECT_EQ(f.state.state, 1);
}

TEST(GameFlow, EndOfLevel) {
    struct Case {
        std::string level;
        std::int32_t index;
        std::vector<std::string> movies;
        int level_states;
    };
    // The last two rows use indexes outside the range of levels that are recorded. The movie still
    // plays, but no level state is written.
    const Case cases[] = {
        {"TORONTO1", 3, {"TORONTO1_EOL.MVX"}, 1},
        {"ukraine", 4, {"ENDING.MVX"}, 1},  // no end movie: the GUI list plays instead
        {"TORONTO1", 17, {"TORONTO1_EOL.MVX"}, 0},
        {"TORONTO1", -1, {"TORONTO1_EOL.MVX"}, 0},
    };
    for (const Case& c : cases) {
        Flow f;
        f.state.state = 12;
        f.state.level_name = c.level;
        f.inputs.level_index = c.index;
        // The list is filled in every case, yet a level with an end movie of its own plays that
        // one alone.
        f.inputs.movie_list = {"ENDING"};
        f.inputs.queue_count = 1;
        f.step();
        EXPECT_EQ(f.state.previous, 8) << c.level;
        f.play_out();
        EXPECT_EQ(f.host.movies, c.movies) << c.level;
        // Levels are recorded counting from 1, so index 3 is looked up as 4. A label that was
        // never logged reads as 0, which is what the out-of-range rows expect.
        EXPECT_EQ(f.host.counts["add_level_state " + std::to_string(c.index + 1) + ",6,2"], c.level_states);
        EXPECT_EQ(f.host.counts["set_level_state " + std::to_string(c.index + 1)], c.level_states);
        EXPECT_EQ(f.state.state, 1) << c.level;
    }
}

TEST(GameFlow, CrossSkipsOnlyAfterItWasReleased) {
    Flow f;
    // Long enough that the movie cannot end by itself in the few steps below, so leaving state 13
    // proves a skip.
    f.host.movie_frames = 50;
    f.state.state = 11;
    f.state.level_name = "TORONTO1";
    f.step(tovik::kGameFlowCross);  // held when the movie starts
    EXPECT_EQ(f.host.movies, std::vector<std::string>{"TORONTO1_SOL.MVX"});
    for (int i = 0; i < 5; ++i) f.step(tovik::kGameFlowCross);
    EXPECT_EQ(f.state.state, 13);  // still playing
    // The release arms the skip. Without this step the button would still count as the press that
    // was held when the movie began.
    f.step(0);
    f.step(tovik::kGameFlowCross);
    EXPECT_EQ(f.state.state, 14);  // the start-of-level movie leads to play
    EXPECT_EQ(f.host.counts["reset_pads"], 1);

    Flow locked;
    locked.host.movie_frames = 10;
    locked.host.skip_forbidden = true;
    locked.state.state = 9;
    locked.step();
    // The pad alternates between released and pressed, a sequence that would skip an unlocked
    // movie. At most six of its ten frames pass, so it has not ended by itself either.
    for (int i = 0; i < 5; ++i) locked.step(i % 2 ? tovik::kGameFlowCross : 0);
    EXPECT_EQ(locked.state.state, 13);  // byte 0 forbids the skip
}

TEST(GameFlow, LevelStartRequests) {
    struct Case {
        std::array<std::uint8_t, 5> requests;
        std::uint8_t state, l1, l3;
    };
    // The third request outranks the first two: adding it to the first row changes the outcome
    // from state 5 to 14. The last request alone leads to the start-of-level movie.
    const Case cases[] = {
        {{1, 1, 0, 0, 1}, 5, 1, 1},
        {{1, 1, 1, 0, 1}, 14, 1, 0},
        {{0, 0, 0, 1, 1}, 14, 0, 0},
        {{0, 0, 0, 0, 1}, 13, 0, 0},  // 11: the start-of-level movie begins in the same step
    };
    for (const Case& c : cases) {
        Flow f;
        f.state.state = 3;
        // Preset to 1 so that the last two rows can show it being cleared.
        f.state.level_start1 = 1;
        f.state.level_name = "TORONTO1";
        f.inputs.requests = c.requests;
        f.step();
        EXPECT_EQ(f.state.state, c.state);
        EXPECT_EQ(f.state.level_start1, c.l1);
        EXPECT_EQ(f.state.level_start3, c.l3);
        EXPECT_EQ(f.host.counts["unload_level"], 1);
        // The step that leaves state 3 skips the idle routine but still unloads the level once.
        EXPECT_EQ(f.host.counts["idle"], 0);
    }
}

TEST(GameFlow, DemoCount) {
    const std::vector<std::string> disc = {"INTRO.MVX", "DEMO01.MVX", "DEMO02.MVX", "DEMO04.MVX"};
    auto exists = [&](const std::string& name) {
        return std::find(disc.begin(), disc.end(), name) != disc.end();
    };
    // -1 stands for not counted yet. Any other value is returned without asking the disc again.
    std::int32_t cache = -1;
    // DEMO01 and DEMO02 come before the gap and the result is one more than those two. DEMO04,
    // beyond the gap, adds nothing.
    EXPECT_EQ(tovik::count_demo_movies(cache, true, exists), 3);  // DEMO03 missing ends the run
    EXPECT_EQ(cache, 3);
    EXPECT_EQ(tovik::count_demo_movies(cache, false, exists), 3);  // cached
    std::int32_t none = -1;
    // With false and nothing cached the answer is 0 even though the disc has movies, and that 0 is
    // cached as well.
    EXPECT_EQ(tovik::count_demo_movies(none, false, exists), 0);
    EXPECT_EQ(none, 0);
    // The number is padded to two digits, and a longer one is written in full, not cut.
    EXPECT_EQ(tovik::demo_movie_file(7), "DEMO07.MVX");
    EXPECT_EQ(tovik::demo_movie_file(123), "DEMO123.MVX");
}

TEST(GameFlow, MovieControl) {
    struct Case {
        std::uint8_t a, b, c;
        bool ended;
        std::uint32_t result;
        std::uint8_t b_after, c_after;
    };
    using namespace tovik;
    // A request in b is taken once: b comes back as 0 and the result carries kMovieRequestTaken.
    // When c is already 1, as in the last row, the result is 0 and b keeps its request.
    const Case cases[] = {
        {0, 0, 0, false, kMovieKeepPlaying | kMovieAdvance, 0, 0},
        {0, 0, 0, true, kMovieStop, 0, 1},
        {1, 0, 0, true, kMovieKeepPlaying, 0, 0},
        {0, 1, 0, false, kMovieKeepPlaying | kMovieAdvance | kMovieStop | kMovieRequestTaken, 0, 0},
        {0, 1, 0, true, kMovieKeepPlaying | kMovieStop | kMovieRequestTaken, 0, 0},
        {0, 1, 1, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // Working copies, because the step writes through its parameters and the table is const.
        std::uint8_t a = c.a, b = c.b, s = c.c;
        EXPECT_EQ(movie_control_step(a, b, s, c.ended), c.result);
        EXPECT_EQ(b, c.b_after);
        EXPECT_EQ(s, c.c_after);
    }
    EXPECT_TRUE(game_flow_name_equals("Idle", "IDLE"));
    // Letter case is ignored but length is not, so a name that merely begins with the other one
    // does not match.
    EXPECT_FALSE(game_flow_name_equals("IDLE2", "IDLE"));
}

}  // namespace game_flow_test
