/*
 * Supplies gun records, part meshes, a frame that records what is appended to it, and a scene
 * whose gear callbacks answer from plain containers. A test fills those containers after building
 * GearScene; the callbacks look them up when called, so later changes count. Positions carry the
 * evidence: an attach matrix fills a palette, the palette's translation becomes vertex positions,
 * and a test can read back which actor and point a part came from.
 */
#include "gear_fixtures.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace tovik::gear_test {

// The translation sits in elements 12 to 14, where the callbacks and RecordingFrame read it back.
ConsoleMatrix translation_matrix(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

GunModel gun_record() {
    // Every byte written; the written flags follow the record's 1056 bytes.
    GunModel record;
    std::fill(record.bytes.begin() + 1056, record.bytes.end(), std::uint8_t{1});
    set_byte(record, 1041, 0xff);  // no part is the flare-class part
    set_byte(record, 1042, 0xff);
    // 2102 is 1056 + 1046, the written flag that belongs to byte 1046, set next.
    set_byte(record, 2102, 1);
    set_byte(record, 1046, 0xff);  // -1: not fading
    // Offsets 992, 996 and 1000 get -1, and 1008, 1012 and 1016 get 1; the word at 1004 between
    // the two triples is not touched.
    for (std::size_t i = 0; i < 3; ++i) {
        set_real(record, 992 + 4 * i, -1.0f);
        set_real(record, 1008 + 4 * i, 1.0f);
    }
    return record;
}

void set_byte(GunModel& record, std::size_t offset, std::uint8_t value) {
    record.bytes.at(offset) = value;
}

// `memcpy` checks no bounds, so the last of the four bytes is probed with `at` first; a word that
// would run past the end throws std::out_of_range before anything is written.
void set_word(GunModel& record, std::size_t offset, std::uint32_t value) {
    (void)record.bytes.at(offset + 3);
    std::memcpy(record.bytes.data() + offset, &value, 4);
}

// Stores the float's bit pattern, not a converted integer: 1.0 goes in as 0x3F800000.
void set_real(GunModel& record, std::size_t offset, float value) {
    set_word(record, offset, std::bit_cast<std::uint32_t>(value));
}

// Two chunks become two vertices in GearScene's `check_gun_part_chunks`, against one for a flare
// part, so vertex counts tell the two kinds apart.
GunPartMesh plain_part(std::int16_t slot) {
    return GunPartMesh{{GunPartChunk{8, 1, false}, GunPartChunk{10, 1, false}}, slot};
}

GunPartMesh flare_part(std::int16_t slot) {
    return GunPartMesh{{GunPartChunk{12, 1, false}}, slot};
}

std::uint32_t RecordingFrame::vertex_count() const {
    return static_cast<std::uint32_t>(positions.size());
}

std::uint32_t RecordingFrame::surface_count() const {
    return static_cast<std::uint32_t>(parts.size());
}

std::array<float, 3> RecordingFrame::vertex_position(std::uint32_t vertex) const {
    return positions.at(vertex);
}

// Positions and colours grow together in both append methods, so an index valid for one is valid
// for the other; one past the end throws.
void RecordingFrame::set_vertex_colour(std::uint32_t vertex, const std::array<float, 4>& colour) {
    colours.at(vertex) = colour;
}

// Needs at least one appended part, since `back()` on an empty vector is undefined.
void RecordingFrame::set_last_part_flag(std::uint8_t value) {
    parts.back().flag = value;
}

// New vertices start white, so a later `set_vertex_colour` shows up as a difference from 1, 1, 1,
// 1.
void RecordingFrame::append_part(const SkinnedPart& geometry, std::uint32_t texture_id,
                                 bool textured) {
    for (const auto& v : geometry.mesh.vertices) {
        positions.push_back({v[0], v[1], v[2]});
        colours.push_back({1, 1, 1, 1});
    }
    parts.push_back(AppendedPart{geometry.name, texture_id, textured, false, false, 0});
}

// Ignores the geometry's vertices and the replacement itself: it adds exactly one vertex, at the
// translation of the first palette matrix, and marks the part as a replacement with the caller's
// `gpu_draw`.
void RecordingFrame::append_replacement(const SkinnedPart& geometry,
                                        const std::shared_ptr<const GunReplacementPart>&,
                                        const GunPalette& palette, bool gpu_draw,
                                        std::uint32_t texture_id, bool textured) {
    positions.push_back({palette[0][12], palette[0][13], palette[0][14]});
    colours.push_back({1, 1, 1, 1});
    parts.push_back(AppendedPart{geometry.name, texture_id, textured, true, gpu_draw, 0});
}

// The lambdas capture `this` and `gear` holds pointers to sibling members, so the scene must stay
// at its address while in use.
GearScene::GearScene(std::uint64_t actors)
    : attached(actors), hidden(actors), attach_matrices(actors), shells(actors) {
    for (std::uint64_t a = 0; a < actors; ++a) {
        for (std::uint32_t p = 0; p < 10; ++p) {
            // Gives each actor and point its own x: actor 1, point 3 lies at 13. With ten points
            // an actor, no two share a value.
            attach_matrices[a][p] = translation_matrix(static_cast<float>(10 * a + p), 0, 0);
        }
    }
    // Returns a reference into `records`, not a copy; the holster callback below relies on that
    // address to recognise the model.
    library.model = [this](std::uint32_t handle) -> const GunModel& {
        const auto it = records.find(handle);
        if (it == records.end()) {
            throw std::runtime_error("weapon model handle " + std::to_string(handle) +
                                     " not loaded");
        }
        return it->second;
    };
    library.table_entry = [this](std::uint32_t index) { return table.at(index); };
    library.shells_defined = 1;

    combat.actor_count = [this] { return static_cast<std::uint64_t>(attached.size()); };
    combat.attached_models = [this](std::uint64_t a) { return attached.at(a); };
    combat.hidden_byte = [this](std::uint64_t a, std::uint32_t p) { return hidden.at(a).at(p); };
    combat.render_byte = [](std::uint64_t, std::uint32_t) { return std::uint8_t{0}; };
    combat.attach_point_matrix = [this](std::uint64_t a, std::uint32_t p) {
        return attach_matrices.at(a).at(p);
    };
    combat.live_shells = [this](std::uint64_t a) { return shells.at(a); };
    combat.backpacks = [this]() -> const std::vector<BackpackRecord>& { return backpacks; };
    combat.backpack_owner_view = [](std::size_t) { return BackpackOwnerView{}; };
    combat.projectiles = [this]() -> const std::vector<ThrownProjectile>* { return &projectiles; };

    GunModelRoutines& r = gear.routines;
    r.decode_gun_part = [this](std::uint32_t handle, const GunModel&, std::uint64_t part,
                               std::int32_t) {
        // Counted before the lookup, so a decode that throws is counted too.
        ++decodes[{handle, part}];
        const auto it = part_meshes.find({handle, part});
        if (it == part_meshes.end()) {
            throw std::runtime_error("gun part " + std::to_string(part) +
                                     ": descriptors run past the HOG");
        }
        return it->second;
    };
    // Fills the whole palette with the attach matrix, so whichever entry is read gives the attach
    // point's position.
    r.gun_attach_point_matrix = [](std::uint32_t, const GunModel&, const ConsoleMatrix& attach,
                                   std::uint32_t, std::array<std::uint8_t, 2>&, std::uint32_t) {
        GunPalette palette;
        palette.fill(attach);
        return palette;
    };
    r.assign_gun_attach_points = [this](std::uint32_t handle, const GunModel&, std::uint32_t,
                                        std::array<std::uint8_t, 2>&, std::int32_t,
                                        std::uint8_t) { return point_parts[handle]; };
    // The callback is given a record without its handle, so it finds the handle by comparing
    // addresses; a copied record matches nothing and yields no holster part. A handle listed in
    // both maps throws, because failures are looked up first.
    r.collect_gun_holster_parts = [this](const GunModel& record,
                                         std::int32_t) -> std::optional<std::uint32_t> {
        for (const auto& [handle, rec] : records) {
            if (&rec != &record) continue;
            if (const auto f = holster_failures.find(handle); f != holster_failures.end()) {
                throw std::runtime_error(f->second);
            }
            if (const auto h = holster_parts.find(handle); h != holster_parts.end()) {
                return h->second;
            }
        }
        return std::nullopt;
    };
    r.offset_gun_part_matrix = [](const GunModel&, const ConsoleMatrix& m) {
        ConsoleMatrix out = m;
        // Moves the part 100 along x, beyond the attach points of a small scene: one at 13 lands
        // at 113, which shows that the offset was applied.
        out[12] += 100.0f;
        return out;
    };
    // Replaces the geometry with one vertex per chunk, stepping x by 1: two chunks at x 10 give 10
    // and 11. Without the clear, reused geometry would keep its earlier vertices.
    r.check_gun_part_chunks = [](const GunPartMesh& mesh, const GunPalette& palette,
                                 SkinnedPart& geometry) {
        geometry.mesh.vertices.clear();
        for (std::size_t i = 0; i < mesh.chunks.size(); ++i) {
            geometry.mesh.vertices.push_back({palette[0][12] + static_cast<float>(i),
                                              palette[0][13], palette[0][14], 1, 0, 0, 1, 0, 0, 0});
        }
    };
    r.set_replacement_bone_palette = [](const GunReplacementPart&, const GunPalette& palette,
                                        SkinnedPart& geometry) {
        geometry.mesh.vertices.assign(
            1, {palette[0][12], palette[0][13], palette[0][14], 1, 0, 0, 1, 0, 0, 0});
    };
    r.gpu_skinnable = [](const GunReplacementPart&, std::size_t) { return true; };
    r.gear_view = [](std::uint32_t, const GunModel&, std::int8_t fade, float,
                     const GunPalette& palette, const ConsoleVector&, std::uint32_t) {
        GearView view;
        view.parts = {0};
        view.palette = palette;
        view.drawn = true;
        // A negative fade means none and leaves alpha and fade at their defaults. Otherwise alpha
        // is one more than fade, 5 giving 6, so a test can tell which was used; the largest fade,
        // 127, gives 128 and still fits a byte.
        if (fade >= 0) {
            view.alpha = static_cast<std::uint8_t>(fade + 1);
            view.fade = static_cast<std::uint8_t>(fade);
        }
        return view;
    };

    gear.world.clip_box_flags = [this](const ConsoleMatrix&, const GearBox& box,
                                       const ConsoleMatrix& world) {
        tested_boxes.push_back(box);
        // Outside when the object lies at negative x; the depth is its z.
        const std::uint64_t depth = std::bit_cast<std::uint32_t>(world[14]);
        return (depth << 32) | (world[12] < 0 ? 0x80u : 0x00u);
    };
    gear.world.backpack_visibility = [this](const BackpackRecord&, const ConsoleMatrix& world,
                                            std::uint64_t, ZoneState zone,
                                            const BackpackOwnerView&) {
        // The zone is recorded for hidden backpacks too, as this comes before the height test; y 0
        // still counts as drawn.
        zones.push_back(zone);
        BackpackVisibility v;
        v.drawn = world[13] >= 0;  // hidden when below ground
        v.palette.fill(world);
        return v;
    };
    gear.world.weapon_database_loaded = [] { return true; };
    // A weapon with no entry gives 0, which `projectile_flight_state` takes as no model and
    // replaces with 7.
    gear.world.weapon_model = [this](std::uint32_t weapon) {
        const auto it = weapon_models.find(weapon);
        return it == weapon_models.end() ? 0u : it->second;
    };
    gear.world.projectile_flight_state = [](const ThrownProjectile& p, std::uint32_t model) {
        ProjectileFlight f;
        f.drawn = true;
        f.model = model != 0 ? model : 7;  // the flight names model 7 when the weapon names none
        f.palette.fill(p.matrix);
        f.position = {p.matrix[12], p.matrix[13], p.matrix[14], 1};
        return f;
    };

    gear.library = &library;
    gear.combat = &combat;
    gear.vision = &vision;
    gear.texture_count = 4;
    gear.gun_texture_base = 100;
    gear.view = kConsoleIdentity;
    gear.camera = kConsoleIdentity;
    gear.print = [this](std::string_view line) { lines.emplace_back(line); };
}

// Both buffers get their size before the raw copies, which check nothing. The id fills object
// bytes 12 to 15, and the 64-byte matrix fills transform bytes 16 to 79 of 96.
BackpackRecord drawn_backpack(std::uint32_t id, float x, float y, float z) {
    BackpackRecord b;
    b.object.assign(0x318, 0);
    b.transform.assign(0x60, 0);
    b.active = 1;
    b.object[44] = b.object[45] = b.object[47] = 1;
    std::memcpy(&b.object[12], &id, 4);
    const ConsoleMatrix m = translation_matrix(x, y, z);
    std::memcpy(&b.transform[16], m.data(), 64);
    return b;
}

}  // namespace tovik::gear_test
