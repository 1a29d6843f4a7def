#pragma once
// The gun models inside GUI screens during a level: the HUD weapon preview,
// the pause menu's weapon display and the loadout screen's weapon boxes all
// draw a gun's parts lit by the gun lights into a GUI draw list, through the
// mods' replacement parts where a mod supplies them. The overlay holds one
// `PlayGuiFigures`; its figure host carries the services the GUI widgets'
// figure code (GuiWeaponDisplay, GuiCharacterDisplay) draws through.
//
// The caches hold for one generation of the weapon model library: when the
// level's weapon models are reloaded they are emptied and every texture is
// installed again. Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figure_light_rigs.h"
#include "gui_weapon_figures.h"
#include "gun_model_records.h"
#include "gun_overrides.h"
#include "tdx_texture.h"

namespace tovik {

struct DiscImage;
class WeaponModelLibrary;
struct IeDrawState;

namespace gui {
class GuiRuntime;
}

// GUI texture ids of the mods' replacement gun parts: this base plus the
// number installed before.
inline constexpr std::uint32_t kGuiReplacementGunTextures = 0x90300000u;
// The texture flags of every figure batch: filtered.
inline constexpr std::uint32_t kFigureTextureFiltered = 0x20u;
// The batch kind of the gun figures.
inline constexpr std::uint32_t kGunFigureFlush = 0x3836B0u;

// What a gun is drawn from: the level's weapon model library, its textures
// decoded (by texture number) and the level the mods' parts are looked up
// under (its WPN.HOG before the common archive; empty: the common one only).
struct WeaponModelView {
    const WeaponModelLibrary* library = nullptr;
    const std::vector<Texture>* gun_textures = nullptr;
    std::string mods_level;
};

// The light table of a figure: four lights' colours and directions.
using FigureLightSet = mods::LightRig;

// The overlay's three light sets: the man lights of MANLIGHT.TXT and the gun
// lights of GUNLIGHT.TXT as the rig builder makes them, and the man lights
// turned half round about the vertical axis (x and y of each direction
// negated) for the loadout figure, which faces the camera from the other
// side.
struct FigureLights {
    FigureLightSet man;
    FigureLightSet gun;
    FigureLightSet turned_man;
};

// Reads both light tables from GAMEDATA/FRONTEND; a file the disc lacks (or
// cannot read) reaches the rig builder as no text.
FigureLights load_figure_lights(DiscImage& disc);

// The model the HUD preview shows: `handle`, or with handle 0 the weapon
// table's entry `index` (7: no gun); any model named must be loaded. Errors
// name `name`, the asking routine.
std::uint32_t weapon_preview_model(std::uint32_t handle, std::uint64_t index, const WeaponModelLibrary* library,
                                   std::string_view name);

// What the overlay installed in its GUI renderer from other owners: the ids
// of the texture map the play session hands over, and the number of the
// decorator assets' textures at the last sync.
struct OverlayTextureState {
    std::set<std::uint32_t> handed_installed;
    std::set<std::uint32_t> lent_installed;  // of the front end's table
    std::optional<std::size_t> decorator_count;
};

// Keeps the overlay's renderer in step: ids the handed map (when there is
// one) no longer holds are removed, new ones installed; when the decorator
// assets' texture count changed, all of them are installed again.
void sync_overlay_textures(OverlayTextureState& state, const std::map<std::uint32_t, Texture>* handed,
                           const std::map<std::int32_t, Texture>& decorator_textures,
                           const std::function<void(std::uint32_t, const Texture&)>& install,
                           const std::function<void(std::uint32_t)>& remove);

// The same for the front end's texture table while the front end lends it
// (the debrief): its pictures are installed under their texture slots as
// they come and go; once the lend ends (null) they are all removed.
void sync_lent_textures(OverlayTextureState& state, const std::map<std::int32_t, Texture>* lent,
                        const std::function<void(std::uint32_t, const Texture&)>& install,
                        const std::function<void(std::uint32_t)>& remove);

class PlayGuiFigures {
public:
    using TextureInstall = std::function<void(std::uint32_t id, const Texture& image)>;

    // `install` puts an image into a GUI renderer texture slot; `runtime`
    // answers the loadout screen's weapon boxes (may be null outside it).
    PlayGuiFigures(TextureInstall install, mods::LightRig gun_lights, gui::GuiRuntime* runtime);
    ~PlayGuiFigures();
    PlayGuiFigures(const PlayGuiFigures&) = delete;
    PlayGuiFigures& operator=(const PlayGuiFigures&) = delete;

    // Draws every part of the gun `handle` (0: nothing). `matrix` is the
    // batches' matrix, the draw state's current one when absent; `alpha`
    // with bit 7 set takes each part's own (127 unlit, 128 lit).
    void draw_hud_weapon_preview(GuiDrawList& list, const IeDrawState* state, std::uint32_t handle,
                                 const WeaponModelView& view, const std::optional<ConsoleMatrix>& matrix,
                                 std::uint8_t alpha);
    // The mod's replacement of a gun, or null; a failed build is kept as
    // none and the disc's parts are drawn.
    const mods::GunModelOverrides* replacement_gun_model(std::uint32_t handle, const WeaponModelView& view);
    // The GUI texture of a part: `default_id` unless a mod replaces the part
    // with its own image. Leaves the posed part (the replacement's or the
    // disc's) in `posed`.
    std::uint32_t gun_part_texture(std::uint32_t handle, std::uint64_t part_index, const GunPartMesh& part,
                                   const mods::GunBoneMatrices& palette, std::uint32_t default_id,
                                   const WeaponModelView& view, SkmMesh& posed);

    // The figure host with its services for guns drawn from `view`; the
    // view must outlive the draws. The character figure painters (roster,
    // loadout and stats) stay unset until the character figures are built.
    GuiFigureHost& figure_host(const WeaponModelView& view);
    // The library adapter the widgets' figure code asks.
    const GuiWeaponModels& weapon_models(const WeaponModelView& view);

    // Empties the gun caches when the library's weapon models were reloaded
    // since the last draw; every draw that installs gun textures keeps the
    // generation first, so that an upload is not forgotten behind it.
    void keep_generation(const WeaponModelLibrary& library);

    // Installs an image under a GUI texture id (the character figures' part
    // images go the same way as the guns').
    void set_texture(std::uint32_t id, const Texture& image) { install(id, image); }

private:
    struct DiscPartDraw {
        std::uint8_t unlit = 0;
        std::uint8_t alpha = 0;
        mods::GunBoneMatrices palette{};
        std::uint32_t texture = 0;
        std::vector<GuiVertex> vertices;
    };
    struct ReplacementDraw {
        std::uint8_t unlit = 0;
        std::uint8_t alpha = 0;
        mods::GunBoneMatrices palette{};
        std::uint32_t texture = 0;
        std::shared_ptr<const std::vector<GuiVertex>> vertices;
    };
    class LibraryModels;

    void install(std::uint32_t id, const Texture& image);
    std::shared_ptr<const GunPartMesh> part_mesh(std::uint32_t handle, const GunModel& model,
                                                 const WeaponModelLibrary& library, std::uint64_t part);
    std::uint32_t draw_part_geometry(const WeaponModelView& view, std::uint32_t handle, std::uint64_t part,
                                     const GunPartMesh& mesh, const mods::GunBoneMatrices& palette,
                                     std::uint32_t gun_slot, GuiFigureGeometry& geometry);

    TextureInstall install_;
    mods::LightRig gun_lights_;
    gui::GuiRuntime* runtime_;
    GuiFigureHost host_;
    std::unique_ptr<LibraryModels> models_;
    std::optional<std::uint32_t> generation_;
    std::map<std::pair<std::uint32_t, std::uint64_t>, DiscPartDraw> disc_parts_;
    std::map<std::uint32_t, std::shared_ptr<const mods::GunModelOverrides>> replacements_;
    std::map<const gfx::ReplacementModel*, std::uint32_t> replacement_textures_;
    std::map<const gfx::ReplacementModel*, ReplacementDraw> replacement_draws_;
    SkmMesh scratch_;
};

}  // namespace tovik
