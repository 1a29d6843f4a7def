/*
 * Runs one frame of the generators and prints the spawned NPCs. The step refreshes the session's
 * network host, and that host decides whether the message queues are applied and the prelogic is
 * passed on. The queues are emptied before the tick, so the generators tick on the state the
 * peers' messages leave. The listing comes last and so shows the NPCs as the tick left them.
 */
#include "generator_frame_step.h"

#include <ostream>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {
namespace {

constexpr const char* kStep = "GeneratorFrameStep";

// Takes the queue's entries one by one, so that a failing one leaves itself
// and the rest queued.
template <class Queue, class Apply>
void drain_in_order(Queue& queue, const Apply& apply) {
    while (!queue.empty()) {
        // The entry is erased only after `apply` returns, so a throw skips the erase. `apply`
        // holds a reference into the queue and must not add to or remove from it.
        apply(queue.front());
        queue.erase(queue.begin());
    }
}

}  // namespace

void list_spawned_npcs(const SpawnedNpcRecords& records, std::uint32_t frame,
                       const std::function<SpawnedNpcListing(std::uint32_t actor)>& npc,
                       std::ostream& out) {
    for (const auto& [actor, record] : records) {
        const SpawnedNpcListing l = npc(actor);
        if (l.deleted) continue;
        out << "LAN: " << (l.remote ? "remote" : "local") << " NPC +c 0x"
            << npc_word_hex(record.network_word) << " (actor " << actor << ") at frame " << frame
            << ": at (" << l.position[0] << ", " << l.position[1] << ", " << l.position[2] << ")";
        if (l.net) {
            out << ", " << (l.remote ? "the owner's" : "its") << " cNetHuman +44 ("
                << l.net->position[0] << ", " << l.net->position[1] << ", " << l.net->position[2]
                << ") speed " << l.net->speed;
        }
        if (l.remote) out << ", remote speed +200 " << l.remote_speed;
        out << "\n";
    }
}

void receive_generator_net_message(GeneratorFrameStep& step) {
    // These pointers are checked before anything is changed, so a missing one leaves the queues
    // and the world as they were.
    if (step.world == nullptr) raise_unfilled_host_slot(kStep, "world");
    if (step.session == nullptr) raise_unfilled_host_slot(kStep, "session");
    if (step.spawn_stamp == nullptr) raise_unfilled_host_slot(kStep, "spawn_stamp");
    GeneratorWorld& world = *step.world;
    GeneratorSpawnSession& session = *step.session;
    if (session.out == nullptr) raise_unfilled_host_slot(kStep, "out");
    if (session.records == nullptr) raise_unfilled_host_slot(kStep, "records");
    // Cleared first, so that last frame's host does not stay in use when the world has no
    // `net_host`.
    session.net.reset();
    if (world.net_host) session.net = world.net_host();
    const bool network_game = session.net && session.net->network_game != 0;

    if (network_game) {
        if (step.messages == nullptr) raise_unfilled_host_slot(kStep, "messages");
        GeneratorFrameMessages& m = *step.messages;
        drain_in_order(m.spawns, [&](const std::pair<std::uint32_t, GeneratorSpawnMessage>& s) {
            receive_spawn_message(world, session, s.first, s.second, step.receive, *session.net);
        });
        drain_in_order(m.despawns, [&](const GeneratorDespawnMessage& d) {
            receive_despawn_message(world, *session.records, d, step.message_actors, step.actors,
                                    step.prelogic, session.frame, *session.out);
        });
        drain_in_order(m.healths, [&](const GeneratorHealthMessage& h) {
            receive_health_message(*session.records, h, step.message_actors, session.frame,
                                   *session.out);
        });
    }

    // The prelogic is passed only in a network game, but the host is passed whenever there is one,
    // even with `network_game` at 0.
    world.tick(
        step.dt, step.actors,
        [&session](GeneratorState& g) { return generator_spawn_host(session, g); },
        *step.spawn_stamp, network_game ? &step.prelogic : nullptr,
        session.net ? &*session.net : nullptr);

    // True on frames 0, 60, 120 and so on; `listing` is needed only then.
    if (network_game && session.frame % 60 == 0) {
        list_spawned_npcs(*session.records, session.frame,
                          host_slot(step.listing, kStep, "listing"), *session.out);
    }
}

}  // namespace tovik
