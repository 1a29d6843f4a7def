/*
 * Gives a level's generators their network start. It refills the core's generator table from the
 * population, installs the receivers, the snapshot source and the world's host provider, and only
 * then walks the world's generators and replays the zone requests on them. One host taken from the
 * core serves both loops, and the start stamp goes by reference through each constructor tail, so
 * the closing line prints what the tails left in it.
 */
#include "generator_start_report.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "generator_network_receivers.h"
#include "generator_world.h"
#include "lan_net_core.h"
#include "play_lan_bindings.h"
#include "population.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

namespace {

// A generator present on this console joins the network's interest in it;
// one that is not enabled yet stays out until it is.
void mark_generator_present(GeneratorState& generator, const GeneratorNetHost& host) {
    GeneratorWorld::mark_present(generator);
    GeneratorWorld::enter_zone_network(generator, host);
}

}  // namespace

// A level without a world returns before the other pointers are looked at, so they may stay null
// then. With a world, the population, the records and the stamp are checked before the core is
// first changed.
void report_level_start_generators(LevelStartGenerators& level) {
    if (level.world == nullptr) return;
    lan::LanNetCore& core = binding_core(level.core, "report_level_start_generators");
    std::ostream& out = binding_out(level.out, "report_level_start_generators");
    if (level.population == nullptr)
        throw std::runtime_error("report_level_start_generators without the level's population");
    if (level.records == nullptr)
        throw std::runtime_error("report_level_start_generators without the spawned NPC records");
    if (level.start_stamp == nullptr)
        throw std::runtime_error("report_level_start_generators without the level's start stamp");
    GeneratorWorld& world = *level.world;
    const Population& population = *level.population;

    // Clearing comes first so that the table ends up holding this level's population records and
    // none from an earlier level.
    core.object_manager().clear_generators();
    for (const PopulationGenerator& record : population.generators)
        core.object_manager().register_generator(record.id, record.position.x, record.position.y, record.position.z);

    install_generator_receivers(core, world, out);
    const SpawnedNpcRecords* records = level.records;
    // This points into the caller's struct itself, so `level` has to stay in place as long as the
    // snapshot source can be called.
    const GeneratorCreatedHost* created_host = &level.created_host;
    GeneratorWorld* generators = &world;
    const Population* described = &population;
    core.level_network().generator_snapshot_source = [generators, described, records, created_host](std::uint32_t id) {
        return generator_created_view(*generators, *described, *records, id, *created_host);
    };
    lan::LanNetCore* net = &core;
    // The provider asks the core again at each call, while the loops below share one host.
    world.net_host = [net] { return net->level_network().generator_net_host(); };

    const GeneratorNetHost host = net->level_network().generator_net_host();
    std::optional<std::int32_t>& stamp = *level.start_stamp;
    std::size_t tails = 0;
    for (const std::uint32_t id : world.generator_ids()) {
        // The ids come from the world itself, so the lookup is used without a null check.
        GeneratorState& generator = *world.find(id);
        if (std::find(level.present_for_good.begin(), level.present_for_good.end(), id) !=
            level.present_for_good.end())
            mark_generator_present(generator, host);
        // A generator present for good has already joined its zone network when its tail runs.
        GeneratorWorld::run_network_constructor_tail(generator, host, stamp);
        ++tails;
    }
    std::size_t requests = 0;
    // Requests run in list order after all tails, so for a generator listed as entering and then
    // leaving, the leave counts. Unknown generators are skipped and not counted: three requests
    // with one unknown print 2.
    for (const LevelStartZoneRequest& request : level.zone_requests) {
        GeneratorState* generator = world.find(request.generator);
        if (generator == nullptr) continue;
        if (request.present)
            mark_generator_present(*generator, host);
        else
            GeneratorWorld::leave_zone_network(*generator, host);
        ++requests;
    }
    out << "LAN (132ln5h11): 001350e0's generators: " << tails << " network constructor tails (0022234c), "
        << level.present_for_good.size() << " present for good (002214b0), " << requests
        << " level-start zone requests' network parts; stamp 004f56b8 = "
        << (stamp ? std::to_string(*stamp) : std::string("unknown")) << "\n";
}

}  // namespace tovik::play
