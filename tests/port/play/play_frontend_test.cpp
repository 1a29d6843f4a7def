/*
 * Converts command-line PlayOptions into the FrontendOptions the front end takes, and checks the
 * result field by field. One set of options has a script and frame lists, the next has a hidden
 * window with pacing requested, and the last is all defaults.
 */
#include "play_frontend.h"

#include <gtest/gtest.h>

namespace play_frontend_test {

TEST(PlayFrontendOptions, FilledFromTheCommandLine) {
    tovik::play::PlayOptions o;
    o.iso = L"local/d.iso";
    o.frontend_hidden = true;
    o.frontend_script = L"local/s.txt";
    // Negative frames are dropped on the way, so only 3 and 7 arrive. For the Alt+Enter list this
    // also keeps -4 from wrapping to a huge unsigned frame number.
    o.frontend_capture_frame = {-1, 7, 3};
    o.frontend_test_alt_enter = {-4, 9};
    o.frontend_test_minimize = tovik::play::FrameSpan{5, 20};
    o.frontend_card_sim = "nocard";
    o.test_audio_device = "0:absent";
    const tovik::FrontendOptions f = tovik::play::play_frontend_options(o);
    EXPECT_EQ(f.iso, std::filesystem::path("local/d.iso"));
    EXPECT_EQ(f.card_folder, std::filesystem::path("local/frontend_card"));
    EXPECT_TRUE(f.hidden);
    EXPECT_TRUE(f.audio);  // only --hidden turns the output off
    EXPECT_FALSE(f.frame_pacing);  // a script paces nothing
    EXPECT_TRUE(f.vsync);
    EXPECT_EQ(f.capture_frames, (tovik::FrontendFrames{3, 7}));
    EXPECT_EQ(f.alt_enter_frames, std::vector<std::uint64_t>{9});
    EXPECT_EQ(f.minimize_frame, 5);
    EXPECT_EQ(f.minimize_frames, 20);
    // No close frame was given, and -1 stands for that.
    EXPECT_EQ(f.close_frame, -1);
    EXPECT_EQ(f.card_simulation, "nocard");
    EXPECT_EQ(f.audio_device_test, "0:absent");

    tovik::play::PlayOptions window;
    // This is a different flag from frontend_hidden above, which hides the window but leaves the
    // audio on.
    window.hidden = true;
    window.frame_pacing = true;
    const tovik::FrontendOptions g = tovik::play::play_frontend_options(window);
    EXPECT_FALSE(g.audio);
    EXPECT_TRUE(g.frame_pacing);  // given on the command line
    EXPECT_TRUE(tovik::play::play_frontend_options({}).frame_pacing);
}

}  // namespace play_frontend_test
