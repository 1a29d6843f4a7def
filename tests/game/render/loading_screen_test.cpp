/*
 * Checks how a loading screen is built from a level's files and how single frames of it are drawn,
 * with no host thread involved. The build takes a disc image, or the same files in memory, and
 * gives LoadingScreenAssets; drawing uses the frame state in those assets together with services
 * that the tests fill in. A slot holds the index of an element, and an element the index of its
 * text object; a negative index means there is none. Tests that build from a disc are skipped
 * where its tools are missing, and those that draw or reset need only the generated screen file.
 */
#include "loading_screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_text_run.h"
#include "ie_text_layout.h"
#include "loading_disc_fixture.h"
#include "string_pool_writer.h"

namespace loading_screen_test {
using namespace tovik;
using loading_disc_test::kLevel;
using test::error_of;

// The disc is destroyed when this returns, so the tests also rely on the assets not reading from
// the image afterwards.
std::unique_ptr<LoadingScreenAssets> build(const loading_disc_test::LoadingDiscOptions& options) {
    auto disc = loading_disc_test::loading_disc(options);
    return build_loading_screen(disc->opened->image, kLevel);
}

// Goes from slot to element to text object. A negative index at either step gives an empty result,
// so a slot without an element and an element without text look the same to the caller.
std::optional<std::string> text_of(const LoadingScreen& loading, LoadingSlot slot) {
    const std::int32_t element = loading.slots[slot];
    if (element < 0) return std::nullopt;
    const std::int32_t object = loading.screen.elements[std::size_t(element)].text_object;
    if (object < 0) return std::nullopt;
    return loading.screen.text_objects[std::size_t(object)].text;
}

// Services over the assets' fonts, a settable clock and a screen draw that
// records the draw state's special node and pair it was called with.
struct Services {
    std::uint64_t clock = 0;
    std::vector<std::pair<std::int32_t, std::array<float, 2>>> draws;
    // The services capture this object and the assets by reference; both must stay alive for as
    // long as the result is used.
    LoadingFrameServices make(const LoadingScreenAssets& assets) {
        LoadingFrameServices s;
        s.clock = [this] { return clock; };
        s.font = [&assets](std::uint32_t h) { return assets.fonts->find(h); };
        s.screen_draw = [this](GuiDrawList&, IeDrawState& state, IeScreen&) {
            // The pair has to be recorded during the call, because the frame puts the caller's
            // values back once the screen is drawn.
            draws.push_back({state.band_node, state.band});
            return true;
        };
        return s;
    }
};

TEST(LoadingScreen, BuildsFromTheLevelFolderAndLaysTheScreenOut) {
    TOVIK_NEED_LOADING_DISC_TOOLS();
    const auto assets = build(loading_disc_test::default_options());
    EXPECT_EQ(assets->hog_path, (std::vector<std::string>{"GAMEDATA", "M01", "LOADING.HOG"}));
    LoadingScreen& loading = *assets->screen;
    // The default options give both name lines and a briefing, so no slot may be left without an
    // element.
    for (std::size_t slot = 0; slot < kLoadingSlotCount; ++slot) {
        EXPECT_GE(loading.slots[slot], 0) << slot;
    }
    // The panel animations and the maps run through their ranges.
    const auto range = [&](LoadingSlot slot) {
        const IePlayhead& p = loading.screen.elements[std::size_t(loading.slots[slot])].playhead;
        return std::array<float, 2>{p.start, p.end};
    };
    EXPECT_EQ(range(kFilmstrip), (std::array<float, 2>{0, 300}));
    EXPECT_EQ(range(kDotsBottom), (std::array<float, 2>{0, 60}));
    EXPECT_EQ(range(kWhiteFlash), (std::array<float, 2>{0, 17}));
    EXPECT_EQ(range(kBackgroundMap2), (std::array<float, 2>{0, 300}));
    const auto shown = [&](LoadingSlot slot) {
        return loading.screen.elements[std::size_t(loading.slots[slot])].shown;
    };
    EXPECT_FALSE(shown(kPressX));
    EXPECT_FALSE(shown(kHostSlot));
    EXPECT_FALSE(shown(kLoadingDataText));
    EXPECT_TRUE(shown(kLevelName1));
    // The element is hidden, as checked above, but it already holds its text, the pool's
    // "Continue" entry.
    EXPECT_EQ(text_of(loading, kLoadingDataText), "PRESS X");
    EXPECT_EQ(text_of(loading, kLevelName1), "TECH ONE");
    EXPECT_EQ(text_of(loading, kLevelName2), "TECH TWO");
    EXPECT_EQ(text_of(loading, kBriefing), "Reach the dam. Leave no trace.");
    const IeTextObject& name = loading.screen.text_objects[std::size_t(
        loading.screen.elements[std::size_t(loading.slots[kLevelName1])].text_object)];
    EXPECT_EQ(name.font, 12);
    EXPECT_EQ(name.colour, (std::array<float, 4>{1, 1, 1, 1}));

    // The frame state holds a plain pointer to the screen owned by the same assets, so it is of
    // use only while they live.
    EXPECT_EQ(assets->frame.screen, assets->screen.get());
    EXPECT_EQ(assets->frame.loading_text, "LOADING");
    // The backdrop's texture took the first HOG handle; the fonts keep theirs.
    const auto textures = loading_textures(*assets);
    std::vector<std::int32_t> handles;
    for (const auto& [handle, image] : textures) handles.push_back(handle);
    // Handles 12 to 14 belong to the fonts and 16 to the backdrop. The comparison covers their
    // order as well as their values.
    EXPECT_EQ(handles, (std::vector<std::int32_t>{12, 13, 14, 16}));
    EXPECT_EQ(
        loading.screen.nodes[std::size_t(loading.screen.find_child(0, "backgroundbitmap"))].texture,
        16);
}

TEST(LoadingScreen, TheSameFilesInHandMakeTheSameScreen) {
    TOVIK_NEED_LOADING_DISC_TOOLS();
    const auto options = loading_disc_test::default_options();
    const auto from_disc = build(options);
    const auto in_hand = loading_disc_test::loading_assets_in_memory(options);
    EXPECT_EQ(in_hand->hog_path, from_disc->hog_path);
    EXPECT_EQ(in_hand->screen->slots, from_disc->screen->slots);
    for (std::size_t slot = 0; slot < kLoadingSlotCount; ++slot) {
        // Two slots that both lack a text compare equal too, so this also checks that the same
        // slots are empty.
        EXPECT_EQ(text_of(*in_hand->screen, LoadingSlot(slot)),
                  text_of(*from_disc->screen, LoadingSlot(slot)))
            << slot;
    }
    EXPECT_EQ(in_hand->frame.loading_text, from_disc->frame.loading_text);
    // Compares the number of textures, not their contents.
    EXPECT_EQ(loading_textures(*in_hand).size(), loading_textures(*from_disc).size());
}

TEST(LoadingScreen, NamesComeFromTheLevelPoolTheCommonPoolOrTheLevelItself) {
    TOVIK_NEED_LOADING_DISC_TOOLS();
    struct Case {
        const char* name;
        std::optional<loading_disc_test::Bytes> level_pool;
        loading_disc_test::Bytes common_pool;
        std::string levelname1;
        // Whether the second name line and the briefing get elements at all; they have no fallback
        // in the common pool.
        bool second_and_briefing;
    };
    // This pool has the loading text but no level name, so the last case has to fall back to the
    // name of the level folder.
    const loading_disc_test::Bytes no_names =
        tovik::testing::StringPoolWriter().add("LoadingText", "LOADING").bytes();
    // A level pool that is absent and one that cannot be read must end the same way: the name
    // comes from the common pool, and the damaged file raises no error.
    const std::vector<Case> cases{
        {"level pool", loading_disc_test::level_pool(), loading_disc_test::common_pool(),
         "TECH ONE", true},
        {"no level pool", std::nullopt, loading_disc_test::common_pool(), "Common name", false},
        {"damaged level pool", loading_disc_test::Bytes{1, 2, 3}, loading_disc_test::common_pool(),
         "Common name", false},
        {"no names anywhere", std::nullopt, no_names, "M01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loading_disc_test::LoadingDiscOptions options;
        options.level_pool = c.level_pool;
        options.common_pool = c.common_pool;
        const auto assets = build(options);
        EXPECT_EQ(text_of(*assets->screen, kLevelName1), c.levelname1);
        // Without a text the slot stays negative, rather than pointing to an element with an empty
        // string.
        EXPECT_EQ(assets->screen->slots[kLevelName2] >= 0, c.second_and_briefing);
        EXPECT_EQ(assets->screen->slots[kBriefing] >= 0, c.second_and_briefing);
    }
}

TEST(LoadingScreen, AHogWithoutTheScreenFileNamesTheHog) {
    TOVIK_NEED_LOADING_DISC_TOOLS();
    auto options = loading_disc_test::default_options();
    options.with_screen = false;
    // Kept in a variable because both calls below read from its image.
    auto disc = loading_disc_test::loading_disc(options);
    EXPECT_EQ(error_of([&] { build_loading_screen(disc->opened->image, kLevel); }),
              "00241b70: no loading_screen.IE in GAMEDATA\\M01\\LOADING.HOG");
    // The disc has no such level folder, so this error comes from the path lookup, before there is
    // a HOG to name.
    EXPECT_EQ(error_of([&] { build_loading_screen(disc->opened->image, "M02"); }),
              "ISO file component not found: M02");
}

TEST(LoadingScreen, TheFrameGateDrawsEveryThirdVblank) {
    LoadingFrameState state;
    // A call with false draws nothing and must not use up the first frame either: call 1 below
    // still draws.
    EXPECT_FALSE(loading_frame_gate(state, false));
    std::vector<int> drawn;
    for (int call = 1; call <= 9; ++call) {
        if (loading_frame_gate(state, true)) {
            drawn.push_back(call);
            // The gate itself does not set the hold. With 2 set after call 1, calls 2 and 3 are
            // held back and call 4 draws again.
            state.hold = 2;  // what a drawn frame sets
        }
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 4, 7}));
}

TEST(LoadingScreen, AFrameDrawsThePulsingTextTheScreenAndItsTexts) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    auto assets = loading_disc_test::loading_assets_in_memory(loading_disc_test::default_options());
    Services services;
    const LoadingFrameServices s = services.make(*assets);
    const GuiFont& font = *assets->fonts->find(12);
    const std::int32_t backdrop = assets->screen->screen.find_child(0, "backgroundbitmap");

    // The alpha rises from 0 to 1 over the first half second and falls back.
    struct Case {
        std::uint64_t clock;
        float alpha;
    };
    // The clock counts 100000 to the second. 175000 is 1.75 s, three quarters through the second
    // pulse, where the alpha has come down from 1 to 0.5. The cases share one set of assets, so
    // the values must rise for the screen's playheads to move forward.
    for (const Case c : {Case{0, 0.0f}, Case{25000, 0.5f}, Case{50000, 1.0f}, Case{175000, 0.5f}}) {
        SCOPED_TRACE(c.clock);
        services.clock = c.clock;
        GuiDrawList list;
        IeDrawState state;
        // Values other than the defaults, so that the checks can tell the flags being cleared from
        // the node and pair being restored.
        state.flags = 5;
        state.band_node = 3;
        state.band = {1.0f, 2.0f};
        draw_loading_frame(list, state, assets->frame, s);
        EXPECT_EQ(assets->frame.hold, 2u);
        EXPECT_EQ(state.flags, 0);
        // The screen was drawn with the backdrop's pair, and the caller's
        // node and pair are back.
        ASSERT_FALSE(services.draws.empty());
        EXPECT_EQ(services.draws.back().first, backdrop);
        EXPECT_EQ(services.draws.back().second, (std::array<float, 2>{-163.0f, -145.0f}));
        EXPECT_EQ(state.band_node, 3);
        EXPECT_EQ(state.band, (std::array<float, 2>{1.0f, 2.0f}));

        GuiDrawList expected;
        const std::string text = "LOADING";
        // The length includes the terminating zero, which c_str guarantees to be there. The
        // expected batch comes from the same text routine, so the test fixes the position, scale
        // and colour that the frame passes to it.
        draw_text_run(expected, font, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                      text.size() + 1, {1, 1, 1, c.alpha}, -270.0f, -190.0f, 0.001f);
        ASSERT_GE(list.batches.size(), 1u);
        EXPECT_EQ(list.batches[0], expected.batches[0]);
        // Then the three shown text objects, in the fonts they were given.
        GuiDrawList texts;
        // The order matters: batches are compared one by one, so the frame must draw its texts in
        // this order.
        for (LoadingSlot slot : {kLevelName1, kLevelName2, kBriefing}) {
            const auto object =
                assets->screen->screen.elements[std::size_t(assets->screen->slots[slot])]
                    .text_object;
            draw_ie_text(
                texts,
                IeTextLayout(assets->screen->screen.text_objects[std::size_t(object)], &font));
        }
        // The one extra batch is the pulsing text. The recording screen draw adds nothing to the
        // list, so no other batches may appear.
        ASSERT_EQ(list.batches.size(), 1 + texts.batches.size());
        for (std::size_t i = 0; i < texts.batches.size(); ++i) {
            EXPECT_EQ(list.batches[1 + i], texts.batches[i]) << i;
        }
    }
    // The screen moved on by the clock: 1.75 s at 30 frames a second.
    const IePlayhead& filmstrip =
        assets->screen->screen.elements[std::size_t(assets->screen->slots[kFilmstrip])].playhead;
    EXPECT_EQ(filmstrip.time, 52.5f);
}

TEST(LoadingScreen, FrameErrorsNameWhatIsMissing) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    auto assets = loading_disc_test::loading_assets_in_memory(loading_disc_test::default_options());
    Services services;
    GuiDrawList list;
    IeDrawState state;
    struct Case {
        const char* name;
        std::function<void(LoadingFrameServices&)> change;
        std::string error;
    };
    const std::vector<Case> cases{
        {"no clock", [](LoadingFrameServices& s) { s.clock = nullptr; }, "loading frame: no clock"},
        {"no font", [](LoadingFrameServices& s) { s.font = [](std::uint32_t) { return nullptr; }; },
         "loading frame: no font for handle 12"},
        {"no screen draw", [](LoadingFrameServices& s) { s.screen_draw = nullptr; },
         "LoadingFrameServices: the host has no screen_draw service (console routine 003e7670)."},
        {"no font for the texts",
         [&](LoadingFrameServices& s) {
             // The loading text and the later texts both use handle 12. The font is found until
             // the screen draw has been recorded and is refused after that, so the first lookup
             // succeeds and the error comes from the texts.
             s.font = [&](std::uint32_t h) {
                 return h == 12 && !services.draws.empty() ? nullptr : assets->fonts->find(h);
             };
         },
         "loading frame: no font for text handle 12"},
        {"a margin past the GUI coordinates",
         [](LoadingFrameServices& s) { s.wide_margin = std::numeric_limits<std::uint32_t>::max(); },
         "loading text layout: expanded rectangle exceeds GUI coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that refuses the font late looks at whether draws is empty; records left by an
        // earlier case would make it fail at the first lookup instead.
        services.draws.clear();
        // Made anew for each case, so the change of one case does not carry over to the next.
        LoadingFrameServices s = services.make(*assets);
        c.change(s);
        EXPECT_EQ(error_of([&] { draw_loading_frame(list, state, assets->frame, s); }), c.error);
    }
}

TEST(LoadingScreen, ResettingRemovesTheStartedElementsOnce) {
    TOVIK_NEED_LOADING_SCREEN_FILE();
    auto assets = loading_disc_test::loading_assets_in_memory(loading_disc_test::default_options());
    LoadingScreen& loading = *assets->screen;
    // Read before the reset, which sets the slots to -1 and would leave no way to find the
    // element.
    const std::int32_t name = loading.slots[kLevelName1];
    reset_loading_elements(loading);
    EXPECT_TRUE(loading.reset);
    for (std::int32_t slot : loading.slots) EXPECT_EQ(slot, -1);
    // A freed element is marked and stays in the array, so the index saved above is still valid.
    EXPECT_TRUE(loading.screen.elements[std::size_t(name)].freed);
    EXPECT_TRUE(loading.screen.shown_texts.empty());
    for (const IeNode& node : loading.screen.nodes) EXPECT_FALSE(node.active) << node.name;
    const auto changes = loading.screen.text_changes.size();
    reset_loading_elements(loading);
    // The second call must do nothing: if it removed the texts again, it would add to the recorded
    // text changes.
    EXPECT_EQ(loading.screen.text_changes.size(), changes);
}

}  // namespace loading_screen_test
