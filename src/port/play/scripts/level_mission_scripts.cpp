/*
 * Builds the script side of one level pass from disc data and population records, starts it and
 * ties it to the frame loop. Setup fills a single heap record in dependency order, since the
 * script world, lifts, generators and host hold pointers or references into one another and into
 * the level load's objects. The level start then runs the scripts' init code, connects script
 * NPCs, player, pathed objects and zones to the host, and prints what came of it. Afterwards two
 * frame stages feed the scripts time and report what they did. Data the code cannot host stops the
 * load with an exception instead of being passed over.
 */
#include "level_mission_scripts.h"
#include "disc_reading.h"

#include <bit>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "generator_script_host.h"
#include "hotbox_registry.h"
#include "level_frame_loop.h"
#include "level_npc_figures.h"
#include "level_object_hooks.h"
#include "level_partner.h"
#include "level_player_hooks.h"
#include "lift_riders.h"
#include "mod_set.h"
#include "play_accessors.h"
#include "play_options.h"
#include "solo_actor_simulation.h"
#include "string_pool.h"

namespace tovik::play {
namespace {

[[noreturn]] void mission_scripts_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Linear search of the object records only, so the ID of a hotbox, NPC or generator gives null.
// With duplicate IDs the first record wins.
const PopulationObject* find_level_object(const Population& population, std::uint32_t key) {
    for (const PopulationObject& object : population.objects) {
        if (object.id == key) return &object;
    }
    return nullptr;
}

// A type-8 box serves the lift when one of its usable links names an object
// without a model that has at least three links, the first usable one naming
// the lift.
bool serves_lift(const PopulationHotbox& box, const Population& population, std::uint32_t lift) {
    if (box.type != 8) return false;
    for (const PopulationReference& link : box.links) {
        const std::optional<std::uint32_t> key = population_link_key(link);
        if (!key) continue;
        const PopulationObject* relay = find_level_object(population, *key);
        if (relay == nullptr || relay->kind != 5 || relay->model != "no_wxm") continue;
        // The count takes in unusable links as well; the range check comes only in the loop below.
        if (relay->references_a.size() < 3) continue;
        for (const PopulationReference& relay_link : relay->references_a) {
            const std::optional<std::uint32_t> first = population_link_key(relay_link);
            if (!first) continue;
            if (*first == lift) return true;
            // Only the relay's first usable link decides. With links (300, 1), (0, 7), (0, 9) the
            // first is out of range and the second gives key 7, so this relay serves lift 7 and
            // not lift 9. The break leaves the inner loop only, and the box's next link may still
            // lead to another relay.
            break;
        }
    }
    return false;
}

void print_corner(std::ostream& out, const std::array<float, 3>& corner) {
    out << "(" << corner[0] << ", " << corner[1] << ", " << corner[2] << ")";
}

// The folder is a mission's name or COMMON; both lie directly under GAMEDATA.
std::vector<std::uint8_t> read_game_file(DiscImage& disc, const std::string& folder,
                                         const std::string& name) {
    return disc.read(disc.file({"GAMEDATA", folder, name}));
}

}  // namespace

MissionScriptLevel::~MissionScriptLevel() {
    // The installed hooks refer to the host. A destructor's body runs before the members are
    // destroyed, so the empty hooks are in place before the host goes. A record whose setup
    // stopped before the player was set has nothing to take off.
    if (player != nullptr) install_player_script_hooks(*player, PlayerScriptHooks{});
}

std::optional<std::uint32_t> population_link_key(const PopulationReference& link) {
    if (link.first >= 256 || link.second >= 65536) return std::nullopt;
    // The limits above keep the ID out of the kind's bits, so two different usable links cannot
    // share a key. Link (2, 5) gives 2 x 65536 + 5 = 131077, and the largest, (255, 65535), gives
    // 16777215, which fits 32 bits.
    return link.first * 65536u + link.second;
}

std::map<std::string, Script> read_level_scripts(DiscImage& disc, const std::string& level) {
    const DiscPath archive{"GAMEDATA", level, "SCRIPTS.HOG"};
    std::map<std::string, Script> scripts;
    DiscReadingScope::forget();
    try {
        const DiscReadingScope archive_reading;
        for (const std::string& member : disc.hog_index(archive)) {
            const DiscReadingScope reading;
            const std::vector<std::uint8_t> bytes = disc.read_hog_member(archive, member);
            // When two members reduce to the same module key, the later one in index order
            // replaces the earlier.
            scripts.insert_or_assign(ScriptContext::module_key(member), parse_script_image(bytes));
        }
    } catch (...) {
        // A failure in the index, a member read or the parse is handed on with the level's name,
        // so no partly filled map is returned as if it were whole.
        rethrow_naming_disc_read("Mission scripts of " + level);
    }
    return scripts;
}

// Works in two passes. The first makes each lift with its recipient boxes and usable link keys;
// the second goes through the finished lifts and attaches what their links name. Pathed objects
// must already be registered in the path world, because the second pass fetches their receivers by
// key.
void build_level_lifts(LevelLifts& lifts, const Population& population, const HotboxRegistry& boxes,
                       PathWorld& paths, std::ostream& out) {
    for (const PopulationObject& object : population.objects) {
        if (object.kind != 3) continue;
        std::vector<std::uint32_t> recipients;
        for (const PopulationHotbox& box : population.hotboxes) {
            if (!serves_lift(box, population, object.id)) continue;
            // The report loop below dereferences find_box for each recipient without a test, so
            // this check has to stay ahead of it.
            if (!boxes.find_box(static_cast<std::int32_t>(box.id))) {
                mission_scripts_fail("Lift " + std::to_string(object.id) + "'s recipient box " +
                                     std::to_string(box.id) + " (001734d0) is not hosted");
            }
            recipients.push_back(box.id);
        }
        // The lift takes the number of its recipient boxes when it is constructed, so they are
        // collected first.
        ElevatorGOBJ& lift =
            lifts.world.add(object.id, std::make_unique<ElevatorGOBJ>(object, recipients.size()));
        std::vector<std::uint32_t> keys;
        for (const PopulationReference& link : object.references_a) {
            // Links that name nothing are dropped, so the list can be shorter than the record's
            // links and a position in it is not a link number.
            if (const std::optional<std::uint32_t> key = population_link_key(link)) {
                keys.push_back(*key);
            }
        }
        lifts.link_keys[object.id] = std::move(keys);
        out << "Lift " << object.id << " (ElevatorGOBJ 00215700): " << lift.floor_count()
            << " floors, " << recipients.size() << " recipient boxes";
        for (const std::uint32_t id : recipients) {
            const Hotbox& box = boxes.boxes.at(*boxes.find_box(static_cast<std::int32_t>(id)));
            out << " " << id << " (param " << box.value << ", ";
            print_corner(out, box.bounds_min);
            out << "..";
            print_corner(out, box.bounds_max);
            // The corners are printed as the registry stores them; " local" marks a box that
            // carries a transform.
            out << (box.has_transform != 0 ? " local" : "") << ")";
        }
        out << "\n";
        // The move empties the local list, so it comes after the report has read it.
        lifts.recipient_boxes[object.id] = std::move(recipients);
    }

    for (const auto& [id, lift] : lifts.world.entries()) {
        // The dereference relies on each lift having been added above under the ID of an object in
        // this same population.
        const PopulationObject& record = *find_level_object(population, id);
        // Indexing makes the entry even for a lift without doors, so such a lift has an empty map
        // and not a missing one.
        auto& extras = lifts.door_extras[id];
        ElevatorGOBJ* carrier = lift.get();
        for (const PopulationReference& link : record.references_a) {
            if (link.first == 9 || link.first == 10 || link.first == 11) continue;
            const std::uint32_t key = link.first * 65536u + link.second;
            const PopulationObject* linked = find_level_object(population, key);
            // A link may name something that is not an object record, such as a hotbox; that is no
            // error here and leaves nothing to attach.
            if (linked == nullptr) continue;
            const std::string head = "Lift " + std::to_string(id) + ": link " +
                                     std::to_string(key) + " (GOB kind " +
                                     std::to_string(linked->kind) + ")";
            if (linked->kind == 2) {
                // The matrix is read from the lift at each call, so the path points follow it as
                // it moves. The index is ignored: all points of the path share the one transform.
                // The lambda holds a plain pointer to a lift owned by the lift world and must not
                // be called after that world is gone.
                paths.receiver(key).set_waypoint_transform(
                    [carrier](std::size_t) { return carrier->matrix(); });
                out << head
                    << " gets +6c = the lift (00216c50), its path points parented "
                       "(00218ea0)\n";
                continue;
            }
            // Only kinds 1 and 4 have their placement carried below. Any other kind ends the load,
            // so a linked object is not silently left behind when the lift moves.
            if (linked->kind != 1 && linked->kind != 4) {
                mission_scripts_fail("Lift " + std::to_string(id) + ": link " +
                                     std::to_string(key) + " of GOB kind " +
                                     std::to_string(linked->kind) +
                                     ": its vt+94 / 004d9360 handling (00218200) is not hosted");
            }
            // Elements 0 to 8 take the basis in its stored order and 9 to 11 the position x, y, z;
            // readers of the door extras depend on this layout.
            std::array<float, 12> placement{};
            for (std::size_t i = 0; i < 9; ++i) placement[i] = linked->basis[i];
            placement[9] = linked->position.x;
            placement[10] = linked->position.y;
            placement[11] = linked->position.z;
            // Keyed by object, so two links to one door leave a single entry, and the door count
            // printed below can be smaller than the number of links.
            extras[key] = placement;
            out << head
                << " gets +6c = the lift (00216c50); 00218200 carries its root (vt+94 "
                   "003cde00 / 004d9360 -> 003cea10 mode 2)\n";
        }
        out << "Lift " << id << ": " << record.references_a.size() << " links, " << extras.size()
            << " door extras\n";
    }
    // Riders are the combat session's backpacks; the level links the session
    // in once it is made, and until then a rider cannot be vouched for.
    link_lift_riders(lifts.world, nullptr);
}

// The order of the steps matters: the scripts come first because the material preload and the host
// read them, the script world comes before the host that acts through it, and the path receivers
// come before the lifts. The scripts' start is left to start_mission_level, so hooks and links can
// still be set on the record in between.
std::unique_ptr<MissionScriptLevel> set_up_mission_scripts(const MissionScriptInputs& inputs,
                                                           std::ostream& out) {
    const PlayOptions& options = inputs.options;
    const Population& population = inputs.population;
    SoloActorSimulation& player = inputs.actors.actor(inputs.player);
    // The record lives on the heap because the script world keeps addresses of its members, such
    // as the paths and the lift world. Handing the unique_ptr on does not move them.
    auto level = std::make_unique<MissionScriptLevel>();
    level->population = &population;
    level->player = &player;
    level->player_model_nodes = inputs.player_model_nodes;
    level->script_npcs = inputs.script_npcs;

    // The scripts and the mission's material preload.
    level->scripts = read_level_scripts(inputs.disc, options.mission);
    level->materials =
        std::make_shared<MaterialPropertyTable>(run_material_preload(level->scripts));
    out << "Material properties (init::preload): " << level->materials->row_count() << " rows\n";

    // The script world over the player and the actor world; the pathed
    // objects move in the pass's path world.
    level->world =
        std::make_unique<SimulationScriptWorld>(player, *inputs.actors.random_state(), out);
    SimulationScriptWorld& world = *level->world;
    world.record_hotbox_enables(population);
    world.actor_world = &inputs.actors;
    if (ActorWorldScriptNpcs* npcs = inputs.script_npcs) {
        world.npcs = npcs;
        // Looks the actor up at each call, so an NPC that gains or loses its actor after setup is
        // answered by its present state.
        world.npc_actor_key = [npcs](std::uint32_t npc) { return npcs->live_npc_actor(npc); };
    }
    world.disc = &inputs.disc;
    world.clip_bone_count = inputs.player_model_nodes;
    world.pathed_objects = &level->paths;
    // This has to come before build_level_lifts, which asks for the receiver of each pathed object
    // linked to a lift.
    for (const PopulationObject& object : population.objects) {
        if (object.kind == 2) level->paths.register_receiver(object);
    }

    // The lifts.
    build_level_lifts(level->lifts, population, player.hotboxes(), level->paths, out);
    world.lifts = &level->lifts.world;

    // The generators and the keys the world services may name.
    level->generators = std::make_unique<GeneratorWorld>(population);
    world.generators = level->generators.get();
    // Objects, boxes and generators share one set of keys. mark_generators_present_for_good uses
    // it to tell a region that names one of these records from a region that names nothing.
    for (const PopulationObject& object : population.objects) {
        level->known_object_keys.insert(object.id);
    }
    for (const PopulationHotbox& box : population.hotboxes) level->known_object_keys.insert(box.id);
    for (const PopulationGenerator& generator : population.generators) {
        level->known_object_keys.insert(generator.id);
    }
    out << "Generators: " << level->generators->generator_ids().size()
        << " (GEN:) for the Generator natives; " << level->generators->unresolved_spawn_nodes()
        << " spawn node IDs not population nodes; prelogic 0021f0a0 and spawn check 0021edf0 "
           "ticked after the actors\n";
    std::size_t pathed = 0;
    for (const PopulationObject& object : population.objects) pathed += object.kind == 2 ? 1 : 0;
    out << "Pathed objects: " << pathed
        << " (GOB kind 2) for SetSpeed/SetPos/GetPos; their update 00216c60 runs every frame\n";

    // The string pools, the AWARDS image and the objective inputs.
    MissionObjectiveInputs objectives;
    DiscReadingScope::forget();
    // Both string pools and the AWARDS image share this block, so a failure on a COMMON file is
    // handed on under the mission's name too.
    try {
        const DiscReadingScope reading;
        StringPool level_pool =
            parse_string_pool(read_game_file(inputs.disc, options.mission, "STRINGS.DAT"));
        StringPool common_pool =
            parse_string_pool(read_game_file(inputs.disc, "COMMON", "STRINGS.DAT"));
        const Script awards = parse_script_image(
            inputs.disc.read_hog_member({"GAMEDATA", "COMMON", "SCRIPTS.HOG"}, "AWARDS.SO"));
        objectives = build_mission_objective_inputs(awards, std::move(common_pool), options.mission,
                                                    std::move(level_pool));
    } catch (...) {
        rethrow_naming_disc_read("Mission scripts of " + options.mission);
    }

    // The host keeps its own copies of the scripts.
    level->host = std::make_unique<MissionScriptHost>(level->scripts, population, world,
                                                      std::move(objectives));
    MissionScriptHost& host = *level->host;
    host.generator_ops = generator_script_host();
    // A mod's [tohit] values replace the scripts' to-hit tuning.
    if (const mods::ModSet* mod_set = mods::active_mod_set();
        mod_set != nullptr && !mod_set->data_entries.empty())
        apply_mod_to_hit(host.to_hit, data_override_entries(*mod_set));
    // This flag and the next are set before start_mission_level runs the scripts, so they hold
    // from the first calls of the level start.
    if (options.coop_partner) {
        host.co_op_aid = true;
        out << "CPU partner (port-only): game::IsMultiplayer answers 1 at the multiplayer "
               "objective call sites only\n";
    }
    if (options.freed_ai_resend_skip) {
        host.freed_ai_resend_skip = true;
        out << "Freed-AI resend skip (port-only aid, 132ms3): ResendNewAwarenessMessage on a "
               "deleted NPC takes word +50 as 0\n";
    }
    return level;
}

void register_port_npcs(MissionScriptHost& host, const LevelPartnerRecords& partners,
                        const std::vector<std::shared_ptr<LevelNpcFigure>>& figures) {
    // Adds the first figure that matches in both kind and identity, then stops, so one request
    // adds at most one NPC. The kind is compared as well because partners and remote humans are
    // looked up in the same list. Null figures are passed over, and no match adds nothing.
    const auto add = [&](std::uint64_t identity, LevelNpcFigure::Kind kind) {
        for (const std::shared_ptr<LevelNpcFigure>& figure : figures) {
            if (!figure || figure->kind != kind || figure->identity != identity) continue;
            // A figure without an actor still joins the scripts, under its object ID and with an
            // empty actor slot.
            std::optional<std::uint32_t> actor;
            if (figure->actor) actor = static_cast<std::uint32_t>(*figure->actor);
            host.add_spawned_npc(figure->actor_id, actor);
            return;
        }
    };
    if (partners.partner && partners.partner_derived)
        add(*partners.partner, LevelNpcFigure::Kind::partner);
    for (const auto& [slot, identity] : partners.remote_humans)
        add(identity, LevelNpcFigure::Kind::remote_human);
    for (const std::uint64_t identity : partners.further_identities)
        add(identity, LevelNpcFigure::Kind::partner);
}

std::size_t apply_mod_to_hit(EngineStruct& to_hit, const std::vector<DataOverrideEntry>& overrides) {
    std::size_t count = 0;
    for (const auto& [field, value] : tohit_overrides(overrides)) {
        // The structure's word takes the float's bit pattern, not a converted number: 1.0 goes in
        // as 1065353216, where a plain conversion would store the integer 1.
        to_hit.set(field, Value{std::bit_cast<std::uint32_t>(value)});
        ++count;
    }
    return count;
}

// Compares bit 0, the hostile bit, of each of the 16 x 16 cells with a freshly made default table;
// differences in other bits are not counted. Relations are one-way, so 2 towards 5 and 5 towards 2
// are separate cells. If the first became hostile and the second stopped being so, the line ends
// "2 cells changed from the defaults: 2->5, 5-/>2".
std::string team_relations_line(const TeamTable& table) {
    TeamTable defaults{};
    default_team_table(defaults);
    std::string cells;
    std::size_t changed = 0;
    for (std::size_t row = 0; row < 16; ++row) {
        for (std::size_t column = 0; column < 16; ++column) {
            // The row is the team that holds the relation and the column the team it is towards:
            // row 2, column 5 is cell 2 x 16 + 5 = 37.
            const bool hostile = (table[row * 16 + column] & 1u) != 0;
            if (hostile == ((defaults[row * 16 + column] & 1u) != 0)) continue;
            // The first change opens the list with a colon and later ones add a comma, so an
            // unchanged table gives a line that ends at "defaults".
            cells += (changed == 0 ? ": " : ", ") + std::to_string(row) + (hostile ? "->" : "-/>") +
                     std::to_string(column);
            ++changed;
        }
    }
    return "Team relations: " + std::to_string(changed) + " cells changed from the defaults" +
           cells;
}

std::size_t mark_generators_present_for_good(MissionScriptLevel& level) {
    const Population& population = *level.population;
    std::set<std::uint32_t> zones;
    for (const PopulationTerrainZone& zone : population.terrain_zones)
        zones.insert(zone.terrain_id);
    std::size_t present = 0;
    for (const PopulationGenerator& record : population.generators) {
        const std::uint32_t region = record.value_f;
        // A generator whose region is a terrain zone is left unmarked and uncounted.
        if (zones.contains(region)) continue;
        if (level.known_object_keys.contains(region)) {
            mission_scripts_fail("Generator " + std::to_string(record.id) + ": its region " +
                                 std::to_string(region) +
                                 " is a population record but not a terrain zone (00173d60 on "
                                 "that object is not hosted)");
        }
        // The generator world was built from the same population, so a miss means the two no
        // longer agree and the load stops.
        GeneratorState* generator = level.generators->find(record.id);
        if (generator == nullptr) {
            mission_scripts_fail("Generator " + std::to_string(record.id) +
                                 " not in the generator world");
        }
        GeneratorWorld::mark_present(*generator);
        // The list is only added to, so a second call on the same record would enter the IDs
        // again.
        level.present_for_good.push_back(record.id);
        ++present;
    }
    return present;
}

void connect_script_npcs(MissionScriptLevel& level, std::ostream& out) {
    // Without script NPCs no link handler is installed and the "Hotbox link messages: " line is
    // left out.
    if (level.script_npcs == nullptr) return;
    ActorWorldScriptNpcs& npcs = *level.script_npcs;
    MissionScriptHost& host = *level.host;
    npcs.connect(host);
    GeneratorWorld* generators = level.generators.get();
    const Population& population = *level.population;
    // Shared with the handler, which can be called again after this function has returned; the
    // line printed below shows the counts at the end of the connection.
    auto counts = std::make_shared<HotboxLinkCounts>();
    // The handler keeps the host, the generators, the population and the level by reference or
    // pointer, so they must outlive its use. It tries sound objects, then generators, then NPC
    // records, and answers true only when it dealt with the message itself.
    npcs.connect_hotbox_links(
        *level.player,
        [&host, generators, &population, counts, held = &level](const HotboxLinkMessage& m) {
            const auto target = static_cast<std::uint32_t>(m.target);
            if (held->sound_object_link && held->sound_object_link(target, m.enable != 0)) {
                ++counts->sound_objects;
                return true;
            }
            GeneratorState* generator = generators ? generators->find(target) : nullptr;
            if (generator != nullptr) {
                ++counts->generators;
                const bool enable = m.enable != 0;
                // Before the scripts have started, as when a loadout screen is still to come, the
                // generator is switched directly. Once they have started they are offered the link
                // first, and the direct switch is used only when they decline it. Either way the
                // message counts as taken.
                if (!host.started || !host.deliver_generator_link(target, enable)) {
                    GeneratorWorld::set_enabled(*generator, enable);
                }
                return true;
            }
            // An NPC record the scripts do not drive falls to the script
            // NPCs' own refusal.
            for (const PopulationNpc& npc : population.npcs) {
                if (npc.id == target) return false;
            }
            // Reached only by a target that is no sound object, generator or NPC record. Throwing
            // keeps a link from being lost unnoticed.
            throw std::runtime_error(
                "Hotbox link message to " + std::to_string(target) +
                ": its receiver (a pathed object or an InteractGOBJ) is not built into this "
                "version yet");
        });
    const std::size_t links = level.player->hotbox_list().size();
    // The NPC number is what remains after the other receivers, taking one message for each entry
    // of the hotbox list: 12 entries with 3 to generators and 2 to sound objects print 7.
    out << "Hotbox link messages: " << links - counts->generators - counts->sound_objects
        << " load-time DisableMsgs to the NPC actors, " << counts->generators
        << " to generators, " << counts->sound_objects
        << " to sound objects, 0 to InteractGOBJs\n";
}

namespace {

// The pathed objects the level start left moving, a line each; a LAN game's
// inside a load transaction.
void report_pathed_start(MissionScriptLevel& level, std::ostream& out) {
    if (level.population == nullptr) return;
    LevelObjectLists lists;
    for (const PopulationObject& object : level.population->objects) {
        if (object.kind == 2 && level.paths.find_receiver(object.id) != nullptr)
            lists.world_objects.emplace_back(object.kind, object.id);
    }
    // The lambda refers to this function's locals, so load_transaction has to run it before
    // returning and may not keep it for later.
    const auto trace = [&] { trace_pathed_start(lists, level.paths, out); };
    if (level.load_transaction) {
        level.load_transaction(trace);
    } else {
        trace();
    }
}

}  // namespace

// The host is loaded and, without a loadout screen, started before anything is connected to it.
// The zones and generators follow, and the summary lines come last so that they cover the whole
// start. The host must exist already, made by set_up_mission_scripts.
void start_mission_level(MissionScriptLevel& level, const PlayOptions& options, std::ostream& out) {
    MissionScriptHost& host = *level.host;
    // Remembers the length of the call log, so the summary counts only the calls made from here
    // on.
    const std::size_t calls_before = host.mission_calls.size();
    // init::Init runs first; the start waits for the loadout screen's Accept
    // when there is one.
    if (!host.loaded) host.load_level();
    // The light distances init::Init gave the vision modes; the vision state
    // reads them from the host.
    for (std::uint32_t mode = 0; mode < host.fx_light_distances.size(); ++mode) {
        // A mode for which no distance is answered prints no line.
        if (const std::optional<std::int32_t> distance = vision_light_distance(host, mode)) {
            out << "Vision light distance (game::setFxLightDist 0025e460): mode " << mode
                << " +24 " << *distance << "\n";
        }
    }
    // With a loadout screen the host stays unstarted here, and connect_script_npcs below then
    // sends generator links straight to the generators.
    if (!options.loadout_screen && !host.started) host.run_start_level();

    std::size_t appended = 0;
    std::size_t skipped = 0;
    std::string list;
    for (const LoadedAnimation& animation : host.animation_requests) {
        // The test for a missing motion ID also guards the dereference below.
        if (animation.already_present || !animation.motion_id) {
            ++skipped;
            continue;
        }
        ++appended;
        list +=
            (list.empty() ? "" : " ") + animation.key + "=" + std::to_string(*animation.motion_id);
    }
    out << "Level animations: " << appended << " appended, " << skipped << " skipped, model nodes "
        << level.player_model_nodes << (list.empty() ? std::string() : " (" + list + ")") << "\n";

    if (options.script_start_calls) {
        for (const MissionScriptHost::CallRecord& call : host.mission_calls) {
            // Cuts the native's name at its first parenthesis, so "f(int)" prints as "f". A name
            // without one is printed whole, since substr then takes the rest of the string.
            out << "Script start [" << call.activity << "] "
                << call.native.substr(0, call.native.find('(')) << "(";
            for (std::size_t i = 0; i < call.arguments.size(); ++i) {
                out << (i == 0 ? "" : ", ") << call.arguments[i];
            }
            out << ")" << (call.result ? " = " + *call.result : std::string())
                << (call.served ? "" : " (deferred)") << "\n";
        }
    }

    // The script NPCs' hooks on the player come first; the player's own
    // hooks below add its NotifyCheckpointMsg and the events only it sends.
    connect_script_npcs(level, out);
    // The player's events and the pathed objects' messages reach the scripts.
    install_player_script_hooks(*level.player, make_player_script_hooks(*level.player, host));
    bind_object_messages(level.paths, host);
    report_pathed_start(level, out);

    if (level.population != nullptr) {
        // Reads zone_content and zone_links as they stand now, so whatever lives in the zones must
        // have been entered in the record before the level start.
        level.zones = build_level_zones(*level.population,
                                        zone_member_set(*level.population, level.zone_content),
                                        level.zone_links, out);
    }
    const std::size_t present = mark_generators_present_for_good(level);
    out << "Generators present for good (no region object, 002214b0): " << present << "\n";
    if (level.zones) start_level_zones(*level.zones, out);

    // Taken after the connections above, so native calls the scripts made while links were being
    // delivered are included. With 40 calls logged on entry and 100 now, the line reports 60.
    std::size_t start_calls = host.mission_calls.size() - calls_before;
    std::size_t deferred = 0;
    for (std::size_t i = calls_before; i < host.mission_calls.size(); ++i) {
        deferred += host.mission_calls[i].served ? 0 : 1;
    }
    out << "Mission scripts: " << host.scripts.size() << " modules, "
        << (options.loadout_screen ? "init::Init run (init::ClientStartLevel / init::StartLevel "
                                     "wait for the loadout Accept, 003e1a20 at 00168bac)"
                                   : "level started")
        << "; " << start_calls << " native calls (" << deferred << " deferred); mission cue "
        << host.objective_natives.inputs().level_number << "\n";
    // Uses the same cursor as the frame stage's report, which therefore carries on from where this
    // one ends.
    print_objective_state_report(host, level.reports, "level start", out);
    out << team_relations_line(host.team_table) << "\n";
    // The host works on its own copies, so the map can go. Anything that reads level.scripts has
    // to run before this point.
    level.scripts.clear();
}

void attach_mission_scripts(MissionScriptLevel& level, FrameLoop& loop) {
    // The stages keep this plain pointer, so the record must stay alive for as long as the loop
    // runs them.
    MissionScriptLevel* scripts = &level;
    loop.stages.add("script_clock", [scripts](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        // Set before the events are pumped, so whatever the scripts do in this pass is put down to
        // the current frame.
        if (scripts->world) scripts->world->frame = l.frame;
        // The step's script events: the milliseconds the play clock (the
        // earlier passes' dts, held ones included) moved on since the last
        // pass, none while paused or while a menu of the in-game GUI holds
        // the world, so the time of a pause never reaches the scripts.
        if (scripts->host)
            scripts->host->pump_events(scripts->clock.advance(l.play_clock, l.paused || l.gui_holds_world));
    });
    // The host must exist whenever this stage runs.
    loop.stages.add("script_report", [scripts](FrameStageCall& c) {
        print_script_frame_report(*scripts->host, scripts->reports, c.loop.frame, c.loop.out);
    });
}

}  // namespace tovik::play
