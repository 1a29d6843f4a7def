/*
 * Breaks a glass pane when a script asks for it, then runs and draws its shards until they are
 * released. The handler set by install_level_shatter notes which glass is breaking and calls
 * shatter_population_gob, which works through the services filled in here; those services read the
 * noted glass, so they belong to that call. After that step_level_shatter advances the instances
 * and removes finished ones, hand_shatter_pictures passes the pane pictures to the renderer, and
 * draw_level_shatter collects the batches. The pictures wait in new_pictures between the break and
 * the hand-over.
 */
#include "level_shatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <ios>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "game_sound_manager.h"
#include "level_load.h"
#include "level_textures.h"
#include "mission_script_host.h"
#include "particle_float.h"
#include "particle_renderer.h"
#include "play_particle_objects.h"
#include "play_particle_state.h"
#include "population.h"
#include "script_object_positions.h"
#include "simulation_script_world.h"
#include "world_los.h"

namespace tovik::play {
namespace {

// The combat host-object key of population record i, which a pane's own
// collision answers to: the shards' rays pass through the pane they left.
constexpr std::uint64_t kGobKeyBase = 0xB0000000u;

particle::QuadMatrix quad_matrix_of(const ZhMatrix& m) {
    particle::QuadMatrix out{};
    for (std::size_t row = 0; row < 4; ++row) out[row] = m[row];
    return out;
}

float length3(const particle::Quad& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The shards' plane of a pane whose centre stands at `centre`: where its
// shards are cut from as they set off.
PanePictureFrame shards_picture_frame(const particle::Quad& centre, const particle::ShatterPictureFrame& at) {
    PanePictureFrame frame;
    for (std::size_t k = 0; k < 3; ++k) {
        frame.origin[k] = centre[k] + at.first_offset[k];
        frame.toward[k] = at.facing[k];
    }
    // The diagonal is split into a level part and an upright part along z: (3, 4, 2) gives across
    // (3, 4, 0) and up (0, 0, 2).
    frame.across = {at.diagonal[0], at.diagonal[1], 0.0f};
    frame.up = {0.0f, 0.0f, at.diagonal[2]};
    return frame;
}

// A placement's 3 x 3 basis inverted (rows, row vectors); none when it is
// singular.
std::optional<std::array<std::array<float, 3>, 3>> pane_basis_inverse(const ObjectPlacement& m) {
    // The placement is stored in rows of four, so the fourth number of each row (indices 3, 7 and
    // 11) is skipped, and so is the position row from index 12 on.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The finite test catches a NaN determinant, which the size test alone would let through. A
    // uniform scale of 2 has a determinant of 8 and gives 0.5 on the diagonal of the inverse.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return std::nullopt;
    return std::array<std::array<float, 3>, 3>{{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                                                 {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                                                 {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
}

// Casts one shard's ray into the collision world. The excluded key is the broken pane's own;
// without it the ray could stop at once on the glass it starts from.
std::optional<particle::ShatterLosHit> shard_landing(const NpcLosWorld& collision,
                                                     std::uint64_t excluded,
                                                     const particle::ShatterLos& ray) {
    WorldLosQuery query;
    query.from = ray.start;
    query.delta = ray.ray;
    query.exclusions = {excluded, 0};
    const WorldLosHit hit = world_los_query(collision, query);
    if (hit.hit == 0) return std::nullopt;
    return particle::ShatterLosHit{hit.point, hit.normal};
}

// Fills the services a shatter of a modelled object needs from the level's
// object positions and collision world.
void serve_modelled_objects(LevelShatter& shatter, const LevelShatterInputs& inputs) {
    // services.population has to be set before this runs, because the lambdas below copy that
    // pointer when they are made.
    ShatterServices& services = shatter.effects.shatter;
    LevelShatter* held = &shatter;
    if (LevelObjectPositions* positions = inputs.positions) {
        const std::vector<PopulationObject>* records = services.population;
        // A model is loaded when its archive in OBJECTS.HOG gives its box.
        services.model_entry = [positions, records](std::size_t record) {
            ShatterModelEntry entry;
            try {
                const std::optional<WxmBounds> bounds =
                    positions->bounds.population_wxm_bounds(*records, record);
                entry.loaded = bounds.has_value() && bounds->valid;
                // The shards show the pane through a slot of its own.
                if (entry.loaded) entry.texture = kShatterSlotBase + static_cast<std::int32_t>(record);
            } catch (const std::exception&) {
                // A box that cannot be read counts as a model that is not loaded, so the error
                // does not leave this service. The wxm_bounds service below does let it through.
                entry.loaded = false;
            }
            return entry;
        };
        services.wxm_bounds = [positions, records](std::size_t record) {
            return positions->bounds.population_wxm_bounds(*records, record);
        };
        services.object_centre = [positions, records](std::size_t record) {
            const std::optional<MissionScriptWorld::Position> at =
                script_object_position(positions->places, records->at(record).id);
            if (!at) {
                // There is no position to fall back on, so the shatter ends here with the object's
                // ID in the message.
                throw std::runtime_error("game::Shatter: GOB " + std::to_string(records->at(record).id) +
                                         " has no centre (00213ac0)");
            }
            return particle::Quad{at->x, at->y, at->z, 1.0f};
        };
        services.moved_pose = [positions, records](std::size_t record) {
            return quad_matrix_of(script_gob_placement(positions->places, records->at(record)));
        };
    }
    // Ties the new asset to the glass being broken, which it takes from held->breaking. Stepping
    // and drawing find the pane's placement again by this asset ID.
    services.register_placement = [held](std::uint32_t asset, const particle::QuadMatrix& placement) {
        held->assets[asset] = ShatterAssetRecord{asset, held->breaking, placement};
    };
    if (const NpcLosWorld* collision = inputs.collision) {
        // The breaking record is read when the ray is cast, not when the lambda is made. Record 5
        // gives the key 0xB0000005.
        services.line_of_sight = [held, collision](const particle::ShatterLos& ray) {
            return shard_landing(*collision, kGobKeyBase + held->breaking_record, ray);
        };
    } else {
        // Without a collision world each ray counts as a miss, so the service can still be called.
        services.line_of_sight = [](const particle::ShatterLos&) {
            return std::optional<particle::ShatterLosHit>{};
        };
    }
    if (inputs.particles != nullptr) {
        particle::ParticleWorld* world = &inputs.particles->world;
        // Sets up one pane's shards: the quad comes first, then the landing points found with the
        // request's rays, then the particle instance, and last the picture. The picture's frame is
        // read from the instance's first emitter, so it has to follow setup_shatter.
        services.place_shatter_window = [world, held](tovik::ParticleObject& instance,
                                                      const ShatterWindowRequest& request) {
            const particle::ShatterQuad quad =
                request.quad ? *request.quad
                             : bounds_shatter_quad(request.bounds, request.placement, request.centre,
                                                   request.point, request.texture);
            const particle::ShatterPlacement placed =
                particle::shatter_placement(quad, request.line_of_sight);
            world->setup_shatter(*instance.instance, quad, placed.point, placed.normal, placed.floor);
            // The shards' picture, taken of the pane as it stood as it broke.
            const particle::ShatterPictureFrame at =
                particle::shatter_picture_frame(*instance.instance->emitters.front());
            // A negative slot means that the shards use no picture slot, so nothing is captured,
            // noted or queued.
            if (at.slot >= 0) {
                std::optional<PanePicture> picture;
                if (held->capture)
                    picture = held->capture(held->breaking_record, request.placement,
                                            shards_picture_frame(request.centre, at));
                // The covered count is read here, before the image is moved out of the picture
                // below. The last value records whether a capture function existed, which lets the
                // trace tell an empty picture from a level without one.
                held->picture_note =
                    LevelShatter::ShatterPictureNote{at.slot, picture ? picture->covered : 0, bool(held->capture)};
                // An entry is queued even without a picture; hand_shatter_pictures then gives the
                // slot the renderer's white pixel.
                held->new_pictures.emplace_back(at.slot, picture ? std::optional<Texture>(std::move(picture->image))
                                                                 : std::nullopt);
            }
            return ShatterWindowPlacement{placed.point, placed.floor, placed.rays.size()};
        };
    }
}

}  // namespace

LevelShatter::~LevelShatter() {
    if (script_world != nullptr) script_world->shatter_handler = {};
}

// Makes a flat pane out of a model's box: four corners in the model's space, with the placement as
// the matrix that carries them into the world.
particle::ShatterQuad bounds_shatter_quad(const WxmBounds& bounds,
                                          const particle::QuadMatrix& placement,
                                          const particle::Quad& centre, const particle::Quad& point,
                                          std::int32_t texture) {
    // The thinnest side of the box is the pane's normal; the other two span it.
    std::array<float, 3> size{};
    for (std::size_t k = 0; k < 3; ++k) size[k] = std::fabs(bounds.max[k] - bounds.min[k]);
    // On a tie the earlier axis stays. Sizes of (2, 0.1, 3) make axis 1 the thin one.
    std::size_t thin = 0;
    for (std::size_t k = 1; k < 3; ++k)
        if (size[k] < size[thin]) thin = k;
    // Picks the two remaining axes in rising order: thin 0 gives 1 and 2, thin 1 gives 0 and 2,
    // thin 2 gives 0 and 1.
    const std::size_t u = thin == 0 ? 1 : 0;
    const std::size_t v = thin == 2 ? 1 : 2;
    // The pane lies halfway through the box's thickness: a side from -0.05 to 0.15 puts it at
    // 0.05.
    const float middle = (bounds.min[thin] + bounds.max[thin]) * 0.5f;
    particle::ShatterQuad quad;
    quad.corners_by_matrix = 1;
    quad.matrix = placement;
    // Read together, the two lists go round the edge: (min, min), (max, min), (max, max), (min,
    // max). Changing the order of one alone would make the outline cross itself.
    const float us[4] = {bounds.min[u], bounds.max[u], bounds.max[u], bounds.min[u]};
    const float vs[4] = {bounds.min[v], bounds.min[v], bounds.max[v], bounds.max[v]};
    for (std::size_t c = 0; c < 4; ++c) {
        particle::Quad corner{0.0f, 0.0f, 0.0f, 1.0f};
        corner[thin] = middle;
        corner[u] = us[c];
        corner[v] = vs[c];
        quad.corners[c] = corner;
    }
    quad.b = {centre[0], centre[1], centre[2], 1.0f};
    quad.a = {point[0], point[1], point[2], 1.0f};
    const particle::Quad away{quad.a[0] - quad.b[0], quad.a[1] - quad.b[1], quad.a[2] - quad.b[2], 0.0f};
    // Written as "not greater" so that a NaN length also takes the fallback direction.
    if (!(length3(away) > 1e-3f)) {
        // The point is the centre: the pane faces along its thin side.
        const particle::Quad& side = placement[thin];
        quad.a = {quad.b[0] + side[0], quad.b[1] + side[1], quad.b[2] + side[2], 1.0f};
    }
    // A negative number means no texture, and the quad's slot fields then keep their defaults.
    if (texture >= 0) {
        quad.slot_given = 1;
        quad.slot = texture;
    }
    return quad;
}

// The inputs' particles, scene, population and script world are kept by pointer and must outlive
// the result. The result sits on the heap, so the address the handler holds stays good when the
// unique_ptr is moved.
std::unique_ptr<LevelShatter> install_level_shatter(const LevelShatterInputs& inputs) {
    auto made = std::make_unique<LevelShatter>();
    LevelShatter& shatter = *made;
    ScriptedEffectsWorld& effects = shatter.effects;
    if (inputs.particles != nullptr) {
        effects.particles = &inputs.particles->world;
        if (inputs.effect_table) effects.effect_table = &inputs.particles->table;
    }
    effects.frame = &inputs.script_world.frame;
    effects.trace = &inputs.out;

    ShatterServices& services = effects.shatter;
    services.population = &inputs.population.objects;
    if (MissionScriptHost* host = inputs.host) {
        // One table of dynamic IDs with the scripts' own objects, so that a
        // shatter's asset never takes an ID a script object holds.
        services.dynamic_ids = &host->objects.registry.dynamic_id_counters();
        // Asks the host's object table at the time of the call, so objects that scripts made after
        // the installation count too.
        services.id_in_use = [host](std::uint32_t id) { return host->objects.kinds.contains(id); };
    }
    services.instances = &shatter.instances;
    services.instance_counter = &shatter.instance_counter;
    services.sounds = inputs.sounds;
    services.counts = &shatter.counts;
    shatter.particles = inputs.particles;
    shatter.sounds = inputs.sounds;
    serve_modelled_objects(shatter, inputs);

    // Without a scene `capture` stays empty, and the shards are drawn white. The textures may be
    // null on their own; the triangles then carry no texture.
    if (const LevelContainers* scene = inputs.scene) {
        const LevelTextures* textures = inputs.textures;
        shatter.capture = [scene, textures](std::size_t record, const particle::QuadMatrix& pose,
                                            const PanePictureFrame& frame) {
            return capture_pane_picture(pane_triangles(*scene, textures, record, pose), frame);
        };
    }

    shatter.script_world = &inputs.script_world;
    LevelShatter* held = &shatter;
    inputs.script_world.shatter_handler = [held](std::uint32_t glass,
                                                 const MissionScriptWorld::Position& at) {
        // Both fields must be set before shatter_population_gob runs, because the ray, placement
        // and picture services read them during that call.
        held->breaking = glass;
        const std::vector<PopulationObject>& records = *held->effects.shatter.population;
        held->breaking_record = 0;
        // A glass that is not in the population leaves the index equal to records.size(), one past
        // the last record.
        while (held->breaking_record < records.size() && records[held->breaking_record].id != glass)
            ++held->breaking_record;
        // Clears what an earlier break may have left if it raised before its note was printed;
        // otherwise this glass could be reported with that slot.
        held->picture_note.reset();
        const bool answered = shatter_population_gob(held->effects, glass, {at.x, at.y, at.z, at.w});
        if (const std::optional<LevelShatter::ShatterPictureNote> note = held->picture_note) {
            std::ostream& trace = *held->effects.trace;
            trace << "Pane picture (port-only) of glass " << glass << " at frame " << *held->effects.frame
                  << ": texture slot 0x" << std::hex << note->slot << std::dec;
            // Three outcomes are told apart: some texels covered, a capture that covered none, and
            // no capture function at all. The last two both end in white shards.
            if (note->covered != 0)
                trace << ", " << kPanePictureSize << " x " << kPanePictureSize << " texels, " << note->covered
                      << " of them its model's\n";
            else if (note->drawn)
                trace << ": no picture, its model draws nothing across the shards' plane, so they are drawn "
                         "white\n";
            else
                trace << ": no picture, the level draws no objects' models, so they are drawn white\n";
            held->picture_note.reset();
        }
        return answered;
    };
    return made;
}

// Advances each live glass by `seconds`, plays the break sound where shards hit, and drops the
// instances that have been released.
void step_level_shatter(LevelShatter& shatter, float seconds, std::uint32_t frame,
                        std::ostream& out) {
    // With nothing broken the particle world is not touched, and its frame number is not set here
    // either.
    if (shatter.instances.empty() || shatter.particles == nullptr) return;
    particle::ParticleWorld& world = shatter.particles->world;
    world.frame = frame;
    std::optional<std::int32_t> shard_handle;
    // Looked up once for the whole step; it stays empty when the table has no entry for the
    // shatter effect, and update is given that.
    if (const EffectTableEntry* entry = effect_table_entry(shatter.particles->table, kShatterWindowEffect))
        shard_handle = entry->handle;
    // The loop moves on by itself only for a glass that stays. For one that goes, erase returns
    // the next position, and a further step would skip an instance.
    for (auto at = shatter.instances.begin(); at != shatter.instances.end();) {
        tovik::ParticleObject& glass = *at;
        const auto record = shatter.assets.find(glass.object_id);
        if (!glass.released && glass.enabled && glass.present) {
            const particle::QuadMatrix* placement =
                record != shatter.assets.end() ? &record->second.placement : nullptr;
            // A result is the place of a hit. One update gives at most one, so a glass adds no
            // more than one sound and one count per step.
            if (const std::optional<particle::Quad> hit =
                    glass.update(world, placement, seconds, shard_handle)) {
                ++shatter.broken;
                if (shatter.sounds != nullptr) {
                    GameSoundManager& sounds = *shatter.sounds;
                    const GameSoundRequest request = sounds.make_request(0, "O_GLASS_BREAK_S", 0, 0);
                    sounds.post(sounds.play_at_message(request, {(*hit)[0], (*hit)[1], (*hit)[2], 1.0f}));
                }
            }
        }
        // Tested again after the update, so a glass released during it leaves in this same step.
        if (!glass.released) {
            ++at;
            continue;
        }
        // Read before the record is erased below; 0 is printed when the asset has no record.
        const std::uint32_t glass_id = record != shatter.assets.end() ? record->second.glass : 0;
        out << "Shatter asset 0x" << std::hex << glass.object_id << std::dec << " (glass " << glass_id
            << ") released at frame " << frame << " (00394648: 0040c9a0, 003cb230)\n";
        if (record != shatter.assets.end()) shatter.assets.erase(record);
        ++shatter.released;
        at = shatter.instances.erase(at);
    }
}

// Collects a pane's triangles in world space at the pose it has now. The result is empty when the
// record is out of range, its object did not load, or its load placement cannot be inverted.
std::vector<PaneTriangle> pane_triangles(const LevelContainers& scene, const LevelTextures* textures,
                                         std::size_t record, const particle::QuadMatrix& pose) {
    std::vector<PaneTriangle> triangles;
    if (record >= scene.objects.size() || !scene.objects[record].loaded) return triangles;
    const LevelObjectRecord& object = scene.objects[record];
    const WxmModel& model = scene.scene;
    // The scene holds the object's triangles where it stood at the load:
    // through the model's own space to its pose now.
    std::optional<ObjectPlacement> loaded_at;
    // Without a stored placement `moved` stays false, and the vertices are used as the scene holds
    // them, whatever the pose is.
    if (record < scene.object_placements.size()) loaded_at = scene.object_placements[record];
    std::optional<std::array<std::array<float, 3>, 3>> inverse;
    bool moved = false;
    if (loaded_at) {
        // An exact comparison of the three basis rows and the position, leaving out the fourth
        // column. A pane that has not moved skips the inversion and keeps its vertices free of
        // rounding.
        for (std::size_t row = 0; row < 4 && !moved; ++row)
            for (std::size_t column = 0; column < 3 && !moved; ++column)
                moved = (*loaded_at)[row * 4 + column] != pose[row][column];
        if (moved) {
            inverse = pane_basis_inverse(*loaded_at);
            if (!inverse) return triangles;
        }
    }
    const auto placed = [&](const WxmVertex& v) {
        std::array<float, 3> p{v.x, v.y, v.z};
        if (!moved) return p;
        const ObjectPlacement& l = *loaded_at;
        // Takes off the load position, undoes the load basis, then applies the pose. With identity
        // bases, a load position of (10, 0, 0) and a pose at (10, 0, 5), the vertex (11, 0, 2)
        // becomes (1, 0, 2) and then (11, 0, 7).
        const std::array<float, 3> d{p[0] - l[12], p[1] - l[13], p[2] - l[14]};
        std::array<float, 3> own{};
        for (std::size_t c = 0; c < 3; ++c) own[c] = d[0] * (*inverse)[0][c] + d[1] * (*inverse)[1][c] + d[2] * (*inverse)[2][c];
        for (std::size_t c = 0; c < 3; ++c)
            p[c] = own[0] * pose[0][c] + own[1] * pose[1][c] + own[2] * pose[2][c] + pose[3][c];
        return p;
    };
    // Cut to the meshes that exist: a first surface of 40 and a count of 5 in a model of 42 meshes
    // visits 40 and 41.
    const std::uint64_t end = std::min<std::uint64_t>(object.first_surface + object.surface_count, model.meshes.size());
    for (std::uint64_t surface = object.first_surface; surface < end; ++surface) {
        const WxmMesh& mesh = model.meshes[surface];
        const Texture* texture = nullptr;
        // A material or texture number out of range leaves the pointer null; the triangle is still
        // kept.
        if (textures != nullptr && mesh.material < model.materials.size()) {
            const std::uint32_t decoded = model.materials[mesh.material].texture;
            if (decoded < textures->decoded.size()) texture = &textures->decoded[decoded];
        }
        // Widened to 64 bits before the addition, so a large first index cannot wrap round to a
        // small end.
        const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{mesh.first_index} + mesh.index_count,
                                                           model.indices.size());
        // One or two indices left at the end make no triangle: seven indices give two.
        for (std::uint64_t i = mesh.first_index; i + 3 <= last; i += 3) {
            PaneTriangle triangle;
            // A pointer into the level's decoded textures, so the triangles must not outlive them.
            triangle.texture = texture;
            bool inside = true;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t index = model.indices[i + c];
                if (index >= model.vertices.size()) {
                    // One bad vertex index drops only its own triangle; the rest of the mesh goes
                    // on.
                    inside = false;
                    break;
                }
                const WxmVertex& v = model.vertices[index];
                PaneVertex& corner = triangle.corners[c];
                corner.position = placed(v);
                corner.u = v.u;
                corner.v = v.v;
                corner.colour = {v.red, v.green, v.blue, v.alpha};
            }
            if (inside) triangles.push_back(triangle);
        }
    }
    return triangles;
}

// Passes the slots released and requested since the last call on to the renderer. Releases go
// first, so a slot that is in both lists ends up with its new picture.
void hand_shatter_pictures(LevelShatter& shatter, ParticleRenderer& renderer) {
    if (shatter.particles == nullptr) return;
    particle::ParticleWorld& world = shatter.particles->world;
    for (const std::int32_t slot : world.released_slots) {
        // The renderer lets go of the slot before the picture it was given a pointer to is
        // destroyed.
        renderer.release_handle_texture(slot);
        shatter.pictures.erase(slot);
    }
    for (const std::int32_t slot : world.requested_slots) {
        std::optional<Texture> picture;
        // The search does not stop at the first match, so when a slot was queued twice the later
        // picture wins.
        for (auto& [made_for, made] : shatter.new_pictures)
            if (made_for == slot && made) picture = std::move(made);
        if (picture) {
            // The image moves into shatter.pictures before its address is handed over, because the
            // local copy ends with this pass of the loop.
            Texture& kept = shatter.pictures[slot];
            kept = std::move(*picture);
            renderer.texture_for_handle(slot, &kept);
        } else {
            // The renderer's white pixel, then the old picture may go.
            renderer.texture_for_handle(slot, nullptr);
            shatter.pictures.erase(slot);
        }
    }
    // A queued picture whose slot was not requested by now is dropped here together with the used
    // ones.
    shatter.new_pictures.clear();
    world.requested_slots.clear();
    world.released_slots.clear();
}

// Gives one entry for each glass that can be drawn, in the order of the instances, and an empty
// list without a particle state.
std::vector<ShatterDraw> draw_level_shatter(LevelShatter& shatter) {
    std::vector<ShatterDraw> draws;
    if (shatter.particles == nullptr) return draws;
    for (tovik::ParticleObject& glass : shatter.instances) {
        if (glass.released || !glass.enabled || !glass.present || !glass.instance) continue;
        const auto record = shatter.assets.find(glass.object_id);
        ShatterDraw draw;
        // Without a record the draw keeps its default placement.
        if (record != shatter.assets.end()) draw.placement = record->second.placement;
        try {
            glass.draw(shatter.particles->world, 2, draw.batches, std::nullopt, &draw.sprites,
                       &draw.shards);
        } catch (const std::exception& e) {
            const std::uint32_t glass_id = record != shatter.assets.end() ? record->second.glass : 0;
            std::ostringstream message;
            message << "Shatter asset 0x" << std::hex << glass.object_id << std::dec << " (glass "
                    << glass_id << ") draw: " << e.what();
            // Raised again with the asset and its glass in the text, since the inner error may not
            // say which pane failed. The draws already collected are lost with it.
            throw std::runtime_error(message.str());
        }
        draws.push_back(std::move(draw));
    }
    return draws;
}

// Prints the totals as one line. The live figure is what is still in the instance list, while the
// released one counts those that step_level_shatter took out.
void report_level_shatter(const LevelShatter& shatter, std::ostream& out) {
    out << "Shatter (00230de0): " << shatter.counts.made << " assets made, "
        << shatter.counts.without_model << " without a model (no_wxm), " << shatter.broken
        << " shard hits (O_GLASS_BREAK_S), " << shatter.released << " released, "
        << shatter.instances.size() << " live at exit, " << shatter.triangles
        << " shard triangles drawn, " << shatter.shard_draws
        << " WX1 shard draws (0039c680, program 0x208), " << shatter.piece_draws << " batches\n";
}

// Turns a particle batch into the renderer's piece form, vertex for vertex in the same order, so
// the grouping into triangles is kept. The texture slot is carried over unchanged as the handle.
ShatterPieceBatch shatter_piece_batch(const particle::PrimitiveBatch& shards) {
    ShatterPieceBatch batch;
    batch.texture_handle = shards.texture_slot;
    batch.alpha_1 = shards.blend;
    batch.pieces.reserve(shards.vertices.size());
    for (const particle::PrimitiveVertex& vertex : shards.vertices)
        batch.pieces.push_back(piece_vertex_of(vertex));
    return batch;
}

}  // namespace tovik::play
