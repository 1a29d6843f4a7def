#pragma once
// The player's model as the front end and the in-level loadout screen ask
// for it: the roster's figure in the default appearance, the part streaming
// poll (every part is resident, so a poll is a fault), the attach-slot
// re-run on the current hard mesh, and the play loop's test for the figures
// of remote humans.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "animated_character.h"
#include "appearance_manifest.h"
#include "attach_points.h"
#include "figure_builder.h"
#include "player_look.h"
#include "skm_model.h"
#include "tdx_texture.h"

namespace tovik {

// The figure handed to the scores display for one of its four slots, with
// the part textures it shares with the figure it was copied from (empty when
// that figure has none: the display draws the parts untextured).
struct ScoresSlotFigure {
    std::unique_ptr<AnimatedCharacter> figure;
    const AnimationGraphManifest* motion_set = nullptr;
    std::uint64_t slot = 0;
    std::vector<Texture> images;
    std::vector<bool> images_present;
};

// A display copy of a character: the same skeleton over `motion_set`, and
// each part's name and mesh without its morph data, so the copy never
// speaks or grips.
std::unique_ptr<AnimatedCharacter> display_copy(const AnimatedCharacter& character,
                                                const AnimationGraphManifest& motion_set);

// The scores display that takes a figure over; it refuses a slot above 3.
// Without it the figure cannot be placed and the request fails.
using ScoresSlotFigureSink = std::function<void(ScoresSlotFigure&&)>;

struct DefaultFigureInputs {
    // The front end's activated agent (00493a60); -2 when no front end runs.
    std::int8_t activated_agent = -2;
    // The activated agent's unpacked appearance, when the front end has one.
    const AppearanceManifest* agent_appearance = nullptr;
    // The level makes the player use population record 0's own model.
    bool record0_model = false;
    const AnimatedCharacter* player = nullptr;
    const AnimationGraphManifest* motion_set = nullptr;
    ScoresSlotFigureSink draw_scores_slot_figure;
};

// Builds a copy of the player's figure for a roster display slot and hands
// it to the scores display.
void build_default_appearance_figure(const DefaultFigureInputs& inputs, std::uint64_t slot);

// The model cache's part stream poll: never answered, every part of the
// player's figure being resident. Answers nothing, so that no second part
// stream entry type stands beside the stream wait's own.
[[noreturn]] void refuse_part_stream_poll(std::uint16_t cache_record, std::int32_t lod);

// What the attach-slot re-run reads of the player: its attach model (node
// matrices and the slots made when the look was activated) and the current
// hard mesh.
struct AttachSlotRerun {
    const ActorAttachModel* attach_model = nullptr;
    const SkmModel* hard_mesh = nullptr;
    std::string_view hard_mesh_name;
};

inline constexpr std::string_view kAttachRerunNotRun =
    "0038e100 not re-run (no hard mesh: the attach slots were never built)";

// Recomputes the ten slots on the current hard mesh and writes how they
// compare with the stored ones into `text`; the stored slots are kept. With
// no attach model, no stored slots or no hard mesh the text stays as it was.
void rerun_attach_slots(const AttachSlotRerun& player, std::string& text);

// The re-run on the local player's look: its attach model, current hard-mesh
// model and name.
void rerun_attach_slots(const PlayerLook& player, std::string& text);

// A remote human whose figure the play loop derived from record 0 at level
// start in a LAN game.
struct RemoteHumanFigure {
    std::uint64_t peer = 0;
    std::uint64_t record = 0;
};

bool is_remote_human_figure(const std::vector<RemoteHumanFigure>& list, std::uint64_t record);

}  // namespace tovik
