/*
 * Builds the record from which a display slot's figure is drawn, and hooks it into the overlay
 * when there is one. The record mostly holds pointers into the level load and the LAN session, so
 * both must outlive it. On a draw the overlay's builder passes the slot to draw_scores_slot, and
 * the record's draw callback turns a finished slot figure into overlay parts.
 */
#include "level_scores_display.h"

#include <memory>
#include <ostream>
#include <utility>

#include "level_lan_session.h"
#include "level_load_steps.h"
#include "level_npc_figures.h"
#include "play_gui_character_figures.h"
#include "remote_player_screens.h"

namespace tovik::play {

std::shared_ptr<ScoresSlotDraw> set_up_scores_display(LevelLoad& load,
                                                      netbind::LevelLanSession* lan,
                                                      FigureOverlay* figures, std::ostream& out) {
    auto made = std::make_shared<ScoresSlotDraw>();
    ScoresSlotDraw& draw = *made;
    if (lan != nullptr) {
        draw.network = true;
        draw.local_slot = lan->core().local_client_index();
        draw.rosters = &lan->rosters();
    }
    // The figures the level drew, the remote humans' proxies among them.
    draw.drawn_figure = [figures = &load.npc_figures](std::uint64_t actor) -> const NpcFigure* {
        // Searches the live list on each call, so figures added after the setup are found too. A
        // figure without an actor matches no number.
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures)
            if (figure && figure->actor == actor) return &figure->figure;
        return nullptr;
    };
    draw.player = load.body.character.get();
    // The female graph is taken only when the player's motion is female and that graph was loaded;
    // otherwise the male one serves.
    if (load.graphs)
        draw.player_motion = load.motion.female_player && load.graphs->female
                                 ? &*load.graphs->female
                                 : &load.graphs->male;
    draw.player_images = &load.player.part_textures;
    draw.player_images_present = &load.player.textured;
    draw.out = &out;
    if (figures != nullptr) {
        // Every figure idles in the player's clips, as the level's figures do.
        draw.draw = [figures, clips = &load.player.clips](ScoresSlotFigure&& figure) {
            FigureParts parts;
            parts.character = std::move(figure.figure);
            parts.motion = {figure.motion_set, clips};
            parts.images = std::move(figure.images);
            parts.images_present = std::move(figure.images_present);
            // The copy drew no texture: each part untextured.
            if (parts.images.empty() && parts.character) {
                // Both lists must match the part count: a body of 12 parts gets 12 empty images
                // and 12 false flags.
                parts.images.resize(parts.character->parts().size());
                parts.images_present.assign(parts.character->parts().size(), false);
            }
            draw_scores_slot_figure(*figures, std::move(parts), figure.slot);
        };
        // The builder shares ownership of the record, while the record holds the overlay only by
        // plain pointer, so the two form no ownership cycle.
        figures->display_actor_builder = [made](std::uint64_t slot) {
            draw_scores_slot(*made, slot);
        };
    }
    return made;
}

}  // namespace tovik::play
