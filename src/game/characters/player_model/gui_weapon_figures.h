#pragma once
// The 3-D figures inside GUI widgets: the weapon model of a "GuiWeaponDisplay"
// and the figure or weapon box of a "GuiCharacterDisplay" (chosen by the
// console address of the callback the screen installed), with the two
// services the figure painters use for a weapon held by a figure: the cache
// of decoded gun parts and the drawing of one gun part into the draw list.
//
// The view computations, the IE matrix stack, the GUI renderer's texture
// slots and the figure painters belong to the GUI drawing and the in-game
// GUI host. They reach this code as services of the figure host; a draw
// that needs one the host lacks fails naming it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "console_matrix.h"
#include "gui_draw_list.h"
#include "gui_figure_view.h"
#include "gun_model_draw.h"
#include "tdx_texture.h"

namespace tovik {

namespace gui {
struct Widget;
}

// The IE screen's matrix stack; the GUI drawing owns it.
struct IeDrawState;

// Callback ids of "GuiCharacterDisplay" widgets.
inline constexpr std::uint32_t kRosterFigureCallback = 0x2a5460;
inline constexpr std::uint32_t kLoadoutFigureCallback = 0x2c2340;
inline constexpr std::uint32_t kStatsFigureCallback = 0x35df30;
inline constexpr std::uint32_t kListedWeaponBoxCallback = 0x2c21c0;
inline constexpr std::uint32_t kAttachedWeaponBoxCallback = 0x2c2290;

// GUI texture slots of decoded gun textures: this base plus the texture id.
inline constexpr std::uint32_t kGuiGunTextureSlots = 0x80000000u;

// What the figures read of the weapon model library (present only with
// --weapon-models).
class GuiWeaponModels {
public:
    virtual ~GuiWeaponModels() = default;
    virtual bool is_loaded(std::uint32_t handle) const = 0;
    // The model's 1056-byte record; only asked for loaded handles.
    virtual const GunModel& record(std::uint32_t handle) const = 0;
};


// One vertex of a part's geometry as the figure painter fills it: position,
// three lighting values and texture coordinates.
struct GuiFigureVertex {
    std::array<float, 3> position{};
    std::array<float, 3> light{};
    float u = 0;
    float v = 0;
};

struct GuiFigureGeometry {
    std::vector<GuiFigureVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

struct GuiFigureServices {
    // The matrix at the current depth of the IE matrix stack.
    std::function<ConsoleMatrix(const IeDrawState&)> top_matrix;
    // (top matrix, widget placement, bounds minimum and maximum, the display
    // record's fields after its fade, the fade).
    std::function<GuiModelView(const ConsoleMatrix&, const std::array<float, 4>&,
                               const ConsoleVector&, const ConsoleVector&,
                               const std::array<float, 16>&, float)>
        compute_gui_model_view;
    // The matrix that fits the bounds into the widget's box.
    std::function<ConsoleMatrix(const ConsoleMatrix&, const std::array<float, 4>&,
                                const ConsoleVector&, const ConsoleVector&)>
        compute_gui_box_view;
    // The model a loadout weapon box shows (0 for none), by its callback id.
    std::function<std::uint32_t(gui::Widget&, std::uint32_t)> loadout_weapon_box_model;
    std::function<void(GuiDrawList&, const IeDrawState*, std::uint32_t, const GuiWeaponModels&,
                       const ConsoleMatrix&, std::uint8_t)>
        draw_hud_weapon_preview;
    using FigurePainter = std::function<void(GuiDrawList&, gui::Widget&, const GuiWeaponModels*)>;
    FigurePainter draw_roster_figure;
    FigurePainter draw_loadout_figure;
    FigurePainter draw_stats_figure;
    // Installs an image into a GUI texture slot.
    std::function<void(std::uint32_t, const Texture&)> set_texture;
    // Fills the geometry with a part (the mod's replacement or the mesh's
    // own, placed by the attach matrices) given the model, the part and the
    // gun texture slot; returns the texture slot to bind.
    std::function<std::uint32_t(std::uint32_t, std::uint64_t, const GunPartMesh&, const GunPalette&,
                                std::uint32_t, GuiFigureGeometry&)>
        draw_gui_part_geometry;
    // Decodes one part of a model (the gun model routines' decoder).
    std::function<GunPartMesh(std::uint32_t, const GunModel&, std::uint64_t, std::int32_t)>
        decode_gun_part;
};

using GuiGunPartKey = std::pair<std::uint32_t, std::uint64_t>;  // model handle, part

// The in-game GUI host's share of the figures.
struct GuiFigureHost {
    GuiFigureServices services;
    std::map<GuiGunPartKey, std::shared_ptr<const GunPartMesh>> gun_part_meshes;
    std::set<std::int32_t> uploaded_gun_textures;
};

// What the figure painter gives for one gun part it draws.
struct GuiGunPartPaint {
    const std::vector<Texture>* gun_textures = nullptr;  // by texture id
    GuiDrawList* list = nullptr;
    std::uint32_t draw_state = 0;
    ConsoleMatrix matrix = kConsoleIdentity;
    // The figure's light transform: three lighting values to a colour,
    // floored and clamped to the limit.
    std::function<std::array<std::int32_t, 3>(const std::array<float, 3>&, std::int32_t)> light;
};

// Every chunk runs a program the port draws: a flare (12, 14) or a
// single-group entry (8, 10) of 40 to 79 bytes.
bool gun_part_mesh_hosted(const GunPartMesh& mesh);

void draw_gui_weapon_display(GuiFigureHost& host, const GuiWeaponModels* library, GuiDrawList& list,
                             const IeDrawState* state, gui::Widget& widget);

// Draws by the widget's callback id.
void draw_gui_character_display(GuiFigureHost& host, const GuiWeaponModels* library,
                                GuiDrawList& list, const IeDrawState* state, gui::Widget& widget);

// The decoded part, from the cache after the first request; refused on
// every request when a chunk runs a program the port does not draw.
std::shared_ptr<const GunPartMesh> gui_gun_part_mesh(GuiFigureHost& host, std::uint32_t handle,
                                                     const GunModel& record, std::uint64_t part);

// Appends one gun part's triangles to the painter's draw list as one batch.
void draw_gui_gun_part(GuiFigureHost& host, const GuiGunPartPaint& paint, const GunPartMesh& mesh,
                       const GunPalette& matrices, std::uint32_t handle, std::uint64_t part);

}  // namespace tovik
