// The presentation's plain rules: notice wrapping, capture names, the screen
// capture schedule and the loop profile on a made-up clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

#include "frame_overlay.h"
#include "frontend_present.h"

namespace tovik {
namespace frontend_present_test {

TEST(FrontendNotices, WrapAtTheLastSpaceWithinTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::vector<std::string> lines;
    };
    // The space at a break is dropped from both lines. With a limit of 20, "PLAYER ONE HAS LEFT"
    // is 19 characters and adding " THE" would make 23, so the break comes after LEFT. A space
    // right after the 20th character still lets the full 20 stand. Without a space the text is cut
    // at the limit: 200 becomes 96, 96 and 8.
    const Case cases[] = {
        {"fits", "HOST LEFT", 20, {"HOST LEFT"}},
        {"at a space", "PLAYER ONE HAS LEFT THE GAME NOW", 20, {"PLAYER ONE HAS LEFT", "THE GAME NOW"}},
        {"no space", std::string(200, 'X'), 96,
         {std::string(96, 'X'), std::string(96, 'X'), std::string(8, 'X')}},
        {"space at the limit", std::string(20, 'A') + " B", 20, {std::string(20, 'A'), "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<ConnectionNotice> notices{{c.text, 10}};
        EXPECT_EQ(wrap_notice_lines(notices, c.limit), c.lines);
    }
}

// A slot refused in LAN or online play is told apart by its kind, and every
// sign of its notice is one the overlay's font draws (a sign it lacks leaves
// a hole in the sentence).
TEST(FrontendNotices, ARefusedSlotSaysWhyInSignsTheOverlayDraws) {
    struct Case {
        std::int32_t slot;
        const char* says;
    };
    // Slots 20 and -1 share the general sentence, so a slot with no reason of its own, even a
    // negative one, still gets a notice.
    const Case cases[] = {
        {2, "THIS LEVEL IS NOT OPEN TO THE AGENT YET"},
        {0, "--UNLOCK-ALL-LEVELS"},
        {16, "HOSTED OR JOINED"},
        {23, "TRAINING IS PLAYED ALONE"},
        {20, "THIS SLOT IS NOT OPEN"},
        {-1, "THIS SLOT IS NOT OPEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const std::string text = refused_slot_notice(c.slot);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        for (const char sign : text) {
            // A space rightly draws no text pixels, so it would fail the count below.
            if (sign == ' ') continue;
            // Each sign is drawn alone, so that one the font lacks cannot hide behind the pixels
            // of its neighbours.
            const OverlayImage image = rasterize_overlay_text({std::string(1, sign)}, 1);
            EXPECT_NE(std::count(image.pixels.begin(), image.pixels.end(), overlay_text), 0)
                << "the overlay draws no '" << sign << "'";
        }
    }
}

TEST(FrontendNotices, EveryNoticeOfAFramePrintsAndTheQueueKeepsTheThreeNewest) {
    struct Case {
        const char* name;
        std::vector<std::string> earlier;  // queued at frame 5
        std::vector<std::string> now;      // given up at frame 40
        std::vector<std::string> queued;
    };
    // Printing and queueing differ: with five notices in one frame all five lines are printed, but
    // only C, D and E stay queued. A frame without notices leaves the queue as it was.
    const Case cases[] = {
        {"two at once", {}, {"A", "B"}, {"A", "B"}},
        {"a fourth drops the oldest", {"A", "B", "C"}, {"D"}, {"B", "C", "D"}},
        {"five in one frame", {}, {"A", "B", "C", "D", "E"}, {"C", "D", "E"}},
        {"none", {"A"}, {}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<ConnectionNotice> queue;
        std::ostringstream ignored;
        // Fills the queue through the same function, with its lines sent to a stream that is not
        // checked, so that only frame 40's output is compared.
        show_connection_notices(queue, c.earlier, 5, ignored);
        std::ostringstream out;
        show_connection_notices(queue, c.now, 40, out);
        std::string expected;
        for (const std::string& text : c.now)
            expected += "Front end: connection notice shown (port-only, 132on2f) at front-end frame 40: " + text + "\n";
        EXPECT_EQ(out.str(), expected);
        std::vector<std::string> texts;
        for (const ConnectionNotice& notice : queue) texts.push_back(notice.text);
        EXPECT_EQ(texts, c.queued);
        if (!c.now.empty()) {
            // The last frame is the frame of showing plus 480, here 40 + 480 = 520.
            EXPECT_EQ(queue.back().last_frame, 520);  // shown for 480 frames
        }
    }
}

// The widths are minimums: at least two digits for the index and five for the frame. Longer
// numbers grow instead of being cut, so 100 and 123456 keep names of their own.
TEST(FrontendCaptures, NamesKeepEveryDigit) {
    EXPECT_EQ(capture_file_name(0, "TITLESCR", 45), "00_TITLESCR_f00045.bmp");
    EXPECT_EQ(capture_file_name(100, "FRAME", 7), "100_FRAME_f00007.bmp");
    EXPECT_EQ(capture_file_name(3, "MOVIE_INTRO", 123456), "03_MOVIE_INTRO_f123456.bmp");
    EXPECT_EQ(window_capture_file_name(9), "window_f00009.bmp");
    EXPECT_EQ(window_capture_file_name(100000), "window_f100000.bmp");
}

TEST(FrontendCaptures, ScreensAreCaptured45FramesAfterAChangeAnd180ForMovies) {
    FrontendPresenter presenter(nullptr, {});
    struct Step {
        std::int64_t frame;
        const char* name;
    };
    // Noting the same name again does not restart the wait: TITLESCR from 150 is due at 195
    // despite the note at 160. STATE5 stands from 300 to 400, well past 345, and yet is not
    // captured. The title's return at 420 counts as a new change, due at 465.
    const Step steps[] = {{1, "STATE0"}, {2, "MOVIE_LOGO"}, {100, "MOVIE_LOGO"}, {150, "TITLESCR"},
                          {160, "TITLESCR"}, {300, "STATE5"}, {400, "AGENTOPN"}, {420, "TITLESCR"}};
    std::vector<std::pair<std::int64_t, std::string>> due;
    std::size_t next = 0;
    for (std::int64_t n = 1; n <= 600; ++n) {
        // The name is noted before the capture is asked for in the same frame, and next moves on
        // only when its step is used.
        if (next < std::size(steps) && steps[next].frame == n) presenter.note_screen_name(steps[next++].name, n);
        if (auto name = presenter.due_screen_capture(n)) due.emplace_back(n, *name);
    }
    // The movie changed to the title at 150, before its 182: no movie capture.
    // The title at 420 replaces the agent screen, due at 445 instead.
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{195, "TITLESCR"}, {465, "TITLESCR"}};
    EXPECT_EQ(due, expected);

    // A new presenter, with nothing pending from the run above. The movie noted at 10 is not due
    // at 55, where another screen would be, but at 10 + 180 = 190.
    FrontendPresenter movie(nullptr, {});
    movie.note_screen_name("MOVIE_LOGO", 10);
    EXPECT_FALSE(movie.due_screen_capture(55));
    EXPECT_EQ(movie.due_screen_capture(190), "MOVIE_LOGO");
}

TEST(FrontendProfileTest, SlowWorkPrintsOneLineWithoutTheSmallSteps) {
    auto now = std::chrono::steady_clock::time_point{};
    FrontendProfile profile;
    profile.threshold_ms = 16.0;
    // The clock and the disc counters are read through references, so moving the local values
    // inside a step is what the profile measures as time and reads.
    profile.clock = [&] { return now; };
    FrontendProfile::DiscReads reads;
    profile.disc_reads = [&] { return reads; };

    ::testing::internal::CaptureStdout();
    profile.begin_frame();
    {
        // A step is timed from its construction to the end of its block, so the braces decide what
        // is counted under each name.
        const ProfileStep session(&profile, "session");
        now += std::chrono::milliseconds(18);
        // Two reads of 4096 bytes in 0.002 seconds show up as 2.00 reads, 4.00 KiB and 2.00 ms.
        reads = {2, 4096, 0.002};
    }
    {
        const ProfileStep tiny(&profile, "uploads");
        // 0.04 ms is too small for the frame's line but still enters the pass totals, as "uploads
        // 0.0/1".
        now += std::chrono::microseconds(40);
    }
    {
        const ProfileStep present(&profile, "present");
        now += std::chrono::milliseconds(5);
    }
    // Time outside any step still counts as work, while the present step does not: 18 + 0.04 + 2
    // gives 20.04 ms, without the 5 ms of present. That is over the threshold of 16, so the frame
    // gets its line.
    now += std::chrono::milliseconds(2);
    profile.end_frame(12, "TITLESCR");
    // A quick frame prints nothing.
    profile.begin_frame();
    // 3 ms stays under the threshold, but the frame still counts in the pass: 2 iterations and
    // 20.04 + 3, printed as 23.0 ms of work.
    now += std::chrono::milliseconds(3);
    profile.end_frame(13, "TITLESCR");
    profile.report_pass(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Front end profile (port-only): frame 12 TITLESCR work 20.04 ms: disc_KiB 4.00 disc_read 2.00 "
              "disc_reads 2.00 present 5.00 session 18.00\n"
              "Front end profile (port-only) pass 0: 2 iterations, 1 over 16.0 ms, worst 20.0 ms; totals (ms / "
              "calls): (work) 23.0/0 disc_read 2.0/1 present 5.0/1 session 18.0/1 uploads 0.0/1\n");
    // Reporting a pass also starts the next one, so the count is back at 0.
    EXPECT_EQ(profile.iterations, 0u);

    // Off: steps do nothing.
    FrontendProfile off;
    { const ProfileStep step(&off, "draw"); }
    // With no threshold set, a step must leave no entry at all, not even one of zero time.
    EXPECT_TRUE(off.totals.empty());
}

}  // namespace frontend_present_test
}  // namespace tovik
