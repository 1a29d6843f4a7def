#pragma once
// The characters some GUI screens show inside a level: the loadout figure,
// the four figures of the start menu's scores and equipment screen and the
// four of a network game's roster. Each is an animated character idling in
// its standing motion, its parts lit by a fixed light table and drawn as
// textured triangles into a GUI draw list that the figure's camera projects,
// with the guns of its slot record at the character's attach points and the
// holsters of the two hands' guns.
//
// The overlay owns the figure slots and replaces a figure whole on every
// rebuild. Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "animated_character.h"
#include "attach_points.h"
#include "console_matrix.h"
#include "gui_draw_list.h"
#include "play_gui_figures.h"
#include "replacement_model.h"
#include "root_animation.h"
#include "tdx_texture.h"

namespace tovik {

struct AnimationGraphManifest;
struct GuiFigureServices;
struct IeDrawState;

namespace gui {
struct Widget;
}

// GUI texture ids of the figures' parts: the loadout figure's from the first
// base, a stats or roster figure's from its base plus the slot times the
// stride, each plus the part index.
inline constexpr std::uint32_t kLoadoutFigureTextures = 0x90000000u;
inline constexpr std::uint32_t kStatsFigureTextures = 0x90100000u;
inline constexpr std::uint32_t kRosterFigureTextures = 0x90400000u;
inline constexpr std::uint32_t kFigureSlotTextureStride = 0x10000u;
// The roster's figures idle out of step, each from its own phase.
inline constexpr std::array<float, 4> kRosterIdlePhases = {0.0f, 0.6f, 0.25f, 0.8f};
inline constexpr std::size_t kFigureSlots = 4;
// The standing motion every figure idles in.
inline constexpr std::string_view kFigureIdleMotion = "DATA_ID_CasualStand";

// What a figure idles with: the motion set's graph and the clips it plays.
struct FigureMotionSet {
    const AnimationGraphManifest* manifest = nullptr;
    const AnimationClipLibrary* clips = nullptr;
};

// The ten weapon ids of a figure's slot record, one per attach point (-1:
// nothing): 0 and 1 the hands, 3 and 4 their holsters, 2 and 5 the strap,
// 6 to 9 further carry points.
using FigureSlotRecord = std::array<std::int32_t, kAttachSlotCount>;

struct FigureModel {
    std::unique_ptr<AnimatedCharacter> character;
    FigureMotionSet motion;
    std::uint16_t rebuild = 0;  // 1 while building
    std::uint32_t frames = 0;   // one per draw
    std::vector<std::uint32_t> texture_ids;
    std::vector<bool> images_present;
    // One entry per part, or none; shared with whoever built it.
    std::shared_ptr<const mods::CharacterModelOverrides> replacements;
    // The posed parts of the replacement path.
    std::vector<SkinnedPart> replaced_parts;
    // Per vertex of the part being drawn: converted in this draw.
    std::vector<std::uint8_t> converted;
    bool built = false;
};

// What the figures' guns need of the level: the weapon models with their
// decoded textures, the weapon records (slot 233: the record's model handle,
// 0 for none; no value when there is no record) and the player's attach
// points in the combat world (unset without the combat session; null while
// the player's hard mesh has not built them).
struct FigureGunServices {
    WeaponModelView view;
    std::function<std::optional<std::uint32_t>(std::int32_t weapon_id)> weapon_model;
    std::function<const AttachSet*()> player_attach_points;
};

// The overlay's share of the figures: the slots, the lights, the frame's
// time and draw flags, and the gun code they draw their guns through.
struct FigureOverlay {
    FigureOverlay(PlayGuiFigures& gun_figures, FigureLights light_sets)
        : guns(gun_figures), lights(std::move(light_sets)) {}

    PlayGuiFigures& guns;
    FigureLights lights;
    FigureGunServices gun_services;
    // The frame's time step and draw flags (the arguments of the overlay's
    // frame draw): each draw advances a figure's idle motion by the step.
    float frame_time = 0.0f;
    std::uint32_t draw_flags = 0;
    FigureModel loadout;
    std::array<FigureModel, kFigureSlots> stats;
    std::array<FigureModel, kFigureSlots> roster;
    // Set by the play session while the roster screen is the one shown.
    bool roster_shown = false;
    // The weapon ids of every gun drawn on a figure.
    std::set<std::int32_t> drawn_weapons;
    // The lines already said of what a figure could not draw.
    std::set<std::string> notes;

    // The figure screens' share (the roster, loadout and stats callbacks).
    // The play session's builders of a slot's display actor: in the default
    // appearance, and from the player's copy; each ends by handing the slot
    // its figure (draw_scores_slot_figure).
    std::function<void(std::uint64_t slot)> default_appearance_builder;
    std::function<void(std::uint64_t slot)> display_actor_builder;
    // The equipment screen's turn of its figure (the screen's answer, which
    // advances it towards the focused slot's side), asked once per draw.
    std::function<float(const gui::Widget& owner)> loadout_turn;
    // The GUI runtime's screen mode (2: the stats figures stand unplaced).
    std::function<std::int32_t()> screen_mode;
    // Per roster slot: its figure was built in the default appearance.
    std::array<bool, kFigureSlots> roster_default{};
    // True only while a display-actor builder runs.
    bool builder_running = false;
    bool roster_logged = false;
    bool loadout_logged = false;
    bool stats_logged = false;
    std::optional<float> field_of_view;
    // Where the one-time descriptions go; standard output when unset.
    std::function<void(const std::string&)> print;
};

// What a figure is built from; the character and the replacement list are
// taken over.
struct FigureParts {
    std::unique_ptr<AnimatedCharacter> character;
    FigureMotionSet motion;
    std::vector<Texture> images;
    std::vector<bool> images_present;
    std::shared_ptr<const mods::CharacterModelOverrides> replacements;
};

// Fills `figure` from the parts: texture ids from `first_id`, each present
// image installed under its id, the idle motion started at `phase` with the
// default actor context applied. Errors name `name`, the asking routine.
void resolve_figure_parts(FigureOverlay& overlay, FigureModel& figure, FigureParts parts,
                          std::uint32_t first_id, std::string_view name, float phase);
void build_loadout_figure(FigureOverlay& overlay, FigureParts parts);
// A roster figure while the roster is shown, otherwise a stats figure; a slot
// above 3 fails with "0035d430: scores display slot outside four players".
void draw_scores_slot_figure(FigureOverlay& overlay, FigureParts parts, std::uint64_t slot);

// Draws one figure (posed for the overlay's frame, placed when a stand is
// given) with `camera` as its batches' clip matrix, then the guns of its
// slot record; returns the one-line summary of the guns.
std::string draw_figure_model(FigureOverlay& overlay, GuiDrawList& list, FigureModel& figure,
                              const std::optional<RootTransform>& stand, const ConsoleMatrix& camera,
                              const mods::LightRig& lights, const FigureSlotRecord& slots,
                              const IeDrawState* state, std::uint32_t routine);
// The guns at the attach points (8 and 9 are never drawn) and the holsters
// of the two hands; " none attached" for an empty record.
std::string figure_attach_points(FigureOverlay& overlay, GuiDrawList& list, FigureModel& figure,
                                 const ConsoleMatrix& camera, const mods::LightRig& lights,
                                 const FigureSlotRecord& slots, std::uint32_t routine);
// The callbacks of the three figure screens' GuiCharacterDisplay widgets:
// the widget is the screen's figure, its owner the screen.
void draw_roster_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                        const IeDrawState* state);
void draw_loadout_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                         const IeDrawState* state);
void draw_stats_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                       const IeDrawState* state);
// The posed figure's bounds (the human bound spheres when `human_table`),
// grown by the slot-0 gun's sphere when point 0 holds one, as text.
std::string figure_bounds_report(FigureOverlay& overlay, const FigureModel& figure, bool human_table,
                                 const FigureSlotRecord& slots, const IeDrawState* state);
// Fills the figure services' three painters of the widgets' figure code
// with the callbacks above.
void fill_figure_painters(FigureOverlay& overlay, GuiFigureServices& services, const IeDrawState* state);

// ", <n> replaced by mods (132md3, port-only)", n the replaced parts; empty
// for a figure without replacements.
std::string figure_replacement_note(const FigureModel& figure);
// Eleven copies of `matrix`: the palette of a gun part drawn without bones.
mods::GunBoneMatrices fill_matrix_palette(const ConsoleMatrix& matrix);

}  // namespace tovik
