/*
 * Turns a gun handle into lit GUI batches, and keeps the renderer's texture slots in step with the
 * texture maps that other owners hold. A draw first calls keep_generation, which empties the
 * caches when the library's change counter has moved, then decodes parts, poses them with the
 * gun's bone palette, lights them and pushes batches to the draw list. A mod's replacement part
 * takes the place of the disc's part where one exists. The widgets' figure code reaches the same
 * drawing through the services that figure_host binds, and these share the caches and the one
 * scratch mesh.
 */
#include "play_gui_figures.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "frontend_disc.h"
#include "disc_image.h"
#include "gui_figure_view.h"
#include "gui_runtime.h"
#include "host_slot.h"
#include "gun_part_decode.h"
#include "ie_draw_state.h"
#include "model_overrides.h"
#include "weapon_model_library.h"

namespace tovik {
namespace {

// One past the last weapon table entry (6); weapon_preview_model tests it before its range check,
// so 7 means no gun while 8 is an error.
constexpr std::uint32_t kNoGun = 7;
// Parts 0 to 7 can be replaced. The limit guards each index into models[0], so a part numbered 8
// or more goes straight to the disc's mesh.
constexpr std::uint64_t kReplacedParts = 8;
// Tested as a bit, not compared as a value: 0x80 and 0xFF both select the part's own alpha, 0x7F
// does not.
constexpr std::uint8_t kOwnAlpha = 0x80;

// Prefix for error texts about one part; callers append the rest, as in "003836b0: model 3 part 2
// texture id 12 not decoded".
std::string preview_part_name(std::uint32_t handle, std::uint64_t part) {
    return "003836b0: model " + std::to_string(handle) + " part " + std::to_string(part);
}

// Lights an already posed mesh and converts the result to GUI vertices in the same order. The
// callers draw the whole list as a single strip, so the order must be kept.
std::vector<GuiVertex> lit_part_vertices(const SkmMesh& posed, const mods::LightRig& rig, bool unlit,
                                         std::uint8_t alpha) {
    std::vector<GuiVertex> out;
    for (const mods::FigureVertex& v : mods::gun_part_vertex_list(posed, rig, unlit, 127, alpha))
        out.push_back(gui_figure_vertex(v));
    return out;
}

// Compares the matrices byte for byte. Two palettes that differ only in the sign of a zero count
// as different, which costs a rebuild of the cached vertices but never shows a stale pose.
bool same_palette(const mods::GunBoneMatrices& a, const mods::GunBoneMatrices& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Sets the state that disc and replacement parts have in common. The batch is not in the list's
// batches yet: the caller adds vertices and a strip length, then pushes it.
GuiBatch gun_batch(GuiDrawList& list, std::uint32_t texture, const ConsoleMatrix& matrix) {
    GuiBatch batch = list.pop_batch();
    batch.flush = kGunFigureFlush;
    batch.flags = 1;
    batch.slot = texture;
    batch.texture_flags = kFigureTextureFiltered;
    batch.matrix = matrix;
    return batch;
}

// GAMEDATA/FRONTEND/<name> as text; none when it cannot be read.
std::optional<std::string> figure_light_text(DiscImage& disc, const char* name) {
    try {
        const std::vector<std::uint8_t> bytes = disc.read(disc.file({"GAMEDATA", "FRONTEND", name}));
        // An empty but readable file gives an empty string here, which is distinct from the
        // nullopt of a failed read.
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

FigureLights load_figure_lights(DiscImage& disc) {
    const std::optional<std::string> man = figure_light_text(disc, "MANLIGHT.TXT");
    const std::optional<std::string> gun = figure_light_text(disc, "GUNLIGHT.TXT");
    const mods::FigureLightRigs rigs = mods::build_light_rig(man, gun);
    // turned_man starts as a copy of the character rig, so the loop below changes its directions
    // while man keeps the original ones.
    FigureLights lights{rigs.character, rigs.weapon, rigs.character};
    for (std::array<float, 3>& direction : lights.turned_man.directions) {
        // Negating x and y and leaving z alone is a half turn about z: (0.5, -1, 0.25) becomes
        // (-0.5, 1, 0.25).
        direction[0] = -direction[0];
        direction[1] = -direction[1];
    }
    return lights;
}

// The weapon model library as the widgets' figure code reads it.
class PlayGuiFigures::LibraryModels final : public GuiWeaponModels {
public:
    // Borrowed, and set again by each call to weapon_models. While it is null, is_loaded answers
    // false for any handle.
    const WeaponModelLibrary* library = nullptr;
    bool is_loaded(std::uint32_t handle) const override { return library && library->is_loaded(handle); }
    // Needs a library, so ask is_loaded first; there is no null check here.
    const GunModel& record(std::uint32_t handle) const override { return library->model(handle); }
};

// Resolves in two steps: a zero handle is looked up in the weapon table, then whatever handle
// results must be loaded. A nonzero handle skips the table and its index is ignored. Returning 0
// means there is nothing to draw, which draw_hud_weapon_preview accepts.
std::uint32_t weapon_preview_model(std::uint32_t handle, std::uint64_t index, const WeaponModelLibrary* library,
                                   std::string_view name) {
    const std::string routine(name);
    if (handle == 0) {
        // Comes before the library check, so asking for no gun works without any weapon models.
        if (index == kNoGun) return 0;
        if (library == nullptr)
            throw std::runtime_error(routine + ": the weapon table *004ffd30 + b8 without the weapon models");
        if (index > 6)
            throw std::runtime_error(routine + ": weapon table entry " + std::to_string(index) +
                                     " past db+b8's seven");
        handle = library->table_entry(index);
        // An empty table entry counts as no gun rather than as a model that failed to load.
        if (handle == 0) return 0;
    }
    if (library == nullptr || !library->is_loaded(handle))
        throw std::runtime_error(routine + ": weapon model handle " + std::to_string(handle) + " is not loaded");
    return handle;
}

namespace {

constexpr std::string_view kOverlayTextures = "PlayGuiOverlay";

// Removes the installed ids the owner's map no longer holds and installs its
// new ones; the map's keys are texture ids of either signedness.
template <typename Key>
void sync_owner_textures(std::set<std::uint32_t>& installed, const std::map<Key, Texture>& owner,
                         const std::function<void(std::uint32_t, const Texture&)>& install,
                         const std::function<void(std::uint32_t)>& remove) {
    // Removal runs before installation. The iterator advances by hand because erase returns the
    // next element; an id is erased only after its remove call returned, so a throw leaves it
    // recorded as installed.
    for (auto it = installed.begin(); it != installed.end();) {
        // The set holds unsigned ids, so the cast goes back to the map's key type: key -1 is
        // stored as 0xFFFFFFFF and found again as -1.
        if (owner.contains(static_cast<Key>(*it))) {
            ++it;
            continue;
        }
        host_slot(remove, kOverlayTextures, "GuiRenderer::remove_texture", 0x3836B0)(*it);
        it = installed.erase(it);
    }
    for (const auto& [key, image] : owner) {
        const auto id = static_cast<std::uint32_t>(key);
        // Only the id is compared. An image exchanged under an id that stays in the map is not
        // sent to the renderer again.
        if (installed.contains(id)) continue;
        host_slot(install, kOverlayTextures, "GuiRenderer::set_texture", 0x3836B0)(id, image);
        // Recorded after the install call, so an id whose install threw is tried again at the next
        // sync.
        installed.insert(id);
    }
}

}  // namespace

void sync_lent_textures(OverlayTextureState& state, const std::map<std::int32_t, Texture>* lent,
                        const std::function<void(std::uint32_t, const Texture&)>& install,
                        const std::function<void(std::uint32_t)>& remove) {
    // Stands in for a null table: no installed id is found in it, so the shared routine removes
    // them all.
    static const std::map<std::int32_t, Texture> kNone;
    sync_owner_textures(state.lent_installed, lent != nullptr ? *lent : kNone, install, remove);
}

void sync_overlay_textures(OverlayTextureState& state, const std::map<std::uint32_t, Texture>* handed,
                           const std::map<std::int32_t, Texture>& decorator_textures,
                           const std::function<void(std::uint32_t, const Texture&)>& install,
                           const std::function<void(std::uint32_t)>& remove) {
    // A null map leaves the handed textures installed, unlike the lent table, where null removes
    // them.
    if (handed != nullptr) sync_owner_textures(state.handed_installed, *handed, install, remove);
    // The count starts empty, and an empty optional equals no number, so the first sync passes
    // even with zero textures. After that only a change of count matters: 12 textures followed by
    // 12 others return here.
    if (state.decorator_count == decorator_textures.size()) return;
    for (const auto& [id, image] : decorator_textures)
        host_slot(install, kOverlayTextures, "GuiRenderer::set_texture", 0x3836B0)(static_cast<std::uint32_t>(id),
                                                                                 image);
    state.decorator_count = decorator_textures.size();
}

PlayGuiFigures::PlayGuiFigures(TextureInstall install, mods::LightRig gun_lights, gui::GuiRuntime* runtime)
    : install_(std::move(install)),
      gun_lights_(gun_lights),
      runtime_(runtime),
      models_(std::make_unique<LibraryModels>()) {}

// Defined here because unique_ptr needs the complete LibraryModels type to delete it, and the
// header only declares that class.
PlayGuiFigures::~PlayGuiFigures() = default;

void PlayGuiFigures::install(std::uint32_t id, const Texture& image) {
    host_slot(install_, "PlayGuiFigures", "GuiRenderer::set_texture", 0x3836B0)(id, image);
}

// Must run before a draw reads or fills the caches. generation_ starts empty, so the first call
// clears too. The caches go together because they refer to each other: replacement_textures_ and
// replacement_draws_ are keyed by pointers to models reached through replacements_, and would
// outlast them if only that map were cleared.
void PlayGuiFigures::keep_generation(const WeaponModelLibrary& library) {
    if (generation_ == library.change_counter()) return;
    host_.gun_part_meshes.clear();
    host_.uploaded_gun_textures.clear();
    disc_parts_.clear();
    replacements_.clear();
    // Emptying this map also restarts the replacement texture ids at their base, because
    // gun_part_texture numbers them by its size.
    replacement_textures_.clear();
    replacement_draws_.clear();
    generation_ = library.change_counter();
}

// Decodes a part at detail level 0 on first use and shares the cached mesh afterwards. Errors are
// rethrown with the model and part in front.
std::shared_ptr<const GunPartMesh> PlayGuiFigures::part_mesh(std::uint32_t handle, const GunModel& model,
                                                             const WeaponModelLibrary& library,
                                                             std::uint64_t part) {
    // Indexing inserts an empty entry when the key is new, which is why the failure path has to
    // erase it again. The reference must not be used after that erase.
    std::shared_ptr<const GunPartMesh>& cached = host_.gun_part_meshes[{handle, part}];
    if (!cached) {
        try {
            cached = std::make_shared<const GunPartMesh>(
                mods::decode_gun_part(model, library.model_parts(handle), part, 0));
        } catch (const std::exception& e) {
            host_.gun_part_meshes.erase({handle, part});
            throw std::runtime_error(preview_part_name(handle, part) + ": " + e.what());
        }
    }
    // Checked on cached meshes as well, so an unsupported part fails at each request and not just
    // at the first.
    if (!gun_parts_single_group(*cached))
        throw std::runtime_error(preview_part_name(handle, part) + " runs a WX1 program that is not hosted");
    return cached;
}

// Builds a gun's overrides once and keeps the result, null included, so a failed load is not
// repeated at each draw. The key is the handle alone: a different mods_level takes effect only
// after keep_generation has cleared the map. The library must be set and the handle loaded.
const mods::GunModelOverrides* PlayGuiFigures::replacement_gun_model(std::uint32_t handle,
                                                                     const WeaponModelView& view) {
    const auto found = replacements_.find(handle);
    if (found != replacements_.end()) return found->second.get();
    std::shared_ptr<const mods::GunModelOverrides> built;
    try {
        built = mods::load_gun_model_overrides(view.library->model(handle), view.library->model_parts(handle),
                                               view.mods_level);
    } catch (const std::exception&) {
        built = nullptr;  // the disc's parts are drawn
    }
    return (replacements_[handle] = std::move(built)).get();
}

// Poses the part before any of its returns, so callers can rely on `posed` whichever texture id
// comes back. A replacement without an image of its own is posed as the replacement but keeps the
// default texture.
std::uint32_t PlayGuiFigures::gun_part_texture(std::uint32_t handle, std::uint64_t part_index,
                                               const GunPartMesh& part, const mods::GunBoneMatrices& palette,
                                               std::uint32_t default_id, const WeaponModelView& view,
                                               SkmMesh& posed) {
    const mods::GunModelOverrides* overrides =
        part_index < kReplacedParts ? replacement_gun_model(handle, view) : nullptr;
    const gfx::ReplacementModel* replacement =
        overrides ? overrides->models[0][static_cast<std::size_t>(part_index)].get() : nullptr;
    if (replacement == nullptr) {
        mods::check_gun_part_chunks(part, palette, posed);
        return default_id;
    }
    mods::set_replacement_bone_palette(*overrides, palette, *replacement, posed);
    if (!replacement->image) return default_id;
    const auto cached = replacement_textures_.find(replacement);
    if (cached != replacement_textures_.end()) return cached->second;
    // The disc texture is needed even though the mod brings an image, because
    // load_replacement_image takes both.
    const auto number = static_cast<std::size_t>(part.texture_slot);
    if (view.gun_textures == nullptr || part.texture_slot < 0 || number >= view.gun_textures->size())
        throw std::runtime_error(preview_part_name(handle, part_index) + " texture id " +
                                 std::to_string(part.texture_slot) + " not decoded");
    // The map only grows until keep_generation clears it, so its size is an unused number: the
    // first image gets 0x90300000, the third 0x90300002.
    const auto id = kGuiReplacementGunTextures + static_cast<std::uint32_t>(replacement_textures_.size());
    install(id, mods::load_replacement_image(*replacement->image, (*view.gun_textures)[number]));
    replacement_textures_.emplace(replacement, id);
    return id;
}

// Walks the gun's parts and pushes at most one batch for each. Posed and lit vertices are cached
// with the alpha, unlit flag and palette they were built from; a difference in any of these
// rebuilds them, so an unchanged preview repeats neither the posing nor the lighting.
void PlayGuiFigures::draw_hud_weapon_preview(GuiDrawList& list, const IeDrawState* state, std::uint32_t handle,
                                             const WeaponModelView& view,
                                             const std::optional<ConsoleMatrix>& matrix, std::uint8_t alpha) {
    if (handle == 0) return;
    if (view.library == nullptr || !view.library->is_loaded(handle))
        throw std::runtime_error("003836b0: weapon model handle " + std::to_string(handle) + " is not loaded");
    const WeaponModelLibrary& library = *view.library;
    const GunModel& model = library.model(handle);
    if (!mods::gun_model_attach_default(model, false)) return;
    if (view.gun_textures == nullptr)
        throw std::runtime_error("003836b0: the HUD weapon preview without decoded gun textures (--textured)");
    // Has to precede replacement_gun_model and part_mesh below, which would otherwise hand out
    // entries of the previous generation.
    keep_generation(library);
    if (!matrix && state == nullptr)
        throw std::runtime_error("003836b0: the HUD weapon preview without the IE matrix stack");
    // An explicit matrix wins, so `state` may be null when one is given.
    const ConsoleMatrix batch_matrix = matrix ? *matrix : state->top_matrix();
    const mods::GunBoneMatrices palette = mods::compute_gun_bone_matrices(model, 0);
    const mods::GunModelOverrides* overrides = replacement_gun_model(handle, view);

    for (const std::uint64_t part : mods::collect_gun_part_records(model)) {
        const std::shared_ptr<const GunPartMesh> mesh = part_mesh(handle, model, library, part);
        const std::int16_t number = mesh->texture_slot;
        if (number < 0 || static_cast<std::size_t>(number) >= view.gun_textures->size())
            throw std::runtime_error(preview_part_name(handle, part) + " texture id " + std::to_string(number) +
                                     " not decoded");
        // Each texture number is installed once per generation, however many parts or guns use it.
        // It is recorded after the install, so a throw leaves it to be tried again.
        if (!host_.uploaded_gun_textures.contains(number)) {
            install(kGuiGunTextureSlots + static_cast<std::uint32_t>(number),
                    (*view.gun_textures)[static_cast<std::size_t>(number)]);
            host_.uploaded_gun_textures.insert(number);
        }
        const std::uint32_t default_id = kGuiGunTextureSlots + static_cast<std::uint32_t>(number);
        const bool unlit = gun_parts_all_flare(*mesh);
        // With bit 7 set, 0x80 gives 127 for an unlit part and 128 for a lit one. With it clear,
        // 0x40 is used as 64 for both.
        const std::uint8_t part_alpha = (alpha & kOwnAlpha) != 0 ? (unlit ? 127 : 128) : alpha;

        const gfx::ReplacementModel* replacement =
            overrides && part < kReplacedParts ? overrides->models[0][static_cast<std::size_t>(part)].get() : nullptr;
        if (replacement != nullptr) {
            // Creates an empty entry on first use; the null vertices pointer marks it as not yet
            // built.
            ReplacementDraw& draw = replacement_draws_[replacement];
            if (!draw.vertices || draw.unlit != unlit || draw.alpha != part_alpha ||
                !same_palette(draw.palette, palette)) {
                // Must come before the lighting step, since it leaves the posed replacement in
                // scratch_.
                draw.texture = gun_part_texture(handle, part, *mesh, palette, default_id, view, scratch_);
                draw.vertices = std::make_shared<const std::vector<GuiVertex>>(
                    lit_part_vertices(scratch_, gun_lights_, unlit, part_alpha));
                draw.unlit = unlit;
                draw.alpha = part_alpha;
                draw.palette = palette;
            }
            // An empty result stays cached, so the part is skipped without being rebuilt.
            if (draw.vertices->empty()) continue;
            GuiBatch batch = gun_batch(list, draw.texture, batch_matrix);
            // The batch shares ownership of the vertices. A rebuild points the cache at a new
            // vector and leaves queued batches with the old one.
            batch.shared_vertices = draw.vertices;
            batch.strips.push_back(static_cast<std::int32_t>(draw.vertices->size()));
            list.batches.push_back(std::move(batch));
            continue;
        }
        const auto key = std::make_pair(handle, part);
        auto cached = disc_parts_.find(key);
        if (cached == disc_parts_.end() || cached->second.unlit != unlit || cached->second.alpha != part_alpha ||
            !same_palette(cached->second.palette, palette)) {
            // Built in a local and stored once complete, so a throw on the way leaves the earlier
            // cache entry untouched.
            DiscPartDraw built;
            built.texture = gun_part_texture(handle, part, *mesh, palette, default_id, view, scratch_);
            // Disc vertices come from skin_gun_part and not from scratch_, which the call above
            // fills as well.
            built.vertices = lit_part_vertices(mods::skin_gun_part(*mesh, palette), gun_lights_, unlit, part_alpha);
            built.unlit = unlit;
            built.alpha = part_alpha;
            built.palette = palette;
            cached = disc_parts_.insert_or_assign(key, std::move(built)).first;
        }
        if (cached->second.vertices.empty()) continue;
        GuiBatch batch = gun_batch(list, cached->second.texture, batch_matrix);
        // Copied, not shared: a later rebuild may overwrite the cache entry while this batch is
        // still in the list.
        batch.vertices = cached->second.vertices;
        batch.strips.push_back(static_cast<std::int32_t>(batch.vertices.size()));
        list.batches.push_back(std::move(batch));
    }
}

// Hands a posed part out as plain geometry instead of drawing it, and returns the texture to use.
// Nothing is lit or cached here apart from a replacement's texture.
std::uint32_t PlayGuiFigures::draw_part_geometry(const WeaponModelView& view, std::uint32_t handle,
                                                 std::uint64_t part, const GunPartMesh& mesh,
                                                 const mods::GunBoneMatrices& palette, std::uint32_t gun_slot,
                                                 GuiFigureGeometry& geometry) {
    if (view.library == nullptr)
        throw std::runtime_error("003870c0: the loadout figure's attached weapons without --weapon-models");
    keep_generation(*view.library);
    const std::uint32_t slot = gun_part_texture(handle, part, mesh, palette, gun_slot, view, scratch_);
    // Elements 3 and 7 of the posed vertex are skipped; the two triples before them and elements 8
    // and 9 are what the geometry takes.
    for (const auto& v : scratch_.vertices)
        geometry.vertices.push_back({{v[0], v[1], v[2]}, {v[4], v[5], v[6]}, v[8], v[9]});
    // Indices are copied without an offset and count from this part's first vertex, so they fit
    // only if `geometry` held no vertices on entry.
    for (const auto& t : scratch_.triangles)
        geometry.triangles.push_back({static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                                      static_cast<std::uint32_t>(t[2])});
    return slot;
}

// Returns the same adapter object each time, so a reference from an earlier call follows the
// library of the latest view.
const GuiWeaponModels& PlayGuiFigures::weapon_models(const WeaponModelView& view) {
    models_->library = view.library;
    return *models_;
}

// Binds the services anew at each call. Several lambdas hold `view` by reference, so they see
// later changes to its fields, while the model adapter keeps the library pointer copied at this
// call.
GuiFigureHost& PlayGuiFigures::figure_host(const WeaponModelView& view) {
    weapon_models(view);
    GuiFigureServices& s = host_.services;
    s.top_matrix = [](const IeDrawState& state) { return state.top_matrix(); };
    s.compute_gui_model_view = [](const ConsoleMatrix& top, const std::array<float, 4>& box,
                                  const ConsoleVector& low, const ConsoleVector& high,
                                  const std::array<float, 16>& rotation, float fade) {
        return compute_gui_model_view(top, box, low, high, rotation, fade);
    };
    s.compute_gui_box_view = [](const ConsoleMatrix& top, const std::array<float, 4>& box, const ConsoleVector& low,
                                const ConsoleVector& high) { return fit_model_to_box(top, box, low, high); };
    s.loadout_weapon_box_model = [this](gui::Widget& widget, std::uint32_t callback) -> std::uint32_t {
        // Tested when a weapon box asks, not at binding, so the host can be set up without a
        // runtime for screens that have no such box.
        if (runtime_ == nullptr)
            throw std::runtime_error("002bf4b0: the loadout weapon box without the GUI runtime");
        return runtime_->weapon_box_model(&widget, callback);
    };
    // The widget's model adapter argument is ignored in favour of the view's library. A matrix is
    // passed in each case, so the state's matrix stack is not consulted.
    s.draw_hud_weapon_preview = [this, &view](GuiDrawList& list, const IeDrawState* state, std::uint32_t handle,
                                              const GuiWeaponModels&, const ConsoleMatrix& matrix,
                                              std::uint8_t alpha) {
        draw_hud_weapon_preview(list, state, handle, view, matrix, alpha);
    };
    s.set_texture = [this](std::uint32_t id, const Texture& image) { install(id, image); };
    s.draw_gui_part_geometry = [this, &view](std::uint32_t handle, std::uint64_t part, const GunPartMesh& mesh,
                                             const GunPalette& palette, std::uint32_t gun_slot,
                                             GuiFigureGeometry& geometry) {
        return draw_part_geometry(view, handle, part, mesh, palette, gun_slot, geometry);
    };
    // Passes on the caller's detail level, unlike part_mesh, and does not go through its cache.
    s.decode_gun_part = [&view](std::uint32_t handle, const GunModel& model, std::uint64_t part,
                                std::int32_t lod) {
        if (view.library == nullptr)
            throw std::runtime_error("003855d0: the figure's gun parts without --weapon-models");
        return mods::decode_gun_part(model, view.library->model_parts(handle), part, lod);
    };
    return host_;
}

}  // namespace tovik
