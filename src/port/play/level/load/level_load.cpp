/*
 * Reads a level's terrain pieces, objects and event models from the disc and merges them into one
 * scene, with matching records for drawing, shadows, textures and collision. Each loader notes the
 * scene's sizes before a merge, so that the records can name the slice the model came to occupy.
 * draw_records, draw_placements and draw_receivers grow together, one entry per model, and share
 * an index. create_level_containers and collect_referenced_object_keys must both run before
 * load_level_objects, which relies on their results. Bad input ends the load with a
 * std::runtime_error.
 */
#include "level_load.h"
#include "disc_reading.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "binary_reader.h"
#include "disc_image.h"
#include "draw_order.h"
#include "graph_manifest.h"
#include "hog_archive.h"
#include "mod_set.h"
#include "ni_tracks.h"
#include "play_session_callbacks.h"
#include "sha256.h"
#include "terrain_aggregate.h"

namespace tovik::play {

namespace {

[[noreturn]] void level_load_fail(const std::string& message) {
    throw std::runtime_error(message);
}

const DiscPath kSkasArchive = {"GAMEDATA", "COMMON", "SKAS.HOG"};

// The provenance words: disc digest, a digest not used here, animation set.
constexpr std::size_t kDiscDigest = 0;
constexpr std::size_t kAnimationSetDigest = 2;

std::string member_digest(DiscImage& disc, const std::string& member) {
    return sha256_hex(disc.read_hog_member(kSkasArchive, member));
}

// A piece's or object's file name without its four-character extension,
// upper-cased.
std::string base_name(const std::string& file_name) {
    // Only the length is tested here: "rock.wxm" gives "ROCK", and a name of exactly four
    // characters gives an empty base. Without the test the unsigned size() - 4 would wrap for
    // shorter names.
    if (file_name.size() < 4) {
        level_load_fail("Level model name '" + file_name + "' has no four-character extension");
    }
    return mods::upper_ascii(std::string_view(file_name).substr(0, file_name.size() - 4));
}

// A model's draw record over its surfaces of the level scene, with its
// declared box.
LitModelRecord model_draw_record(const WxmModel& model, std::uint64_t first_surface,
                                 std::uint64_t surface_count, std::int16_t light_mode) {
    return {
        first_surface,
        surface_count,
        light_mode,
        {model.declared_min[0], model.declared_min[1], model.declared_min[2], model.declared_min_w},
        {model.declared_max[0], model.declared_max[1], model.declared_max[2], model.declared_max_w},
        1};
}

// Only the declared box of `model`, for a draw record.
WxmModel declared_box_of(const WxmModel& model) {
    WxmModel box;
    box.declared_min = model.declared_min;
    box.declared_max = model.declared_max;
    box.declared_min_w = model.declared_min_w;
    box.declared_max_w = model.declared_max_w;
    return box;
}

}  // namespace

// Builds one part per material and files each mesh's shader under the material it uses. With two
// materials and meshes using 0, 1, 0, part 0 gets two surface kinds and part 1 gets one; a
// material no mesh uses keeps an empty list.
ShadowReceiverModel shadow_receiver_model(const WxmModel& model) {
    ShadowReceiverModel receiver;
    receiver.flags = model.model_word & 0xFFu;
    receiver.parts.resize(model.materials.size());
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        receiver.parts[i].flags = model.materials[i].flags;
    }
    for (const WxmMesh& mesh : model.meshes) {
        // Must come before the lookups below, which index both `parts` and `materials` with this
        // number.
        if (mesh.material >= model.materials.size()) {
            level_load_fail("Shadow receiver: a surface names material " + std::to_string(mesh.material) +
                 " of " + std::to_string(model.materials.size()));
        }
        receiver.parts[mesh.material].surface_kinds.push_back(
            model.materials[mesh.material].shader);
    }
    receiver.bounds_min = {model.declared_min[0], model.declared_min[1], model.declared_min[2],
                           model.declared_min_w};
    receiver.bounds_max = {model.declared_max[0], model.declared_max[1], model.declared_max[2],
                           model.declared_max_w};
    receiver.surface_count = model.meshes.size();
    return receiver;
}

std::vector<bool> placed_normal_receivers(const LevelContainers& containers) {
    // Starts with every receiver unplaced and sets those that a level object points to. Receivers
    // absent from object_receivers, such as the ones terrain pieces add, stay false.
    std::vector<bool> placed(containers.shadow_receivers.size(), false);
    for (const std::optional<std::uint64_t>& receiver : containers.object_receivers)
        if (receiver && *receiver < placed.size()) placed[*receiver] = true;
    return placed;
}

// Ties each graph manifest to this disc in two ways: the recorded disc digest must match, and the
// animation set is hashed again from the archive and compared with the digest the manifest holds.
// An empty female path skips the second graph and leaves it unset.
LevelGraphs check_graph_provenance(DiscImage& disc, const std::filesystem::path& graph,
                                   const std::filesystem::path& female_graph,
                                   const std::string& disc_digest) {
    LevelGraphs graphs{load_graph_manifest(graph), std::nullopt};
    const AnimationGraphManifest& male = graphs.male;
    if (male.provenance[kDiscDigest] != disc_digest)
        level_load_fail("Graph and ISO provenance differ");
    if (member_digest(disc, male.source) != male.provenance[kAnimationSetDigest]) {
        level_load_fail("Graph animation-set provenance differs");
    }
    if (female_graph.empty()) return graphs;
    const AnimationGraphManifest& female = graphs.female.emplace(load_graph_manifest(female_graph));
    if (female.provenance[kDiscDigest] != disc_digest) {
        level_load_fail("Female graph and ISO provenance differ");
    }
    // The male member name comes from its manifest, but the female digest is taken from a fixed
    // member, so the manifest's source has to be that same name for the comparison to mean
    // anything.
    if (female.source != "FEMALE.SKAS")
        level_load_fail("--female-graph is not a FEMALE.SKAS manifest");
    if (member_digest(disc, "FEMALE.SKAS") != female.provenance[kAnimationSetDigest]) {
        level_load_fail("Female graph animation-set provenance differs");
    }
    return graphs;
}

LevelPopulation read_level_population(DiscImage& disc, const std::string& level) {
    LevelPopulation result;
    const DiscReadingScope reading;
    result.bytes = disc.read(disc.file({"GAMEDATA", level, "DATA.POP"}));
    result.population = load_population(result.bytes);
    return result;
}

// Gives every population object a default record at its own index, including those that will have
// no model. load_level_objects writes to these slots by index without growing the list.
void create_level_containers(LevelContainers& level, const Population& population) {
    level.objects.assign(population.objects.size(), LevelObjectRecord{});
}

// Each piece has its own HOG inside the level's DATA.HOG. A piece with base name ROCK is read from
// ROCK.HOG, which must hold ROCK.WXM and ROCK.COL. Its geometry is merged as it stands, with no
// placement applied.
void load_terrain_pieces(DiscImage& disc, const std::string& level, const Population& population,
                         LevelContainers& containers) {
    const DiscPath archive = {"GAMEDATA", level, "DATA.HOG"};
    for (const PopulationNamedId& piece : population.terrain_pieces) {
        const DiscReadingScope reading;
        const std::string base = base_name(piece.name);
        // Must stay alive for the whole iteration, because `col_bytes` below is a view into it.
        const std::vector<std::uint8_t> hog = disc.read_hog_member(archive, base + ".HOG");
        const std::string model_member = base + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(hog, model_member));

        DiscPath container = archive;
        container.push_back(base + ".HOG");
        // Runs before anything is derived from the model, so the receiver, the counts and the draw
        // record all describe the model that is merged.
        replace_sky_model(container, model_member, model, containers.scene.materials.size(),
                          &containers.replaced_models);

        // The receiver's first surface is the scene's current mesh count, which is right only
        // while this piece is still unmerged.
        add_shadow_receiver(containers.shadow_receivers, shadow_receiver_model(model),
                            containers.scene.meshes.size());

        const std::span<const std::uint8_t> col_bytes = hog_member_span(hog, base + ".COL");
        const ColMesh collision = parse_wxm_collision(col_bytes);

        WxmModel& scene = containers.scene;
        // These offsets are taken before the merge and subtracted after it: a scene going from 120
        // to 128 meshes gives first_surface 120 and surface_count 8.
        const std::uint64_t first_texture = scene.textures.size();
        const std::uint64_t first_surface = scene.meshes.size();
        const std::uint64_t patch_start = scene.colour_patches.size();
        build_terrain_aggregate(scene, containers.terrain_collision, model, collision);
        // The group number passed is the index that the push_back below will fill, so the patches
        // have to be applied before that push.
        apply_colour_patches(containers.colour_patches, containers.texture_groups.size(), base,
                             colour_patch_keys(scene), patch_start, true, model.meshes.size(),
                             model.materials.size());

        const std::uint64_t surface_count = scene.meshes.size() - first_surface;
        containers.texture_groups.push_back({first_texture, scene.textures.size() - first_texture,
                                             "TEX.HOG", nullptr, first_surface, surface_count,
                                             model.materials.size()});
        containers.draw_records.push_back(model_draw_record(
            model, first_surface, surface_count,
            light_mode_code(static_cast<std::uint8_t>(model.model_word & 0xFFu))));

        // The collision world gets its own copy of the bytes, since the archive buffer ends with
        // this iteration.
        const std::uint64_t handle = containers.collision.add_geometry(
            std::vector<std::uint8_t>(col_bytes.begin(), col_bytes.end()), base, std::nullopt);
        containers.collision.set_terrain_key(handle, static_cast<std::int32_t>(piece.id));
        // The empty entries keep both lists aligned with draw_records; leaving them out would
        // shift the placement and receiver of every model loaded later.
        containers.draw_placements.push_back(std::nullopt);
        containers.draw_receivers.push_back(std::nullopt);
    }
}

namespace {

ObjectPlacement placement_of(const PopulationObject& object) {
    const PopulationBasis& b = object.basis;
    // Row-major 4x4: the nine basis values fill three rows padded with 0, and the position is the
    // fourth row with 1 at its end. So b[3] lands at index 4 and position.x at index 12.
    return {b[0],
            b[1],
            b[2],
            0,
            b[3],
            b[4],
            b[5],
            0,
            b[6],
            b[7],
            b[8],
            0,
            object.position.x,
            object.position.y,
            object.position.z,
            1};
}

// The 64-byte vertex block a COL names when its word at 28 is 4.
std::array<std::uint8_t, 64> col_vertex_block(std::span<const std::uint8_t> col,
                                              const std::string& base) {
    std::array<std::uint8_t, 64> block{};
    // The word at 32 ends at byte 36, hence the size limit. A shorter file, or another value at
    // 28, yields an all-zero block and no error.
    if (col.size() < 36 || read_col_word(col, 28) != 4) return block;
    const std::uint64_t offset = read_col_word(col, 32);
    // The block may end exactly at the end of the file: with 100 bytes, offset 36 is accepted and
    // 37 fails.
    if (offset + 64 > col.size())
        level_load_fail("00231ec0: " + base + ".COL vertices outside the file");
    std::copy_n(col.begin() + static_cast<std::ptrdiff_t>(offset), 64, block.begin());
    return block;
}

}  // namespace

// Lists indexed by population object keep a slot for objects without a model, while the draw lists
// grow only for loaded ones. The way from an object to its draw record is therefore
// record.draw_record, not the object's index.
void load_level_objects(DiscImage& disc, const std::string& level, const Population& population,
                        LevelContainers& containers, bool textured) {
    const DiscPath archive = {"GAMEDATA", level, "OBJECTS.HOG"};
    containers.objects.resize(population.objects.size());
    containers.object_placements.resize(population.objects.size());
    containers.object_receivers.resize(population.objects.size());
    for (std::size_t index = 0; index < population.objects.size(); ++index) {
        const PopulationObject& object = population.objects[index];
        if (object.model == "no_wxm") continue;
        const DiscReadingScope reading;
        const std::string base = base_name(object.model);
        const std::string container_name = base + ".HOG";
        // A HOG that an earlier object of this pass read is served from there.
        const std::optional<std::uint64_t> first_group =
            containers.object_archives.find_either(container_name);
        std::vector<std::uint8_t> fresh;
        if (!first_group) {
            fresh = disc.read_hog_member(archive, container_name);
        } else {
            note_disc_read(archive, container_name);  // read before, decoded again here
        }
        // A reference to the cached image or to `fresh`, without a copy. It must not be read after
        // `fresh` is moved into the cache further down. The lookup with at() relies on the name
        // and the image being stored under the same group index.
        const std::vector<std::uint8_t>& hog =
            first_group ? containers.object_archive_images.at(*first_group) : fresh;
        const std::string model_member = base + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(hog, model_member));
        const std::span<const std::uint8_t> col_span = hog_member_span(hog, base + ".COL");
        // An owned copy, as the bytes are needed again for the vertex block and the collision
        // world after `fresh` has been moved.
        const std::vector<std::uint8_t> col_bytes(col_span.begin(), col_span.end());
        ColMesh collision = parse_wxm_collision(col_bytes);
        DiscPath container = archive;
        container.push_back(container_name);
        replace_sky_model(container, model_member, model, containers.scene.materials.size(),
                          &containers.replaced_models);

        const bool kept_whole = object.kind == 2 || object.kind == 3 ||
                                containers.referenced_object_keys.count(object.id) != 0;
        // The copy is taken here because transform_object_geometry later rewrites `model` in world
        // space, and the kept one has to stay in the model's own space.
        if (kept_whole) containers.object_scenes[object.id] = model;

        const ObjectPlacement placement = placement_of(object);
        // Its receiver passes draw the surfaces merged just below.
        containers.object_receivers[index] =
            add_shadow_object(containers.shadow_receivers, shadow_receiver_model(model), placement,
                              containers.scene.meshes.size());
        // The scene takes the object's geometry in world space, but its draw
        // record keeps the model's own box, which the placement places.
        const WxmModel model_box = declared_box_of(model);
        // The parsed collision is moved along with the model because both join world-space lists.
        // `col_bytes` is left as read and reaches the collision world together with the placement,
        // so it must not be transformed as well.
        transform_object_geometry(model, collision.vertices, object);
        WxmModel& scene = containers.scene;
        const std::uint64_t first_texture = scene.textures.size();
        const std::uint64_t first_surface = scene.meshes.size();
        const std::uint64_t first_material = scene.materials.size();
        const std::uint64_t patch_start = scene.colour_patches.size();
        // Registered before the merge, while draw_records.size() is still the index this object
        // will get and vertices.size() is its first vertex in the scene.
        if (kept_whole) {
            containers.moving_models.add(
                object.id, {containers.draw_records.size(), scene.vertices.size(),
                            containers.object_scenes.at(object.id)});
        }
        build_terrain_aggregate(scene, containers.terrain_collision, model, collision);
        const std::uint64_t surface_count = scene.meshes.size() - first_surface;

        const std::int64_t group = static_cast<std::int64_t>(containers.texture_groups.size());
        containers.texture_groups.push_back({first_texture, scene.textures.size() - first_texture,
                                             container_name, nullptr, first_surface, surface_count,
                                             model.materials.size()});
        // Groups that share an archive all point to the first one: if groups 12, 30 and 41 use one
        // HOG, 30 and 41 both get template 12, since only group 12 is registered.
        if (first_group) {
            containers.group_templates[static_cast<std::uint64_t>(group)] = *first_group;
        } else {
            containers.object_archives.add(static_cast<std::uint64_t>(group), container_name);
            containers.object_archive_images[static_cast<std::uint64_t>(group)] = std::move(fresh);
        }
        apply_colour_patches(containers.colour_patches, static_cast<std::uint64_t>(group), base,
                             colour_patch_keys(scene), patch_start, true, model.meshes.size(),
                             model.materials.size());

        LevelObjectRecord& record = containers.objects[index];
        record.loaded = true;
        record.first_surface = first_surface;
        record.surface_count = surface_count;
        record.vertex_block = col_vertex_block(col_bytes, base);
        // Read before the push_back below, so it is the index of this object's own draw record;
        // the lit entry stores the same number.
        record.draw_record = containers.draw_records.size();

        // Without textures the group is stored as -1, which is why `group` is signed. A model with
        // no textures gives an empty texture name.
        if (object.kind == 4 || object.kind == 6) {
            containers.lit_objects.push_back({index, first_material, textured ? group : -1,
                                              model.textures.empty() ? "" : model.textures.front(),
                                              static_cast<std::uint32_t>(object.kind),
                                              containers.draw_records.size(), model.textures.size()});
        }
        containers.draw_records.push_back(model_draw_record(
            model_box, first_surface, surface_count,
            figure_bucket_code(object.kind, static_cast<std::uint8_t>(model.model_word & 0xFFu))));
        containers.draw_placements.push_back(placement);
        containers.object_placements[index] = placement;
        containers.draw_receivers.push_back(containers.object_receivers[index]);

        const std::uint64_t handle = containers.collision.add_geometry(col_bytes, base, placement);
        containers.collision.set_geometry_owner(handle, object_console_address(index));
        // The two maps allow lookup both ways. If two objects share an id, the later handle
        // replaces the earlier one in handle_of_key.
        containers.key_of_handle[handle] = object.id;
        containers.handle_of_key[object.id] = handle;
        if (kept_whole) containers.lit_handle_of_key[object.id] = handle;
    }
}

namespace {

// An event object's frame at load: the first values of its rotation tracks
// and of its position track, as its own local frame (the NI event world
// moves it and its collision afterwards).
ObjectPlacement nie_placement(const PopulationEventObject& record) {
    const ZhVector position = ni_read_position_keys(record.position_track, "0023c9e8").value;
    const ZhMatrix m =
        ni_euler_matrix(ni_read_rotation_keys(record.rotation_tracks[0]).value,
                        ni_read_rotation_keys(record.rotation_tracks[1]).value,
                        ni_read_rotation_keys(record.rotation_tracks[2]).value, position);
    ObjectPlacement placement{};
    for (std::size_t r = 0; r < 4; ++r) {
        // Same row-major order as placement_of, so m[3][0] goes to index 12.
        for (std::size_t c = 0; c < 4; ++c) placement[4 * r + c] = m[r][c];
    }
    return placement;
}

}  // namespace

// Event models differ from level objects in that their vertices enter the scene untransformed,
// with the placement kept beside them. Their collision goes to the collision world alone, and a
// model may have none.
void load_nie_models(DiscImage& disc, const std::string& level, const Population& population,
                     LevelContainers& containers, std::ostream& out) {
    const DiscPath archive = {"GAMEDATA", level, "OBJECTS.HOG"};
    for (std::size_t index = 0; index < population.event_objects.size(); ++index) {
        const PopulationEventObject& record = population.event_objects[index];
        if (record.kind != 1 && record.kind != 3 && record.kind != 6) continue;
        const std::string& asset = record.label_b;
        // base_name checks nothing but the length, so the extension is tested here, ignoring case,
        // before it is cut off.
        if (asset.size() < 4 || mods::upper_ascii(asset.substr(asset.size() - 4)) != ".WXM") {
            level_load_fail("0023c3c0: NIE " + std::to_string(record.id) + " asset " + asset +
                            " is not a .wxm");
        }
        const DiscReadingScope reading;
        const std::string group = mods::upper_ascii(record.name) + ".HOG";
        // The archive is named after the record and the model after its asset, so records with one
        // name share a single read while still taking different models from it.
        auto cached = containers.nie_group_hogs.find(group);
        if (cached == containers.nie_group_hogs.end()) {
            cached = containers.nie_group_hogs.emplace(group, disc.read_hog_member(archive, group))
                         .first;
        } else {
            note_disc_read(archive, group);  // read before, decoded again here
        }
        const std::vector<std::uint8_t>& hog = cached->second;
        const std::string base = base_name(asset);
        const std::string model_member = base + ".WXM";
        const std::span<const std::uint8_t> wxm = hog_member_span(hog, model_member);
        WxmModel model = parse_wxm_model(wxm);
        DiscPath container = archive;
        container.push_back(group);
        replace_sky_model(container, model_member, model, containers.scene.materials.size(),
                          &containers.replaced_models);
        containers.nie_headers[record.id] = read_wxm_header(wxm);
        ++containers.nie_models;
        if (record.kind == 6) ++containers.nie_beams;

        WxmModel& scene = containers.scene;
        const std::uint64_t first_texture = scene.textures.size();
        const std::uint64_t first_surface = scene.meshes.size();
        const std::uint64_t patch_start = scene.colour_patches.size();
        containers.nie_model_spans.push_back({record.id, containers.draw_records.size(),
                                              scene.vertices.size(), model.vertices.size()});
        // The empty ColMesh keeps this model out of the merged terrain collision, which holds
        // fixed world-space geometry and could not follow the event.
        build_terrain_aggregate(scene, containers.terrain_collision, model, ColMesh{});
        containers.nie_scenes[record.id] = model;

        const ObjectPlacement placement = nie_placement(record);
        // The merge has already happened, so the saved first_surface is used; scene.meshes.size()
        // would now point past this model.
        const std::uint64_t receiver = add_shadow_object(
            containers.shadow_receivers, shadow_receiver_model(model), placement, first_surface);
        // A COL is optional here, so the member list is searched first and a missing one is
        // counted instead of ending the load.
        const std::vector<std::string> members = parse_hog_index(hog, hog.size());
        const std::string col_member = base + ".COL";
        if (std::find(members.begin(), members.end(), col_member) == members.end()) {
            ++containers.nie_without_col;
        } else {
            const std::span<const std::uint8_t> col = hog_member_span(hog, col_member);
            if (col.size() < 36)
                level_load_fail("003c17a0: " + group + " " + col_member +
                                " is shorter than its header");
            // 0x1C is byte 28, the word col_vertex_block compares with 4. At 0 the model is still
            // drawn but adds nothing to the collision world.
            if (read_u32_at(col, 0x1C) == 0) {
                ++containers.nie_cols_without_vertices;
            } else {
                std::vector<std::uint8_t> bytes(col.begin(), col.end());
                // Parsed before add_geometry, because `bytes` is moved into that call.
                ColMesh parsed = parse_wxm_collision(bytes);
                const std::uint64_t handle =
                    containers.collision.add_geometry(std::move(bytes), base, placement);
                containers.collision.set_geometry_owner(handle, nie_console_address(index));
                containers.nie_collisions.push_back(
                    {record.id, index, handle, col_member, std::move(parsed)});
            }
        }

        const std::uint64_t group_index = containers.texture_groups.size();
        const std::uint64_t surface_count = scene.meshes.size() - first_surface;
        containers.texture_groups.push_back({first_texture, scene.textures.size() - first_texture,
                                             group, nullptr, first_surface, surface_count,
                                             model.materials.size()});
        // Keeps the first group registered for an archive, whichever loader added it. The image is
        // copied, as nie_group_hogs goes on holding its own for later records.
        if (!containers.object_archives.find_either(group)) {
            containers.object_archives.add(group_index, group);
            containers.object_archive_images[group_index] = hog;
        }
        apply_colour_patches(containers.colour_patches, group_index, base, colour_patch_keys(scene),
                             patch_start, true, model.meshes.size(), model.materials.size());
        containers.draw_records.push_back(model_draw_record(
            model, first_surface, surface_count,
            light_mode_code(static_cast<std::uint8_t>(model.model_word & 0xFFu))));
        containers.draw_placements.push_back(placement);
        containers.draw_receivers.push_back(receiver);
    }

    out << "NIE models: " << containers.nie_models << " kind-1 / kind-3 / kind-6 (0023c3c0) from "
        << containers.nie_group_hogs.size() << " <group>.HOG containers; " << containers.nie_beams
        << " kind-6 beams\n";
    out << "NIE model COLs (003951b0 -> 003c17a0): " << containers.nie_collisions.size()
        << " in the collision world, " << containers.nie_cols_without_vertices
        << " without vertices (+1c 0), " << containers.nie_without_col
        << " without a <name>.COL member\n";
    for (const NieCollision& entry : containers.nie_collisions) {
        out << "  NIE " << entry.id << " (record " << entry.record << ") COL " << entry.member
            << " (resource " << entry.resource << ")\n";
    }
}

// Gathers the ids of objects that kind-3 objects refer to, so that load_level_objects keeps their
// models whole whatever their own kind. Running it after that loader would have no effect on what
// was kept.
void collect_referenced_object_keys(const Population& population, LevelContainers& containers) {
    for (const PopulationObject& object : population.objects) {
        if (object.kind != 3) continue;
        for (const PopulationReference& ref : object.references_a) {
            // The limits keep the two halves of the key from overlapping: first 2 and second 5
            // give 0x20005, whereas a second of 0x10000 would spill into the upper half. The
            // result is compared with object.id.
            if (ref.first < 256 && ref.second < 0x10000 && ref.first != 9 && ref.first != 10 &&
                ref.first != 11) {
                containers.referenced_object_keys.insert((ref.first << 16) | ref.second);
            }
        }
    }
}

}  // namespace tovik::play
