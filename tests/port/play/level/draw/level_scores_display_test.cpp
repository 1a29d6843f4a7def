// The level's figure callback of the scores display: the stats figures of
// the start menu's scores screen are built through it from the level's own
// player (the animation tests' small character with the texture tests'
// images), the slots the screen lists each handed a copy.

#include "level_scores_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "character_scene.h"
#include "error_text.h"
#include "figure_builder.h"
#include "figure_light_rigs.h"
#include "gui_draw_list.h"
#include "gui_widget.h"
#include "gui_widget_records.h"
#include "level_load_steps.h"
#include "play_gui_character_figures.h"
#include "remote_player_screens.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace level_scores_display_test {
namespace {

using namespace tovik;

constexpr std::uint32_t kBones = 16;

// A loaded level whose player is the small character idling in the
// figures' standing motion, its parts textured but the last.
struct ScoresLevel {
    play::LevelLoad load;
    std::vector<std::uint32_t> installed;
    PlayGuiFigures guns{[this](std::uint32_t id, const Texture&) { installed.push_back(id); },
                        mods::light_rig_or_default(std::nullopt), nullptr};
    FigureOverlay overlay{guns, FigureLights{mods::light_rig_or_default(std::nullopt),
                                             mods::light_rig_or_default(std::nullopt),
                                             mods::light_rig_or_default(std::nullopt)}};
    std::ostringstream out;
    gui::Widget screen;
    gui::Widget figure;

    ScoresLevel() {
        AnimationGraphManifest manifest = test::character_manifest();
        // The default actor context sets every channel.
        manifest.channel_count = kDefaultChannelCommands;
        manifest.roots.push_back({std::string(kFigureIdleMotion), 1, 0, 0xFFFFFFFFu});
        load.graphs = play::LevelGraphs{std::move(manifest), std::nullopt};
        load.player.clips = test::character_clips(kBones);
        load.body.character = std::make_unique<AnimatedCharacter>(
            test::chain_skeleton(kBones), load.graphs->male, test::character_parts(kBones),
            test::character_curves(), std::vector<Matrix16>{});
        const std::size_t parts = load.body.character->parts().size();
        for (std::size_t i = 0; i < parts; ++i)
            load.player.part_textures.push_back(
                decode_tdx(test::true_colour_tdx(static_cast<std::uint8_t>(i))));
        load.player.textured.assign(parts, true);
        load.player.textured.back() = false;
        overlay.print = [](const std::string&) {};
        overlay.screen_mode = [] { return 1; };
        // The scores screen's figure widget, with players in slots 0 and 2.
        figure.type = 28;
        figure.data.figure_owner = &screen;
        gui::store_new_record(screen.data.scores_equip);
        for (auto& slot : screen.data.scores_equip->figure_slots) slot.absent = -1;
        for (const std::size_t slot : {0u, 2u}) {
            screen.data.scores_equip->figure_slots[slot].absent = 0;
            screen.data.scores_equip->figure_slots[slot].filled = 1;
        }
    }
};

TEST(LevelScoresDisplay, TheScoresScreensFiguresAreTheLevelsPlayerThroughTheInstalledCallback) {
    ScoresLevel s;
    const std::shared_ptr<play::ScoresSlotDraw> draw =
        play::set_up_scores_display(s.load, nullptr, &s.overlay, s.out);
    ASSERT_NE(draw, nullptr);
    EXPECT_FALSE(draw->network);
    GuiDrawList list;
    draw_stats_figure(s.overlay, list, s.figure, nullptr);
    const std::size_t parts = s.load.body.character->parts().size();
    for (const std::size_t slot : {0u, 2u}) {
        SCOPED_TRACE(slot);
        const FigureModel& built = s.overlay.stats[slot];
        ASSERT_TRUE(built.built);
        ASSERT_NE(built.character, nullptr);
        EXPECT_NE(built.character.get(), s.load.body.character.get()) << "a copy of the player";
        EXPECT_EQ(built.character->parts().size(), parts);
        EXPECT_EQ(built.motion.manifest, &s.load.graphs->male);
        EXPECT_EQ(built.motion.clips, &s.load.player.clips);
        EXPECT_EQ(built.images_present, s.load.player.textured);
    }
    EXPECT_FALSE(s.overlay.stats[1].built);
    // The textured parts' images under each slot's ids.
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t slot : {0u, 2u})
        for (std::uint32_t part = 0; part + 1 < parts; ++part)
            ids.push_back(kStatsFigureTextures + slot * kFigureSlotTextureStride + part);
    EXPECT_EQ(s.installed, ids);
    const std::string tail = " draws the local player (" + std::to_string(parts) + " parts)\n";
    EXPECT_EQ(s.out.str(),
              "0035d430 scores display slot 0" + tail + "0035d430 scores display slot 2" + tail);
    // A second draw keeps the built figures.
    draw_stats_figure(s.overlay, list, s.figure, nullptr);
    EXPECT_EQ(s.out.str(),
              "0035d430 scores display slot 0" + tail + "0035d430 scores display slot 2" + tail);
}

TEST(LevelScoresDisplay, WithoutTheOverlayNothingIsInstalledAndADrawNamesTheMissingDisplay) {
    ScoresLevel s;
    const std::shared_ptr<play::ScoresSlotDraw> draw =
        play::set_up_scores_display(s.load, nullptr, nullptr, s.out);
    EXPECT_FALSE(s.overlay.display_actor_builder);
    EXPECT_EQ(test::error_of([&] { play::draw_scores_slot(*draw, 0); }),
              "draw_scores_slot without the display's draw_scores_slot_figure");
    // A level whose player has no body yet.
    s.load.body.character.reset();
    play::set_up_scores_display(s.load, nullptr, &s.overlay, s.out);
    GuiDrawList list;
    EXPECT_EQ(test::error_of([&] { draw_stats_figure(s.overlay, list, s.figure, nullptr); }),
              "0035d430: display slot 0: the local player's figure is not built");
    EXPECT_FALSE(s.overlay.builder_running);
}

}  // namespace
}  // namespace level_scores_display_test
