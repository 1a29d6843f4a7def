/*
 * Assembles the services that drive a level's NPCs and wires them to each other by raw pointers.
 * Construction follows the dependencies: the route manager takes the node graph and the regions by
 * address, and the AI system then takes the route manager. The skeleton archive comes last: its
 * disguise members are counted in either mode, but read, packed and built into a table only when
 * the AI is hosted. The node graph has to outlive the result, which holds a pointer to it.
 */
#include "level_npc_services.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "appearance_block.h"
#include "disc_image.h"
#include "disc_reading.h"
#include "level_load.h"
#include "level_start.h"
#include "npc_death_routines.h"
#include "npc_node_links.h"

namespace tovik::play {

namespace {

constexpr std::string_view kDisguisePrefix = "DISGUISE";

// The match is case-sensitive and anchored at the start: DISGUISE_A counts, disguise_a does not.
bool names_disguise(const std::string& name) {
    return name.size() >= kDisguisePrefix.size() &&
           name.compare(0, kDisguisePrefix.size(), kDisguisePrefix) == 0;
}

// Answers -1 for a null graph or an index outside 0 to node_count() - 1, so a request with an
// out-of-range node can still be printed.
std::int64_t node_id_word(const NpcNodeGraph* graph, std::int32_t node) {
    if (graph == nullptr || node < 0 || node >= graph->node_count()) return -1;
    return graph->node(node).id_word;
}

void print_disguise_row(std::ostream& out, const DisguiseTable& table, std::uint8_t row,
                        const std::vector<std::string>& names) {
    for (int column = 0; column < 4; ++column) {
        const DisguiseEntry entry = table.entry(row, column);
        // The member index refers to the archive's member list, so `names` must be that list in
        // its original order; an index past its end prints as null instead of being read.
        if (!entry.present || entry.member >= names.size()) {
            out << " null";
        } else {
            out << ' ' << names[entry.member];
        }
    }
}

}  // namespace

// With dt = 1/60 the quotient is about 2.002, giving 2 world steps per AI frame; 1/30 gives 1. A
// long step such as 0.1 rounds to 0, which the max raises to 1. A traced or measured step has no
// fixed dt to divide by, so it gets 1.
std::int32_t ai_frame_divisor(const StepTime& step, bool measured_dt) {
    if (!step.trace.empty() || measured_dt) return 1;
    return static_cast<std::int32_t>(
        std::max(1L, std::lround(0.033367 / static_cast<double>(step.dt))));
}

void check_disguise_count(const DisguiseTable& table, std::int32_t archive_count) {
    if (table.count != archive_count)
        throw std::runtime_error("00407830: the disguise counts disagree");
}

std::string route_trace_line(const NpcRouteManager& routes, const NpcRouteRequest& request,
                             std::string_view label, std::uint32_t frame) {
    std::ostringstream line;
    // A request without a client prints as actor 0.
    line << "Route trace (" << label << ") for actor " << (request.client ? request.client_id : 0)
         << " at frame " << frame << ": start " << request.start_node << " ("
         << node_id_word(routes.nodes, request.start_node) << ") previous "
         << request.second_start_node << " region " << request.start_region << " -> node "
         << request.destination_node << " (" << node_id_word(routes.nodes, request.destination_node)
         << ") region " << request.destination_region << ", state "
         << static_cast<int>(request.state) << " open " << request.open_count << " closed "
         << request.closed_count << ", pool base " << request.saved_entry_count << " counter "
         << routes.entry_count << '\n';
    return line.str();
}

LevelNpcServices build_level_npc_services(DiscImage& disc, const std::string& level,
                                          const LevelPopulation& population,
                                          const LevelNodeGraph& nodes, const StepTime& step,
                                          bool measured_dt, bool npc_trace, bool ai_hosted,
                                          std::ostream& out) {
    LevelNpcServices services;
    services.ai = std::make_unique<NpcAiSystem>();
    NpcAiSystem& ai = *services.ai;
    ai.ai_frame_divisor = ai_frame_divisor(step, measured_dt);
    out << "NPC AI (port-only): one AI logic frame per " << ai.ai_frame_divisor
        << " world step(s) (the original's 30 Hz)\n";

    // The level load has no LAN game core yet: the pass is never a network
    // game here, so the check answers false and no NPC message sender exists.
    ai.network_game = 0;
    // Kept in step with the network_game field above, so code asking either way gets the same
    // answer.
    ai.network_game_check = [] { return false; };

    services.regions = std::make_unique<NpcRegionGroups>();
    {
        // The GRP sections were read with the population: a refusal names it.
        const DiscReadingScope reading;
        note_disc_read({"GAMEDATA", level, "DATA.POP"});
        services.regions->groups = read_grp_sections(population.bytes, population.population);
        // Runs once the groups are filled and before the route manager is built on the same graph
        // and regions.
        check_node_regions(nodes.graph, *services.regions);
    }
    services.routes = std::make_unique<NpcRouteManager>(&nodes.graph, services.regions.get());
    services.los = std::make_unique<NpcLosService>();
    services.actors = std::make_unique<SoloNpcActorHost>();
    ai.actors = services.actors.get();
    ai.routes = services.routes.get();
    ai.los = services.los.get();
    link_npc_node_searches(*services.routes, ai, *services.los);
    // An NPC's death and its backpack are the combat world's routines.
    install_npc_death_routines(ai);

    if (npc_trace) {
        // The reference is to the heap object, not to the local unique_ptr, so it stays good when
        // `services` is returned. The stream is also held by reference and must live as long as
        // the trace can fire. The frame counter is shared: write through route_trace_frame,
        // because replacing that pointer would leave the trace on the old counter.
        NpcRouteManager& routes = *services.routes;
        services.routes->trace = [&routes, &out, frame = services.route_trace_frame](
                                     const NpcRouteRequest& request, std::string_view label) {
            out << route_trace_line(routes, request, label, *frame);
        };
    }

    const DiscPath skl = {"GAMEDATA", level, "SKL.HOG"};
    const std::vector<std::string> members = disc.hog_index(skl);
    services.disguise_members =
        static_cast<std::int32_t>(std::count_if(members.begin(), members.end(), names_disguise));

    if (ai_hosted) {
        std::vector<std::string> keys;
        std::vector<AppearancePacking> packings;
        // Each pass appends one key and one packing, so index i means the same member in the
        // names, keys and packings.
        for (const std::string& member : members) {
            keys.push_back(registry_key_of(member));
            const std::vector<std::uint8_t> bytes = disc.read_hog_member(skl, member);
            packings.push_back(pack_appearance(bytes.data(), bytes.size()));
        }
        // The keys go with the blocks into the appearance registry; the
        // table is sorted from the member names themselves.
        DisguiseTable table = build_disguise_table(members, packings);
        // Compares two independent counts, the table builder's and the name-prefix count above; a
        // mismatch throws before anything is stored.
        check_disguise_count(table, services.disguise_members);
        if (table.count != 0) {
            out << "Disguise table (00407830, checkpoint 134dg1): 0055de94 = " << table.count
                << "; +f8 (FindSex 0)";
            print_disguise_row(out, table, 0, members);
            out << "; +108 (FindSex 1)";
            print_disguise_row(out, table, 1, members);
            out << '\n';
        }
        // Stored even when the table's count is 0, so an empty optional means that the AI was not
        // hosted.
        services.disguises = table;
        services.skeleton_member_names = members;
        services.skeleton_member_keys = std::move(keys);
        services.skeleton_member_packings = std::move(packings);
    }
    return services;
}

}  // namespace tovik::play
