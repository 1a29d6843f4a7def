/*
 * Draws the actors' weapon models, holsters and shells, then backpacks and thrown projectiles,
 * into the frame mesh through GearFrame. Combat, library and world data come in through function
 * slots on GearDrawing, and take_gear_textures supplies the texture counts and replacement tables.
 * Parts are decoded once into a cache, and gear_part_mesh then picks the decoded mesh or a
 * replacement, and the GPU or the processor, for the append. Character gear leaves one
 * GearDrawRecord per part, while a backpack or projectile leaves one GearRange for the whole
 * object.
 */
#include "gun_model_draw.h"
#include "character_replacements.h"
#include "host_slot.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

void print(const GearDrawing& gear, const std::string& line) {
    if (gear.print) {
        gear.print(line);
    } else {
        std::cout << line << std::flush;
    }
}

// The bundle name in the messages of the gear drawing's empty slots, and the
// tag of its checked model reads.
constexpr std::string_view kBundle = "Weapon model drawing";

std::uint8_t model_byte(const GunModel& model, std::size_t offset) {
    return model_byte_checked(model, offset, kBundle);
}

// A slot counts as textured only from 0 to texture_count - 1: with 40 textures, slot 39 passes
// while 40 and -1 do not.
bool textured_slot(const GearDrawing& gear, std::int16_t slot) {
    return slot >= 0 && static_cast<std::size_t>(slot) < gear.texture_count;
}

// The thermal class of part `part`: 4 for the part the record names at
// byte 1041, else 1.
std::uint8_t gun_thermal_class(const GunModel& model, std::uint64_t part) {
    return part == model_byte(model, 0x411) ? 4 : 1;
}

// The gun model would be drawn at its attach point: the point is not hidden
// and the record does not hold it back (byte 1047).
bool gun_model_attach_default(const GunModel& model, std::uint8_t hidden) {
    return hidden == 0 && model_byte(model, 0x417) == 0;
}

constexpr std::array<float, 4> kFlareColour{0.9921875f, 0.9921875f, 0.9921875f, 0.9921875f};

// Appends one part of a character's gun, holster or shell with its record;
// returns whether it was all flare.
bool append_character_gear(GearDrawing& gear, GearFrame& frame, std::string_view kind,
                           const GunPartMesh& mesh, const GunPalette& palette, std::uint32_t handle,
                           std::uint64_t part, std::int32_t lod, std::uint8_t thermal_class,
                           std::int16_t slot) {
    const bool textured = textured_slot(gear, slot);
    if (!textured) ++gear.stats.parts_without_texture;
    // The counts before the append mark where the part starts, and the record stores the growth:
    // 100 vertices before and 124 after give first vertex 100 and count 24.
    const std::uint32_t v0 = frame.vertex_count();
    const std::uint32_t s0 = frame.surface_count();
    // The texture index is computed even for an untextured part; gear_part_mesh ignores it unless
    // `textured` is set.
    gear_part_mesh(gear, frame, kind, mesh, palette, textured, slot + gear.gun_texture_base, handle,
                   gun_part_replacement(gear.overrides, handle, part, lod), true);
    // Judged from the decoded mesh, even when a replacement was drawn in its place.
    const bool flare = gun_parts_all_flare(mesh);
    const std::uint32_t v1 = frame.vertex_count();
    if (flare) {
        for (std::uint32_t v = v0; v < v1; ++v) frame.set_vertex_colour(v, kFlareColour);
        // The flag goes to the mesh's last part entry, so it has to be set before another part is
        // appended.
        frame.set_last_part_flag(1);
    }
    gear.records.push_back(GearDrawRecord{v0, v1 - v0, s0, frame.surface_count() - s0,
                                          thermal_class, static_cast<std::uint8_t>(flare)});
    return flare;
}

// Gives every palette entry the same matrix, so a holster or shell moves as one rigid piece
// whatever bones its vertices name.
GunPalette palette_of(const ConsoleMatrix& m) {
    GunPalette palette;
    palette.fill(m);
    return palette;
}

// Keeps the log to one line per change. Only `text` is compared, so a frame number in `head` does
// not cause a new line by itself, and an empty text prints as " none" once after something had
// been drawn.
void print_if_changed(const GearDrawing& gear, std::string& last, const std::string& text,
                      const std::string& head) {
    if (text == last) return;
    last = text;
    print(gear, head + (text.empty() ? std::string(" none") : text) + "\n");
}

// The position sits in elements 12 to 14 of the matrix, and the fourth component is set to 1 for a
// point.
ConsoleVector translation(const ConsoleMatrix& m) {
    return {m[12], m[13], m[14], 1};
}

// The box test packs two results in 64 bits: a float depth in the high half and flag bits in the
// low half. For 0x3F80000000000080 the depth is 1.0 and `outside` is true, as bit 7 is set.
float depth_of(std::uint64_t flags) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(flags >> 32));
}

bool outside(std::uint64_t flags) {
    return (flags & 0x80) != 0;
}

// Each corner is three floats; the corners start 16 bytes apart, so the four bytes at 0x3EC
// between them are not read.
GearBox model_box(const GunModel& model) {
    return GearBox{{gun_record_float(model, 0x3E0), gun_record_float(model, 0x3E4),
                    gun_record_float(model, 0x3E8)},
                   {gun_record_float(model, 0x3F0), gun_record_float(model, 0x3F4),
                    gun_record_float(model, 0x3F8)}};
}

// Where an object's geometry starts in the mesh; the caller subtracts these from the counts after
// the append to get the object's extent.
struct ObjectParts {
    std::uint32_t first_vertex = 0;
    std::uint32_t first_surface = 0;
};

// The parts a view table chose for a backpack or projectile; a part that
// does not decode or is not skinnable on the processor stops the frame.
ObjectParts append_object_parts(GearDrawing& gear, GearFrame& frame, std::string_view kind,
                                std::string_view prefix, std::uint32_t handle,
                                const GunModel& model, const GearView& view) {
    ObjectParts placed{frame.vertex_count(), frame.surface_count()};
    for (const std::uint32_t k : view.parts) {
        const auto mesh = gun_part_mesh(gear, handle, model, k, view.lod);
        if (!mesh) {
            throw std::runtime_error(std::string(prefix) + std::to_string(k) + " did not decode");
        }
        if (!gun_parts_single_group(*mesh)) {
            throw std::runtime_error(std::string(prefix) + std::to_string(k) +
                                     " is not skinnable on the CPU");
        }
        const bool textured = textured_slot(gear, mesh->texture_slot);
        if (!textured) ++gear.stats.parts_without_texture;
        // Overrides cover parts 0 to 7 at LOD 0 and 1; outside that the decoded mesh is drawn.
        const auto replacement = k <= 7 && view.lod >= 0 && view.lod <= 1
                                     ? gun_part_replacement(gear.overrides, handle, k, view.lod)
                                     : nullptr;
        // The last argument refuses the GPU, so a replacement for a backpack or projectile part is
        // skinned on the processor.
        gear_part_mesh(gear, frame, kind, *mesh, view.palette, textured,
                       mesh->texture_slot + gear.gun_texture_base, handle, replacement, false);
    }
    return placed;
}

// Looks for the part by pointer identity across all LODs of the handle's override, so an equal
// copy held elsewhere does not count.
bool overrides_hold(const GunOverrides* overrides, std::uint32_t handle,
                    const std::shared_ptr<const GunReplacementPart>& part) {
    if (overrides == nullptr) return false;
    const auto it = overrides->find(handle);
    if (it == overrides->end() || !it->second) return false;
    return std::any_of(it->second->parts.begin(), it->second->parts.end(), [&](const auto& lod) {
        return std::find(lod.begin(), lod.end(), part) != lod.end();
    });
}

// Guards the pointers and optionals that draw_backpacks and draw_projectiles dereference without
// another check.
bool world_gear_ready(const GearDrawing& gear) {
    return gear.library != nullptr && gear.combat != nullptr && gear.view.has_value() &&
           gear.camera.has_value();
}

}  // namespace

// The count and base are copied, but the overrides and replacement textures are kept as pointers
// into `sources`, which must stay alive and in place until the next call here or the last draw.
void take_gear_textures(GearDrawing& gear, const DrawTextureSources& sources) {
    gear.texture_count = sources.decoded_gun_textures.size();
    gear.gun_texture_base = sources.gun_texture_base;
    gear.overrides = &sources.gun_model_overrides;
    gear.replacement_textures = &sources.replacement_part_textures;
}

// The callbacks keep a reference to the library, which must outlive the result. The shells'
// texture slot and defined flag are read once, so a later change to them in the library shows only
// after building the services again.
GearLibrary gear_library(const WeaponModelLibrary& library) {
    GearLibrary services;
    services.model = [&library](std::uint32_t handle) -> const GunModel& {
        return library.model(handle);
    };
    services.table_entry = [&library](std::uint32_t index) { return library.table_entry(index); };
    services.shells_texture_slot = static_cast<std::int16_t>(library.shells_texture_id());
    services.shells_defined = library.shells_texture_set() ? 1 : 0;
    return services;
}

namespace {

void check_backpack(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t length,
                    std::size_t size, const char* message) {
    // Comparing the length with size - offset avoids an overflowing offset + length, and testing
    // the offset first keeps that subtraction from wrapping. With 0x318 (792) bytes, a four-byte
    // read passes at 788 and fails at 789. A buffer of another size than expected fails at any
    // offset.
    if (data.size() != size || offset > size || length > size - offset) {
        throw std::runtime_error(message);
    }
}

// Builds the value byte by byte, lowest first, so neither the pointer's alignment nor the host's
// byte order matters: 01 02 00 00 reads as 513.
template <class T>
T read_le(const std::uint8_t* p) {
    T value{};
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value | static_cast<T>(T{p[i]} << (8 * i)));
    }
    return value;
}

constexpr const char* kObjectAccess = "field access outside the 0x318-byte object";
constexpr const char* kTransformAccess = "transform access outside the 0x60-byte component";

}  // namespace

std::uint8_t backpack_field_u8(const BackpackRecord& record, std::size_t offset) {
    check_backpack(record.object, offset, 1, 0x318, kObjectAccess);
    return record.object[offset];
}

std::uint32_t backpack_field_u32(const BackpackRecord& record, std::size_t offset) {
    check_backpack(record.object, offset, 4, 0x318, kObjectAccess);
    return read_le<std::uint32_t>(record.object.data() + offset);
}

std::uint32_t backpack_transform_u32(const BackpackRecord& record, std::size_t offset) {
    check_backpack(record.transform, offset, 4, 0x60, kTransformAccess);
    return read_le<std::uint32_t>(record.transform.data() + offset);
}

// The sixteen floats start at byte 16 of the transform, so element 12, the x position, is read at
// byte 64 and the last one ends at byte 80, within the 0x60 bytes.
ConsoleMatrix backpack_world_matrix(const BackpackRecord& record) {
    ConsoleMatrix m{};
    for (std::size_t i = 0; i < 16; ++i) {
        m[i] = std::bit_cast<float>(backpack_transform_u32(record, 16 + 4 * i));
    }
    return m;
}

// The reference points into the part's own model, so it is good only while something still owns
// that model.
const gfx::ReplacementModel& replacement_part_model(const GunReplacementPart& part) {
    if (!part.model) {
        throw std::runtime_error("Weapon model drawing: a replacement gun part without a model.");
    }
    return *part.model;
}

// A part without a model answers false here, where replacement_part_model would throw.
bool replacement_part_gpu_skinnable(const GunReplacementPart& part, std::size_t palette_size) {
    return part.model && part.model->gpu_skinnable(palette_size);
}

void skin_replacement_part(const GunReplacementPart& part,
                           std::vector<gfx::SkinPaletteEntry> palette, SkinnedPart& geometry) {
    mods::skin_replacement_into(
        gfx::ReplacementDraw{&replacement_part_model(part), std::move(palette), nullptr},
        geometry.mesh);
}

// Null means "draw the decoded mesh": no overrides, a part or LOD out of range, an unknown handle
// and an empty entry all end that way. The table is indexed by LOD first, then by part.
std::shared_ptr<const GunReplacementPart> gun_part_replacement(const GunOverrides* overrides,
                                                               std::uint32_t handle,
                                                               std::uint64_t part,
                                                               std::int64_t lod) {
    if (overrides == nullptr || part >= 8 || lod < 0 || lod > 1) return nullptr;
    const auto it = overrides->find(handle);
    if (it == overrides->end() || !it->second) return nullptr;
    return it->second->parts[static_cast<std::size_t>(lod)][part];
}

// Decodes a part on its first use and answers from the cache afterwards. The key holds the LOD,
// part and handle but not the model, so a handle must keep naming the same model while the cache
// lives.
std::shared_ptr<const GunPartMesh> gun_part_mesh(GearDrawing& gear, std::uint32_t handle,
                                                 const GunModel& model, std::uint64_t part,
                                                 std::int32_t lod) {
    const GunPartKey key{lod, part, handle};
    if (const auto it = gear.part_cache.find(key); it != gear.part_cache.end()) return it->second;
    const auto& decode = host_slot(gear.routines.decode_gun_part, kBundle, "gun part decoder");
    std::shared_ptr<const GunPartMesh> mesh;
    try {
        mesh = std::make_shared<const GunPartMesh>(decode(handle, model, part, lod));
    } catch (const std::exception& e) {
        // A failed decode leaves `mesh` null, and that null is cached below, so the part is not
        // decoded again each frame and callers must test for it.
        gear.stats.failures.insert(e.what());
    }
    gear.part_cache.emplace(key, mesh);
    return mesh;
}

// Appends one part by one of three routes: a replacement through append_replacement when there are
// worker threads, a replacement skinned into the scratch when there are none, or the decoded mesh
// skinned into the scratch.
void gear_part_mesh(GearDrawing& gear, GearFrame& frame, std::string_view kind,
                    const GunPartMesh& mesh, const GunPalette& palette, bool textured,
                    std::int32_t texture_index, std::uint32_t handle,
                    const std::shared_ptr<const GunReplacementPart>& replacement,
                    bool gpu_allowed) {
    // The scratch is shared by all parts, so its name is set anew for this one before either
    // append reads it.
    gear.scratch.name.assign(kind);
    std::int32_t texture = texture_index;
    // A replacement with its own texture overrides the gun's slot, and it becomes textured even if
    // the original part was not.
    if (replacement && gear.replacement_textures != nullptr) {
        if (const auto it = gear.replacement_textures->find(replacement);
            it != gear.replacement_textures->end()) {
            texture = it->second;
            textured = true;
        }
    }
    const std::uint32_t texture_id = textured ? static_cast<std::uint32_t>(texture) : 0;

    if (replacement && frame.worker_threads()) {
        // The tests short-circuit, so the GPU skinning slot is only needed when the caller and the
        // frame both allow the GPU.
        bool gpu = gpu_allowed && frame.gpu_skinning() &&
                   host_slot(gear.routines.gpu_skinnable, kBundle, "GPU skinning test")(
                       *replacement, palette.size());
        // The GPU draw keeps the part through the model's override record,
        // so the part must be one of its sixteen entries.
        gpu = gpu && overrides_hold(gear.overrides, handle, replacement);
        frame.append_replacement(gear.scratch, replacement, palette, gpu, texture_id, textured);
        return;
    }
    if (replacement) {
        host_slot(gear.routines.set_replacement_bone_palette, kBundle, "replacement bone palette")(
            *replacement, palette, gear.scratch);
    } else {
        // This routine must leave the posed part in the scratch, because the append below takes
        // its geometry from there.
        host_slot(gear.routines.check_gun_part_chunks, kBundle, "gun part skinning")(mesh, palette,
                                                                                     gear.scratch);
    }
    frame.append_part(gear.scratch, texture_id, textured);
}

// Draws one actor's gear in three stages: the models at the eight attach points, the holsters of
// the models at points 0 and 1, and the live shells. The combat and library pointers must be set,
// which draw_weapon_models checks first.
void actor_weapon_models(GearDrawing& gear, GearFrame& frame, std::uint64_t actor,
                         std::int32_t lod) {
    const GearCombat& combat = *gear.combat;
    const GearLibrary& library = *gear.library;
    if (actor >= host_slot(combat.actor_count, kBundle, "combat actor count")()) return;
    // The states grow to fit the highest actor seen. The reference is taken after the resize,
    // which could otherwise move the elements from under it.
    if (gear.gun_states.size() < actor + 1) gear.gun_states.resize(actor + 1);
    auto& gun_state = gear.gun_states[actor];
    const auto models = host_slot(combat.attached_models, kBundle, "attached models")(actor);
    const auto& hidden = host_slot(combat.hidden_byte, kBundle, "hidden byte");
    const auto& attach = host_slot(combat.attach_point_matrix, kBundle, "attach point matrix");
    const auto& model_of = host_slot(library.model, kBundle, "gun model record");
    WeaponModelDrawStats& stats = gear.stats;
    std::array<bool, 2> slot_texture_written{};
    std::ostringstream text;

    for (std::uint32_t p = 0; p < 8; ++p) {
        const std::uint32_t h = models[p];
        if (h == 0) continue;
        const GunModel& model = model_of(h);
        if (!gun_model_attach_default(model, hidden(actor, p))) continue;
        const auto matrix = attach(actor, p);
        // A visible model without a matrix is counted and left out; a hidden one was dropped above
        // without counting.
        if (!matrix) {
            ++stats.attach_points_not_written;
            continue;
        }
        const GunPalette palette =
            host_slot(gear.routines.gun_attach_point_matrix, kBundle, "gun attach point matrix")(
                h, model, *matrix, p, gun_state, gear.frame);
        // Marked once the point has a matrix, before its parts are looked at, so it holds even if
        // none of them is drawn. The holster stage depends on it.
        if (p < 2) slot_texture_written[p] = true;
        const auto parts =
            host_slot(gear.routines.assign_gun_attach_points, kBundle, "gun attach points")(
                h, model, p, gun_state, lod,
                host_slot(combat.render_byte, kBundle, "render byte")(actor, p));
        std::uint64_t drawn = 0;
        // One bad part does not stop the model: a part that fails to decode and one that is not a
        // single group are skipped under separate counters.
        for (const std::uint32_t k : parts) {
            const auto mesh = gun_part_mesh(gear, h, model, k, lod);
            if (!mesh) {
                ++stats.parts_not_decoded;
                continue;
            }
            if (!gun_parts_single_group(*mesh)) {
                ++stats.parts_not_drawn;
                continue;
            }
            if (append_character_gear(gear, frame, "gun", *mesh, palette, h, k, lod,
                                      gun_thermal_class(model, k), mesh->texture_slot)) {
                ++stats.flare_parts;
            }
            ++stats.parts_drawn;
            ++drawn;
            // The byte is compared as a signed number, so 0xFF reads as -1 and matches no part,
            // while 2 matches part 2. It is only read if the record has it written.
            if (gun_byte_written(model, 0x412) &&
                static_cast<std::int64_t>(k) ==
                    static_cast<std::int8_t>(model_byte(model, 0x412))) {
                ++stats.light_parts;
            }
        }
        text << " actor " << actor << " point " << p << " model " << h << " (LOD " << lod << ", "
             << drawn << " parts)";
    }

    // In thermal vision a holster is drawn even when its weapon's slot was not marked above.
    const bool thermal = gear.vision != nullptr && gear.vision->thermal != 0;
    // The holster of model i is placed by attach point i + 3: point 3 for model 0 and point 4 for
    // model 1.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t h = models[i];
        if (h == 0) continue;
        const GunModel& model = model_of(h);
        std::optional<std::uint32_t> holster;
        const auto& collect =
            host_slot(gear.routines.collect_gun_holster_parts, kBundle, "holster parts");
        // A failure while collecting is noted and costs only this holster; the loop goes on to the
        // next.
        try {
            holster = collect(model, lod);
        } catch (const std::exception& e) {
            stats.failures.insert(e.what());
            ++stats.holsters_failed;
            continue;
        }
        // An empty result is no failure, so nothing is counted.
        if (!holster) continue;
        if (!slot_texture_written[i] && !thermal) {
            ++stats.holsters_skipped_slot_texture;
            continue;
        }
        const auto matrix = attach(actor, i + 3);
        if (!matrix) {
            ++stats.attach_points_not_written;
            continue;
        }
        // The model at the holster's own point decides the placement: if that model would be
        // drawn, the holster takes the point's matrix unchanged, otherwise the holster offset is
        // applied to it.
        const std::uint32_t carried = models[i + 3];
        const bool carried_drawn =
            carried != 0 && gun_model_attach_default(model_of(carried), hidden(actor, i + 3));
        const ConsoleMatrix placed = carried_drawn
                                         ? *matrix
                                         : host_slot(gear.routines.offset_gun_part_matrix, kBundle,
                                                     "holster offset")(model, *matrix);
        const auto mesh = gun_part_mesh(gear, h, model, *holster, lod);
        if (!mesh || !gun_parts_single_group(*mesh)) {
            ++stats.holsters_failed;
            continue;
        }
        // Unlike the gun parts above, a holster also has to be plain to be drawn; others are
        // counted apart from the failures.
        if (!gun_parts_plain(*mesh)) {
            ++stats.holsters_skipped_not_plain;
            continue;
        }
        append_character_gear(gear, frame, "holster", *mesh, palette_of(placed), h, *holster, lod,
                              gun_thermal_class(model, *holster), mesh->texture_slot);
        ++stats.holster_draws;
        text << " actor " << actor << " holster " << i << " model " << h << " part " << *holster;
    }
    // Added before the shells are handled, since their early returns would lose the text.
    gear.weapon_text += text.str();

    const auto shells = host_slot(combat.live_shells, kBundle, "live shells")(actor);
    if (shells.empty()) return;
    // Entry 5 of the model table is the model all shells are drawn from. If it is 0 or the shells'
    // texture is not defined, the whole batch adds one to the counter, not one per shell.
    const std::uint32_t shells_model = host_slot(library.table_entry, kBundle, "model table")(5);
    if (shells_model == 0 || library.shells_defined == 0) {
        ++stats.shells_not_drawn;
        return;
    }
    const GunModel& model = model_of(shells_model);
    std::uint64_t drawn = 0;
    for (const LiveShell& shell : shells) {
        std::optional<std::uint32_t> part;
        // Finds the shell's part by searching the model's part records, 16 bytes each from byte
        // 704, so record 2 is at 736. A match needs the record's first word and the 16-bit id
        // after it, low byte first: bytes 34 12 make 0x1234. The first match wins, and records not
        // fully written are passed over.
        if (gun_byte_written(model, 0x40C)) {
            const std::uint32_t count = model_byte(model, 0x40C);
            for (std::uint32_t j = 0; j < count && !part; ++j) {
                const std::size_t at = 704 + 16 * std::size_t{j};
                if (gun_record_written(model, at, 6) &&
                    gun_record_word(model, at) == shell.chunk_word &&
                    (model_byte(model, at + 4) | model_byte(model, at + 5) << 8) ==
                        shell.chunk_id) {
                    part = j;
                }
            }
        }
        if (!part) {
            ++stats.shells_not_drawn;
            stats.failures.insert("shell chunk +27f8 is no LOD 0 part record of the shells model");
            continue;
        }
        const auto mesh = gun_part_mesh(gear, shells_model, model, *part, 0);
        if (!mesh || !gun_parts_single_group(*mesh)) {
            ++stats.shells_not_drawn;
            continue;
        }
        // Shells use LOD 0, thermal class 3 and the library's shared shells texture, not the slot
        // named by the mesh.
        append_character_gear(gear, frame, "shell", *mesh, palette_of(shell.matrix), shells_model,
                              *part, 0, 3, library.shells_texture_slot);
        ++stats.shell_draws;
        ++drawn;
    }
    if (drawn != 0) gear.weapon_text += " actor " + std::to_string(actor) + " shells " + std::to_string(drawn);
}

// Rebuilds the records of all character gear for this frame. They are emptied before the pointer
// checks, so a frame without a library or combat data leaves none from the frame before.
void draw_weapon_models(GearDrawing& gear, GearFrame& frame) {
    gear.records.clear();
    if (gear.library == nullptr || gear.combat == nullptr) return;
    gear.weapon_text.clear();
    // The player is actor 0 and has its own hidden flag and LOD; the other figures are drawn if
    // enabled, or all of them under activate_all.
    if (!gear.player_hidden) actor_weapon_models(gear, frame, 0, gear.player_lod);
    for (const GearFigure& figure : gear.figures) {
        if (gear.activate_all || figure.enabled) {
            actor_weapon_models(gear, frame, figure.actor, figure.lod);
        }
    }
    print_if_changed(gear, gear.last_weapon_text, gear.weapon_text,
                     "Weapon models drawn (003870c0):");
}

// Subtracts the camera's position, then takes the dot product with each of its axes, which undoes
// the rotation when the axes are orthonormal. An unrotated camera at (10, 0, 0) sees the point
// (13, 2, 0) at (3, 2, 0).
ConsoleVector camera_relative_position(const ConsoleMatrix& camera, const ConsoleVector& point) {
    const float d[3] = {point[0] - camera[12], point[1] - camera[13], point[2] - camera[14]};
    ConsoleVector out{0, 0, 0, 1};
    for (std::size_t row = 0; row < 3; ++row) {
        out[row] = d[0] * camera[4 * row] + d[1] * camera[4 * row + 1] + d[2] * camera[4 * row + 2];
    }
    return out;
}

GearBox weapon_model_box(std::uint32_t weapon_model, const GunModel* record) {
    // Without a model the box is inverted, its low corner at the largest float and its high corner
    // at the most negative one. The record is not needed in this case and may be null.
    if (weapon_model == 0) {
        constexpr float big = std::numeric_limits<float>::max();
        return GearBox{{big, big, big}, {-big, -big, -big}};
    }
    // Both corners must have been written, 12 bytes for three floats each, before model_box reads
    // them.
    if (record == nullptr || !gun_record_written(*record, 0x3E0, 12) ||
        !gun_record_written(*record, 0x3F0, 12)) {
        throw std::runtime_error("0025ac20: a loaded +13c model without its bounds");
    }
    return model_box(*record);
}

// Draws the backpacks that pass the state, box, zone and visibility tests, in that order. It also
// empties the ranges for the frame, even when the world data is not ready, so it has to run before
// draw_projectiles, which only adds to them.
void draw_backpacks(GearDrawing& gear, GearFrame& frame) {
    gear.ranges.clear();
    if (!world_gear_ready(gear)) return;
    const GearLibrary& library = *gear.library;
    const GearCombat& combat = *gear.combat;
    const std::uint32_t gearpack = host_slot(library.table_entry, kBundle, "model table")(0);
    const auto& backpacks = host_slot(combat.backpacks, kBundle, "backpacks")();
    std::ostringstream text;
    for (std::size_t index = 0; index < backpacks.size(); ++index) {
        const BackpackRecord& backpack = backpacks[index];
        if (backpack.active == 0 || backpack.second != 0) continue;
        // A pack goes on only with bytes 44, 45 and 47 set and byte 46 clear.
        if (backpack_field_u8(backpack, 44) == 0 || backpack_field_u8(backpack, 45) == 0 ||
            backpack_field_u8(backpack, 46) != 0 || backpack_field_u8(backpack, 47) == 0) {
            continue;
        }
        // Checked only after a pack has passed the tests above, so a missing model is no error
        // while there is no pack to draw.
        if (gearpack == 0) {
            throw std::runtime_error(
                "Backpack draw (0013e250): no gearpack model at *004ffd30 + b8");
        }
        const GunModel& model = host_slot(library.model, kBundle, "gun model record")(gearpack);
        const ConsoleMatrix world = backpack_world_matrix(backpack);
        const std::uint64_t box_test = host_slot(gear.world.clip_box_flags, kBundle, "box test")(
            *gear.view, model_box(model), world);
        // Packs outside the view stop here, before the zone and visibility lookups are made for
        // them.
        if (outside(box_test)) continue;
        // Region 0 means the pack belongs to no region, and the zone state keeps its defaults;
        // another value needs the zone tracker to answer.
        ZoneState zone;
        if (const std::uint32_t region = backpack_field_u32(backpack, 760); region != 0) {
            if (!gear.world.zone_active) {
                throw std::runtime_error(
                    "Backpack draw (00253fe0): a region +2f8 without the zone tracker");
            }
            zone = ZoneState{true, gear.world.zone_active(region)};
        }
        // The owner view is looked up by the pack's place in the full list, so skipped packs still
        // count towards `index`.
        const BackpackVisibility visibility =
            host_slot(gear.world.backpack_visibility, kBundle, "backpack visibility")(
                backpack, world, box_test, zone,
                host_slot(combat.backpack_owner_view, kBundle, "backpack owner view")(index));
        if (!visibility.drawn) continue;
        const GearView view = host_slot(gear.routines.gear_view, kBundle, "gear view tables")(
            gearpack, model, visibility.fade, visibility.value, visibility.palette,
            camera_relative_position(*gear.camera, translation(world)), gear.frame);
        if (!view.drawn) continue;
        const ObjectParts placed =
            append_object_parts(gear, frame, "gearpack", "Backpack draw (003836b0): gearpack part ",
                                gearpack, model, view);
        // The range covers all surfaces the pack added, with the depth from the box test and the
        // alpha and fade from the chosen view.
        gear.ranges.push_back(GearRange{placed.first_surface,
                                        frame.surface_count() - placed.first_surface,
                                        depth_of(box_test), view.alpha, view.fade});
        // The extents start inverted so that the first vertex replaces them. They serve only the
        // log text, but as they are part of it, a pack whose bounds move prints a new line.
        std::array<float, 3> low{1e30f, 1e30f, 1e30f};
        std::array<float, 3> high{-1e30f, -1e30f, -1e30f};
        for (std::uint32_t v = placed.first_vertex; v < frame.vertex_count(); ++v) {
            const auto p = frame.vertex_position(v);
            for (std::size_t c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
        }
        text << " " << std::hex << backpack_field_u32(backpack, 12) << std::dec << " (LOD "
             << view.lod << ", " << view.parts.size() << " parts, ";
        if (visibility.fade >= 0) text << "fade " << int{visibility.fade} << ", ";
        text << frame.vertex_count() - placed.first_vertex << " vertices in (" << low[0] << ", "
             << low[1] << ", " << low[2] << ") .. (" << high[0] << ", " << high[1] << ", "
             << high[2] << "))";
    }
    print_if_changed(
        gear, gear.last_backpack_text, text.str(),
        "Backpacks drawn (00253fe0 -> 003836b0) at frame " + std::to_string(gear.frame) + ":");
}

// Draws the thrown projectiles still in flight and adds their ranges after the backpacks'. A
// missing weapon database or projectile list ends it before the log, so the last printed text
// stays as it was.
void draw_projectiles(GearDrawing& gear, GearFrame& frame) {
    if (!world_gear_ready(gear)) return;
    if (!host_slot(gear.world.weapon_database_loaded, kBundle, "weapon database")()) return;
    const auto* projectiles = host_slot(gear.combat->projectiles, kBundle, "throw world")();
    if (projectiles == nullptr) return;
    const auto& model_of = host_slot(gear.library->model, kBundle, "gun model record");
    std::ostringstream text;
    for (const ThrownProjectile& projectile : *projectiles) {
        if (projectile.finished != 0) continue;
        // Two models can be involved: the weapon's own gives the box for the view test, and the
        // one chosen by the flight state is drawn.
        const std::uint32_t weapon_model = host_slot(
            gear.world.weapon_model, kBundle, "weapon database record")(projectile.weapon_id);
        const ProjectileFlight flight = host_slot(gear.world.projectile_flight_state, kBundle,
                                                  "projectile flight")(projectile, weapon_model);
        if (!flight.drawn || flight.model == 0) continue;
        // The record is fetched only for a nonzero handle; weapon_model_box handles zero without
        // one.
        const GearBox box =
            weapon_model_box(weapon_model, weapon_model != 0 ? &model_of(weapon_model) : nullptr);
        const std::uint64_t box_test = host_slot(gear.world.clip_box_flags, kBundle, "box test")(
            *gear.view, box, projectile.matrix);
        if (outside(box_test)) continue;
        const GunModel& model = model_of(flight.model);
        if (!gun_byte_written(model, 0x416)) {
            throw std::runtime_error("Projectile draw (003836b0): the model's +416 is undefined");
        }
        // Read as a signed byte, so 0xFF is -1 and goes on, while 0 or 2 stops the frame with an
        // error.
        const auto fade = static_cast<std::int8_t>(model_byte(model, 0x416));
        if (fade >= 0) {
            throw std::runtime_error(
                "Projectile draw (003836b0): a fading model (+416 >= 0) is not hosted");
        }
        const GearView view = host_slot(gear.routines.gear_view, kBundle, "gear view tables")(
            flight.model, model, fade, 0.0f, flight.palette,
            camera_relative_position(*gear.camera, flight.position), gear.frame);
        if (!view.drawn) continue;
        const ObjectParts placed =
            append_object_parts(gear, frame, "projectile", "Projectile draw (003836b0): part ",
                                flight.model, model, view);
        gear.ranges.push_back(GearRange{placed.first_surface,
                                        frame.surface_count() - placed.first_surface,
                                        depth_of(box_test), view.alpha, view.fade});
        // The text holds no position, so a projectile in flight prints again only when the set
        // drawn, a model, a LOD or a part count changes.
        text << " " << projectile.id << " item " << projectile.weapon_id << " model "
             << flight.model << " (LOD " << view.lod << ", " << view.parts.size() << " parts)";
    }
    print_if_changed(
        gear, gear.last_projectile_text, text.str(),
        "Projectiles drawn (0025ac50 -> 003836b0) at frame " + std::to_string(gear.frame) + ":");
}

// The order matters: the backpack step empties the range list that the projectile step extends, so
// swapping them would drop the projectiles' ranges.
void draw_gear(GearDrawing& gear, GearFrame& frame) {
    draw_weapon_models(gear, frame);
    draw_backpacks(gear, frame);
    draw_projectiles(gear, frame);
}

}  // namespace tovik
