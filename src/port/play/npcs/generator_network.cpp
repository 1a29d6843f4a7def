// The network variants of the generators' script operations and the
// GeneratorData messages between peers.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "generator_world.h"
#include "host_slot.h"

namespace tovik {
namespace {

// Outside a network game the slot is 0 and the host function is not called, so an owner of slot 0
// counts as local there.
std::int32_t local_slot(const GeneratorNetHost& host) {
    return host.network_game != 0 ? generator_net_slot(host.local_slot, "local_slot")() : 0;
}

// The slot of the player nearest to the generator: bits 24..30 of its key
// minus one; -1 when there is none.
std::optional<std::int32_t> nearest_slot(const GeneratorNetHost& host, std::uint32_t id) {
    const std::optional<std::uint32_t> key =
        generator_net_slot(host.nearest_player_3ce850, "nearest_player_3ce850")(id);
    if (!key) return std::nullopt;
    // Bit 31 is masked off. Key 0x03000010 gives 3 - 1 = 2. A key with bits 24 to 30 clear gives
    // -1, while no player at all gives the empty result, which callers replace with a value of
    // their own.
    return static_cast<std::int32_t>((*key >> 24) & 0x7Fu) - 1;
}

// Slot 2 gives 4. A slot outside 0 to 31, such as -1, gives 0, so adding it to an interest mask or
// masking it out leaves the mask as it was.
std::uint32_t slot_bit(std::int32_t slot) {
    return slot >= 0 && slot < 32 ? 1u << slot : 0u;
}

}  // namespace

namespace {

constexpr const char* kActors = "GeneratorActorHost";
constexpr const char* kPrelogic = "GeneratorNetPrelogicHost";

// An entry counts only while its actor still answers the ID it was listed under; if the actor
// number now answers another ID, the entry is stale. Actor 0 is refused before the host is asked.
bool entry_resolves(const GeneratorActorHost& actors, const GeneratorListEntry& e) {
    return e.actor != 0 && host_slot(actors.actor_id, kActors, "actor_id")(e.actor) ==
                               static_cast<std::uint32_t>(e.key);
}

// Erases at most one notice, the first that names the actor and still resolves. A notice under a
// stale key is left alone.
void erase_pending_of(GeneratorState& g, const GeneratorActorHost& actors, std::uint32_t actor) {
    const auto p = std::find_if(g.pending_notices.begin(), g.pending_notices.end(),
                                [&](const GeneratorListEntry& e) {
                                    return e.actor == actor && entry_resolves(actors, e);
                                });
    if (p != g.pending_notices.end()) g.pending_notices.erase(p);
}

// The host may give no answer at all. `!answers_true` covers that case as well as a no, while
// `answers_false` needs an actual no, so the two are not interchangeable.
bool answers_true(const std::optional<bool>& answer) {
    return answer.has_value() && *answer;
}
bool answers_false(const std::optional<bool>& answer) {
    return answer.has_value() && !*answer;
}

// Puts the NPC out of the world: component 58 chooses which of the NPC
// object's two switches runs.
void switch_off(const GeneratorNetPrelogicHost& pre, std::uint32_t actor) {
    if (answers_true(host_slot(pre.component_58, kPrelogic, "component_58")(actor))) {
        host_slot(pre.deactivate_600, kPrelogic, "deactivate_600")(actor);
    } else {
        host_slot(pre.actor_24, kPrelogic, "actor_24")(actor);
    }
}

// The release of one tracked NPC at index i; the entry is erased.
void release_npc(GeneratorState& g, std::size_t i, const GeneratorActorHost& actors,
                 const GeneratorNetPrelogicHost& pre) {
    // Copied out because the entry is erased before the last calls need the actor. The caller must
    // not advance i afterwards, as the next entry has moved into its place.
    const std::uint32_t actor = g.spawned[i].actor;
    host_slot(pre.despawn_npc, kPrelogic, "despawn_npc")(actor);
    const std::uint8_t life = host_slot(actors.life_108, kActors, "life_108")(actor);
    // Gives the pulse back for an NPC let go in a life state other than 2 or 3: a count of 5
    // becomes 4. With `reset_pulse_when_idle` set the count is not touched here, since the tick
    // zeroes it as a whole.
    if (life != 2 && life != 3 && g.reset_pulse_when_idle == 0) --g.pulse_count;
    g.spawned.erase(g.spawned.begin() + static_cast<std::ptrdiff_t>(i));
    host_slot(actors.unregister_40b720, kActors, "unregister_40b720")(actor);
    host_slot(actors.script_drop_3d9f40, kActors, "script_drop_3d9f40")(actor);
    if (host_slot(actors.object_magic, kActors, "object_magic")(actor)) {
        host_slot(actors.release_3cb230, kActors, "release_3cb230")(actor);
    }
    host_slot(pre.prelogic_flush, kPrelogic, "prelogic_flush")();
}

// Brings the marks of the listed NPCs in line with the generator's owner. If this console owns it,
// NPCs whose component 5c answers true get mark 1; otherwise those whose component 58 answers true
// get mark 2. Other NPCs are passed over, and so is a generator that nobody claims.
void hand_over_npcs(GeneratorState& g, const GeneratorNetHost& host,
                    const GeneratorActorHost& actors, const GeneratorNetPrelogicHost& pre) {
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    if (!generator_net_slot(host.claimed_43ab20, "claimed_43ab20")(g.id)) return;
    const auto& owner_of = generator_net_slot(host.owner_439c70, "owner_439c70");
    const bool mine = local_slot(host) == owner_of(g.id);
    // Walks a copy, so a host call that changes `spawned` cannot upset the loop.
    for (const GeneratorListEntry& e : std::vector<GeneratorListEntry>(g.spawned)) {
        if (!entry_resolves(actors, e)) continue;
        const std::optional<bool> marked =
            mine ? host_slot(pre.component_5c, kPrelogic, "component_5c")(e.actor)
                 : host_slot(pre.component_58, kPrelogic, "component_58")(e.actor);
        if (!answers_true(marked)) continue;
        host_slot(pre.mark_npc, kPrelogic, "mark_npc")(e.actor, mine ? 1 : 2);
        host_slot(pre.prelogic_flush, kPrelogic, "prelogic_flush")();
        host_slot(pre.write_14, kPrelogic, "write_14")(e.actor, mine ? 1 : 0);
        host_slot(pre.set_owner_3fb4b0, kPrelogic, "set_owner_3fb4b0")(
            static_cast<std::uint32_t>(e.key), owner_of(g.id));
    }
}

// Offers the generator to the first interested client from a slot on;
// true when nobody takes it (its NPCs are then all released).
bool offer_to_client(GeneratorState& g, const GeneratorNetHost& host, std::int32_t start) {
    const auto& set_owner = generator_net_slot(host.set_owner_439d00, "set_owner_439d00");
    // The lowest slot wins, and it must pass three tests: its bit in the mask, the host's interest
    // check and a client player. With mask 6 and start 0, slot 0 is skipped and slot 1 is asked
    // before slot 2.
    for (std::int32_t slot = start; slot <= 3; ++slot) {
        if ((g.interest_mask & slot_bit(slot)) == 0) continue;
        if (generator_net_slot(host.interest_43aba0, "interest_43aba0")(g.id, slot) &&
            generator_net_slot(host.client_player_3fb8d0, "client_player_3fb8d0")(slot)) {
            set_owner(g.id, slot);
            return false;
        }
    }
    // Owner -1 leaves the generator without an owner, which a later tick sees in its `owner >= 0`
    // test.
    set_owner(g.id, -1);
    return true;
}

}  // namespace

// One network tick of a generator, in a fixed order: settle each listed NPC, hand over those that
// stay, keep or pass on the generator, align the NPCs' owners with it, then tidy the mask and the
// notices. The host's begin and end calls enclose the work.
void GeneratorWorld::tick_generator_network(GeneratorState& g, const GeneratorNetHost& host,
                                            const GeneratorActorHost& actors,
                                            const GeneratorNetPrelogicHost& pre) {
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    host_slot(pre.begin_436c00, kPrelogic, "begin_436c00")();
    const auto& owner_of = generator_net_slot(host.owner_439c70, "owner_439c70");
    // Read once, so the tests on `owner` below go by the owner at the start of the tick, even
    // after `offer_to_client` has set another.
    const std::int32_t owner = owner_of(g.id);
    const std::int32_t local = local_slot(host);
    const auto& activity = host_slot(actors.activity, kActors, "activity");
    const auto& controller_58 = host_slot(actors.controller_58, kActors, "controller_58");

    for (std::size_t i = 0; i < g.spawned.size();) {
        const GeneratorListEntry entry = g.spawned[i];
        if (!entry_resolves(actors, entry)) {
            // A stale entry is dropped with no teardown and no change to the pulse count. The
            // index stays, as the next entry moves into its place.
            g.spawned.erase(g.spawned.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const std::uint32_t actor = entry.actor;
        const auto key = static_cast<std::uint32_t>(entry.key);
        // Taken before the branches below erase notices. An NPC whose notice goes in this tick
        // still counts as pending, so its release waits for a later tick.
        const bool pending = std::any_of(
            g.pending_notices.begin(), g.pending_notices.end(), [&](const GeneratorListEntry& p) {
                return p.actor == actor && entry_resolves(actors, p);
            });
        bool release = false;
        if (owner >= 0) {
            if (pending) {
                // The spawn notice is held back until the NPC's own owner matches the generator's.
                // Until then it is dropped only when the controller gives a definite no.
                if (host_slot(pre.npc_owner_434440, kPrelogic, "npc_owner_434440")(key) == owner) {
                    host_slot(actors.spawned_msg, kActors, "spawned_msg")(actor);
                    erase_pending_of(g, actors, actor);
                    if (activity(actor)) {
                        host_slot(pre.set_active_4341f0, kPrelogic, "set_active_4341f0")(key);
                    }
                    host_slot(pre.prelogic_flush, kPrelogic, "prelogic_flush")();
                } else if (answers_false(controller_58(actor))) {
                    erase_pending_of(g, actors, actor);
                }
            }
            if (g.active()) {
                if (!activity(actor)) {
                    // An active generator wants its NPCs running. An inactive NPC is switched on
                    // when this answer is true; a no or a missing answer puts it up for release.
                    if (answers_true(controller_58(actor))) {
                        if (answers_true(
                                host_slot(pre.component_58, kPrelogic, "component_58")(actor))) {
                            host_slot(pre.virtual_5c, kPrelogic, "virtual_5c")(actor);
                        } else {
                            host_slot(pre.virtual_20, kPrelogic, "virtual_20")(actor);
                            // An actor whose word is already non-zero is not attached again, and a
                            // lookup that gives 0 attaches nothing.
                            if (host_slot(pre.word_3584, kPrelogic, "word_3584")(actor) == 0) {
                                const std::uint32_t v =
                                    host_slot(pre.resolve_3fbb10, kPrelogic, "resolve_3fbb10")(
                                        host_slot(pre.word_10, kPrelogic, "word_10")(actor));
                                if (v != 0) {
                                    host_slot(pre.attach_185970, kPrelogic, "attach_185970")(
                                        actor, v);
                                }
                            }
                        }
                    } else {
                        release = true;
                    }
                }
            } else if (activity(actor)) {
                // An idle generator first switches a running NPC off. Its release can follow on a
                // later tick, once `activity` answers false.
                switch_off(pre, actor);
            } else if (!pending && answers_false(controller_58(actor))) {
                release = true;
            }
        } else if (!pending) {
            // Reached when the generator has no owner. A pending NPC is then left as it is, notice
            // included.
            if (activity(actor)) switch_off(pre, actor);
            if (answers_true(host_slot(pre.component_58, kPrelogic, "component_58")(actor)) &&
                !host_slot(pre.npc_kept_4340c0, kPrelogic, "npc_kept_4340c0")(key)) {
                release = true;
            }
        }
        // Only the owner's peer lets its NPCs go.
        if (release && !pending && owner == local) {
            release_npc(g, i, actors, pre);
            continue;
        }
        ++i;
    }

    // Runs after the loop, so stale entries and NPCs just released are already off the list.
    hand_over_npcs(g, host, actors, pre);

    if (owner == local) {
        bool release_all = false;
        if (g.active()) {
            // The latch records that the generator was active while this console owned it. When it
            // goes idle, a set latch offers it from slot 0 on; with the latch clear, only the
            // hosting side of a network game, or a game without network, makes an offer. The latch
            // is cleared once another slot owns the generator.
            g.owner_latch = 1;
        } else if (g.owner_latch != 0) {
            release_all = offer_to_client(g, host, 0);
        } else if (host.network_game == 0 || host.hosting != 0) {
            // Slot 0 keeps the generator if the host's check for -1 answers true and bit 0 is set:
            // masks 1 and 5 have that bit, mask 4 does not. Slot 0 has then been weighed already,
            // so the offer below starts at slot 1.
            const bool slot0_keeps =
                generator_net_slot(host.interest_43aba0, "interest_43aba0")(g.id, -1) &&
                (g.interest_mask & 1u) != 0;
            if (!slot0_keeps) release_all = offer_to_client(g, host, 1);
        }
        if (release_all) {
            // The index moves only past unresolved entries, which are not torn down here;
            // `release_npc` erases the others in place. Each notice goes before its NPC, while the
            // entry still resolves.
            for (std::size_t i = 0; i < g.spawned.size();) {
                if (!entry_resolves(actors, g.spawned[i])) {
                    ++i;
                    continue;
                }
                erase_pending_of(g, actors, g.spawned[i].actor);
                release_npc(g, i, actors, pre);
            }
        }
    } else {
        g.owner_latch = 0;
    }

    const auto& claimed = generator_net_slot(host.claimed_43ab20, "claimed_43ab20");
    if ((host.network_game == 0 || host.hosting != 0) && claimed(g.id)) {
        // Checked in a pass of its own, so that the throw comes before any owner below is changed.
        for (const GeneratorListEntry& e : g.spawned) {
            if (!entry_resolves(actors, e)) {
                throw std::runtime_error("Generator " + std::to_string(g.id) +
                                         ": 0021fdb4 reads +c of a spawned node that does not "
                                         "resolve (null)");
            }
        }
        for (const GeneratorListEntry& e : g.spawned) {
            const auto key = static_cast<std::uint32_t>(e.key);
            const std::int32_t generator_owner = owner_of(g.id);
            // Owners are set only where they differ, so an NPC already in step causes no call.
            if (host_slot(pre.owner_3fb340, kPrelogic, "owner_3fb340")(key) != generator_owner) {
                host_slot(pre.set_owner_3fb4b0, kPrelogic, "set_owner_3fb4b0")(key,
                                                                             generator_owner);
            }
        }
    }
    // All three conditions must hold: a claim, or a single NPC still listed, keeps the count.
    if (g.reset_pulse_when_idle != 0 && !claimed(g.id) && g.spawned.empty()) g.pulse_count = 0;
    for (std::int32_t slot = 0; slot <= 3; ++slot) {
        if (!generator_net_slot(host.client_player_3fb8d0, "client_player_3fb8d0")(slot)) {
            // A slot without a client player loses its interest. With players in slots 0 and 1
            // only, 255 becomes 255 - 4 - 8 = 243; bits 4 to 7 lie outside this loop.
            g.interest_mask &= ~slot_bit(slot);
        }
    }
    host_slot(pre.end_436ba0, kPrelogic, "end_436ba0")();
    // With no NPC listed, the notices that remain are leftovers, including those under stale keys
    // that `erase_pending_of` passes over.
    if (g.spawned.empty()) g.pending_notices.clear();
}

// Slot -1 stands for everyone and sets the mask to 255; another slot adds only its own bit. The
// peers are told last, when owner and mask are settled.
void GeneratorWorld::enable_network(GeneratorState& g, const GeneratorNetHost& host,
                                    std::int32_t slot) {
    g.enabled = 1;
    if (host.network_game == 0) return;
    const std::int32_t local = local_slot(host);
    const auto& geninfo = generator_net_slot(host.geninfo_43b190, "geninfo_43b190");
    const auto& set_owner = generator_net_slot(host.set_owner_439d00, "set_owner_439d00");
    if (g.present == 0) {
        if (slot == -1) {
            // The generator is not present here, so it goes to the nearest player, or to -1 when
            // there is none. If the nearest is this console, the owner is left unchanged.
            const std::int32_t nearest = nearest_slot(host, g.id).value_or(-1);
            if (nearest != local) {
                geninfo();
                set_owner(g.id, nearest);
            }
            g.interest_mask = 255;
        } else {
            g.interest_mask |= slot_bit(slot);
        }
    } else {
        geninfo();
        if (slot == -1) {
            // Present here, so without a nearest player the ownership falls to this console and
            // not to -1.
            set_owner(g.id, nearest_slot(host, g.id).value_or(local));
        } else if (slot == local && g.interest_mask == 0) {
            set_owner(g.id, local);
        }
        generator_net_slot(host.set_interest_43a420, "set_interest_43a420")(g.id);
        // Written after the `interest_mask == 0` test above; an earlier write would hide that this
        // is the first interest and ownership would not be taken.
        g.interest_mask = slot == -1 ? 255u : (g.interest_mask | slot_bit(slot));
    }
    generator_net_slot(host.send_enable_3ff930, "send_enable_3ff930")(g.id, slot);
}

// Withdraws one slot's interest and turns the generator off only when no bit is left. Mask 6
// without slot 1 is 4, so it stays enabled; without slot 2 as well it is 0. In a network game the
// peers are told either way.
void GeneratorWorld::disable_network(GeneratorState& g, const GeneratorNetHost& host,
                                     std::int32_t slot) {
    if (host.network_game == 0) {
        g.enabled = 0;
        return;
    }
    if (slot >= 0) g.interest_mask &= ~slot_bit(slot);
    // Slot -1 withdraws no one's interest: a generator other players still
    // want stays enabled here while the peers are told.
    if (g.interest_mask == 0) {
        generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
        generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
        g.enabled = 0;
    }
    generator_net_slot(host.send_disable_3ff650, "send_disable_3ff650")(g.id, slot);
}

void GeneratorWorld::enter_zone_network(GeneratorState& g, const GeneratorNetHost& host) {
    if (g.enabled == 0) return;
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    const std::int32_t local = local_slot(host);
    // This console takes the generator only if its own slot has interest and nobody has claimed it
    // yet, so entering a zone does not take it from another owner.
    if ((g.interest_mask & slot_bit(local)) != 0 &&
        !generator_net_slot(host.claimed_43ab20, "claimed_43ab20")(g.id)) {
        generator_net_slot(host.set_owner_439d00, "set_owner_439d00")(g.id, local);
    }
    generator_net_slot(host.set_interest_43a420, "set_interest_43a420")(g.id);
}

void GeneratorWorld::leave_zone_network(GeneratorState& g, const GeneratorNetHost& host) {
    // Cleared before the network test, so it also takes effect outside a network game.
    g.present = 0;
    if (host.network_game == 0) return;
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
}

// Differs from `leave_zone_network` in two ways: `present` stays set during the host calls, and
// there is no test for a network game, so the host functions are used in every case.
void GeneratorWorld::leave_zone_network_late(GeneratorState& g, const GeneratorNetHost& host) {
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
    g.present = 0;
}

void GeneratorWorld::leave_zone_network_forced(GeneratorState& g, const GeneratorNetHost& host,
                                               bool forced, const Despawn& despawn) {
    // The plain zone exit runs first and in any game, with the caller's `despawn`; the network
    // part follows only in a network game.
    leave_zone(g, forced, despawn);
    if (host.network_game == 0) return;
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
    g.present = 0;
}

// Applies an enable order from a peer without sending anything on, unlike `enable_network`.
// Ownership is taken only when the generator is present, the order names this console's slot and
// nobody had interest before, so the mask is updated last.
void GeneratorWorld::peer_enable(GeneratorState& g, const GeneratorNetHost& host,
                                 std::int32_t slot) {
    g.enabled = 1;
    if (g.present != 0) {
        generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
        const std::int32_t local = local_slot(host);
        if (slot == local && g.interest_mask == 0) {
            generator_net_slot(host.set_owner_439d00, "set_owner_439d00")(g.id, local);
        }
        generator_net_slot(host.set_interest_43a420, "set_interest_43a420")(g.id);
    }
    g.interest_mask = slot == -1 ? 255u : (g.interest_mask | slot_bit(slot));
}

// Slot -1 drops every interest at once, whereas `disable_network` leaves the mask alone for it.
// For a single slot, mask 6 without slot 1 gives 4 and the generator stays on.
void GeneratorWorld::peer_disable(GeneratorState& g, const GeneratorNetHost& host,
                                  std::int32_t slot) {
    if (slot == -1) {
        g.interest_mask = 0;
    } else {
        g.interest_mask &= ~slot_bit(slot);
        if (g.interest_mask != 0) return;
    }
    generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
    g.enabled = 0;
    generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
}

// Routes an order by this console's role. Outside a network game only the flag changes. A console
// that is not hosting just applies the order; the hosting one takes the paths that also tell the
// peers.
void GeneratorWorld::activation_message_network(GeneratorState& g, const GeneratorNetHost& host,
                                                bool enable, std::int32_t slot) {
    if (host.network_game == 0) {
        g.enabled = enable ? 1 : 0;
        return;
    }
    if (host.hosting == 0) {
        if (enable) {
            peer_enable(g, host, slot);
        } else {
            peer_disable(g, host, slot);
        }
        return;
    }
    if (enable) {
        enable_network(g, host, slot);
    } else {
        disable_network(g, host, slot);
    }
}

void GeneratorWorld::run_network_constructor_tail(GeneratorState& g, const GeneratorNetHost& host,
                                                  std::optional<std::int32_t>& spawn_stamp) {
    g.owner_latch = 0;
    // A generator that starts enabled counts as wanted by everyone, one that starts disabled by
    // nobody.
    g.interest_mask = g.enabled != 0 ? 255u : 0u;
    const std::optional<std::int32_t> value =
        generator_net_slot(host.session_host_2ebba0, "session_host_2ebba0")();
    if (!value) {
        throw std::runtime_error("Generator " + std::to_string(g.id) +
                                 ": 002ebba0 did not write its out word (0022237c reads the "
                                 "stack)");
    }
    generator_net_slot(host.netmap_insert_3fb650, "netmap_insert_3fb650")(g.id, *value);
    if (host.hosting != 0) {
        generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
        generator_net_slot(host.add_4398e0, "add_4398e0")(g.id, -1);
    }
    // The stamp lies 250 clock units ahead: a clock of 1000 gives 1250. It is set last, so a throw
    // above leaves the caller's stamp as it was.
    spawn_stamp = generator_net_slot(host.clock_42b1a0, "clock_42b1a0")() + 250;
}

// Makes the NPC that another console spawned and enters it in this generator's lists. The actor is
// created, registered and given its key before the activation, NetMap and placement calls, which
// all work on that actor.
void GeneratorWorld::receive_spawn(GeneratorState& g, const GeneratorSpawnMessage& message,
                                   const GeneratorSpawnReceiveHost& host,
                                   const GeneratorNetHost& net) {
    // Each host function is checked only when it is reached, so one on a path not taken may stay
    // empty.
    const auto need = [&](const auto& slot, const char* name) -> const auto& {
        if (!slot) {
            throw std::runtime_error("Generator " + std::to_string(g.id) +
                                     ": 0021e0c0 host function not supplied: " + name);
        }
        return slot;
    };
    const std::uint32_t actor = need(host.create, "create")(message);
    if (actor == 0) {
        throw std::runtime_error("Generator " + std::to_string(g.id) +
                                 ": 0021e0c0 with a null actor is not modelled");
    }
    need(host.register_actor, "register_actor")(actor);
    need(host.set_key_185940, "set_key_185940")(actor, message.key);
    // An empty function is skipped here, not refused as in the other network operations.
    if (net.geninfo_43b190) net.geninfo_43b190();
    // Asks the host at each use, so the answer reflects the calls made in between.
    const auto owner = [&] { return generator_net_slot(net.owner_439c70, "owner_439c70")(g.id); };
    if (g.active()) {
        need(host.activate_20, "activate_20")(actor);
        ++g.pulse_count;
    } else {
        // An idle generator counts the NPC only with this flag set; an active one counts each NPC
        // it receives.
        if (g.reset_pulse_when_idle != 0) ++g.pulse_count;
        need(host.remote_controller, "remote_controller")(actor);
        need(host.netmap_insert_3fb650, "netmap_insert_3fb650")(actor, owner());
    }
    if (net.network_game == 0 || net.hosting != 0) {
        if (net.geninfo_43b190) net.geninfo_43b190();
        need(host.npc_info_merge_434600, "npc_info_merge_434600")(actor, owner());
    }
    need(host.place_msg, "place_msg")(actor);
    need(host.attach_185970, "attach_185970")(actor);
    need(host.mark_remote, "mark_remote")(actor);
    const auto& actor_id = need(host.actor_id, "actor_id");
    // Both lists take the ID the actor answers now, after its key was set, because
    // `entry_resolves` later compares the entry with that answer.
    g.spawned.push_back({actor, static_cast<std::int32_t>(actor_id(actor))});
    g.pending_notices.push_back({actor, static_cast<std::int32_t>(actor_id(actor))});
    // A received spawn also restarts the timer and marks the present node cursor as the last one
    // used.
    g.timer = 0;
    g.last_spawn_cursor = g.node_cursor;
}

// Tears down an NPC on a peer's order. The switch-off and the final clean-up run for whatever
// actor is given; the lists and the pulse count change only if this generator lists it, and the
// result tells which it was.
bool GeneratorWorld::despawn_by_message(GeneratorState& g, std::uint32_t actor,
                                        const GeneratorActorHost& actors,
                                        const GeneratorNetPrelogicHost& pre) {
    const auto need = [&](const auto& slot, const char* name) -> const auto& {
        if (!slot) {
            throw std::runtime_error("Generator " + std::to_string(g.id) +
                                     ": 002216c8 host function not supplied: " + name);
        }
        return slot;
    };
    if (answers_true(need(pre.component_58, "component_58")(actor))) {
        need(pre.deactivate_600, "deactivate_600")(actor);
    } else {
        need(pre.actor_24, "actor_24")(actor);
    }
    const auto& actor_id = need(actors.actor_id, "actor_id");
    const auto found = std::find_if(g.spawned.begin(), g.spawned.end(), [&](const GeneratorListEntry& e) {
        return e.actor == actor && e.actor != 0 && actor_id(e.actor) == static_cast<std::uint32_t>(e.key);
    });
    const bool was_ours = found != g.spawned.end();
    if (was_ours) {
        // Only `pending_notices` is changed here, so the iterator `found` stays valid for the
        // erase from `spawned` below.
        const auto pending = std::find_if(
            g.pending_notices.begin(), g.pending_notices.end(), [&](const GeneratorListEntry& e) {
                return e.actor == actor && actor_id(e.actor) == static_cast<std::uint32_t>(e.key);
            });
        if (pending != g.pending_notices.end()) g.pending_notices.erase(pending);
        const std::uint8_t life = need(actors.life_108, "life_108")(actor);
        // The same condition as in `release_npc`, with the life state read before the actor is
        // unregistered.
        if (life != 2 && life != 3 && g.reset_pulse_when_idle == 0) --g.pulse_count;
        g.spawned.erase(found);
    }
    need(actors.unregister_40b720, "unregister_40b720")(actor);
    need(actors.script_drop_3d9f40, "script_drop_3d9f40")(actor);
    if (need(actors.object_magic, "object_magic")(actor)) {
        need(actors.release_3cb230, "release_3cb230")(actor);
    }
    return was_ours;
}

// The one way out for GeneratorData. Types 0, 1 and 2 from the senders below must match the cases
// of `apply_generator_data`. Outside a network game the call ends before the host function is
// needed.
void GeneratorWorld::send_generator_data(const GeneratorState& g, const GeneratorNetHost& host,
                                         std::uint8_t type, std::int32_t value) {
    if (host.network_game == 0) return;
    if (!host.send_data_3c9420) {
        throw std::runtime_error("Generator " + std::to_string(g.id) +
                                 ": the GeneratorData send 003c9420 is not hosted");
    }
    host.send_data_3c9420(g.id, type, value);
}

void GeneratorWorld::send_pause(const GeneratorState& g, const GeneratorNetHost& host) {
    send_generator_data(g, host, 0, g.paused);
}

void GeneratorWorld::send_reset_pulse(const GeneratorState& g, const GeneratorNetHost& host) {
    // The receiver does not read the value of type 2, so 0 only fills the place.
    send_generator_data(g, host, 2, 0);
}

void GeneratorWorld::send_min_spawn_distance(const GeneratorState& g,
                                             const GeneratorNetHost& host) {
    // Tested here as well, so that a NaN distance throws only in a network game.
    if (host.network_game == 0) return;
    if (std::isnan(g.min_spawn_distance_sq)) {
        throw std::runtime_error(
            "SetMinSpawnDistance: cvt.w.s of a NaN (ZH FPU semantics not hosted)");
    }
    // The squared distance goes out as an integer, so the receiver gets a whole number: 2500
    // arrives as 2500.0f, and a fraction is not carried over.
    send_generator_data(g, host, 1, cvt_w_s(g.min_spawn_distance_sq));
}

bool GeneratorWorld::apply_generator_data(GeneratorState& g, std::uint32_t type,
                                          std::int32_t value, std::uint32_t& word,
                                          std::uint32_t stored) {
    // Only the low byte chooses, so 0x101 acts as type 1. An unknown type changes nothing, and the
    // result is still true.
    switch (type & 0xFFu) {
        case 0: g.paused = value != 0 ? 1 : 0; break;
        case 1: g.min_spawn_distance_sq = static_cast<float>(value); break;
        case 2: g.pulse_count = 0; break;
        case 3:
            // Type 3 does not use `value` or the generator: it brings the caller's `word` to
            // `stored`, and writes nothing when they are already equal.
            if (word != stored) word = stored;
            break;
        default: break;
    }
    return true;
}

}  // namespace tovik
