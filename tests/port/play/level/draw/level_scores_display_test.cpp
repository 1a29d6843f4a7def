// The level's figure callback of the scores display: the stats figures of
// the start menu's scores screen are built through it from the level's own
// player (the animation tests' small character with the texture tests'
// images), the slots the screen lists each handed a copy. And the players'
// connection statuses from the LAN transport's measure of their links.

#include "level_scores_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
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
#include "lan_actor_keys.h"
#include "lan_loopback_network.h"
#include "lan_transport.h"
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

// A host (client 0) and a joiner (client 1) of the port's transport on the
// loopback network, on a clock the test moves; the host's network player map
// lists the joiner's live figure and a retired slot of client 2.
struct LinkedPlayers {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<lan::LanLoopbackNetwork> network =
        std::make_shared<lan::LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<lan::LanTransport> host;
    std::unique_ptr<lan::LanTransport> joiner;
    play::netbind::NetworkRosters rosters;
    play::NetworkPlayerMap map;
    bool joiner_paused = false;  // not polled: silent, as a hung program

    std::unique_ptr<lan::LanTransport> make(std::uint32_t address) {
        lan::LanTransportConfig config;
        config.clock = [now = now] { return *now; };
        config.socket_factory = network->factory(address);
        return std::make_unique<lan::LanTransport>(std::move(config));
    }
    // Polls both every millisecond, each sending a reliable frame every ten.
    void run(std::uint64_t ms) {
        const unsigned char frame[] = {1, 2, 3};
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++*now;
            for (lan::LanTransport* t : {host.get(), joiner.get()}) {
                if (t == joiner.get() && joiner_paused) continue;
                if (i % 10 == 0)
                    for (const std::uint16_t peer : t->connected_peers()) t->send(peer, frame, 4);
                t->poll({});
            }
        }
    }

    LinkedPlayers() {
        host = make(0x7F000001u);
        joiner = make(0x7F000002u);
        EXPECT_TRUE(host->host(4000));
        EXPECT_TRUE(joiner->join({0x7F000001u, 4000}));
        for (const std::uint32_t key : {0x02000001u, 0x03000001u}) {
            play::netbind::NpcFigure f;
            f.key = key;
            rosters.add_figure(std::move(f));
        }
        for (const auto& [client, key, retired] : {std::tuple{1u, 0x02000001u, false}, std::tuple{2u, 0x03000001u, true}}) {
            play::netbind::LanRemote slot;
            slot.client = client;
            slot.key = key;
            slot.figure = &rosters.figure(client - 1);
            slot.retired = retired;
            rosters.lan_remotes.push_back(slot);
        }
        map = {100u, 0, 0x01000001u, &rosters};
    }
};

TEST(LevelScoresDisplay, APlayersConnectionStatusIsTheMeasureOfItsLink) {
    LinkedPlayers p;
    p.run(500);
    struct Case {
        std::int32_t player;
        std::uint8_t valid;
        float status;
    };
    // The local player (by its object id or client index) shows a full
    // link; the joiner's clean link is full; a retired slot, a client no one
    // plays and an id that is no player here show none.
    for (const Case& c : {Case{100, 1, 1.0F}, Case{0, 1, 1.0F}, Case{1, 1, 1.0F}, Case{0x02000001, 1, 1.0F},
                          Case{2, 0, 0.0F}, Case{3, 0, 0.0F}, Case{101, 0, 0.0F}}) {
        const gui::ConnectionStatus status = play::network_connection_status(p.map, *p.host, c.player);
        EXPECT_EQ(status.valid, c.valid) << c.player;
        EXPECT_EQ(status.status, c.status) << c.player;
    }
    // Once the joiner is gone its icon shows nothing, though the roster
    // still lists its figure.
    // A joiner that stops answering for a while is shown a worse link,
    // still there.
    p.joiner_paused = true;
    p.run(2000);
    const gui::ConnectionStatus stalled = play::network_connection_status(p.map, *p.host, 1);
    EXPECT_EQ(stalled.valid, 1);
    EXPECT_LT(stalled.status, 0.5F);
    EXPECT_GE(stalled.status, 0.0F);
    p.joiner_paused = false;
    p.joiner->close();
    p.run(50);
    EXPECT_EQ(play::network_connection_status(p.map, *p.host, 1).valid, 0);
}

}  // namespace
}  // namespace level_scores_display_test
