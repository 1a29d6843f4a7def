/*
 * Draws the weapons and figures shown inside GUI widgets. Weapon displays and weapon boxes share
 * one path: check the model, read its bounds, compute a view from the top matrix and the widget's
 * rectangle, then call the preview service. Character displays are sent to a service or to the
 * weapon box by their callback number. Single gun parts are decoded once into the host's cache,
 * and painting turns a part's geometry into a batch on the draw list. Drawing services come from
 * the host, and an unfilled slot is reported by name.
 */
#include "gui_weapon_figures.h"

#include <bit>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "gui_widget.h"
#include "host_slot.h"

namespace tovik {

namespace {

constexpr std::string_view kBundle = "GUI figures";
constexpr std::string_view kNotProvided = " (the GUI drawing does not provide it yet)";

struct Bounds {
    ConsoleVector min{};
    ConsoleVector max{};
};

// The model's bounds at +3e0 (minimum) and +3f0 (maximum); none when they
// are empty or unordered (x of the maximum not at least x of the minimum).
std::optional<Bounds> model_bounds(const GunModel& record, std::string_view routine,
                                   std::uint32_t handle) {
    Bounds bounds;
    try {
        // Four floats each, 4 bytes apart: for i = 2 the minimum is read at 0x3e8 and the maximum
        // at 0x3f8.
        for (std::size_t i = 0; i < 4; ++i) {
            bounds.min[i] = gun_record_float(record, 0x3e0 + 4 * i);
            bounds.max[i] = gun_record_float(record, 0x3f0 + 4 * i);
        }
    } catch (const std::exception& e) {
        // A failed read is thrown again with the routine and model handle, which the record reader
        // is not given.
        throw std::runtime_error(std::string(routine) + ": model " + std::to_string(handle) +
                                 " bounds +3e0: " + e.what());
    }
    // Written as a negated >= so that a NaN on either side also counts as no bounds. Equal x
    // values pass, and the other components are not compared.
    if (!(bounds.max[0] >= bounds.min[0])) return std::nullopt;
    return bounds;
}

// The record does not hold the model back from its default place (+417).
bool drawn_in_place(const GunModel& record) {
    return model_byte_checked(record, 0x417, "Weapon model drawing") == 0;
}

// What a weapon figure refuses with: its routine and the texts for a missing
// library and a missing matrix stack.
struct WeaponFigureTexts {
    std::string_view routine;
    std::string without_library;
    std::string_view without_state;
};

// The bounds of a model to draw; none when the record holds it back, the
// display is faded out or the bounds are empty.
std::optional<Bounds> shown_model_bounds(const GuiWeaponModels* library, const IeDrawState* state,
                                         std::uint32_t handle, const WeaponFigureTexts& texts,
                                         bool faded) {
    // Library, handle and matrix stack are checked before the fade, so a missing one is an error
    // even for a display that would show nothing. Callers rely on this: once bounds come back,
    // both pointers may be dereferenced.
    const std::string routine(texts.routine);
    if (library == nullptr) throw std::runtime_error(routine + ": " + texts.without_library);
    if (!library->is_loaded(handle))
        throw std::runtime_error(routine + ": weapon model handle " + std::to_string(handle) +
                                 " is not loaded");
    if (state == nullptr)
        throw std::runtime_error(routine + ": " + std::string(texts.without_state));
    const GunModel& record = library->record(handle);
    // A hidden model returns before its bounds are read, so unreadable bounds raise an error only
    // for a model that would be drawn.
    if (!drawn_in_place(record) || faded) return std::nullopt;
    return model_bounds(record, texts.routine, handle);
}

void draw_weapon_box(GuiFigureHost& host, const GuiWeaponModels* library, GuiDrawList& list,
                     const IeDrawState* state, gui::Widget& widget, std::uint32_t callback) {
    const GuiFigureServices& services = host.services;
    const std::uint32_t handle =
        host_slot(services.loadout_weapon_box_model, kBundle, "loadout_weapon_box_model",
                  kNotProvided)(widget, callback);
    // Handle 0 means an empty box, and returning here lets such a box work without a weapon
    // library or matrix stack.
    if (handle == 0) return;
    const std::optional<Bounds> bounds = shown_model_bounds(
        library, state, handle,
        {"002bf4b0",
         "the loadout weapon box model " + std::to_string(handle) + " without --weapon-models",
         "the weapon box without the IE matrix stack"},
        false);
    if (!bounds) return;
    const ConsoleMatrix top =
        host_slot(services.top_matrix, kBundle, "IeDrawState::top_matrix", kNotProvided)(*state);
    const ConsoleMatrix view =
        host_slot(services.compute_gui_box_view, kBundle, "compute_gui_box_view", kNotProvided)(
            top, widget.rect, bounds->min, bounds->max);
    // The box passes a fixed 0x80 in the place where the weapon display passes the flag computed
    // with its view.
    host_slot(services.draw_hud_weapon_preview, kBundle, "draw_hud_weapon_preview", kNotProvided)(
        list, state, handle, *library, view, 0x80);
}

// Each call returns the same object, so only one part can be built at a time and whatever the last
// one left must be cleared before use.
GuiFigureGeometry& scratch_geometry() {
    static GuiFigureGeometry geometry;
    return geometry;
}

}  // namespace

// One unsupported chunk refuses the whole mesh. Programs 12 and 14 pass at any size, 8 and 10 only
// with 40 to 79 bytes, so program 8 with 80 bytes fails. A mesh without chunks passes.
bool gun_part_mesh_hosted(const GunPartMesh& mesh) {
    for (const GunPartChunk& chunk : mesh.chunks) {
        const bool flare = chunk.program == 12 || chunk.program == 14;
        const bool single = (chunk.program == 8 || chunk.program == 10) && chunk.byte_count >= 40 &&
                            chunk.byte_count <= 79;
        if (!flare && !single) return false;
    }
    return true;
}

void draw_gui_weapon_display(GuiFigureHost& host, const GuiWeaponModels* library, GuiDrawList& list,
                             const IeDrawState* state, gui::Widget& widget) {
    const gui::GuiWeaponDisplayData* data = widget.data.weapon_display.get();
    if (data == nullptr)
        throw std::runtime_error("00440580: GuiWeaponDisplay \"" + widget.name +
                                 "\" without its display record");
    // Only a fade of exactly 1.0 hides the display; at 0.99 it is still drawn, and the fade goes
    // on to the view computation.
    const auto handle = static_cast<std::uint32_t>(data->model);
    // A display faded out entirely shows nothing.
    const std::optional<Bounds> bounds = shown_model_bounds(
        library, state, handle,
        {"00440580",
         "GuiWeaponDisplay model " + std::to_string(handle) + " without --weapon-models",
         "GuiWeaponDisplay without the IE matrix stack"},
        data->fade == 1.0f);
    if (!bounds) return;
    const GuiFigureServices& services = host.services;
    const ConsoleMatrix top =
        host_slot(services.top_matrix, kBundle, "IeDrawState::top_matrix", kNotProvided)(*state);
    const GuiModelView view =
        host_slot(services.compute_gui_model_view, kBundle, "compute_gui_model_view", kNotProvided)(
            top, widget.rect, bounds->min, bounds->max, data->orientation, data->fade);
    // Of the matrices computed for the view, the one at index 2 is drawn with.
    host_slot(services.draw_hud_weapon_preview, kBundle, "draw_hud_weapon_preview", kNotProvided)(
        list, state, handle, *library, view.matrices[2], view.flag);
}

// The figure services receive the library as it is, possibly null, and not the matrix state. Only
// the two weapon box callbacks use the state, and they share one drawing path that is told which
// of them called.
void draw_gui_character_display(GuiFigureHost& host, const GuiWeaponModels* library,
                                GuiDrawList& list, const IeDrawState* state, gui::Widget& widget) {
    const std::uint32_t callback = widget.data.figure_callback;
    const GuiFigureServices& services = host.services;
    switch (callback) {
        case kRosterFigureCallback:
            host_slot(services.draw_roster_figure, kBundle, "draw_roster_figure", kNotProvided)(
                list, widget, library);
            return;
        case kLoadoutFigureCallback:
            host_slot(services.draw_loadout_figure, kBundle, "draw_loadout_figure", kNotProvided)(
                list, widget, library);
            return;
        case kStatsFigureCallback:
            host_slot(services.draw_stats_figure, kBundle, "draw_stats_figure", kNotProvided)(
                list, widget, library);
            return;
        case kListedWeaponBoxCallback:
        case kAttachedWeaponBoxCallback:
            draw_weapon_box(host, library, list, state, widget, callback);
            return;
        default:
            throw std::runtime_error("GuiCharacterDisplay: callback " + std::to_string(callback) +
                                     " is not hosted");
    }
}

std::shared_ptr<const GunPartMesh> gui_gun_part_mesh(GuiFigureHost& host, std::uint32_t handle,
                                                     const GunModel& record, std::uint64_t part) {
    const std::string name =
        "003855d0: model " + std::to_string(handle) + " part " + std::to_string(part);
    // The key is handle and part, not the record, so a handle must keep standing for the same
    // model while its entries exist. The lookup inserts an empty entry, which the decoding below
    // fills through this reference.
    std::shared_ptr<const GunPartMesh>& cached = host.gun_part_meshes[{handle, part}];
    if (!cached) {
        try {
            cached = std::make_shared<const GunPartMesh>(
                host_slot(host.services.decode_gun_part, kBundle, "decode_gun_part", kNotProvided)(
                    handle, record, part, 0));
        } catch (const std::exception& e) {
            // Removes the empty entry so that a failed decode leaves nothing behind and is tried
            // again next time. The reference is dead from here on.
            host.gun_part_meshes.erase({handle, part});
            throw std::runtime_error(name + ": " + e.what());
        }
    }
    // Checked on each call and outside the try block: a mesh that decodes but cannot be drawn
    // stays cached and is refused again without another decode.
    if (!gun_part_mesh_hosted(*cached))
        throw std::runtime_error(name + " runs a WX1 program that is not hosted");
    return cached;
}

void draw_gui_gun_part(GuiFigureHost& host, const GuiGunPartPaint& paint, const GunPartMesh& mesh,
                       const GunPalette& matrices, std::uint32_t handle, std::uint64_t part) {
    const std::string name =
        "0038af40: model " + std::to_string(handle) + " part " + std::to_string(part);
    const std::int32_t id = mesh.texture_slot;
    // No texture list counts as zero textures, so the range check refuses every id; with 5
    // textures, ids 0 to 4 pass.
    const std::size_t decoded = paint.gun_textures ? paint.gun_textures->size() : 0;
    if (id < 0 || static_cast<std::size_t>(id) >= decoded)
        throw std::runtime_error(name + " texture id " + std::to_string(id) + " not decoded");
    if (paint.list == nullptr) throw std::runtime_error(name + " without a draw list");
    const GuiFigureServices& services = host.services;
    const std::uint32_t gun_slot = kGuiGunTextureSlots + static_cast<std::uint32_t>(id);
    // Each id is uploaded once per host and keeps its first texture as long as it is in the set.
    // It is recorded only after the upload returns, so one that throws is repeated at the next
    // draw.
    if (!host.uploaded_gun_textures.contains(id)) {
        host_slot(services.set_texture, kBundle, "GuiRenderer::set_texture", kNotProvided)(
            gun_slot, (*paint.gun_textures)[static_cast<std::size_t>(id)]);
        host.uploaded_gun_textures.insert(id);
    }

    GuiFigureGeometry& geometry = scratch_geometry();
    // The shared buffer still holds the previous part's geometry, so it is emptied before the
    // service fills it.
    geometry.vertices.clear();
    geometry.triangles.clear();
    const std::uint32_t slot =
        host_slot(services.draw_gui_part_geometry, kBundle, "draw_gui_part_geometry", kNotProvided)(
            handle, part, mesh, matrices, gun_slot, geometry);

    GuiBatch batch = paint.list->pop_batch();
    batch.flags = 1;
    // Uses the slot the geometry service returned, which need not be the gun_slot passed to it.
    batch.slot = slot;
    batch.flush = paint.draw_state;
    batch.clip_matrix = paint.matrix;
    batch.own_clip = true;
    batch.texture_flags = 32;
    // Decided once for the whole part, so its vertices are either all flat or all lit.
    const bool flare = gun_parts_all_flare(mesh);
    for (const auto& triangle : geometry.triangles) {
        // Indices are expanded: each corner gets a vertex of its own, so two triangles sharing an
        // edge give 6 vertices, not 4.
        for (std::uint32_t index : triangle) {
            if (index >= geometry.vertices.size())
                throw std::runtime_error(name + ": triangle vertex " + std::to_string(index) +
                                         " outside its " +
                                         std::to_string(geometry.vertices.size()) + " vertices");
            const GuiFigureVertex& source = geometry.vertices[index];
            GuiVertex vertex;
            vertex.x = source.position[0];
            vertex.y = source.position[1];
            vertex.z = source.position[2];
            vertex.w = 1.0f;
            // Flare parts take a flat 127 in colour and alpha and do not call the light function,
            // so it may be empty for them. For other parts it must be set, and alpha is 128.
            if (flare) {
                vertex.r = vertex.g = vertex.b = vertex.a = 127;
            } else {
                const std::array<std::int32_t, 3> colour =
                    host_slot(paint.light, kBundle, "figure light transform", kNotProvided)(
                        source.light, 255);
                vertex.r = colour[0];
                vertex.g = colour[1];
                vertex.b = colour[2];
                vertex.a = 128;
            }
            // Both coordinates are shifted by 2048, so u = 0.25 becomes 2048.25. Floats of that
            // size step by 1/4096, and finer differences are rounded away.
            vertex.s = source.u + 2048.0f;
            vertex.t = source.v + 2048.0f;
            // Stores the bit pattern of 1.0f, 0x3F800000, not the integer 1.
            vertex.extra_word = std::bit_cast<std::uint32_t>(1.0f);
            vertex.extra_float = 0.0f;
            batch.vertices.push_back(vertex);
        }
    }
    // Without triangles nothing is added to the list. The batch is appended only at the very end,
    // so an exception in the loop does not leave a half-filled one there either.
    if (batch.vertices.empty()) return;
    // One entry covers the whole part, 6 for two triangles. It must be taken after the loop and
    // before the batch is moved away.
    batch.strips.push_back(static_cast<std::int32_t>(batch.vertices.size()));
    paint.list->batches.push_back(std::move(batch));
}

}  // namespace tovik
