// The display keys of the settings file: accepted spellings, defaults, the
// last line of a key winning, the exact error of each key, the one-value
// readers and writers, and the process-wide values the parsed record fills.

#include "display_aspect.h"
#include "display_settings.h"
#include "error_text.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace tovik::display_settings_test {

using test::error_of;

// Settings lines are built as key and value pairs through from, parsed into one DisplaySettings
// record, and compared with the record expected. Bad values go the same way but must end in an
// exception whose text is fixed for each key. The one-value readers are checked apart: they return
// an empty optional for a bad value where the record parser throws, and the mode writers must give
// text that these readers take back. The last test pushes parsed records into process-wide values,
// so its fixture puts those values back afterwards.
constexpr auto from = &settings_test::settings_from;

TEST(DisplaySettings, DefaultsWithoutLinesAndOtherKeysIgnored) {
    // Key names are matched with their letter case, so Aspect counts as an unknown key. Were it
    // taken for aspect, its value bogus would throw instead of leaving the default.
    const DisplaySettings parsed =
        parse_display_settings(from({{"mods_folder", "x"}, {"Aspect", "bogus"}}));
    // Equality with DisplaySettings{} would still hold after someone changed a default, so the
    // literal values below pin the defaults themselves. Key code 114 is F3, counting from F1 at
    // 112.
    EXPECT_EQ(parsed, DisplaySettings{});
    EXPECT_EQ(parsed.aspect, kAspect43);
    EXPECT_EQ(parsed.fov, 100);
    EXPECT_EQ(parsed.frame_overlay_key, 114);
    EXPECT_TRUE(parsed.frame_overlay_key_set);
    EXPECT_TRUE(parsed.render_thread);
    EXPECT_EQ(parsed.worker_threads, -1);
    EXPECT_EQ(parsed.render_scale, 1.0f);
}

TEST(DisplaySettings, AcceptedValuesSetTheirField) {
    struct Case {
        const char* key;
        const char* value;
        DisplaySettings expected;
    };
    // Starts from a default record and changes one field, so a line that also disturbs some other
    // field fails the comparison. A row whose expected value is the default, such as
    // worker_threads auto with -1, proves just that the spelling is accepted.
    auto with = [](auto change) {
        DisplaySettings s;
        change(s);
        return s;
    };
    // Leading zeros are allowed within a fixed number of digits: hud_margin takes 07 as 7 and fov
    // takes 070 as 70, while the rejected rows further down hold 005 and 0100. Several spellings
    // may share one value, as 16:9 and 16x9 both give 3.
    const Case cases[] = {
        {"aspect", "pillarbox", with([](auto& s) { s.aspect = 0; })},
        {"aspect", "4x3", with([](auto& s) { s.aspect = 1; })},
        {"aspect", "strict", with([](auto& s) { s.aspect = 1; })},
        {"aspect", "stretch", with([](auto& s) { s.aspect = 2; })},
        {"aspect", "16:9", with([](auto& s) { s.aspect = 3; })},
        {"aspect", "16x9", with([](auto& s) { s.aspect = 3; })},
        {"hud_margin", "20", with([](auto& s) { s.hud_margin = 20; })},
        {"hud_margin", "07", with([](auto& s) { s.hud_margin = 7; })},
        {"fov", "070", with([](auto& s) { s.fov = 70; })},
        {"fov", "150", with([](auto& s) { s.fov = 150; })},
        {"movie_fill", "zoom", with([](auto& s) { s.movie_fill = true; })},
        {"movies", "bars", with([](auto& s) { s.movies = kMoviesBars; })},
        {"movies", "stretch", with([](auto& s) { s.movies = kMoviesStretch; })},
        {"render_scale", "0.25", with([](auto& s) { s.render_scale = 0.25f; })},
        {"render_scale", "4", with([](auto& s) { s.render_scale = 4.0f; })},
        {"render_scale", "1.3", with([](auto& s) { s.render_scale = 1.3f; })},
        {"frame_overlay", "1", with([](auto& s) { s.frame_overlay = true; })},
        {"tesk_performance", "1", with([](auto& s) { s.tesk_performance = true; })},
        {"render_thread", "0", with([](auto& s) { s.render_thread = false; })},
        {"worker_threads", "auto", with([](auto& s) { s.worker_threads = -1; })},
        {"worker_threads", "64", with([](auto& s) { s.worker_threads = 64; })},
        {"renderer", "vk", with([](auto& s) { s.renderer = 1; })},
        {"renderer", "dx11", with([](auto& s) { s.renderer = 0; })},
        {"gameplay_fps", "enhanced", with([](auto& s) { s.gameplay_fps = true; })},
        {"gameplay_fps", "30", with([](auto& s) { s.gameplay_fps = false; })},
        {"resolution", "scaled", with([](auto& s) { s.resolution = true; })},
        {"resolution", "640x448", with([](auto& s) { s.resolution = false; })},
        {"frame_overlay_key", "none", with([](auto& s) { s.frame_overlay_key_set = false; })},
        {"frame_overlay_key", "backspace", with([](auto& s) { s.frame_overlay_key = 8; })},
        {"frame_overlay_key", "F12", with([](auto& s) { s.frame_overlay_key = 123; })},
    };
    for (const Case& c : cases) {
        // Names the failing line in the output, since all rows share one assertion.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(parse_display_settings(from({{c.key, c.value}})), c.expected);
    }
}

TEST(DisplaySettings, LastLineOfAKeyWins) {
    // The two keys are interleaved, so the last line must win for each key by itself. F5 is code
    // 116, four after F1 at 112.
    const DisplaySettings parsed = parse_display_settings(from({{"aspect", "wide"},
                                                                {"frame_overlay_key", "none"},
                                                                {"aspect", "stretch"},
                                                                {"frame_overlay_key", "F5"}}));
    EXPECT_EQ(parsed.aspect, kAspectStretch);
    EXPECT_EQ(parsed.frame_overlay_key, 116);
    // The line with none clears this flag, which is kept apart from the key code. The later F5 has
    // to set it again, or the code would be stored while the overlay key still counted as unset.
    EXPECT_TRUE(parsed.frame_overlay_key_set);
}

TEST(DisplaySettings, RejectedValuesThrowTheKeysMessage) {
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    // The text depends on the key and never quotes the value. Note nan, which compares false with
    // both ends of a range, so a test for "below 0.25 or above 4" would let it through. The F key
    // with a huge number makes key_from_name throw its own out of range error, and here the key's
    // message must come out in its place.
    const Case cases[] = {
        {"aspect", "Wide", "port settings: aspect must be pillarbox, 4:3, stretch or wide"},
        {"aspect", "", "port settings: aspect must be pillarbox, 4:3, stretch or wide"},
        {"hud_margin", "21", "port settings: hud_margin must be a whole percent from 0 to 20"},
        {"hud_margin", "005", "port settings: hud_margin must be a whole percent from 0 to 20"},
        {"hud_margin", "-1", "port settings: hud_margin must be a whole percent from 0 to 20"},
        {"hud_margin", "", "port settings: hud_margin must be a whole percent from 0 to 20"},
        {"fov", "69", "port settings: fov must be a whole percent from 70 to 150"},
        {"fov", "151", "port settings: fov must be a whole percent from 70 to 150"},
        {"fov", "0100", "port settings: fov must be a whole percent from 70 to 150"},
        {"fov", "1e2", "port settings: fov must be a whole percent from 70 to 150"},
        {"movie_fill", "fill", "port settings: movie_fill must be bars or zoom"},
        {"movies", "zoom", "port settings: movies must be fill, bars or stretch"},
        {"render_scale", "0.2", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", "4.01", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", "1x", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", " 1", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", "nan", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", "inf", "port settings: render_scale must be a number from 0.25 to 4"},
        {"render_scale", "", "port settings: render_scale must be a number from 0.25 to 4"},
        {"frame_overlay", "on", "port settings: frame_overlay must be 0 or 1"},
        {"tesk_performance", "2", "port settings: tesk_performance must be 0 or 1"},
        {"render_thread", "true", "port settings: render_thread must be 0 or 1"},
        {"worker_threads", "65", "port settings: worker_threads must be auto or 0..64"},
        {"worker_threads", "Auto", "port settings: worker_threads must be auto or 0..64"},
        {"renderer", "opengl", "port settings: renderer must be d3d11 or vulkan"},
        {"renderer", "Vulkan", "port settings: renderer must be d3d11 or vulkan"},
        {"gameplay_fps", "120", "port settings: gameplay_fps must be native or 60"},
        {"resolution", "1080p", "port settings: resolution must be native or window"},
        {"frame_overlay_key", "F11",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
        {"frame_overlay_key", "MouseLeft",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
        {"frame_overlay_key", "Mouse5",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
        {"frame_overlay_key", "F99999999999999999920",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
        {"frame_overlay_key", "NoSuchKey",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
        {"frame_overlay_key", "None",
         "port settings: frame_overlay_key must be a keyboard key name (not F11) or none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A later good line does not hide the first bad one.
        EXPECT_EQ(error_of([&] {
                      // In the two aspect rows the good line has the same key as the bad one, so
                      // even a line that a later one would override is still checked.
                      parse_display_settings(from({{c.key, c.value}, {"aspect", "wide"}}));
                  }),
                  c.message);
    }
}

TEST(DisplaySettings, OneValueReadersAcceptTheSameValues) {
    // Results are optionals compared by value, which keeps a valid 0 or false apart from a refused
    // text. parse_renderer("d3d") must equal 0, for example, and an empty optional would not.
    EXPECT_EQ(parse_aspect("16x9"), kAspectWide);
    EXPECT_EQ(parse_aspect("WIDE"), std::nullopt);
    EXPECT_EQ(parse_hud_margin("20"), 20);
    EXPECT_EQ(parse_hud_margin("21"), std::nullopt);
    EXPECT_EQ(parse_fov("070"), 70);
    EXPECT_EQ(parse_fov("1000"), std::nullopt);
    EXPECT_EQ(parse_movie_fill("zoom"), true);
    EXPECT_EQ(parse_movie_fill("Zoom"), std::nullopt);
    EXPECT_EQ(parse_movies("fill"), kMoviesFill);
    EXPECT_EQ(parse_movies("none"), std::nullopt);
    EXPECT_EQ(parse_render_scale("1.5"), 1.5f);
    EXPECT_EQ(parse_render_scale("-1"), std::nullopt);
    // The spelling d3d is accepted although the error message for renderer names just d3d11 and
    // vulkan; dx11 and vk are further short forms.
    EXPECT_EQ(parse_renderer("d3d"), 0);
    EXPECT_EQ(parse_renderer("gl"), std::nullopt);
    EXPECT_EQ(parse_gameplay_fps("60"), true);
    EXPECT_EQ(parse_gameplay_fps("59"), std::nullopt);
    EXPECT_EQ(parse_resolution("window"), true);
    EXPECT_EQ(parse_resolution("Window"), std::nullopt);
}

TEST(DisplaySettings, WrittenValuesReadBack) {
    for (bool on : {false, true}) {
        // A round trip alone would also pass if writer and reader had both swapped their two
        // words, so the literal checks after the loop fix which word stands for which state.
        EXPECT_EQ(parse_gameplay_fps(gameplay_fps_value(on)), on);
        EXPECT_EQ(parse_resolution(resolution_value(on)), on);
    }
    EXPECT_EQ(gameplay_fps_value(true), "60");
    EXPECT_EQ(resolution_value(false), "native");
    const char* aspects[] = {"pillarbox", "4:3", "stretch", "wide"};
    // The array position is the mode id, so the order of the names matters. Id 3 is written as
    // wide even though 16:9 and 16x9 read as 3 too: there are several spellings to read but one to
    // write.
    for (int id = 0; id < 4; ++id) {
        EXPECT_EQ(aspect_value(id), aspects[id]);
        EXPECT_EQ(parse_aspect(aspect_value(id)), id);
    }
    const char* cutscenes[] = {"fill", "bars", "stretch"};
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(movies_value(id), cutscenes[id]);
        EXPECT_EQ(parse_movies(movies_value(id)), id);
    }
    // The ids tried lie just outside the valid ones, 4 after the aspects 0 to 3 and -1 before the
    // cutscene modes 0 to 2. Both must throw rather than index past a table of names.
    EXPECT_EQ(error_of([] { aspect_value(4); }), "Aspect value: no aspect mode has id 4.");
    EXPECT_EQ(error_of([] { movies_value(-1); }), "Cutscenes value: no cutscene mode has id -1.");
    struct Case {
        float scale;
        const char* text;
    };
    // Whole numbers lose the decimal point and no trailing zeros are written. The value 0.05 lies
    // below the 0.25 that render_scale accepts, so the formatter applies no range of its own.
    for (const Case& c : {Case{1.0f, "1"}, Case{1.25f, "1.25"}, Case{0.5f, "0.5"}, Case{4.0f, "4"},
                          Case{0.05f, "0.05"}}) {
        EXPECT_EQ(format_scale(c.scale), c.text);
    }
}

// Restores the process-wide display values the drawing code reads.
class AppliedDisplay : public ::testing::Test {
protected:
    // GoogleTest runs this even after a failed expectation, so one broken test does not pass its
    // display state to the next in the same process. The aspect goes back to pillarbox, not to the
    // 4:3 that a default record would apply.
    void TearDown() override {
        set_display_aspect(kAspectPillarbox);
        set_hud_margin(0);
        set_movies(kMoviesFill);
        set_movie_fill(kMovieFillBars);
    }
};

TEST_F(AppliedDisplay, ParsedRecordFillsTheProcessWideValues) {
    // The four values differ from those of a default record, so each getter below shows that its
    // own field arrived. The record's movie_fill is a bool, and true has to come out as
    // kMovieFillZoom.
    apply_display_settings(parse_display_settings(from(
        {{"aspect", "wide"}, {"hud_margin", "8"}, {"movies", "stretch"}, {"movie_fill", "zoom"}})));
    EXPECT_EQ(display_aspect(), kAspectWide);
    EXPECT_EQ(hud_margin(), 8);
    EXPECT_EQ(movies(), kMoviesStretch);
    EXPECT_EQ(movie_fill(), kMovieFillZoom);
    EXPECT_TRUE(is_wide_view(1920, 1080));

    // Applying a default record must overwrite all four values. If fields at their default were
    // skipped, wide and the margin of 8 would survive from the first call.
    apply_display_settings(DisplaySettings{});
    EXPECT_EQ(display_aspect(), kAspect43);
    EXPECT_EQ(hud_margin(), 0);
    EXPECT_EQ(movies(), kMoviesFill);
    EXPECT_EQ(movie_fill(), kMovieFillBars);
    // The size is the same 1920 by 1080 that counted as wide above, so the answer follows the
    // applied aspect and not the window shape alone.
    EXPECT_FALSE(is_wide_view(1920, 1080));
}

}  // namespace tovik::display_settings_test
