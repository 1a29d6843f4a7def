#pragma once
// The character draw of a displayed frame: once the camera of the draw is
// settled, every character (the player, then the drawable NPC figures in
// their order) is tested against the view, gated as the console's man draw
// gates it (not drawn, drawn, drawn with the near-plane handling), given its
// level of detail by its distance and the field of view, and skinned into the
// frame's character mesh, which the scene renderer draws as its overlay with
// each character's alpha. Undrawn characters keep no surface in the mesh.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "character_skinning_pass.h"
#include "console_matrix.h"
#include "draw_texture_list.h"
#include "gear_pass_hook.h"
#include "gun_model_draw.h"
#include "level_object_hooks.h"
#include "level_shadow_frame.h"
#include "man_draw_state.h"
#include "scene_draw_order.h"
#include "scene_mesh.h"
#include "scene_renderer.h"
#include "thermal_images.h"

namespace tovik {
class ActorWorld;
class ActorWorldCombat;
class AnimatedCharacter;
struct CharacterPart;
class CombatPlaySession;
class CombatWorld;
class WeaponModelLibrary;
class WorkerPool;
struct PlayerLook;
struct VisionState;
}  // namespace tovik

namespace tovik::play {

struct LevelNpcFigure;

// The clip matrix (row vectors: clip = position x matrix) of a camera frame
// for an output of `aspect` (width / height): the camera looks along its
// forward row from its position, z of the near plane at -w.
ConsoleMatrix camera_clip_matrix(const CameraFrame& frame, float aspect, float near_plane,
                                 float far_plane);

// The gate of one character: its cull code against the view (128 outside),
// its draw flags, its depth along the camera's forward axis and its draw mode
// (0 not drawn, 1 drawn, 2 drawn with the near-plane handling).
struct CharacterGate {
    std::uint32_t cull_code = 128;
    std::uint32_t flags = 0x80000000u;
    float depth = 0.0f;
    int mode = 0;
};
CharacterGate character_gate(const ConsoleMatrix& clip, const CameraFrame& frame,
                             const std::array<float, 3>& minimum,
                             const std::array<float, 3>& maximum,
                             const std::array<float, 3>& position, std::uint8_t gate_byte);

// The man draw's state of a gated character (its alpha and alpha test from
// the close-camera fade); the draw must blend, else `who` + " man draw: PTI
// tag without ABE (00386ef8) is not hosted".
ManDrawAlphaState character_draw_state(const CharacterGate& gate, std::int16_t previous_alpha,
                                       const std::string& who);

// "mode 1, +2e00 0, alpha 0x80 (RGBAQ.A 0x80, ATST GEQUAL 0x80)".
std::string player_gate_text(int mode, std::uint8_t gate_byte, const ManDrawAlphaState& state);

// A character's box from its skeleton: the nodes' positions in the world.
std::pair<std::array<float, 3>, std::array<float, 3>> skeleton_box(
    const AnimatedCharacter& character);

struct CharacterDrawSources {
    ActorWorld* world = nullptr;
    std::uint64_t player = 0;
    AnimatedCharacter* player_character = nullptr;
    std::span<const SkmModel* const> player_lod1;
    const std::vector<std::shared_ptr<LevelNpcFigure>>* figures = nullptr;
    bool activate_all = false;  // every figure is drawn, enabled or not
    bool lod0 = false;          // --draw-lod0
    std::uint8_t player_gate_byte = 0;
    // The player's part textures, which parts have one and its LOD-1
    // texture slots (a textured level's); null textures: every character is
    // drawn in its parts' one colour.
    const std::vector<Texture>* player_textures = nullptr;
    const std::vector<bool>* player_textured = nullptr;
    const std::vector<std::optional<Texture>>* player_lod1_textures = nullptr;
    // The mods' replacement models of the player's parts (null: the disc's
    // parts), drawn in their own shape as every character's are.
    const mods::CharacterModelOverrides* player_replacement = nullptr;
};

class CharacterDraw {
public:
    CharacterDraw(CharacterDrawSources sources, WorkerPool& pool, std::ostream& out);

    // The frame's characters seen from `frame` on an output of width x
    // height: gates, levels of detail and the skinned mesh. Reports the
    // player's gate on change.
    void prepare(const CameraFrame& frame, std::uint32_t width, std::uint32_t height,
                 std::uint32_t frame_number);
    // Hands the frame's mesh, its textures and alpha runs to the renderer.
    void hand_to(SceneRenderer& renderer);
    // No characters this frame (no game camera, or the orbit view).
    void clear(SceneRenderer& renderer);

    // The level's look state, which body switches and disguises change:
    // once the player's body was changed, its parts' textures and LOD-1
    // meshes are the look's, and each look change builds the draw texture
    // list again (and clears the look's changed flag). Outlives the draw.
    void follow_look(PlayerLook& look) { look_ = &look; }
    // The textured level's draw texture list: the player's part textures,
    // each NPC figure's in the figures' order, the LOD-1 textures, then
    // with the gear the gun textures and the mods' replaced gun parts.
    const std::vector<Texture>& texture_list() const { return texture_list_; }

    // The weapons the drawn characters hold and carry, from the combat's
    // attached models and attach frames, then the weapon backpacks lying in
    // the level and the items thrown and still in flight, appended to the
    // frame's mesh after the characters; `zone_active` says whether a
    // backpack's zone region is active (empty while the level has no zone
    // tracker). In a textured level the draw texture list holds the
    // library's gun textures, decoded with `host` (its decode_tdx, and
    // read_file for ERROR.TDX), and the images of the parts the mods replace
    // for `level_folder`; the list is built again when the library's
    // generation changes. The library and the session outlive the draw.
    void attach_gear(const WeaponModelLibrary& library, CombatPlaySession& session,
                     std::function<bool(std::uint32_t region)> zone_active, CharacterMeshHost host,
                     std::string level_folder);
    // The goggles' vision modes the characters are drawn in, from the
    // level's vision state (mode 1 night, 2 thermal), which outlives the
    // draw. The five thermal images are read from the disc with `host` and
    // `level_folder` once thermal vision first asks for them, and the draw
    // texture list is built again with them at its end.
    void follow_vision(const VisionState& state, CharacterMeshHost host, std::string level_folder);
    const VisionModes& vision_modes() const { return vision_modes_; }

    // The characters' parts drawn in their Man sort order (MANSORT2.TXT's
    // records over each look's packing, read with `read_man_sort_table`
    // once): strap and mouth parts hidden where their rules say, each
    // character's draw range recorded, which thermal and night vision read.
    // `player_body` is the packing the player's look was built from (after a
    // body switch, its new one); it fills the look's part keys. A character
    // whose look the sort refuses (no packing, parts and sort positions that
    // disagree) is said once and drawn in part order from then on, without
    // the vision shading. A player whose look the level does not know (a
    // --part list) is sorted by `part_list`, the pairs its own part and
    // texture names stand for, and said once.
    void sort_parts(std::function<BodyPackingRecord()> player_body,
                    std::function<std::vector<std::uint8_t>()> read_man_sort_table,
                    std::function<AppearancePacking()> part_list = {});
    const CharacterDrawOrder& draw_order() const { return order_; }
    // How often a character's part names were copied for the sort: once a
    // character, and again only when its packing changes.
    std::uint64_t part_name_copies() const { return part_name_copies_; }
    // The night ghosts drawn over the level, for its end report.
    const NightGhostCounters& night_ghost_counters() const { return shading_.counters; }
    const std::vector<ThermalImage>& thermal_images() const { return thermal_images_; }
    std::int32_t thermal_base() const { return texture_sources_.thermal_base; }

    // The library's gun textures as the draw texture list decoded them (in
    // the library's texture order; empty before the first textured list).
    const std::vector<Texture>& decoded_gun_textures() const {
        return texture_sources_.decoded_gun_textures;
    }
    // The gear drawing's state (null before attach_gear).
    const GearDrawing* gear() const { return gear_ ? &gear_->drawing : nullptr; }

    const Mesh& mesh() const { return mesh_; }
    const CharacterGate& player_gate() const { return player_gate_; }
    // The drawn characters of the frame as shadow casters, in mesh order.
    const std::vector<CharacterShadowSource>& shadow_sources() const { return shadow_sources_; }
    // The NPCs' alpha and alpha-test bytes of the frame, by actor.
    const std::map<std::uint64_t, std::pair<std::uint8_t, std::uint8_t>>& npc_alphas() const {
        return npc_alpha_;
    }
    // An NPC's cull code in the last frame its gate was taken (128: outside
    // the view); none for an actor the frame did not gate.
    std::optional<std::uint32_t> cull_code(std::uint64_t actor) const;
    // The surfaces of the frame's character mesh, which the renderer draws
    // as its overlay.
    std::uint64_t overlay_surfaces() const { return mesh_.surfaces.size(); }
    // Each character's surfaces in that mesh, in mesh order, and the
    // player's draw value (its man draw alpha, 128 at the level's start).
    const std::vector<CharacterSpan>& spans() const { return spans_; }
    std::int16_t player_draw_value() const { return player_alpha_; }
    // Characters drawn and drawn at level of detail 1, over the level pass.
    std::uint64_t drawn = 0;
    std::uint64_t drawn_lod1 = 0;

private:
    CharacterDrawSources sources_;
    CharacterSkinningPass pass_;
    std::ostream& out_;
    Mesh mesh_;
    std::vector<AlphaRange> alphas_;
    std::vector<CharacterShadowSource> shadow_sources_;
    std::vector<CharacterSpan> spans_;
    CharacterGate player_gate_;
    std::int16_t player_alpha_ = 128;
    std::map<std::uint64_t, std::int16_t> previous_alpha_;
    std::map<std::uint64_t, std::pair<std::uint8_t, std::uint8_t>> npc_alpha_;
    std::map<std::uint64_t, std::uint32_t> npc_cull_codes_;
    std::string last_gate_text_;
    std::uint64_t last_translucent_ = 0;
    // The draw texture list, which the renderer holds as its overlay
    // textures, with its sources and index tables; handed again after each
    // rebuild.
    DrawTextureSources texture_sources_;
    std::vector<Texture> texture_list_;
    bool texture_list_built_ = false;
    bool texture_list_handed_ = false;
    std::vector<std::int32_t> player_lod1_indices_;
    std::vector<std::vector<std::int32_t>> figure_lod1_indices_;
    // What the list was built from: each character's texture vector (its
    // storage and length) and where its textures begin in the list, the
    // player's first.
    struct TextureMark {
        const void* owner = nullptr;
        const Texture* data = nullptr;
        std::size_t count = 0;
        std::size_t first = 0;
        bool operator==(const TextureMark&) const = default;
    };
    std::vector<TextureMark> texture_marks_;
    PlayerLook* look_ = nullptr;
    const VisionState* vision_state_ = nullptr;
    VisionModes vision_modes_;
    CharacterMeshHost thermal_host_;
    std::string thermal_folder_;
    std::vector<ThermalImage> thermal_images_;
    bool textured() const { return sources_.player_textures && sources_.player_textured; }
    bool player_switched() const;
    const std::vector<Texture>& player_textures() const;
    const std::vector<bool>& player_textured() const;
    const std::vector<std::optional<Texture>>& player_lod1_textures() const;
    std::span<const SkmModel* const> player_lod1_meshes() const;
    const mods::CharacterModelOverrides* player_replacement() const;
    void refresh_texture_list(std::uint32_t frame_number);
    void texture_parts();
    // Kept by pointer: the pass's hook and the drawing's services hold
    // their addresses.
    struct Gear {
        GearLibrary library;
        GearCombat combat;
        GearDrawing drawing;
        // What the draw texture list reads of the library and the mods.
        WeaponModelTextures textures;
        CharacterMeshHost host;
        std::string level_folder;
        // The frame's backpacks and items in flight as the drawing reads
        // them, taken again each frame.
        std::vector<BackpackRecord> backpacks;
        std::vector<ThrownProjectile> projectiles;
        // Where this frame's gear begins in the mesh (its end when none).
        std::uint64_t first_surface = 0;
    };
    std::unique_ptr<Gear> gear_;

    // The Man sort of the parts and the vision shading over its ranges.
    void wire_pass();
    void shade_vision(const CameraFrame& frame, std::uint32_t frame_number);
    void refuse_sort(std::uint64_t actor, const std::string& why);
    CharacterDrawOrder order_;
    bool sorting_ = false;
    std::set<std::uint64_t> unsorted_;
    std::function<BodyPackingRecord()> player_body_;
    std::function<AppearancePacking()> part_list_;
    std::optional<AppearancePacking> part_list_packing_;
    // Each figure's part names and sort state, by actor; a figure whose
    // packing changed (a body switch) is sorted again.
    struct FigureSort {
        std::vector<std::string> names;
        NpcPartSort sort;
        AppearancePacking packing;
        // The character the names were copied from (a rebuilt figure has a
        // new one).
        const AnimatedCharacter* named = nullptr;
    };
    void copy_part_names(const std::vector<CharacterPart>& parts, std::vector<std::string>& names);
    bool player_names_taken_ = false;
    std::uint64_t part_name_copies_ = 0;
    std::map<std::uint64_t, FigureSort> figure_sorts_;
    CharacterVisionShading shading_;
    std::vector<GhostDrawEntry> ghost_entries_;
    std::map<std::uint64_t, GhostSurfaceRange> ghost_ranges_;
    std::string last_shading_refusal_;
};

}  // namespace tovik::play
