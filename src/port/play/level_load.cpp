/*
 * Checks animation graph manifests against the disc, reads a level's population and fills its
 * containers from terrain pieces and placed objects. Both loaders take a model and its collision
 * out of a nested HOG and append them to one shared scene, so the sizes before and after each
 * append give that model's surface and texture ranges. Draw records and draw placements grow in
 * step, while object records and object placements are indexed like the population. The referenced
 * object keys must be collected before the objects are loaded, because that pass reads them to
 * decide which models it also keeps whole.
 */
#include "level_load.h"

#include <algorithm>
#include <stdexcept>

#include "disc_image.h"
#include "draw_order.h"
#include "graph_manifest.h"
#include "hog_archive.h"
#include "mod_set.h"
#include "sha256.h"
#include "terrain_aggregate.h"

namespace tovik::play {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

const DiscPath kSkasArchive = {"GAMEDATA", "COMMON", "SKAS.HOG"};

// The provenance words: disc digest, a digest not used here, animation set.
constexpr std::size_t kDiscDigest = 0;
constexpr std::size_t kAnimationSetDigest = 2;

// The digest is hex text and is compared as a string, so a manifest must spell it exactly as
// sha256_hex does.
std::string member_digest(DiscImage& disc, const std::string& member) {
    return sha256_hex(disc.read_hog_member(kSkasArchive, member));
}

// A piece's or object's file name without its four-character extension,
// upper-cased.
std::string base_name(const std::string& file_name) {
    // A shorter name would make the unsigned size() - 4 below wrap around. A name of exactly four
    // characters passes and gives an empty base.
    if (file_name.size() < 4) {
        fail("Level model name '" + file_name + "' has no four-character extension");
    }
    // The extension is cut by length and not looked at: "rock.wxm" gives "ROCK", but "a.jpeg"
    // would give "A.".
    return mods::upper_ascii(std::string_view(file_name).substr(0, file_name.size() - 4));
}

}  // namespace

// Throws at the first mismatch, so a returned value means that each graph given matches both the
// disc and its animation set. Without a female path, `female` stays empty.
LevelGraphs check_graph_provenance(DiscImage& disc, const std::filesystem::path& graph,
                                   const std::filesystem::path& female_graph,
                                   const std::string& disc_digest) {
    LevelGraphs graphs{load_graph_manifest(graph), std::nullopt};
    const AnimationGraphManifest& male = graphs.male;
    // Comparing the disc digest first means a graph made from another disc is refused before an
    // archive member is read and hashed.
    if (male.provenance[kDiscDigest] != disc_digest) fail("Graph and ISO provenance differ");
    if (member_digest(disc, male.source) != male.provenance[kAnimationSetDigest]) {
        fail("Graph animation-set provenance differs");
    }
    if (female_graph.empty()) return graphs;
    // emplace returns a reference to the manifest inside `graphs`, so the checks below run on the
    // stored one.
    const AnimationGraphManifest& female = graphs.female.emplace(load_graph_manifest(female_graph));
    if (female.provenance[kDiscDigest] != disc_digest) {
        fail("Female graph and ISO provenance differ");
    }
    // Tested before the digest, so a manifest for another set is refused by its name and not as a
    // digest mismatch.
    if (female.source != "FEMALE.SKAS") fail("--female-graph is not a FEMALE.SKAS manifest");
    if (member_digest(disc, "FEMALE.SKAS") != female.provenance[kAnimationSetDigest]) {
        fail("Female graph animation-set provenance differs");
    }
    return graphs;
}

LevelPopulation read_level_population(DiscImage& disc, const std::string& level) {
    LevelPopulation result;
    result.bytes = disc.read(disc.file({"GAMEDATA", level, "DATA.POP"}));
    result.population = load_population(result.bytes);
    return result;
}

// Replaces whatever records were there with one default record per population object, so index i
// here is object i there, even for objects that never get a model.
void create_level_containers(LevelContainers& level, const Population& population) {
    level.objects.assign(population.objects.size(), LevelObjectRecord{});
}

// Appends each terrain piece in population order; a missing extension throws partway, with the
// earlier pieces already appended.
void load_terrain_pieces(DiscImage& disc, const std::string& level, const Population& population,
                         LevelContainers& containers) {
    const DiscPath archive = {"GAMEDATA", level, "DATA.HOG"};
    for (const PopulationNamedId& piece : population.terrain_pieces) {
        const std::string base = base_name(piece.name);
        const std::vector<std::uint8_t> hog = disc.read_hog_member(archive, base + ".HOG");
        const std::string model_member = base + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(hog, model_member));

        DiscPath container = archive;
        container.push_back(base + ".HOG");
        // Runs before the model is appended, so the material count passed is the scene's count
        // without this piece.
        replace_sky_model(container, model_member, model, containers.scene.materials.size(),
                          &containers.replaced_models);

        // A view into `hog`, which must stay alive until the collision bytes are copied further
        // down.
        const std::span<const std::uint8_t> col_bytes = hog_member_span(hog, base + ".COL");
        const ColMesh collision = parse_wxm_collision(col_bytes);

        WxmModel& scene = containers.scene;
        // These sizes must be taken before the append, as they become the starts of the piece's
        // ranges: with 10 meshes before and 13 after, first_surface is 10 and surface_count is 3.
        const std::uint64_t first_texture = scene.textures.size();
        const std::uint64_t first_surface = scene.meshes.size();
        const std::uint64_t patch_start = scene.colour_patches.size();
        build_terrain_aggregate(scene, containers.terrain_collision, model, collision);
        // texture_groups.size() is the index this piece's group is about to get, so this call has
        // to come before the push_back below.
        apply_colour_patches(containers.colour_patches, containers.texture_groups.size(), base,
                             colour_patch_keys(scene), patch_start, true, model.meshes.size(),
                             model.materials.size());

        const std::uint64_t surface_count = scene.meshes.size() - first_surface;
        containers.texture_groups.push_back({first_texture, scene.textures.size() - first_texture,
                                             "TEX.HOG", nullptr, first_surface, surface_count,
                                             model.materials.size()});
        // Only the low byte of the model word selects the light mode: 0x1234 passes 0x34.
        containers.draw_records.push_back(
            {first_surface, surface_count,
             light_mode_code(static_cast<std::uint8_t>(model.model_word & 0xFFu)),
             {model.declared_min[0], model.declared_min[1], model.declared_min[2],
              model.declared_min_w},
             {model.declared_max[0], model.declared_max[1], model.declared_max[2],
              model.declared_max_w},
             1});

        // The collision world gets its own vector, because the span's bytes go away with `hog` at
        // the end of this pass of the loop.
        const std::uint64_t handle = containers.collision.add_geometry(
            std::vector<std::uint8_t>(col_bytes.begin(), col_bytes.end()), base, std::nullopt);
        containers.collision.set_terrain_key(handle, static_cast<std::int32_t>(piece.id));
        // Terrain has no placement, but an empty entry is still pushed to keep this list level
        // with draw_records.
        containers.draw_placements.push_back(std::nullopt);
    }
}

namespace {

// Spreads the nine basis values over three rows of four and puts the position in the last row: an
// identity basis at (5, 0, 2) ends with 5, 0, 2, 1.
ObjectPlacement placement_of(const PopulationObject& object) {
    const PopulationBasis& b = object.basis;
    return {b[0], b[1], b[2], 0, b[3], b[4], b[5], 0, b[6], b[7], b[8], 0,
            object.position.x, object.position.y, object.position.z, 1};
}

// The 64-byte vertex block a COL names when its word at 28 is 4.
std::array<std::uint8_t, 64> col_vertex_block(std::span<const std::uint8_t> col,
                                              const std::string& base) {
    // Stays all zero when the COL is too short or its word at 28 is not 4.
    std::array<std::uint8_t, 64> block{};
    // Reads four bytes, lowest first, so 04 00 00 00 gives 4. It does no bounds check of its own.
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(col[at]) | (static_cast<std::uint32_t>(col[at + 1]) << 8) |
               (static_cast<std::uint32_t>(col[at + 2]) << 16) |
               (static_cast<std::uint32_t>(col[at + 3]) << 24);
    };
    // The size is tested first so that word(28) is not read past the end; 36 bytes also cover the
    // word at 32.
    if (col.size() < 36 || word(28) != 4) return block;
    // Held in 64 bits so that adding 64 to a large 32-bit offset cannot wrap and slip past the
    // check. In a 100-byte file offset 36 is accepted and 37 throws.
    const std::uint64_t offset = word(32);
    if (offset + 64 > col.size()) fail("00231ec0: " + base + ".COL vertices outside the file");
    std::copy_n(col.begin() + static_cast<std::ptrdiff_t>(offset), 64, block.begin());
    return block;
}

}  // namespace

void load_level_objects(DiscImage& disc, const std::string& level, const Population& population,
                        LevelContainers& containers, bool textured) {
    const DiscPath archive = {"GAMEDATA", level, "OBJECTS.HOG"};
    containers.objects.resize(population.objects.size());
    containers.object_placements.resize(population.objects.size());
    for (std::size_t index = 0; index < population.objects.size(); ++index) {
        const PopulationObject& object = population.objects[index];
        // Skipping leaves this object's record unloaded but keeps its slot, so later indices still
        // match the population.
        if (object.model == "no_wxm") continue;
        const std::string base = base_name(object.model);
        const std::string container_name = base + ".HOG";
        // A HOG that an earlier object of this pass read is served from there.
        const std::optional<std::uint64_t> first_group =
            containers.object_archives.find_either(container_name);
        std::vector<std::uint8_t> fresh;
        if (!first_group) fresh = disc.read_hog_member(archive, container_name);
        const std::vector<std::uint8_t>& hog =
            first_group ? containers.object_archive_images.at(*first_group) : fresh;
        const std::string model_member = base + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(hog, model_member));
        const std::span<const std::uint8_t> col_span = hog_member_span(hog, base + ".COL");
        // An owned copy, so the vertex block and the collision entry below do not depend on
        // `fresh`, which is moved away before they are made.
        const std::vector<std::uint8_t> col_bytes(col_span.begin(), col_span.end());
        ColMesh collision = parse_wxm_collision(col_bytes);
        DiscPath container = archive;
        container.push_back(container_name);
        replace_sky_model(container, model_member, model, containers.scene.materials.size(),
                          &containers.replaced_models);

        const bool kept_whole = object.kind == 2 || object.kind == 3 ||
                                containers.referenced_object_keys.count(object.id) != 0;
        // Stored before the transform below, so this copy keeps the model's geometry as parsed.
        // Objects sharing an ID overwrite each other here, and the last one stays.
        if (kept_whole) containers.object_scenes[object.id] = model;

        const ObjectPlacement placement = placement_of(object);
        // The scene receives geometry already transformed for this object, whereas the collision
        // world further down receives the untouched COL bytes together with the placement.
        transform_object_geometry(model, collision.vertices, object);
        WxmModel& scene = containers.scene;
        const std::uint64_t first_texture = scene.textures.size();
        const std::uint64_t first_surface = scene.meshes.size();
        const std::uint64_t first_material = scene.materials.size();
        const std::uint64_t patch_start = scene.colour_patches.size();
        build_terrain_aggregate(scene, containers.terrain_collision, model, collision);
        const std::uint64_t surface_count = scene.meshes.size() - first_surface;

        const std::int64_t group = static_cast<std::int64_t>(containers.texture_groups.size());
        containers.texture_groups.push_back({first_texture, scene.textures.size() - first_texture,
                                             container_name, nullptr, first_surface, surface_count,
                                             model.materials.size()});
        // If group 3 read a HOG first and group 7 needs it again, group_templates[7] becomes 3 and
        // nothing is stored a second time.
        if (first_group) {
            containers.group_templates[static_cast<std::uint64_t>(group)] = *first_group;
        } else {
            // The name and the image must go in under the same group number, since a later object
            // finds the number by name and then calls at() with it, which throws without an image.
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

        // Only kinds 4 and 6 are listed as lit. Group -1 marks an untextured pass, and a model
        // without textures gives an empty name.
        if (object.kind == 4 || object.kind == 6) {
            containers.lit_objects.push_back(
                {index, first_material, textured ? group : -1,
                 model.textures.empty() ? "" : model.textures.front()});
        }
        containers.draw_records.push_back(
            {first_surface, surface_count,
             figure_bucket_code(object.kind, static_cast<std::uint8_t>(model.model_word & 0xFFu)),
             {model.declared_min[0], model.declared_min[1], model.declared_min[2],
              model.declared_min_w},
             {model.declared_max[0], model.declared_max[1], model.declared_max[2],
              model.declared_max_w},
             1});
        containers.draw_placements.push_back(placement);
        containers.object_placements[index] = placement;

        const std::uint64_t handle =
            containers.collision.add_geometry(col_bytes, base, placement);
        // The owner address is derived from the population index, not from the object's ID.
        containers.collision.set_geometry_owner(handle, object_console_address(index));
        // Handles and IDs are mapped both ways. If two objects share an ID, both handles lead to
        // it, but the ID leads only to the later handle.
        containers.key_of_handle[handle] = object.id;
        containers.handle_of_key[object.id] = handle;
        if (kept_whole) containers.lit_handle_of_key[object.id] = handle;
    }
}

void collect_referenced_object_keys(const Population& population, LevelContainers& containers) {
    for (const PopulationObject& object : population.objects) {
        if (object.kind != 3) continue;
        for (const PopulationReference& ref : object.references_a) {
            // The two bounds keep the halves of the packed key from overlapping; references whose
            // first value is 9, 10 or 11 are left out.
            if (ref.first < 256 && ref.second < 0x10000 && ref.first != 9 && ref.first != 10 &&
                ref.first != 11) {
                // Packed for lookup by object ID: first 4 and second 0x12 give 0x40012.
                containers.referenced_object_keys.insert((ref.first << 16) | ref.second);
            }
        }
    }
}

}  // namespace tovik::play
