/*
 * Turns a level's roster into animated figures and then into AI actors of the actor world. The
 * builders are made once from the level's loaded sources, and the figures borrow meshes, graphs
 * and registries through them, so both sources and builders have to stay in place while figures
 * are built. A first pass over the roster builds the figures and leaves out those without parts; a
 * second pass gives each figure its animation and controller and enters it in the world. NPCs that
 * appear later, and remote humans who come back, go through both stages in one call. The world's
 * random state runs through the second stage, so the order in which actors are added matters.
 */
#include "level_npc_figures.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "actor_world_random.h"
#include "disc_image.h"
#include "level_body.h"
#include "level_character_host.h"
#include "level_load.h"
#include "level_npc_parts.h"
#include "level_npc_services.h"
#include "level_partner.h"
#include "level_player.h"
#include "skm_model.h"

namespace tovik::play {

namespace {

constexpr float kFigurePi = 3.1415927f;

[[noreturn]] void npc_figures_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The population NPC record of a roster identity; record 0 stands in for the
// port's own entries past the population's records.
SoloActorPopulationParameters record_parameters(const Population& population,
                                                std::uint64_t identity) {
    // The identity is used directly as an index, so with 40 records 39 is the last one accepted.
    // Identity 0 fails too when the population is empty, which also stops the port's own entries
    // that borrow record 0.
    if (identity >= population.npcs.size()) {
        npc_figures_fail("NPC figures: roster record " + std::to_string(identity) +
                         " has no population NPC record");
    }
    const PopulationNpc& record = population.npcs[identity];
    SoloActorPopulationParameters parameters;
    parameters.health = static_cast<std::int32_t>(record.health);
    parameters.armour = static_cast<std::int32_t>(record.armor);
    parameters.present = 1;
    return parameters;
}

// The result is in radians. An unturned basis has b[3] = 0 and b[4] = 1 and gives 0; b[3] = -1
// with b[4] = 0 gives a quarter turn, about 1.571.
float basis_yaw(const PopulationBasis& b) {
    return std::atan2(-b[3], b[4]);
}

// The flag has to be set along with the copy: it is what marks the record as carrying a matrix.
FigurePlacementRecord placement_of_matrix(const std::array<float, 16>& m) {
    FigurePlacementRecord placement;
    std::copy(m.begin(), m.end(), placement.matrix.begin());
    placement.has_matrix = true;
    return placement;
}

std::string figure_name(LevelNpcFigure::Kind kind, std::uint64_t identity) {
    switch (kind) {
        case LevelNpcFigure::Kind::partner:
            return "Coop partner record " + std::to_string(identity);
        case LevelNpcFigure::Kind::remote_human:
            return "LAN remote human record " + std::to_string(identity);
        case LevelNpcFigure::Kind::npc:
            break;
    }
    return "NPC record " + std::to_string(identity);
}

// Where a partner or remote human starts: its start node, and for a partner
// its number (1 for partner 1).
struct PortFigurePlace {
    LevelNpcFigure::Kind kind = LevelNpcFigure::Kind::npc;
    std::int32_t node = -1;
    std::uint32_t partner_number = 0;
};

// Tells the port's own roster entries from population NPCs by their record number. The first match
// wins, in the order partner 1, further partners, remote humans.
PortFigurePlace port_figure_place(const LevelPartnerRecords& partners, std::uint64_t identity) {
    if (partners.partner && *partners.partner == identity) {
        return {LevelNpcFigure::Kind::partner, partners.partner_node, 1};
    }
    for (std::size_t k = 0; k < partners.further_identities.size(); ++k) {
        if (partners.further_identities[k] != identity) continue;
        // The node list runs parallel to the identity list. A shorter one stops the load here,
        // before an index past its end is read.
        if (k >= partners.further_nodes.size()) {
            npc_figures_fail("NPC figures: co-op partner " + std::to_string(k + 2) +
                             " has no start node");
        }
        // The list of further partners starts at partner 2, so k = 0 gives number 2 and k = 1
        // gives number 3.
        return {LevelNpcFigure::Kind::partner, partners.further_nodes[k],
                static_cast<std::uint32_t>(k + 2)};
    }
    for (const auto& [slot, human] : partners.remote_humans) {
        if (human == identity)
            return {LevelNpcFigure::Kind::remote_human, partners.lan_start_node, 0};
    }
    // No match leaves the defaults: kind npc, node -1, number 0. The caller then builds the entry
    // from its population record and does not read the node.
    return {};
}

}  // namespace

// Makes the player's own meshes and textures known to the archives' lookup tables. Parts from
// archives other than MANSKM.HOG are passed over.
void register_player_parts(CharacterArchives& archives, const PlayerDescription& player) {
    for (std::size_t i = 0; i < player.parts.size(); ++i) {
        const auto& [archive, member] = player.parts[i];
        if (archive != "MANSKM.HOG") continue;
        // The key is the member name up to its first dot. A name without a dot is kept whole,
        // because substr takes npos as "to the end".
        const std::string key = member.substr(0, member.find('.'));
        std::optional<std::string> lod1 = lod1_mesh_name(member);
        // The LOD 1 name is only derived from the member's name, so it is dropped when the archive
        // has no such member; the part is then registered without one.
        if (lod1 && !archives.manskm_members.contains(*lod1)) lod1.reset();
        add_resident_part(archives.resident_parts, part_files_of_name(key), member, lod1);
        // Textures match parts by index. A missing or empty texture ends the work for this part
        // only, after its mesh has been registered.
        if (i >= player.textures.size() || player.textures[i].empty()) continue;
        const std::string& texture = player.textures[i];
        // try_emplace leaves a key that is already mapped as it is, so a texture registered
        // earlier wins over the player's.
        archives.texture_map.try_emplace(member_stem_key(texture),
                                         HogMemberRef{archives.mantex_path, texture});
        if (const std::optional<std::string> second = lod1_texture_name(texture)) {
            archives.texture_map.try_emplace(member_stem_key(*second),
                                             HogMemberRef{archives.mantex_path, *second});
        }
    }
}

// Wires both figure builders to the level's sources. The result lives on the heap because its
// members point at each other (the builders at `host` and `archives`, the archives at the morph
// cache), so these addresses must not change. Many fields are plain pointers into `sources`, whose
// referenced objects must outlive the builders.
std::unique_ptr<LevelFigureBuilders> make_level_figure_builders(
    const FigureBuilderSources& sources) {
    auto builders = std::make_unique<LevelFigureBuilders>();
    builders->host = level_character_host(sources.disc, sources.out);

    CharacterArchives& archives = builders->archives;
    archives.host = &builders->host;
    for (const ArchiveMember& part : sources.catalogues.mesh_parts) {
        archives.skm_members.push_back({part.first, part.second});
    }
    for (const ArchiveMember& texture : sources.catalogues.texture_parts) {
        archives.npctex_members.push_back({texture.first, texture.second});
    }
    archives.manskm_members = sources.catalogues.player_meshes;
    archives.mantex_members = sources.catalogues.player_textures;
    builders->morph_tables = std::make_unique<MorphTableCache>(builders->host, archives.morph_path);
    archives.morph_resources = sources.body.morph.get();
    // The cache is owned by the builders and the archives only borrow it, so replacing
    // `morph_tables` later would need this pointer set again.
    archives.morph_tables = builders->morph_tables.get();

    const LevelNpcServices& npc = sources.npc;
    for (std::size_t i = 0; i < npc.skeleton_member_packings.size(); ++i) {
        // Keys and packings are parallel lists. at() throws when there are fewer keys than
        // packings, rather than pairing a packing with no key.
        builders->looks.push_back(
            {npc.skeleton_member_keys.at(i), npc.skeleton_member_packings[i]});
    }

    // One finish serves both builders, so NPCs and player-like figures share the same motion name,
    // clips and step time.
    const FigureFinish finish{sources.motion_name, &sources.player.clips, sources.step_time};
    NpcFigureBuilder& n = builders->npc;
    n.host = &builders->host;
    n.archives = &archives;
    n.male_graph = &sources.graphs.male;
    n.male_registry = &sources.motion.male;
    // Graph and registry are set as a pair or not at all, so a female graph is not left without
    // the registry that goes with it.
    if (sources.graphs.female && sources.motion.female) {
        n.female_graph = &*sources.graphs.female;
        n.female_registry = &*sources.motion.female;
    }
    n.resident_bon_names = sources.catalogues.bone_presets;
    n.bon_archive = {"GAMEDATA", sources.level, "NPCSKM.HOG"};
    n.morph = sources.body.morph.get();
    n.mods = sources.mods;
    n.attach_models = sources.combat;
    n.resident_hard_meshes = sources.catalogues.player_meshes;
    n.hard_mesh_archive = archives.manskm_path;
    n.finish = finish;

    HumanFigureBuilder& h = builders->human;
    // The lambda keeps a reference to the disc, which has to stay alive as long as the human
    // builder may read members.
    h.read_member = [&disc = sources.disc](const HogPath& archive, std::string_view member) {
        return disc.read_hog_member(archive, member);
    };
    // All three conditions are needed. If the player's motion is female but the graph or the
    // registry is absent, both choices below fall back to the male pair together, so the two never
    // come from different sexes.
    const bool female =
        sources.motion.female_player && sources.graphs.female && sources.motion.female;
    h.graph = female ? &*sources.graphs.female : &sources.graphs.male;
    h.registry = female ? &*sources.motion.female : &sources.motion.male;
    h.part_list = sources.player.parts;
    h.skeleton = sources.player.skeleton_definition;
    h.textures = sources.player.part_textures;
    h.textured = sources.player.textured;
    h.lod1_textures = sources.lod1.textures;
    h.lod1_parts = sources.lod1.meshes;
    h.template_character = sources.body.character.get();
    h.morph = sources.body.morph.get();
    // Only shape tables 0 and 1 serve as a sex index; a table of 2 or more gives index 0.
    h.sex_index = sources.body.shape_table <= 1 ? sources.body.shape_table : 0;
    h.replacement_model = sources.body.replacement;
    h.attach_models = sources.combat;
    // The hard mesh is read from the disc right here, and only for a combat level whose player
    // names one, so a failed read shows at set-up.
    if (sources.combat && !sources.player.hard_mesh.empty()) {
        h.hard_meshes.push_back(read_skm_model(
            sources.disc.read_hog_member(archives.manskm_path, sources.player.hard_mesh),
            kFigurePartNodes));
    }
    if (sources.skeleton_code) {
        // Bit 0x100 marks the code as given, which keeps a given code of 0 (0x100) apart from no
        // code. A code of 5 becomes 0x105; add_npc_actor tests the same bit on a figure and takes
        // the low byte.
        h.skeleton_code = static_cast<std::uint16_t>(*sources.skeleton_code | 0x100u);
    }
    h.finish = finish;
    return builders;
}

// Builds one population NPC at its spawn place, or returns null when the builder yields no figure.
// The population record is looked up only after that, so an entry without a figure does not fail
// for a missing record.
std::shared_ptr<LevelNpcFigure> build_level_npc_figure(LevelFigureBuilders& builders,
                                                       const NpcRosterEntry& entry,
                                                       const Population& population) {
    const std::string name = figure_name(LevelNpcFigure::Kind::npc, entry.record_index);
    // The roster keeps no appearance index: the look is taken whole.
    const AppearanceManifest manifest =
        load_appearance_manifest(entry.name, -1, builders.looks.data(), builders.looks.size());
    // The same matrix places the figure and later becomes the actor's spawn transform, so the
    // drawn body and the actor start out alike.
    const std::array<float, 16> transform = npc_spawn_matrix(entry.spawn);
    const PopulationVec3& p = entry.spawn.position;
    std::optional<NpcFigure> built =
        build_npc_figure(builders.npc, manifest, manifest.key, name, {p.x, p.y, p.z},
                         basis_yaw(entry.spawn.basis), placement_of_matrix(transform));
    if (!built) return nullptr;
    auto figure = std::make_shared<LevelNpcFigure>();
    figure->identity = entry.record_index;
    figure->figure = std::move(*built);
    figure->parameters = record_parameters(population, entry.record_index);
    figure->start_node = entry.start_node;
    figure->actor_id = entry.record_word;
    figure->start_transform = transform;
    return figure;
}

// Builds the figures of all AI entries in roster order. The returned list holds no null pointers,
// but it can be shorter than the roster, so its positions must not be taken for roster positions.
std::vector<std::shared_ptr<LevelNpcFigure>> build_level_npc_figures(
    const LevelFigureRequest& request, NpcPartStatistics& statistics) {
    std::vector<std::shared_ptr<LevelNpcFigure>> figures;
    LevelFigureBuilders& builders = request.builders;
    std::ostream& out = request.out;
    // The builders' counters run on from earlier use. Taking the difference counts this call
    // alone: 40 before and 100 after adds 60.
    const std::uint64_t parts_before = builders.npc.parts_built + builders.human.parts_built;
    for (const NpcRosterEntry& entry : request.roster) {
        // Kind 2 marks the entries that become AI actors. add_level_npc_actors filters by the same
        // value, and the two tests have to agree.
        if (entry.kind != 2) continue;
        const PortFigurePlace place = port_figure_place(request.partners, entry.record_index);
        std::shared_ptr<LevelNpcFigure> figure;
        if (place.kind == LevelNpcFigure::Kind::npc) {
            figure = build_level_npc_figure(builders, entry, request.population);
        } else {
            const NpcVec4 at = request.nodes.node_position(place.node);
            // The start yaw comes in degrees and the figure takes radians: 90 becomes about 1.571.
            const float yaw = request.start_yaw_degrees * kFigurePi / 180.0f;
            figure = std::make_shared<LevelNpcFigure>();
            figure->kind = place.kind;
            figure->identity = entry.record_index;
            figure->figure = build_animated_character(builders.human,
                                                      figure_name(place.kind, entry.record_index),
                                                      {at[0], at[1], at[2]}, yaw, {});
            // The derived entries and the remote humans carry record 0's
            // words; a role-2 record the partner wears carries its own.
            const bool own_record = place.kind == LevelNpcFigure::Kind::partner &&
                                    place.partner_number == 1 && !request.partners.partner_derived;
            // If partner 1 wears roster record 12, its health and armour come from population
            // record 12. A derived entry may have a number past the population's end, where its
            // own lookup would throw, so it reads record 0.
            figure->parameters =
                record_parameters(request.population, own_record ? entry.record_index : 0);
            figure->start_node = place.node;
            figure->actor_id = entry.record_word;
            if (place.kind == LevelNpcFigure::Kind::partner) {
                out << "Coop partner "
                    << (place.partner_number > 1 ? std::to_string(place.partner_number) + " " : "")
                    << "(port-only): NPC record " << entry.record_index << " (" << entry.record_word
                    << ", " << entry.name << ") placed at node "
                    << request.nodes.node(place.node).id_word << " (" << at[0] << ", " << at[1]
                    << ", " << at[2] << "), held there\n";
            }
        }
        // Only the population NPC path can give null here. The load goes on without the entry, and
        // add_level_npc_actors later copes with the gap.
        if (!figure) {
            out << "  NPC record " << entry.record_index << " (" << entry.name
                << "): no parts, not drawn\n";
            continue;
        }
        figures.push_back(std::move(figure));
    }

    const CharacterArchives& archives = builders.archives;
    // The part count is added to what the caller passed in, while the four values below are
    // overwritten with the archives' running totals.
    statistics.parts += builders.npc.parts_built + builders.human.parts_built - parts_before;
    statistics.blank_texture = archives.blank_texture_count;
    statistics.undecodable_image = archives.undecoded_texture_count;
    statistics.faces_bound = archives.face_binding_count;
    statistics.hands_bound = archives.hand_binding_count;
    out << (request.activate_all ? "--activate-all (diagnostic): " : "Mission script NPCs: ")
        << figures.size() << " AI NPCs loaded with " << statistics.parts << " parts ("
        << statistics.blank_texture << " with the blank texture and "
        << statistics.undecodable_image << " with an undecoded image drawn untextured); "
        << count_own_lod1_parts(figures) << " parts with their own LOD 1 mesh"
        << (request.activate_all ? "" : "; each is drawn once it is active") << "\n";
    out << "NPC morph parts (00404060 / 00385d40): " << statistics.faces_bound
        << " face part(s) bound to their SKF, " << statistics.hands_bound
        << " hand part(s) bound to their SKF (grips 0038c5e0 / 0038b530)\n";
    return figures;
}

// Counts the parts whose LOD 1 mesh is separate from their full mesh. A null entry, or one
// pointing back at the part's own mesh, does not count: null, own mesh, other mesh gives 1. Each
// figure must have a character.
std::uint64_t count_own_lod1_parts(std::span<const std::shared_ptr<LevelNpcFigure>> figures) {
    std::uint64_t count = 0;
    for (const auto& figure : figures) {
        const NpcFigure& f = figure->figure;
        const std::vector<CharacterPart>& parts = f.character->parts();
        // The two lists may differ in length, so the shorter one sets the end.
        for (std::size_t i = 0; i < f.lod1_parts.size() && i < parts.size(); ++i) {
            if (f.lod1_parts[i] != nullptr && f.lod1_parts[i] != &parts[i].mesh) ++count;
        }
    }
    return count;
}

// Gives the roster's id words in figure order, with duplicates kept. They are not the world's
// actor handles, which exist only after add_npc_actor.
std::vector<std::uint32_t> figure_actor_ids(
    std::span<const std::shared_ptr<LevelNpcFigure>> figures) {
    std::vector<std::uint32_t> ids;
    for (const auto& figure : figures) ids.push_back(figure->actor_id);
    return ids;
}

// Creates the figure's animation from its character, graph and registry. All three are checked
// first, so a failure leaves the figure unchanged.
void give_npc_animation(LevelNpcFigure& figure, const NpcActorServices& services) {
    NpcFigure& f = figure.figure;
    if (!f.character || f.graph == nullptr || f.registry == nullptr) {
        npc_figures_fail("AI actors: NPC record " + std::to_string(figure.identity) +
                         " has no animated figure");
    }
    figure.animation = std::make_unique<CharacterAnimation>(*f.character, *f.graph, services.clips,
                                                            *f.registry, services.motion);
    // Figures given the same services point at one shared flag, which therefore has to outlive
    // their animations.
    figure.animation->clock = &services.shared_animation_flag;
}

// Builds a figure from a manifest name and a ready matrix, without a roster entry. It fills in the
// drawable part only; identity, parameters, start node and actor id are left for the caller. Null
// means the builder gave no figure.
std::shared_ptr<LevelNpcFigure> build_placed_npc_figure(LevelFigureBuilders& builders,
                                                        const std::string& manifest_name,
                                                        std::int32_t serial,
                                                        const std::string& label, float yaw_degrees,
                                                        const std::array<float, 16>& transform) {
    const AppearanceManifest manifest = load_appearance_manifest(
        manifest_name, serial, builders.looks.data(), builders.looks.size());
    std::optional<NpcFigure> built = build_npc_figure(builders.npc, manifest, manifest.key, label,
                                                      {transform[12], transform[13], transform[14]},
                                                      yaw_degrees, placement_of_matrix(transform));
    if (!built) return nullptr;
    auto figure = std::make_shared<LevelNpcFigure>();
    figure->figure = std::move(*built);
    return figure;
}

// Makes a built figure live, in a fixed order: animation, controller, world actor, AI list, first
// motion. The figure owns its animation and controller while the world and the AI list are handed
// raw pointers to them, so it must not be destroyed while those are in use.
std::uint64_t add_npc_actor(LevelNpcFigure& figure, const NpcActorServices& services) {
    NpcFigure& f = figure.figure;
    ActorWorld& world = *services.level.world;
    // `random` is a reference to the world's own state, so writing to it changes the sequence for
    // everyone; `remembered` is a copy, taken before the controller gets the state.
    std::uint64_t& random = *world.random_state();
    const std::uint64_t remembered = random;
    give_npc_animation(figure, services);
    figure.controller = std::make_unique<NpcAiController>(
        services.ai, services.nodes, figure.start_node, figure.actor_id, random);
    if (figure.spawned) figure.controller->loaded_with_level = 0;
    // The port's own figures leave the random sequence the level's NPCs see
    // as it was.
    if (figure.kind != LevelNpcFigure::Kind::npc) random = remembered;

    SoloActorConfig config;
    config.position = f.position;
    config.yaw_degrees = f.heading;
    config.population_parameters = figure.parameters;
    config.start_value = figure.lower_bound;
    // Only the low byte is passed on: 0x105 gives 5. Without bit 0x100 the config keeps its
    // default flag.
    if (f.skeleton_code & 0x100u) config.health_flag = static_cast<std::uint8_t>(f.skeleton_code);
    config.step = services.step_time;
    // A figure without a start transform is placed by position and yaw alone; `present` tells the
    // two cases apart.
    if (figure.start_transform) {
        std::copy(figure.start_transform->begin(), figure.start_transform->end(),
                  config.spawn_transform.rows.begin());
        config.spawn_transform.present = 1;
    }
    SoloActorController controller;
    controller.ai = figure.controller.get();
    const std::uint64_t handle = world.add_ai_actor(config, figure.animation.get(), services.tuning,
                                                    controller, false, SoloActorControlFields{});
    figure.actor = handle;
    // The entry pairs the controller's component with its actor, so it can be made only once the
    // world has returned a handle.
    services.level.ai_actors.push_back({&figure.controller->component, handle});
    f.character->play(services.motion, MotionInstallMode::replace);
    return handle;
}

// Builds and enters an NPC that joins while the level is running. Every field add_npc_actor reads,
// such as `spawned`, the start node and the actor id, has to be set before that call.
std::shared_ptr<LevelNpcFigure> build_spawned_npc_actor(LevelFigureBuilders& builders,
                                                        const NpcActorServices& services,
                                                        const SpawnedNpcLook& look) {
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (look.basis) {
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t column = 0; column < 4; ++column) {
                // Each basis row fills four neighbouring elements, so row 2, column 1 goes to
                // element 9. Rows 0 to 2 end at element 11 and leave the translation to the lines
                // below.
                transform[row * 4 + column] = (*look.basis)[row][column];
            }
        }
    }
    transform[12] = look.position[0];
    transform[13] = look.position[1];
    transform[14] = look.position[2];
    std::shared_ptr<LevelNpcFigure> figure = build_placed_npc_figure(
        builders, look.manifest, look.serial, look.label, look.yaw_degrees, transform);
    if (!figure) return nullptr;
    // The largest value stands for "no roster record". Spawned NPCs all share it, so it cannot be
    // used to tell them apart.
    figure->identity = std::numeric_limits<std::uint64_t>::max();
    figure->spawned = true;
    figure->parameters.health = static_cast<std::int32_t>(look.health);
    figure->parameters.present = 1;
    // lowest() is the most negative finite float; min() would be the smallest positive one.
    figure->lower_bound = std::numeric_limits<float>::lowest();
    figure->start_node = look.node;
    figure->actor_id = look.key;
    // Without a given basis the matrix holds just an unturned frame, so it is withheld and the
    // actor takes its yaw from the figure's heading.
    if (look.basis) figure->start_transform = transform;
    add_npc_actor(*figure, services);
    return figure;
}

// Rebuilds a remote human's figure under a new name and position, with the leaver's identity,
// heading, parameters and actor id. The kind is set before the actor is added, so add_npc_actor
// puts the random state back afterwards.
std::shared_ptr<LevelNpcFigure> build_returning_human_actor(LevelFigureBuilders& builders,
                                                            const NpcActorServices& services,
                                                            const LevelNpcFigure& leaver,
                                                            const std::string& name,
                                                            const std::array<float, 3>& position) {
    if (leaver.kind != LevelNpcFigure::Kind::remote_human)
        npc_figures_fail("AI actors: NPC record " + std::to_string(leaver.identity) +
                         " is no remote human's figure to rebuild");
    auto figure = std::make_shared<LevelNpcFigure>();
    figure->kind = LevelNpcFigure::Kind::remote_human;
    figure->identity = leaver.identity;
    figure->figure =
        build_animated_character(builders.human, name, position, leaver.figure.heading, {});
    figure->parameters = leaver.parameters;
    figure->lower_bound = std::numeric_limits<float>::lowest();
    // It returns at a given position rather than at a node, hence -1.
    figure->start_node = -1;
    figure->actor_id = leaver.actor_id;
    add_npc_actor(*figure, services);
    return figure;
}

// Walks the roster rather than the figures, so that entries without a figure still take their turn
// in the random sequence. Returns the number of actors added.
std::uint64_t add_level_npc_actors(std::span<const NpcRosterEntry> roster,
                                   std::span<const std::shared_ptr<LevelNpcFigure>> figures,
                                   const NpcActorServices& services,
                                   const NpcActorAdded& on_added) {
    std::uint64_t added = 0;
    for (const NpcRosterEntry& entry : roster) {
        if (entry.kind != 2) continue;
        const auto figure = std::find_if(figures.begin(), figures.end(), [&](const auto& f) {
            return f->identity == entry.record_index;
        });
        if (figure == figures.end()) {
            // One number is drawn in place of the absent actor. Without it, every later NPC's
            // controller would start from a different point in the sequence whenever an entry had
            // no parts.
            next_random(*services.level.world->random_state());
            continue;
        }
        add_npc_actor(**figure, services);
        // The callback is optional and runs after the actor exists, so it can rely on the figure's
        // handle, controller and animation.
        if (on_added) on_added(entry, **figure);
        ++added;
    }
    return added;
}

}  // namespace tovik::play
