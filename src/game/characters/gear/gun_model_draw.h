#pragma once
// The weapon models drawn on characters and the world gear: at the end of
// each frame's character pass the guns at every drawn character's attach
// points, the holsters of its two weapon slots and the shells it ejected are
// appended to the frame's character mesh, then the weapon backpacks lying in
// the level and the thrown projectiles in flight. Every drawn gun, holster
// and shell part leaves a gear draw record for the thermal shading; every
// drawn backpack or projectile leaves a gear range for the frame's draw plan.
//
// The gun model records are console data; the routines that decode their
// parts, place and skin them are the gun model record routines
// (mods::fill_gun_model_routines); the view tables of the world gear are
// their gear draw record (mods::gear_view), whose draw flags the play
// session composes.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animated_character.h"
#include "console_matrix.h"
#include "draw_texture_list.h"
#include "gun_model.h"
#include "gun_part_decode.h"
#include "weapon_model_library.h"

namespace tovik {

using GunPalette = std::array<ConsoleMatrix, 11>;

// What a drawn part leaves for the thermal shading.
struct GearDrawRecord {
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t first_surface = 0;
    std::uint32_t surface_count = 0;
    std::uint8_t thermal_class = 1;  // 1 gun or holster, 4 the record's named part, 3 a shell
    std::uint8_t flare = 0;
    bool operator==(const GearDrawRecord&) const = default;
};

// What a drawn backpack or projectile leaves for the frame's draw plan.
struct GearRange {
    std::uint32_t first_surface = 0;
    std::uint32_t surface_count = 0;
    float depth = 0;
    std::uint8_t alpha = 128;
    std::uint8_t fade = 128;
    bool operator==(const GearRange&) const = default;
};

// The level's weapon model counters, printed by the level-end report, and
// the texts of the failures met, each kept once.
struct WeaponModelDrawStats {
    std::uint64_t flashes = 0;
    std::uint64_t parts_drawn = 0;
    std::uint64_t flare_parts = 0;
    std::uint64_t light_parts = 0;
    std::uint64_t parts_not_drawn = 0;
    std::uint64_t parts_not_decoded = 0;
    std::uint64_t parts_without_texture = 0;
    std::uint64_t attach_points_not_written = 0;
    std::uint64_t hand_histories_without_attach_point = 0;
    std::uint64_t most_live_shells = 0;
    std::uint64_t shell_draws = 0;
    std::uint64_t shells_not_drawn = 0;
    std::uint64_t holster_draws = 0;
    std::uint64_t holsters_skipped_slot_texture = 0;
    std::uint64_t holsters_skipped_not_plain = 0;
    std::uint64_t holsters_failed = 0;
    std::set<std::string> failures;
};

// The vision modes of the player's goggles; non-zero while active.
struct VisionModes {
    std::int32_t night = 0;
    std::int32_t thermal = 0;
};

// One live shell of an actor's weapon block.
struct LiveShell {
    std::uint32_t chunk_word = 0;
    std::uint16_t chunk_id = 0;
    ConsoleMatrix matrix = kConsoleIdentity;
};

// The owner of a backpack as the visibility routine sees it.
struct BackpackOwnerView {
    std::uint64_t value = 0;
    std::uint32_t word = 0;
    bool supplied = false;
};

// One weapon backpack of the combat session: the console object (0x318
// bytes), its transform component (0x60 bytes) and its two flag bytes.
struct BackpackRecord {
    std::vector<std::uint8_t> object;
    std::vector<std::uint8_t> transform;
    std::uint8_t active = 0;
    std::uint8_t second = 0;
};

std::uint8_t backpack_field_u8(const BackpackRecord& record, std::size_t offset);
std::uint32_t backpack_field_u32(const BackpackRecord& record, std::size_t offset);
std::uint32_t backpack_transform_u32(const BackpackRecord& record, std::size_t offset);
// Bytes 16..79 of the transform component, row by row.
ConsoleMatrix backpack_world_matrix(const BackpackRecord& record);

// A thrown projectile of the throw world.
struct ThrownProjectile {
    std::uint64_t id = 0;
    std::uint8_t finished = 0;
    ConsoleMatrix matrix = kConsoleIdentity;
    std::uint32_t weapon_id = 0;
};

struct ProjectileFlight {
    bool drawn = false;
    std::uint32_t model = 0;
    GunPalette palette{};
    ConsoleVector position{0, 0, 0, 1};
};

struct BackpackVisibility {
    std::int8_t fade = -1;  // negative: not fading
    float value = 0;
    GunPalette palette{};
    bool drawn = false;
};

struct ZoneState {
    bool present = false;
    bool active = false;
};

// What a gear model's view tables choose for one object.
struct GearView {
    std::int32_t lod = 0;
    std::vector<std::uint32_t> parts;
    GunPalette palette{};
    std::uint8_t alpha = 128;
    std::uint8_t fade = 128;
    bool drawn = false;
};

struct GearBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// The routines of the gun model records: decoding and placing parts,
// skinning them on the processor and the view tables.
struct GunModelRoutines {
    std::function<GunPartMesh(std::uint32_t handle, const GunModel&, std::uint64_t part,
                              std::int32_t lod)>
        decode_gun_part;
    std::function<GunPalette(std::uint32_t handle, const GunModel&, const ConsoleMatrix& attach,
                             std::uint32_t point, std::array<std::uint8_t, 2>& gun_state,
                             std::uint32_t frame)>
        gun_attach_point_matrix;
    std::function<std::vector<std::uint32_t>(
        std::uint32_t handle, const GunModel&, std::uint32_t point,
        std::array<std::uint8_t, 2>& gun_state, std::int32_t lod, std::uint8_t render_byte)>
        assign_gun_attach_points;
    // The holster part of the model at `lod`, none when it has none.
    std::function<std::optional<std::uint32_t>(const GunModel&, std::int32_t lod)>
        collect_gun_holster_parts;
    std::function<ConsoleMatrix(const GunModel&, const ConsoleMatrix&)> offset_gun_part_matrix;
    // Skins the model's own part on the processor into `geometry`.
    std::function<void(const GunPartMesh&, const GunPalette&, SkinnedPart& geometry)>
        check_gun_part_chunks;
    // Copies a replacement part's bone palette into `geometry` for drawing.
    std::function<void(const GunReplacementPart&, const GunPalette&, SkinnedPart& geometry)>
        set_replacement_bone_palette;
    // True when the renderer may skin the part with a palette of that size.
    std::function<bool(const GunReplacementPart&, std::size_t palette_size)> gpu_skinnable;
    std::function<GearView(std::uint32_t handle, const GunModel&, std::int8_t fade, float value,
                           const GunPalette& palette, const ConsoleVector& position,
                           std::uint32_t frame)>
        gear_view;
};

// What the gear drawing reads of the combat session.
struct GearCombat {
    std::function<std::uint64_t()> actor_count;
    std::function<std::array<std::uint32_t, 10>(std::uint64_t actor)> attached_models;
    std::function<std::uint8_t(std::uint64_t actor, std::uint32_t point)> hidden_byte;
    std::function<std::uint8_t(std::uint64_t actor, std::uint32_t point)> render_byte;
    std::function<std::optional<ConsoleMatrix>(std::uint64_t actor, std::uint32_t point)>
        attach_point_matrix;
    std::function<std::vector<LiveShell>(std::uint64_t actor)> live_shells;
    std::function<const std::vector<BackpackRecord>&()> backpacks;
    std::function<BackpackOwnerView(std::size_t backpack)> backpack_owner_view;
    // The throw world's projectiles; null while the session has no throws.
    std::function<const std::vector<ThrownProjectile>*()> projectiles;
};

// What the gear drawing reads of the weapon model library.
struct GearLibrary {
    // Throws "weapon model handle H not loaded".
    std::function<const GunModel&(std::uint32_t handle)> model;
    // Entry 0 the gearpack model, entry 5 the shells model; 0 for none.
    std::function<std::uint32_t(std::uint32_t index)> table_entry;
    std::int16_t shells_texture_slot = 0;
    std::uint8_t shells_defined = 0;
};

// The library's services of the gear drawing, with the shells texture as the
// library holds it now (taken again each frame). The library must outlive
// the result.
GearLibrary gear_library(const WeaponModelLibrary& library);

// The other services of the world gear: the view's box test and the
// backpack's visibility (lighting), the zone tracker, the weapon database
// and the projectiles' flight.
struct GearWorld {
    // The clip flags of a box under a world matrix: low byte bit 0x80 when
    // outside, high 32 bits the depth (f32).
    std::function<std::uint64_t(const ConsoleMatrix& view, const GearBox&,
                                const ConsoleMatrix& world)>
        clip_box_flags;
    std::function<BackpackVisibility(const BackpackRecord&, const ConsoleMatrix& world,
                                     std::uint64_t box_test, ZoneState, const BackpackOwnerView&)>
        backpack_visibility;
    // Whether a zone region is active; empty while the level has no tracker.
    std::function<bool(std::uint32_t region)> zone_active;
    std::function<bool()> weapon_database_loaded;
    // The model handle of a weapon's database record (its field +13c).
    std::function<std::uint32_t(std::uint32_t weapon_id)> weapon_model;
    std::function<ProjectileFlight(const ThrownProjectile&, std::uint32_t weapon_model)>
        projectile_flight_state;
};

// The frame's character mesh as the gear drawing appends to it; the
// skinning pass supplies it over its mesh, its GPU draws and its counts.
class GearFrame {
public:
    virtual ~GearFrame() = default;
    virtual std::uint32_t vertex_count() const = 0;
    virtual std::uint32_t surface_count() const = 0;
    virtual std::array<float, 3> vertex_position(std::uint32_t vertex) const = 0;
    virtual void set_vertex_colour(std::uint32_t vertex, const std::array<float, 4>& colour) = 0;
    // Sets the final flag byte of the mesh's last part entry.
    virtual void set_last_part_flag(std::uint8_t value) = 0;
    // The worker pool has at least one worker thread.
    virtual bool worker_threads() const = 0;
    // The scene renderer's device skins on the GPU and --mods-cpu-skinning is off.
    virtual bool gpu_skinning() const = 0;
    // Appends one part skinned into `geometry`, keeping the mesh's contents.
    virtual void append_part(const SkinnedPart& geometry, std::uint32_t texture_id,
                             bool textured) = 0;
    // Appends a replacement part posed by `palette` keeping the contents:
    // with `gpu` as a new GPU draw (white, or tan when untextured) counted
    // on the GPU, else skinned on the processor and counted on the CPU.
    virtual void append_replacement(const SkinnedPart& geometry,
                                    const std::shared_ptr<const GunReplacementPart>& part,
                                    const GunPalette& palette, bool gpu, std::uint32_t texture_id,
                                    bool textured) = 0;
};

// One drawn NPC as the gear drawing sees it.
struct GearFigure {
    std::uint64_t actor = 0;
    bool enabled = false;
    std::int32_t lod = 0;
};

using GunPartKey = std::tuple<std::int32_t, std::uint64_t, std::uint32_t>;  // LOD, part, handle
using GunPartCache = std::map<GunPartKey, std::shared_ptr<const GunPartMesh>>;

// The play session's gear drawing state for a level with its inputs.
struct GearDrawing {
    // Null while the level has no weapon model library / combat session.
    const GearLibrary* library = nullptr;
    const GearCombat* combat = nullptr;
    GunModelRoutines routines;
    GearWorld world;
    const VisionModes* vision = nullptr;

    // Inputs of the frame.
    bool player_hidden = false;
    std::int32_t player_lod = 0;
    std::vector<GearFigure> figures;
    bool activate_all = false;
    std::uint32_t frame = 0;  // the world's frame count
    std::optional<ConsoleMatrix> view;
    std::optional<ConsoleMatrix> camera;
    // From the draw texture list (take_gear_textures): a part's slot names
    // one of the `texture_count` gun textures the list holds from
    // `gun_texture_base`; none while the level draws its gear untextured.
    std::size_t texture_count = 0;
    std::int32_t gun_texture_base = 0;
    const GunOverrides* overrides = nullptr;
    const ReplacementPartTextures* replacement_textures = nullptr;
    // One report line; standard output when empty.
    std::function<void(std::string_view)> print;

    // The level's state.
    GunPartCache part_cache;
    WeaponModelDrawStats stats;
    std::vector<std::array<std::uint8_t, 2>> gun_states;
    std::string last_weapon_text;
    std::string last_backpack_text;
    std::string last_projectile_text;
    // The frame's outputs.
    std::vector<GearDrawRecord> records;
    std::vector<GearRange> ranges;
    std::string weapon_text;

    // Scratch of the gear parts, reused.
    SkinnedPart scratch;
};

// Points the gear drawing at the draw texture list `sources` last built:
// its gun textures, their base, the mods' replaced parts and their images.
// Only slots below the number of gun textures are textured: a slot past them
// would name a replacement part's image, a thermal image or nothing at all.
void take_gear_textures(GearDrawing& gear, const DrawTextureSources& sources);

// The model of a replacement part; "Weapon model drawing: a replacement gun
// part without a model." when it has none.
const gfx::ReplacementModel& replacement_part_model(const GunReplacementPart& part);
// True when the renderer may skin the part with a palette of that size.
bool replacement_part_gpu_skinnable(const GunReplacementPart& part, std::size_t palette_size);
// Skins a replacement part on the processor into `geometry` with `palette`.
void skin_replacement_part(const GunReplacementPart& part,
                           std::vector<gfx::SkinPaletteEntry> palette, SkinnedPart& geometry);

// The replacement of part `part` (0..7) at `lod` (0..1) of model `handle`,
// null when there is none.
std::shared_ptr<const GunReplacementPart> gun_part_replacement(const GunOverrides* overrides,
                                                               std::uint32_t handle,
                                                               std::uint64_t part,
                                                               std::int64_t lod);

// The cached decoded part; a part that fails to decode is cached as null and
// its text kept once in the failure set.
std::shared_ptr<const GunPartMesh> gun_part_mesh(GearDrawing& gear, std::uint32_t handle,
                                                 const GunModel& model, std::uint64_t part,
                                                 std::int32_t lod);

// Appends one gear part, the model's own or its replacement.
void gear_part_mesh(GearDrawing& gear, GearFrame& frame, std::string_view kind,
                    const GunPartMesh& mesh, const GunPalette& palette, bool textured,
                    std::int32_t texture_index, std::uint32_t handle,
                    const std::shared_ptr<const GunReplacementPart>& replacement, bool gpu_allowed);

// One character's guns, holsters and shells.
void actor_weapon_models(GearDrawing& gear, GearFrame& frame, std::uint64_t actor,
                         std::int32_t lod);

// The weapon models of every drawn character, with their line.
void draw_weapon_models(GearDrawing& gear, GearFrame& frame);

// The weapon backpacks lying in the level, then the projectiles in flight.
void draw_backpacks(GearDrawing& gear, GearFrame& frame);
void draw_projectiles(GearDrawing& gear, GearFrame& frame);

// The skinning pass's gear hook: weapon models, backpacks, projectiles.
void draw_gear(GearDrawing& gear, GearFrame& frame);

// The box a projectile is tested with: its weapon's model box when the
// weapon names a model (refused when that box was never written), else an
// empty box.
GearBox weapon_model_box(std::uint32_t weapon_model, const GunModel* record);

// (point - camera translation) rotated into the camera's three axis rows,
// w 1.
ConsoleVector camera_relative_position(const ConsoleMatrix& camera, const ConsoleVector& point);

}  // namespace tovik
