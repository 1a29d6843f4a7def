/*
 * Turns the population's GEN records into generator states and runs each one per tick in two
 * passes: bookkeeping of the NPCs already out, then, if the generator is active, at most one new
 * spawn. The bookkeeping frees places in the pulse that the spawn step of the same tick can
 * already use. Both passes reach actors, scripts and the network through host callbacks, and a
 * callback that is needed but not bound stops the tick with an error. The two node tests near the
 * end decide whether a node is clear of NPCs, far enough from the player and out of view.
 */
#include "generator_world.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "host_slot.h"

namespace tovik {
namespace {

std::string generator_prefix(std::uint32_t id) {
    return "Generator " + std::to_string(id);
}

// An entry stands for its NPC while the actor still answers the stored key. A handle that now
// answers another ID fails the comparison, and handle 0 fails without asking the host. The key is
// stored signed and compared as an unsigned word, so negative keys match too.
inline bool resolves(const GeneratorActorHost& actors, const GeneratorListEntry& entry) {
    return entry.actor != 0 &&
           host_slot(actors.actor_id, "GeneratorActorHost", "actor_id")(entry.actor) ==
               static_cast<std::uint32_t>(entry.key);
}

// The view test's float rule: a non-finite result stops the test, a
// denormal one becomes zero with its sign.
float view_float(float value) {
    if (!std::isfinite(value)) {
        throw std::runtime_error(
            "Generator spawn test 002204c0: non-finite arithmetic (the ZH clamp is not hosted)");
    }
    if (std::fpclassify(value) == FP_SUBNORMAL) return std::copysign(0.0f, value);
    return value;
}

// Zero passes both checks, since it is neither infinite nor subnormal.
bool finite_normal_or_zero(float value) {
    return std::isfinite(value) && std::fpclassify(value) != FP_SUBNORMAL;
}

float squared_distance(const GeneratorPoint& a, float x, float y, float z) {
    const float dx = a.x - x;
    const float dy = a.y - y;
    const float dz = a.z - z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

GeneratorWorld::GeneratorWorld(const Population& population) {
    for (const PopulationGenerator& record : population.generators) {
        GeneratorState state;
        state.id = record.id;
        state.enabled = record.byte_b;
        state.spawn_nodes.reserve(record.spawn_nodes.size());
        for (const std::uint32_t node_id : record.spawn_nodes) {
            // IDs become indices into the population's node list; if two nodes share an ID, the
            // first one is taken.
            const auto node = std::find_if(population.nodes.begin(), population.nodes.end(),
                                           [&](const PopulationNode& n) { return n.id == node_id; });
            // An unknown ID keeps its slot as -1, so the cursor positions still match the record's
            // order. The spawn step throws when its cursor reaches such a slot.
            state.spawn_nodes.push_back(node == population.nodes.end()
                                            ? -1
                                            : static_cast<std::int32_t>(node - population.nodes.begin()));
        }
        state.max_alive = static_cast<std::int32_t>(record.value_d);
        state.max_per_pulse = static_cast<std::int32_t>(record.value_e);
        state.spawn_interval = record.scalar_a;
        state.reset_pulse_when_idle = record.byte_a;
        // The timer starts full, so the first spawn needs no wait: with an interval of 5 and a
        // step of 0.03 the timer reads 5.03 at the first test and is due.
        state.timer = state.spawn_interval;
        // The table holds the index this state is about to get, so the entry must be made before
        // the push. Indices stay right while the vector grows, where pointers would not.
        if (!table_.emplace(record.id, states_.size()).second) {
            throw std::runtime_error("GeneratorWorld: duplicate generator ID " +
                                     std::to_string(record.id));
        }
        states_.push_back(std::move(state));
        ids_.push_back(record.id);
    }
}

// The states are filled in the constructor and not added to later, so the pointer holds for the
// world's lifetime. An unknown ID gives null.
GeneratorState* GeneratorWorld::find(std::uint32_t id) {
    const auto found = table_.find(id);
    return found == table_.end() ? nullptr : &states_[found->second];
}

const GeneratorState* GeneratorWorld::find(std::uint32_t id) const {
    const auto found = table_.find(id);
    return found == table_.end() ? nullptr : &states_[found->second];
}

// Counts slots, not distinct IDs: one missing node named by two generators counts twice.
std::size_t GeneratorWorld::unresolved_spawn_nodes() const {
    std::size_t count = 0;
    for (const GeneratorState& state : states_) {
        count += static_cast<std::size_t>(
            std::count(state.spawn_nodes.begin(), state.spawn_nodes.end(), -1));
    }
    return count;
}

void GeneratorWorld::tick(float dt, const GeneratorActorHost& actors,
                          const MakeSpawnHost& make_spawn_host,
                          std::optional<std::int32_t>& spawn_stamp,
                          const GeneratorNetPrelogicHost* prelogic, const GeneratorNetHost* net) {
    // A network host may be present without a network game. The local bookkeeping runs then, yet
    // the spawn step still gets the host.
    const bool network_game = net != nullptr && net->network_game != 0;
    if (network_game && prelogic == nullptr) {
        throw std::runtime_error(
            "GeneratorWorld::tick: a network game without the prelogic's multiplayer host "
            "(0021f0dc)");
    }
    for (GeneratorState& state : states_) {
        if (network_game) {
            tick_generator_network(state, *net, actors, *prelogic);
        } else if (!state.spawned.empty()) {
            tick_generator(state, actors);
        } else {
            // No NPC to walk: only the idle restart of the pulse and the
            // notices of NPCs already gone.
            if (state.reset_pulse_when_idle != 0 && !state.active()) state.pulse_count = 0;
            if (!state.pending_notices.empty()) state.pending_notices.clear();
        }
        // Asked after the bookkeeping. An inactive generator gets no spawn step, so its timer
        // stands still.
        if (state.active()) {
            const GeneratorSpawnHost host =
                host_slot(make_spawn_host, "GeneratorWorld::tick", "make_spawn_host")(state);
            // The stamp is shared by all generators: in a network game, a spawn here can hold back
            // the generators later in this same loop.
            spawn_step(state, dt, host, spawn_stamp, net);
        }
    }
}

// Walks the list by index, moving on only when an entry stays, because an erase shifts the next
// entry into the current place.
void GeneratorWorld::tick_generator(GeneratorState& g, const GeneratorActorHost& actors) {
    constexpr const char* kBundle = "GeneratorActorHost";
    for (std::size_t i = 0; i < g.spawned.size();) {
        const GeneratorListEntry entry = g.spawned[i];
        // An entry that does not resolve is kept and asked nothing more. While it stays the list
        // is not empty, so the idle restart of the pulse waits for it.
        if (!resolves(actors, entry)) {
            ++i;
            continue;
        }
        const std::uint32_t actor = entry.actor;
        const auto pending =
            std::find_if(g.pending_notices.begin(), g.pending_notices.end(),
                         [&](const GeneratorListEntry& p) {
                             return p.actor == actor && resolves(actors, p);
                         });
        // The notice goes out before the activity check, so an NPC that leaves in this same pass
        // still gets it. Erasing it makes it a one-time message.
        if (pending != g.pending_notices.end()) {
            host_slot(actors.spawned_msg, kBundle, "spawned_msg")(actor);
            g.pending_notices.erase(pending);
        }
        const auto& activity = host_slot(actors.activity, kBundle, "activity");
        bool npc_active = activity(actor);
        // An active generator tries to wake a sleeping NPC, an inactive one puts its NPCs to
        // sleep. Activity is read again after either call, since the result decides whether the
        // NPC stays listed. An NPC whose controller answers false or nothing is not woken and
        // leaves.
        if (g.active() && !npc_active) {
            const std::optional<bool> wake =
                host_slot(actors.controller_58, kBundle, "controller_58")(actor);
            if (wake.value_or(false)) {
                host_slot(actors.activate_5c, kBundle, "activate_5c")(actor);
                npc_active = activity(actor);
            }
        } else if (!g.active() && npc_active) {
            host_slot(actors.deactivate_60, kBundle, "deactivate_60")(actor);
            npc_active = activity(actor);
        }
        if (npc_active) {
            ++i;
            continue;
        }
        // The NPC leaves the generator; one that leaves alive gives its place
        // in the pulse back unless the pulse only restarts when idle.
        const std::uint8_t life = host_slot(actors.life_108, kBundle, "life_108")(actor);
        // Dying (2) and dead (3) NPCs keep their place used up. With three spawned in a pulse, a
        // death leaves the count at 3, while one leaving alive brings it to 2 and allows a
        // replacement.
        if (life != 2 && life != 3 && g.reset_pulse_when_idle == 0) --g.pulse_count;
        // The entry is out of the list before the release callbacks run, and the index stays put
        // for the entry that moved up.
        g.spawned.erase(g.spawned.begin() + static_cast<std::ptrdiff_t>(i));
        host_slot(actors.unregister_40b720, kBundle, "unregister_40b720")(actor);
        host_slot(actors.script_drop_3d9f40, kBundle, "script_drop_3d9f40")(actor);
        if (host_slot(actors.object_magic, kBundle, "object_magic")(actor)) {
            host_slot(actors.release_3cb230, kBundle, "release_3cb230")(actor);
        }
    }
    // An idle generator of this kind restarts its pulse when its last NPC has left, not before.
    if (g.reset_pulse_when_idle != 0 && !g.active()) {
        if (!g.spawned.empty()) return;
        g.pulse_count = 0;
    }
    if (g.spawned.empty()) g.pending_notices.clear();
}

void GeneratorWorld::spawn_step(GeneratorState& g, float dt, const GeneratorSpawnHost& host,
                                std::optional<std::int32_t>& spawn_stamp,
                                const GeneratorNetHost* net) {
    constexpr const char* kBundle = "GeneratorSpawnHost";
    // Time runs on while the generator is paused, so one paused for longer than its interval is
    // due as soon as it is released.
    g.timer += dt;
    const std::int32_t live = host_slot(host.live_count, kBundle, "live_count")();
    if (net != nullptr) generator_net_slot(net->geninfo_43b190, "geninfo_43b190")();
    if (g.paused != 0) return;
    const bool network_game = net != nullptr && net->network_game != 0;
    if (network_game) {
        if (!host_slot(net->spawn_gate_43aa40, "GeneratorNetHost", "spawn_gate_43aa40")(g.id)) {
            return;
        }
        // The stamp matters in network games alone; outside them an unknown one is never read.
        if (!spawn_stamp) {
            throw std::runtime_error(generator_prefix(g.id) +
                                     ": the multiplayer spawn gate 0021ef10 with the stamp "
                                     "004f56b8 unknown");
        }
        // The clock must be past the stamp, not equal to it: after a spawn stamped 1000 the gate
        // is 1250, so 1250 still waits and 1251 passes.
        if (*spawn_stamp >= host_slot(net->clock_42b1a0, "GeneratorNetHost", "clock_42b1a0")()) {
            return;
        }
    }
    const std::int32_t limit = host_slot(host.level_npc_limit, kBundle, "level_npc_limit")();
    if (host_slot(host.level_npc_count, kBundle, "level_npc_count")() >= limit) return;
    // The timer must exceed the interval, and both the pulse count and the live count must be
    // below their maximum.
    if (g.enabled == 0 || g.pulse_count >= g.max_per_pulse || g.spawn_interval >= g.timer ||
        live >= g.max_alive) {
        return;
    }
    const auto n = static_cast<std::int32_t>(g.spawn_nodes.size());
    // Also guards the modulo below against a division by zero.
    if (n == 0) {
        throw std::runtime_error(generator_prefix(g.id) +
                                 " without spawn nodes: the spawn test of the generator itself "
                                 "(0021efa4) is not hosted");
    }
    // The cursor moves on before the test and stays moved after a refusal, so the next step tries
    // the next node. Starting from 0 with three nodes, the order is 1, 2, 0.
    g.node_cursor = (g.node_cursor + 1) % n;
    const std::int32_t node = g.spawn_nodes[static_cast<std::size_t>(g.node_cursor)];
    if (node == -1) {
        throw std::runtime_error(generator_prefix(g.id) +
                                 ": spawn node slot not resolved (0040c480 not hosted)");
    }
    const std::uint8_t answer = host_slot(host.spawn_node_test, kBundle, "spawn_node_test")(node);
    // A refusal normally leaves the timer due. With three nodes and the last spawn at cursor 1,
    // refusals at 2 and 0 cost one step each; only a refusal back at 1 sets the timer one second
    // short of the interval.
    if (answer != 1) {
        // The node of the last spawn refused: wait about one more second.
        if (answer == 0 && g.node_cursor == g.last_spawn_cursor) g.timer = g.spawn_interval - 1.0f;
        return;
    }
    // The counters change after the call, so the callback sees the pulse count without the new
    // NPC, and a spawn that throws uses up nothing.
    host_slot(host.spawn, kBundle, "spawn")(node, g.node_cursor);
    ++g.pulse_count;
    g.timer = 0;
    g.last_spawn_cursor = g.node_cursor;
    // The message follows the spawn because the spawn is what leaves it pending.
    if (network_game) {
        if (!host.send_spawn_message) {
            throw std::runtime_error(generator_prefix(g.id) +
                                     ": the spawn message 0021e968 (004de240) is not hosted");
        }
        host.send_spawn_message();
    }
    // Without a stamp the shared one becomes unknown, and the next network spawn gate to read it
    // throws.
    const std::optional<std::int32_t> stamp = host_slot(host.next_stamp, kBundle, "next_stamp")();
    spawn_stamp = stamp ? std::optional<std::int32_t>(*stamp + 250) : std::nullopt;
}

std::optional<std::uint8_t> GeneratorWorld::spawn_test(
    const GeneratorState& generator, const GeneratorPoint& node,
    const std::vector<GeneratorNpcSnapshot>& npcs, const GeneratorPoint& player) {
    // Checked before any distance, since an unresolved snapshot holds zeros and would be measured
    // as an NPC at the origin.
    if (std::any_of(npcs.begin(), npcs.end(),
                    [](const GeneratorNpcSnapshot& s) { return s.resolved == 0; })) {
        throw std::runtime_error(
            "002204c0: a spawned entry that does not resolve (the original calls +108 on null)");
    }
    // Refuses a node less than 3 units (9 squared) from an NPC that is not dead; a dying one still
    // blocks. Exactly 3 units passes.
    for (const GeneratorNpcSnapshot& npc : npcs) {
        if (npc.life_state != 3 && squared_distance(node, npc.x, npc.y, npc.z) < 9.0f) {
            return std::uint8_t{0};
        }
    }
    // The default of 256 means 16 units; a player at exactly that distance does not refuse the
    // node.
    if (generator.min_spawn_distance_sq > squared_distance(node, player.x, player.y, player.z)) {
        return std::uint8_t{0};
    }
    return std::nullopt;
}

// Allows the node when the viewer cannot see it: either it lies outside the view angle or
// something blocks the line to the viewer.
std::uint8_t GeneratorWorld::spawn_view_test(const GeneratorState&, const GeneratorPoint& node,
                                             const GeneratorSpawnTestHost& host) {
    const auto need = [](bool set, const char* name) {
        if (!set) {
            throw std::runtime_error(
                std::string("Generator spawn test 002204c0: host function not supplied: ") +
                name);
        }
    };
    need(static_cast<bool>(host.camera_transform), "camera_transform");
    const std::array<float, 4> cam = host.camera_transform(0x40);
    // The angle is judged in the horizontal plane, with x and y alone; height counts only in the
    // line of sight.
    const float dx = view_float(node.x - cam[0]);
    const float dy = view_float(node.y - cam[1]);
    const float l = view_float(view_float(dx * dx) + view_float(dy * dy));
    if (l == 0.0f) {
        throw std::runtime_error(
            "Generator spawn test 002204c0: the spawn position is straight above or below the "
            "camera (VRSQRT of 0 at 00220864: the WX's divide-by-zero result is not hosted)");
    }
    const float r = view_float(1.0f / view_float(std::sqrt(std::fabs(l))));
    const float hx = view_float(dx * r);
    const float hy = view_float(dy * r);
    const std::array<float, 4> fwd = host.camera_transform(0x20);
    // The forward row is not normalized after dropping its z, so a steeply pitched view gives a
    // smaller dot and more nodes count as unseen.
    const float dot = view_float(view_float(hx * fwd[0]) + view_float(hy * fwd[1]));
    // Outside the 50 degree half-angle of the view the node is unseen.
    static const float kSlack = static_cast<float>(1.0 - std::cos(0.87266463));
    // Equivalent to dot < cos 50°, about 0.643, with the slack at about 0.357. For a level view, a
    // node 60° off gives 0.5 + 0.357 = 0.857 and is allowed at once; one 40° off gives 1.123 and
    // needs the line of sight.
    if (view_float(kSlack + dot) < 1.0f) return 1;

    need(static_cast<bool>(host.local_player), "local_player");
    need(static_cast<bool>(host.los), "los");
    const std::array<float, 4> eye = host.camera_transform(0x40);
    const std::array<float, 4> ahead = host.camera_transform(0x20);
    LosServiceRequest request;
    // The ray starts 6 units above the node and ends 1.5 forward lengths ahead of the eye. The
    // request takes an offset, not an end point: from x 4, with the eye at 10 and forward x 1, the
    // target is 11.5 and the delta 7.5.
    request.from = {node.x, node.y, view_float(node.z + 6.0f), 1.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        const float target = view_float(eye[i] + view_float(1.5f * ahead[i]));
        request.delta[i] = view_float(target - request.from[i]);
    }
    request.delta[3] = 0.0f;
    // The player's own collision is left out, or hitting it would count as cover.
    request.exclusions[0] = host.local_player();
    // A hit means the node is hidden, so the spawn is allowed; a free line refuses it.
    return host.los(request).hit != 0 ? 1 : 0;
}

// An unforced exit just clears the presence: the NPCs stay listed, and the next local tick
// deactivates them because the generator is no longer active. A forced exit hands each one to the
// callback first, and without a callback it throws before changing anything.
void GeneratorWorld::leave_zone(GeneratorState& generator, bool forced, const Despawn& despawn) {
    if (forced && !generator.spawned.empty()) {
        if (!despawn) {
            throw std::runtime_error(generator_prefix(generator.id) +
                                     ": a forced deactivation with spawned NPCs (00220bb0's "
                                     "DespawnedNPCMsg / +60(1)) is not hosted");
        }
        // The callback may erase entries, so it walks a copy.
        const std::vector<GeneratorListEntry> entries = generator.spawned;
        for (const GeneratorListEntry& entry : entries) despawn(generator, entry);
    }
    generator.present = 0;
}

// Keeps the square, which the spawn test compares without a root. The sign is lost, so -20 acts
// like 20, and 0 turns the player distance check off.
void GeneratorWorld::set_min_spawn_distance(GeneratorState& generator, float distance) {
    if (!finite_normal_or_zero(distance)) {
        throw std::runtime_error(
            "SetMinSpawnDistance: non-finite or denormal distance (ZH FPU operand semantics not "
            "hosted)");
    }
    const float square = distance * distance;
    // A valid distance can still have an unusable square: 1e20 overflows a float and 1e-20 gives a
    // denormal. The old value stands when either check throws.
    if (!finite_normal_or_zero(square)) {
        throw std::runtime_error(
            "SetMinSpawnDistance: d * d overflows or is denormal (ZH FPU clamp / flush not "
            "hosted)");
    }
    generator.min_spawn_distance_sq = square;
}

}  // namespace tovik
