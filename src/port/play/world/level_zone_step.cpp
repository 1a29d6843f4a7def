/*
 * Turns the movement of the player and its partners into presence changes for the level's objects.
 * A step moves the player's zone view to the player's position, adds changes left by a teleport,
 * and then adds those for partners who are on their own. The joined list goes to each kind of
 * object in a fixed order. State lives in the LevelZoneWorld: the player's view, one view per
 * partner slot, and the `pending` list that links a teleport to the next step. Without a tracker
 * the steps and the teleport do nothing.
 */
#include "level_zone_step.h"

#include <ostream>
#include <string>

#include "actor_world.h"
#include "level_zone_hooks.h"
#include "play_particle_state.h"
#include "play_accessors.h"
#include "solo_actor_simulation.h"
#include "zone_presence.h"

namespace tovik::play {

namespace {

// Takes over what follow_player_teleport parked and clears it, so a parked change is applied in
// one step and not repeated in the next.
ZonePresenceChanges player_zone_changes(LevelZoneWorld& world) {
    const auto position = anchor_position(world.actors->actor(world.player));
    ZonePresenceChanges changes =
        world.tracker->update(world.view, {position[0], position[1], position[2]});
    changes.insert(changes.end(), world.pending.begin(), world.pending.end());
    world.pending.clear();
    return changes;
}

// Slots are numbered from 1 in the trace and the first goes without a number: slot 0 prints "Coop
// partner", slot 1 "Coop partner 2".
void write_partner_zone_tag(std::size_t slot, std::uint32_t frame, std::ostream& out) {
    out << "Coop partner";
    if (slot > 0) out << ' ' << slot + 1;
    out << " (port-only) zone at frame " << frame << ": ";
}

// Each partner's own view follows it; the zones of those on their own are
// kept present in the player's view.
ZonePresenceChanges partner_zone_changes(LevelZoneWorld& world, std::uint32_t frame, std::ostream& out) {
    const std::vector<std::optional<ZonePartner>> partners = world.partners();
    // Grows but never shrinks, so a slot keeps its view and its last reported state while its
    // partner is missing.
    if (world.partner_views.size() < partners.size()) world.partner_views.resize(partners.size());
    std::vector<std::uint32_t> kept;
    for (std::size_t slot = 0; slot < partners.size(); ++slot) {
        if (!partners[slot]) continue;
        const ZonePartner& partner = *partners[slot];
        // A partner that is gone adds no keys to `kept`, so its zones drop out of this step's
        // list.
        if (partner.actor >= world.actors->size() || world.actors->deleted(partner.actor)) continue;
        std::optional<PartnerZoneView>& own = world.partner_views[slot];
        // A new view starts as a copy of the tracker's own and as following, so a partner first
        // seen on its own is reported below.
        if (!own) own = PartnerZoneView{world.tracker->view(), false};
        const std::int64_t before = own->view.current;
        const auto position = anchor_position(world.actors->actor(partner.actor));
        // The returned changes are dropped on purpose: a partner's view switches no objects
        // itself, and just its active members are used. It is updated while the partner follows
        // too, so it is current when the partner goes off on its own.
        world.tracker->update(own->view, {position[0], position[1], position[2]});
        // Entering a zone is traced, leaving all zones is not: `current` going from 3 to 7 prints
        // a line, from 3 to -1 prints none.
        if (own->view.current != before && own->view.current >= 0) {
            const TerrainZone& zone = world.tracker->zones().at(static_cast<std::size_t>(own->view.current));
            write_partner_zone_tag(slot, frame, out);
            out << "terrain " << zone.key << " (" << own->view.active.size() << " members kept present)\n";
        }
        if (partner.on_its_own != own->on_its_own) {
            own->on_its_own = partner.on_its_own;
            write_partner_zone_tag(slot, frame, out);
            out << (partner.on_its_own ? "on its own: its zones are kept present" : "following: the player's zones")
                << "\n";
        }
        if (partner.on_its_own) kept.insert(kept.end(), own->view.active.begin(), own->view.active.end());
    }
    // Passes the complete list for this step, even when it is empty, and not just the keys that
    // are new. Partners in the same zone can put a key in it twice.
    return partner_zone_requests(world.view, std::move(kept));
}

// The zone report of one list of changes: the player's terrain zone and
// what the changes switch among the level's objects.
void report_zone_changes(const LevelZoneWorld& world, const ZonePresenceChanges& changes,
                         const std::string& tag, std::ostream& out) {
    if (changes.empty()) return;
    ZoneActivation activation;
    // A negative `current` means the player is in no zone, and the report then names none.
    if (world.view.current >= 0)
        activation.zone = world.tracker->zones().at(static_cast<std::size_t>(world.view.current)).key;
    activation.entries.reserve(changes.size());
    for (const ZoneChange& change : changes)
        activation.entries.push_back({change.object, change.present != 0, change.forced != 0});
    print_zone_activation_report(activation, world.report, tag, out);
}

}  // namespace

void run_zone_presence_step(LevelZoneWorld& world, std::ostream& out) {
    if (world.tracker == nullptr) return;
    const ZonePresenceChanges changes = player_zone_changes(world);
    report_zone_changes(world, changes, "at level start", out);
    apply_zone_changes(changes, world, out);
}

void run_zone_presence_step(LevelZoneWorld& world, std::uint32_t frame, std::ostream& out) {
    if (world.tracker == nullptr) return;
    // The player's view is brought up to date first, because the partners' keys are then forced on
    // that same view.
    ZonePresenceChanges changes = player_zone_changes(world);
    if (world.partners) {
        const ZonePresenceChanges kept = partner_zone_changes(world, frame, out);
        report_zone_changes(world, kept, "for the CPU partners' zones at frame " + std::to_string(frame), out);
        // Partner changes go last, so they are applied after the player's when both lists name an
        // object. The report that follows covers the joined list.
        changes.insert(changes.end(), kept.begin(), kept.end());
    }
    report_zone_changes(world, changes, "at frame " + std::to_string(frame), out);
    apply_zone_changes(changes, world, out);
}

// The changes are marked as forced, which tells them apart in the report.
ZonePresenceChanges partner_zone_requests(ZoneView& view, std::vector<std::uint32_t> keys) {
    ZonePresenceChanges changes;
    for (const ZoneForcedChange& change : ZoneTracker::set_forced(view, std::move(keys)))
        changes.push_back({change.key, change.on, 1});
    return changes;
}

// The view moves to the new position at once, but the objects are switched by the next presence
// step. Several teleports before that step add up in `pending` in call order.
void follow_player_teleport(LevelZoneWorld& world) {
    if (world.tracker == nullptr) return;
    const auto position = anchor_position(world.actors->actor(world.player));
    const ZonePresenceChanges changes =
        world.tracker->update(world.view, {position[0], position[1], position[2]});
    world.pending.insert(world.pending.end(), changes.begin(), changes.end());
}

void apply_zone_changes(const ZonePresenceChanges& changes, LevelZoneWorld& world,
                        std::ostream& out) {
    if (changes.empty()) return;
    if (world.generators != nullptr)
        apply_generator_zone_requests(changes, *world.generators, world.despawn);
    apply_to_sound_objects(changes, world.sound_objects, out);
    apply_to_crates(changes, world.combat, out);
    apply_to_throws(changes, world.combat);
    if (world.lights != nullptr) apply_to_lights(changes, *world.lights);
    // The event objects and the PLR particle placements, each change in turn.
    if (world.particles != nullptr) {
        // With particles, the event objects are reached through apply_zone_presence, so one change
        // is finished on both kinds before the next begins. The else branch serves levels without
        // particles, and the event objects are never switched twice.
        std::vector<ZonePresenceRequest> requests;
        requests.reserve(changes.size());
        for (const ZoneChange& change : changes) requests.push_back({change.object, change.present});
        apply_zone_presence(requests, world.particles->plr, world.particles->world, world.ni_world, out);
    } else if (world.ni_world != nullptr) {
        apply_to_event_objects(changes, *world.ni_world, out);
    }
}

}  // namespace tovik::play
