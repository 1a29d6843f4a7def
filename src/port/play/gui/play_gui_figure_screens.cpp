// The three screens whose GuiCharacterDisplay shows players as figures: the
// network roster (four players), the loadout screen (the local player,
// turned by the pad) and the start menu's scores and equipment screen (four
// players). Each places its figures before a fixed GUI camera, lights them
// and draws them, and describes what it drew once per overlay.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <span>
#include <sstream>
#include <stdexcept>

#include "actor_bounds.h"
#include "field_of_view.h"
#include "gui_figure_math.h"
#include "gui_figure_view.h"
#include "gui_weapon_figures.h"
#include "gui_widget.h"
#include "gui_widget_records.h"
#include "play_gui_character_figures.h"
#include "solo_actor_animation.h"
#include "weapon_model_library.h"

namespace tovik {
namespace {

// The figure field of view, pi / 6 (0x3F060A92).
constexpr float kFigureFieldOfView = 0.5235988f;
constexpr float kPi = 3.14159265358979f;
// Each of these ids goes to draw_figure_model as its routine argument, one for each of the three
// screens.
constexpr std::uint32_t kRosterDraw = 0x2A2590;
constexpr std::uint32_t kLoadoutDraw = 0x2BFA90;
constexpr std::uint32_t kStatsDraw = 0x35B390;

// Row-major copy: m[r][c] lands at 4 * r + c, so m[3][0] becomes element 12 and m[3][2] element
// 14.
ConsoleMatrix flat(const gui::FigureMatrix& m) {
    ConsoleMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = m[r][c];
    return out;
}

std::string joined(const std::array<float, 3>& values) {
    std::ostringstream out;
    out << values[0] << ", " << values[1] << ", " << values[2];
    return out.str();
}

// The newline is added only on the standard output path; an installed print callback gets the bare
// line.
void say(FigureOverlay& overlay, const std::string& line) {
    if (overlay.print)
        overlay.print(line);
    else
        std::cout << line << "\n";
}

// The angle is stored twice, in the overlay and through the reference current_fov_angle() returns,
// so a change to one must be made to the other.
void set_figure_field_of_view(FigureOverlay& overlay) {
    overlay.field_of_view = kFigureFieldOfView;
    current_fov_angle() = kFigureFieldOfView;
}

// The man lights in the camera's space: every direction but (0, 0, 0)
// turned by the camera rotation.
mods::LightRig camera_lights(const mods::LightRig& man, const gui::FigureMatrix& rotation) {
    // Works on a copy because the overlay's man lights are the input of every draw; turning them
    // in place would add the rotation again each frame.
    mods::LightRig rig = man;
    for (std::array<float, 3>& d : rig.directions)
        if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) d = gui::figure_transform_point(rotation, d);
    return rig;
}

// The brace order matters: orientation first, then position, as in the stand written out in
// draw_loadout_figure.
RootTransform stand_of(const gui::FigurePlacement& placement) {
    return {placement.orientation, placement.position};
}

// A widget without an owner stands for its own screen, so the callbacks also accept the screen
// widget itself.
const gui::Widget& owner_of(const gui::Widget& widget) {
    return widget.data.figure_owner != nullptr ? *widget.data.figure_owner : widget;
}

// Runs a display-actor builder with the running byte set around it.
void run_builder(FigureOverlay& overlay, const std::function<void(std::uint64_t)>& builder, std::uint64_t slot) {
    // The flag is a plain bool, not a counter: a builder run from inside another would clear it
    // for the outer one. The catch clears it before rethrowing, so a failed build does not leave
    // it set.
    overlay.builder_running = true;
    try {
        builder(slot);
    } catch (...) {
        overlay.builder_running = false;
        throw;
    }
    overlay.builder_running = false;
}

// Needs a built figure whose motion set has a manifest, since the manifest pointer is followed
// without a test.
bool has_floor_anchor(const FigureModel& figure) {
    const std::uint32_t key = anchor_code_key("flor");
    const std::vector<std::uint32_t>& anchors = figure.motion.manifest->anchors;
    return std::find(anchors.begin(), anchors.end(), key) != anchors.end();
}

}  // namespace

// The rotation, camera and lights are worked out once and shared by the four slots; each slot then
// settles which figure it needs, builds it if necessary and draws it.
void draw_roster_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                        const IeDrawState* state) {
    const gui::GuiEquipmentSetupData* screen = owner_of(widget).data.equipment_setup.get();
    if (screen == nullptr)
        throw std::runtime_error("002a5460: the roster figure callback without its GuiEquipmentSetup screen *00506550");
    const gui::FigureMatrix rotation = gui::figure_rotation(screen->camera[0], screen->camera[1], screen->camera[2]);
    const ConsoleMatrix camera = flat(gui::default_figure_camera(rotation));
    const mods::LightRig lights = camera_lights(overlay.lights.man, rotation);
    std::string log;
    for (std::size_t i = 0; i < kFigureSlots; ++i) {
        const gui::EquipmentSetupRow& row = screen->rows[i];
        // A negative value skips the slot entirely: an earlier built figure and its roster_default
        // flag stay as they were.
        if (row.row_absent < 0) continue;
        const std::string slot = std::to_string(i);
        // Picks the figure's appearance. Example: a slot first drawn with figure_loaded = 1 has
        // nothing built and roster_default false, so it takes the second branch and shows the
        // default appearance. On the next draw the first branch drops that figure and the
        // display-actor builder replaces it. From then on neither branch applies and the figure is
        // kept.
        if (row.figure_loaded != 0 && overlay.roster_default[i]) {
            // Resetting the slot also clears its built flag, which makes the test further down run
            // the display-actor builder within this same draw.
            overlay.roster[i] = FigureModel{};
            overlay.roster_default[i] = false;
        } else if (!overlay.roster[i].built) {
            if (!overlay.default_appearance_builder)
                throw std::runtime_error("002a47e0: display actor " + slot +
                                         "'s default appearance 0055d510 cannot be built here");
            run_builder(overlay, overlay.default_appearance_builder, i);
            // Set only once the builder has returned, so a build that throws does not mark the
            // slot as default.
            overlay.roster_default[i] = true;
            say(overlay, "Roster: display actor " + slot + " drawn in 002a47e0's default appearance 0055d510[*00493a60]");
        }
        if (!overlay.roster[i].built) {
            if (!overlay.display_actor_builder)
                throw std::runtime_error("002a47e0: the roster display actor cannot be built here");
            run_builder(overlay, overlay.display_actor_builder, i);
            // The builder returns nothing, so the slot's built flag is the only sign that it
            // delivered a figure.
            if (!overlay.roster[i].built) throw std::runtime_error("002a2590: missing display actor " + slot);
        }
        const RootTransform stand = stand_of(gui::figure_placement(screen->turn, screen->figure_positions[i], rotation));
        const std::string guns = draw_figure_model(overlay, list, overlay.roster[i], stand, camera, lights,
                                                   row.weapons, state, kRosterDraw);
        log += " slot " + slot + ":" + guns;
        if (!overlay.roster_logged) log += figure_replacement_note(overlay.roster[i]);
    }
    // Must stay ahead of the early return below: the angle is set on every draw, the description
    // is printed once.
    set_figure_field_of_view(overlay);
    if (overlay.roster_logged) return;
    // Set before printing, so a print callback that throws is not called again with this line on
    // the next frame.
    overlay.roster_logged = true;
    say(overlay, "Roster: GuiEquipmentSetup figures 002a5460 -> 002a2590 drawn (camera +70 (" + joined(screen->camera) +
                     "), turns +60 (" + joined(screen->turn) + "); held guns, 003870c0 / 003855d0 +2470):" + log);
}

// Unlike the other two callbacks this one never builds its figure; build_loadout_figure has to
// have filled the slot before the first draw.
void draw_loadout_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                         const IeDrawState* state) {
    FigureModel& figure = overlay.loadout;
    if (!figure.built)
        throw std::runtime_error("002c2340: the loadout figure (002c1100's display actor 00393ff0) is not built");
    const gui::Widget& owner = owner_of(widget);
    const gui::GuiEquipmentModifyData* screen = owner.data.equipment_modify.get();
    if (screen == nullptr)
        throw std::runtime_error("002c2340: the loadout figure without its GuiEquipmentModify screen *0051ee10");
    // The callback advances the turn as it answers, so a second call in one draw would turn the
    // figure twice. Without it the screen's stored angle is used.
    const float turn = overlay.loadout_turn ? overlay.loadout_turn(owner) : screen->figure_angle;
    // Half the angle, as the quaternion below needs for a rotation about z. A turn of pi gives
    // heading 0 and the identity (0, 0, 0, 1); a turn of 0 gives -pi/2 and (0, 0, -1, 0), half a
    // revolution.
    const float heading = (turn - kPi) * 0.5f;
    const RootTransform stand{{0.0f, 0.0f, std::sin(heading), std::cos(heading)}, {-0.6f, -5.0f, -2.0f, 1.0f}};
    FigureSlotRecord slots{};
    // The screen's chosen list must not be longer than the ten-entry record, as std::copy does not
    // check the destination.
    std::copy(screen->chosen.begin(), screen->chosen.end(), slots.begin());
    // No camera rotation is computed for this screen, so the turned_man lights are passed as they
    // stand instead of going through camera_lights.
    const std::string guns = draw_figure_model(overlay, list, figure, stand, figure_projection(),
                                               overlay.lights.turned_man, slots, state, kLoadoutDraw);
    set_figure_field_of_view(overlay);
    if (overlay.loadout_logged) return;
    overlay.loadout_logged = true;
    say(overlay, "Loadout screen: figure 002c2340 -> 002bfa90 drawn (" +
                     std::to_string(figure.character->parts().size()) + " parts" + figure_replacement_note(figure) +
                     "); held guns (003870c0 / 003855d0, +2470):" + guns);
    // Comes after the draw because the report reads the matrices the figure was posed with. If it
    // throws, loadout_logged is already set and later draws do not try it again.
    say(overlay, "Loadout screen: figure bounds (00389fa0, human table):" +
                     figure_bounds_report(overlay, figure, true, slots, state));
}

void draw_stats_figure(FigureOverlay& overlay, GuiDrawList& list, const gui::Widget& widget,
                       const IeDrawState* state) {
    const gui::GuiScoresEquipData* screen = owner_of(widget).data.scores_equip.get();
    if (screen == nullptr)
        throw std::runtime_error("0035df30: the stats figure callback without its GuiScoresEquip screen *00533760");
    // Here the angle is set before the figures are drawn, so it holds even if a slot below throws.
    set_figure_field_of_view(overlay);
    const gui::FigureMatrix rotation =
        gui::figure_rotation(screen->figure_view[0], screen->figure_view[1], screen->figure_view[2]);
    const ConsoleMatrix camera = flat(gui::default_figure_camera(rotation));
    const mods::LightRig lights = camera_lights(overlay.lights.man, rotation);
    if (!overlay.screen_mode) throw std::runtime_error("0035df30: the stats figures without the GUI runtime's screen mode");
    const bool anchored = overlay.screen_mode() != 2;
    std::string log;
    for (std::size_t c = 0; c < kFigureSlots; ++c) {
        const gui::ScoresFigureSlot& slot = screen->figure_slots[c];
        if (slot.absent < 0) continue;
        const std::string name = std::to_string(c);
        // A slot in use must have its player copy; there is no fall back to a default appearance
        // as on the roster.
        if (slot.filled == 0)
            throw std::runtime_error("0035b390: display actor " + name +
                                     " without 3927a0's player copy (0035d430's default appearance 0055d510 is not ported)");
        // A figure is built on its slot's first draw and then reused; nothing in this function
        // drops it again.
        if (!overlay.stats[c].built) {
            if (!overlay.display_actor_builder)
                throw std::runtime_error("0035d430: the stats display actor cannot be built here");
            run_builder(overlay, overlay.display_actor_builder, c);
            if (!overlay.stats[c].built) throw std::runtime_error("0035b390: missing display actor " + name);
        }
        FigureModel& figure = overlay.stats[c];
        const RootTransform stand =
            stand_of(gui::figure_placement(screen->figure_turn, screen->figure_positions[c], rotation));
        // Stays empty in screen mode 2 or when the motion set lacks the floor anchor, and
        // draw_figure_model then draws the figure unplaced. Both cases add the same note to the
        // log.
        std::optional<RootTransform> placed;
        std::string anchor_note;
        if (anchored && has_floor_anchor(figure))
            placed = stand;
        else
            anchor_note = " (anchor key 004bb530 not found: 3ae5e0's dummy 005429f0 placed)";
        const std::string guns =
            draw_figure_model(overlay, list, figure, placed, camera, lights, slot.attach, state, kStatsDraw);
        log += anchor_note + " slot " + name + ":" + guns;
        if (!overlay.stats_logged) log += figure_replacement_note(figure);
        // Evaluated on every draw, also after the description was printed, so a gun in slot 0
        // needs its attach point, record and loaded model each frame.
        log += "; bounds (00389fa0, no human table):" + figure_bounds_report(overlay, figure, false, slot.attach, state);
    }
    if (overlay.stats_logged) return;
    overlay.stats_logged = true;
    say(overlay, "Start menu: GuiScoresEquip figure 0035df30 -> 0035b390 drawn (camera +1d0 (" +
                     joined(screen->figure_view) + "), turns +1c0 (" + joined(screen->figure_turn) +
                     "); held guns, 003870c0 / 003855d0 +2470):" + log);
}

std::string figure_bounds_report(FigureOverlay& overlay, const FigureModel& figure, bool human_table,
                                 const FigureSlotRecord& slots, const IeDrawState*) {
    std::optional<ActorAttachment> sphere;
    // With -1 in slot 0 the sphere stays empty and none of the gun services are consulted.
    if (slots[0] != -1) {
        const FigureGunServices& services = overlay.gun_services;
        const std::optional<std::uint32_t> handle =
            services.weapon_model ? services.weapon_model(slots[0]) : std::nullopt;
        const AttachSet* points = services.player_attach_points ? services.player_attach_points() : nullptr;
        // The order of the tests matters: the handle and the points are each checked before a
        // later operand dereferences them.
        if (!handle || points == nullptr || (*points)[0].present == 0 || services.view.library == nullptr ||
            !services.view.library->is_loaded(*handle))
            throw std::runtime_error("00389fa0: the figure's slot-0 attachment sphere without its point, record or model");
        const AttachSlot& point = (*points)[0];
        // Only the low byte of node_word is used, so 0x0203 would give 3. Elements 12 to 14 of the
        // frame supply the sphere's three coordinates.
        sphere = ActorAttachment{point.node_word & 0xFFu, point.frame[12], point.frame[13], point.frame[14]};
    }
    const std::vector<Matrix16>& nodes = figure.character->model().player().world_matrices;
    // An empty span tells actor_bounds that there is no human table. The span only views
    // kStandardHumanBoundSpheres and copies nothing.
    const std::span<const HumanBoundSphere> table =
        human_table ? std::span<const HumanBoundSphere>(kStandardHumanBoundSpheres) : std::span<const HumanBoundSphere>();
    const ActorBounds bounds = actor_bounds(nodes, table, sphere);
    std::ostringstream out;
    out << " min (" << bounds.min[0] << ", " << bounds.min[1] << ", " << bounds.min[2] << ") max (" << bounds.max[0]
        << ", " << bounds.max[1] << ", " << bounds.max[2] << ")" << (sphere ? " with the slot-0 sphere" : " no slot-0 sphere")
        << "; draw mode 0x15 & 0x60 = 0: no shadow caster / receiver pass (003d5260 / 003d40d0)";
    return out.str();
}

// The painters keep a reference to the overlay and the bare state pointer, so both must outlive
// the services. The weapon models argument is ignored because the guns come from the overlay's own
// gun services.
void fill_figure_painters(FigureOverlay& overlay, GuiFigureServices& services, const IeDrawState* state) {
    services.draw_roster_figure = [&overlay, state](GuiDrawList& list, gui::Widget& widget, const GuiWeaponModels*) {
        draw_roster_figure(overlay, list, widget, state);
    };
    services.draw_loadout_figure = [&overlay, state](GuiDrawList& list, gui::Widget& widget, const GuiWeaponModels*) {
        draw_loadout_figure(overlay, list, widget, state);
    };
    services.draw_stats_figure = [&overlay, state](GuiDrawList& list, gui::Widget& widget, const GuiWeaponModels*) {
        draw_stats_figure(overlay, list, widget, state);
    };
}

}  // namespace tovik
