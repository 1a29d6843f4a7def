// The weapon figures of GuiWeaponDisplay widgets: every part of the weapon
// model becomes one GUI batch, lit by the gun light rig and textured from
// the front end's texture slots; a mod may replace parts of a gun.

#include <bit>
#include <stdexcept>

#include "frontend_disc.h"
#include "gui_figure_view.h"
#include "gun_model.h"
#include "gun_model_records.h"
#include "gun_part_decode.h"
#include "gui_widget.h"
#include "ie_draw_state.h"
#include "model_overrides.h"
#include "tdx_decoder.h"

namespace tovik {

namespace {

// Turns one weapon widget into GUI batches, one for each model part that yields vertices.
// draw_weapon_display checks the widget's model, derives a view from the model's bounds, poses the
// bones for the tick, then takes each part through decoding, texture lookup, skinning or
// replacement, and lighting. Decoded parts, texture slots, overrides and replacement vertices are
// kept between draws in the disc's WeaponFigureCaches, which must be emptied whenever the
// library's change counter moves. Pictures are registered with FrontendDisc, and batches name them
// by slot number.
constexpr std::uint32_t kWeaponFigureDraw = 0x3836B0;
constexpr std::uint32_t kFrontendWeaponFiguresFigureTextureFlags = 32;

// Never returns, so the code after a failed check can use the checked value without an else
// branch.
[[noreturn]] void display_fail(const std::string& text) { throw std::runtime_error("00440580: " + text); }

std::string part_name(std::uint32_t handle, std::uint64_t part) {
    return "003836b0: model " + std::to_string(handle) + " part " + std::to_string(part);
}

ConsoleVector bounds_at(const GunModel& model, std::size_t offset, std::uint32_t handle) {
    ConsoleVector out{};
    try {
        // Four floats take 16 bytes, so the low corner at 0x3E0 ends just where the high corner at
        // 0x3F0 begins.
        for (std::size_t i = 0; i < 4; ++i) out[i] = gun_record_float(model, offset + 4 * i);
    } catch (const std::exception& e) {
        display_fail("model " + std::to_string(handle) + " bounds +3e0: " + e.what());
    }
    return out;
}

}  // namespace

GuiVertex gui_figure_vertex(const mods::FigureVertex& v) {
    GuiVertex out;
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
    out.w = v.w;
    out.r = v.red;
    out.g = v.green;
    out.b = v.blue;
    out.a = v.alpha;
    out.s = v.u;
    out.t = v.v;
    // The bits of q travel unchanged in an integer field: 1.0f arrives as 0x3F800000, not as 1. A
    // numeric cast would lose the value.
    out.extra_word = std::bit_cast<std::uint32_t>(v.q);
    out.extra_float = v.pad;
    return out;
}

GuiVertex lit_figure_vertex(const std::array<float, 3>& position, const std::array<float, 3>& normal, float u,
                            float v, const mods::LightRig& rig) {
    const std::array<std::int32_t, 3> colour = mods::light_vertex_colour(rig, normal, 255.0f);
    // The texture coordinates are shifted by a whole 2048, so 0.25 becomes 2048.25 and the
    // fraction survives, rounded to 1/4096, the float step at that size. Inputs down to -2048 stay
    // non-negative.
    return gui_figure_vertex({position[0], position[1], position[2], 1.0f, colour[0], colour[1], colour[2], 128,
                              u + 2048.0f, v + 2048.0f, 1.0f, 0.0f});
}

// The replacement caches are keyed by pointers to models that the overrides hold, so they must go
// together with the overrides. The change counter is left for the caller to set, and pictures
// already registered with the disc are not touched.
void WeaponFigureCaches::clear() {
    part_meshes.clear();
    part_textures.clear();
    overrides.clear();
    replacement_textures.clear();
    replacement_draws.clear();
}

// Slots are handed out in rising order from kFirstTextureSlot, and the counter moves on with each
// call, so two calls never get the same slot.
std::int32_t FrontendDisc::add_figure_picture(Texture picture) {
    const std::int32_t slot = kFirstTextureSlot + next_texture_++;
    pictures_[slot] = std::move(picture);
    return slot;
}

// Answers null for a slot that was never registered; callers must test for it.
const Texture* FrontendDisc::picture(std::int32_t slot) const {
    const auto found = pictures_.find(slot);
    return found == pictures_.end() ? nullptr : &found->second;
}

void draw_weapon_display(FrontendDisc& disc, GuiDrawList& list, IeDrawState* state, const gui::Widget& widget,
                         std::uint32_t tick) {
    WeaponModelLibrary& library = *disc.weapons();
    const gui::GuiWeaponDisplayData* data = widget.data.weapon_display.get();
    if (!data) display_fail("GuiWeaponDisplay \"" + widget.name + "\" without its display record");
    // A negative model number becomes a large handle, -1 turning into 4294967295, and has to pass
    // is_loaded like any other.
    const auto handle = static_cast<std::uint32_t>(data->model);
    if (!library.is_loaded(handle)) display_fail("weapon model handle " + std::to_string(handle) + " is not loaded");
    if (!state) display_fail("GuiWeaponDisplay without the IE matrix stack");
    const GunModel& model = library.model(handle);
    // A gun drawn attached elsewhere, or faded out entirely, shows nothing.
    if (!mods::gun_model_attach_default(model, false) || data->fade == 1.0F) return;
    const ConsoleVector low = bounds_at(model, 0x3E0, handle);
    const ConsoleVector high = bounds_at(model, 0x3F0, handle);
    // Inverted x bounds, such as low 1 and high -1, count as an empty box and draw nothing; equal
    // bounds go on.
    if (high[0] < low[0]) return;
    const GuiModelView view =
        compute_gui_model_view(state->top_matrix(), widget.rect, low, high, data->orientation, data->fade);

    WeaponFigureCaches& caches = disc.weapon_figures();
    // Must come before any cache lookup: handles, part records and texture indices may mean
    // something else after the library has changed.
    if (caches.changes != library.change_counter()) {
        caches.clear();
        caches.changes = library.change_counter();
    }
    const mods::LightRig& rig = disc.light_rigs().weapon;
    const mods::GunBoneMatrices bones = mods::compute_gun_bone_matrices(model, tick);

    // Tests for the key, not for a non-null value: a failed load is stored as null, so it is not
    // tried again on every draw until the caches are cleared.
    if (!caches.overrides.contains(handle)) {
        std::shared_ptr<const mods::GunModelOverrides> found;
        try {
            found = mods::load_gun_model_overrides(model, library.model_parts(handle), "");
        } catch (const std::exception&) {
            found = nullptr;  // the disc's parts are drawn
        }
        caches.overrides[handle] = found;
    }
    const mods::GunModelOverrides* overrides = caches.overrides[handle].get();

    for (const std::uint64_t part : mods::collect_gun_part_records(model)) {
        // The lookup inserts a null entry when the part is new, and the reference lets the decode
        // below fill it in place.
        std::shared_ptr<const GunPartMesh>& mesh = caches.part_meshes[{handle, part}];
        if (!mesh) {
            try {
                mesh = std::make_shared<const GunPartMesh>(
                    mods::decode_gun_part(model, library.model_parts(handle), part, 0));
            } catch (const std::exception& e) {
                // Takes the null entry out again. The reference mesh dangles from here on, so the
                // error text is built from the handle and part alone.
                caches.part_meshes.erase({handle, part});
                throw std::runtime_error(part_name(handle, part) + ": " + e.what());
            }
        }
        if (!gun_parts_single_group(*mesh))
            throw std::runtime_error(part_name(handle, part) + " runs a WX1 program that is not hosted");
        const std::int32_t index = mesh->texture_slot;
        if (index < 0 || static_cast<std::size_t>(index) >= library.textures().size())
            throw std::runtime_error(part_name(handle, part) + " texture id " + std::to_string(index) +
                                     " not loaded");
        auto slot_at = caches.part_textures.find(index);
        // Keyed by texture index, so parts that share a texture share one picture. A texture with
        // an empty image gets the disc's ERROR.TDX instead.
        if (slot_at == caches.part_textures.end()) {
            const std::vector<std::uint8_t>& image = library.textures()[static_cast<std::size_t>(index)].image;
            const Texture picture =
                image.empty() ? decode_tdx(disc.frontend_file("GAMEDATA/COMMON/ERROR.TDX")) : decode_tdx(image);
            slot_at = caches.part_textures.emplace(index, disc.add_figure_picture(picture)).first;
        }
        std::int32_t slot = slot_at->second;

        const bool flare = gun_parts_all_flare(*mesh);
        const std::int32_t grey = flare ? 127 : 128;
        // A view flag below 128 is used as the alpha itself, so 100 gives 100. From 128 up the
        // part's full value applies: 127 for a flare part, 128 for others.
        const std::int32_t alpha = view.flag < 128 ? view.flag : grey;

        GuiBatch batch = list.pop_batch();
        // The part record doubles as an index into the eight replacement places; parts from 8 up
        // are drawn from the disc.
        const gfx::ReplacementModel* replacement =
            overrides && part < 8 ? overrides->models[0][static_cast<std::size_t>(part)].get() : nullptr;
        if (replacement) {
            // A hit needs the same bones, flare state and alpha, so an unmoving gun reuses its
            // vertices while a new pose or fade step builds them again.
            const mods::GunPreviewEntry* entry =
                mods::find_cached_gun_model(caches.replacement_draws, replacement, bones, flare, alpha);
            if (!entry) {
                SkmMesh skinned;
                mods::set_replacement_bone_palette(*overrides, bones, *replacement, skinned);
                std::int32_t texture = slot;
                if (replacement->image) {
                    auto own = caches.replacement_textures.find(replacement);
                    if (own == caches.replacement_textures.end()) {
                        // The replacement image is loaded against the picture of the part it
                        // stands in for, which was registered above.
                        const Texture* base = disc.picture(slot);
                        if (!base) throw std::logic_error("a weapon figure's part texture left the pictures");
                        own = caches.replacement_textures
                                  .emplace(replacement, disc.add_figure_picture(
                                                            mods::load_replacement_image(*replacement->image, *base)))
                                  .first;
                    }
                    texture = own->second;
                }
                mods::GunPreviewEntry made;
                made.bones = bones;
                made.all_flare = flare ? 1 : 0;
                made.alpha = alpha;
                made.texture = texture;
                made.vertices = std::make_shared<const std::vector<mods::FigureVertex>>(
                    mods::gun_part_vertex_list(skinned, rig, flare, grey, alpha));
                // From here entry points at the cached copy, since made has been moved from.
                entry = &mods::cache_gun_model(caches.replacement_draws, replacement, std::move(made));
            }
            slot = entry->texture;
            for (const mods::FigureVertex& v : *entry->vertices) batch.vertices.push_back(gui_figure_vertex(v));
        } else {
            // Parts from the disc are skinned and lit anew on every draw; just their decoded mesh
            // is cached.
            const SkmMesh skinned = mods::skin_gun_part(*mesh, bones);
            for (const mods::FigureVertex& v : mods::gun_part_vertex_list(skinned, rig, flare, grey, alpha))
                batch.vertices.push_back(gui_figure_vertex(v));
        }
        // Leaves before a strip of length zero could be added to the list.
        if (batch.vertices.empty()) continue;
        batch.flags = 1;
        batch.slot = static_cast<std::uint32_t>(slot);
        batch.flush = kWeaponFigureDraw;
        batch.texture_flags = kFrontendWeaponFiguresFigureTextureFlags;
        batch.clip_matrix = view.matrices[2];
        batch.own_clip = true;
        // The whole part is one strip, so 10 vertices store the single length 10. The count must
        // be taken before the batch is moved into the list.
        batch.strips.push_back(static_cast<std::int32_t>(batch.vertices.size()));
        list.batches.push_back(std::move(batch));
    }
}

}  // namespace tovik
