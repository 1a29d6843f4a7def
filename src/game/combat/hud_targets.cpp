/*
 * Keeps the list of tracked HUD entries and tells the host's sinks of every marker added, removed
 * or updated. refresh_hud_targets decides from the targeting candidates which actors enter or
 * leave the list, and update_hud_targets walks the list, erases entries that no longer resolve and
 * sends the current level and progress. Both go through erase_entry or send, so the marker sink
 * and the sprite sink get the same events in the same order. The hostile and reported lists are
 * rebuilt by each update.
 */
#include "hud_targets.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

// Checked at the point of use, so a host may leave out a function as long as no path that needs it
// is taken. The result refers to the host's own callback and is valid only as long as that is.
template <class Callback>
const Callback& need(const Callback& callback, std::string_view name) {
    if (!callback)
        throw std::runtime_error("HUD targets: host function not supplied: " + std::string(name));
    return callback;
}

// Either sink may be empty. The radar key is checked only when a sprite sink is set, because the
// conversion that throws runs only then.
void send(const HudTargetsHost& host, const HudTargetMarker& event) {
    if (host.marker_sink) host.marker_sink(event);
    if (host.sprite_sink) host.sprite_sink(hud_sprite_event(event));
}

HudTargetMarker add_event(const TrackedTarget& entry) {
    return {HudMarkerEvent::add, entry.marker, entry.id, entry.hostile, entry.kind, 0, 0.0f};
}

HudTargetMarker remove_event(const TrackedTarget& entry) {
    HudTargetMarker event;
    event.kind = HudMarkerEvent::remove;
    event.marker = entry.marker;
    event.id = entry.id;
    return event;
}

void update(const HudTargetsHost& host, const TrackedTarget& entry, std::uint8_t level,
            float progress) {
    HudTargetMarker event;
    event.kind = HudMarkerEvent::update;
    event.marker = entry.marker;
    event.id = entry.id;
    event.level = level;
    event.progress = progress;
    send(host, event);
}

// Takes the entry out of the reported list, tells the HUD and erases it.
void erase_entry(HudTargets& targets, std::size_t index, const HudTargetsHost& host) {
    const TrackedTarget entry = targets.entries[index];
    // A removal between two updates must also take the marker out of the list the last update
    // built.
    std::erase(targets.reported, entry.marker);
    send(host, remove_event(entry));
    targets.entries.erase(targets.entries.begin() + static_cast<std::ptrdiff_t>(index));
}

bool reference_kind(std::int32_t kind) {
    return kind == kHudFollowsReference || kind == kHudReportedOnly;
}

}  // namespace

// The marker number must lie in 0 up to the key base, exclusive, or this throws; marker 3 gets the
// key base plus 3. Add, remove and update become operations 0, 1 and 2.
HudSpriteEvent hud_sprite_event(const HudTargetMarker& marker) {
    if (marker.marker < 0 || static_cast<std::uint32_t>(marker.marker) >= kHudTargetSpriteKeyBase)
        throw std::runtime_error("HUD targets: marker " + std::to_string(marker.marker) +
                                 " has no radar key");
    HudSpriteEvent event;
    event.operation = marker.kind == HudMarkerEvent::add      ? 0
                      : marker.kind == HudMarkerEvent::remove ? 1
                                                              : 2;
    event.key = kHudTargetSpriteKeyBase + static_cast<std::uint32_t>(marker.marker);
    event.value = static_cast<std::uint32_t>(marker.id);
    event.colour_type = marker.level;
    event.level = marker.progress;
    return event;
}

bool hud_target_live(const HudTargetsHost& host, std::uint64_t object) {
    return root_live(need(host.root_bytes, "root_bytes")(object));
}

// Returns false without using up a marker number when the identity is already tracked as an actor,
// does not resolve, or has no controller. With blip set the controller is not asked for;
// update_hud_targets then keeps such an entry but sends no update for it.
bool HudTargets::add(std::int32_t identity, bool blip, const HudTargetsHost& host) {
    for (const TrackedTarget& entry : entries)
        if (entry.kind == kHudTrackedActor && entry.id == identity) return false;
    const std::uint64_t object = need(host.find, "find")(identity);
    if (object == 0) return false;
    if (!blip && !need(host.has_controller, "has_controller")(object)) return false;
    TrackedTarget entry;
    entry.id = identity;
    entry.hostile = need(host.enemy, "enemy")(host.player, object) ? 1 : 0;
    entry.marker = next_marker++;
    entries.push_back(entry);
    send(host, add_event(entry));
    if (host.added_sink) host.added_sink(entry);
    return true;
}

// An identity can stand in the list both as an actor and as a reference kind, so kinds_1_2 picks
// which of the two goes. At most one entry is erased per call.
bool HudTargets::remove(std::int32_t identity, bool kinds_1_2, const HudTargetsHost& host) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].id == identity && reference_kind(entries[k].kind) == kinds_1_2) {
            erase_entry(*this, k, host);
            return true;
        }
    }
    return false;
}

// Returns how many drops hit the current target while its lock was shown. Candidates whose stored
// id no longer matches their object are skipped, as is the player.
std::int32_t refresh_hud_targets(HudTargets& targets, const std::vector<TargetRef>& candidates,
                                 std::uint64_t player, TargetingState& state, LockState& lock,
                                 const HudTargetsHost& host) {
    const auto& object_id = need(host.object_id, "object_id");
    const auto valid = [&](const TargetRef& ref) {
        return ref.object != 0 && object_id(ref.object) == ref.id;
    };
    std::int32_t lost_shown = 0;
    const auto drop = [&](const TargetRef& target) {
        // The lock and subtarget are reset only if the dropped actor is the current target; other
        // candidates just lose their entry.
        if (valid(state.target) && state.target.object == target.object) {
            state.subtarget = -1;
            lock.lock = {};
            lock.dropped = 1;
            if ((state.status & kTargetLockShown) != 0) ++lost_shown;
        }
        targets.remove(target.id, false, host);
    };

    for (const TargetRef& candidate : candidates) {
        if (!valid(candidate) || candidate.object == player) continue;
        if (need(host.player_controlled, "player_controlled")(candidate.object)) {
            targets.add(candidate.id, false, host);
            continue;
        }
        // Read again for each candidate, because an earlier drop may have cleared the lock.
        const std::uint64_t locked = valid(lock.lock) ? lock.lock.object : 0;
        const std::uint8_t kind = need(host.kind_c4, "kind_c4")(candidate.object);
        // For a candidate that is not locked, kind 0 drops it, kind 2 goes on to the live test,
        // and any other value leaves the list as it is. A locked one takes the live test whatever
        // its kind.
        if (candidate.object != locked && kind != 2) {
            if (kind == 0) drop(candidate);
        } else if (hud_target_live(host, candidate.object)) {
            targets.add(candidate.id, false, host);
        } else {
            drop(candidate);
        }
    }
    return lost_shown;
}

// Returns the highest threat progress among the hostile actors that are not blocked, or 0 when
// there is none.
float update_hud_targets(HudTargets& targets, const HudTargetsHost& host) {
    targets.hostile.clear();
    targets.reported.clear();
    float best = 0.0f;
    std::size_t k = 0;
    while (k < targets.entries.size()) {
        TrackedTarget& entry = targets.entries[k];
        const std::uint64_t actor = need(host.find, "find")(entry.id);
        if (actor == 0) {
            erase_entry(targets, k, host);
            // The erase moved the next entry into slot k, so k stays; advancing would skip that
            // entry. The entry reference is also no longer valid here.
            continue;
        }
        if (entry.kind == kHudFollowsReference) {
            // The stored identity is compared as well, so a reference whose object now answers
            // with another identity is dropped.
            if (entry.object == 0 ||
                need(host.object_id, "object_id")(entry.object) != entry.object_identity) {
                erase_entry(targets, k, host);
                continue;
            }
        } else if (entry.kind == kHudReportedOnly) {
            targets.reported.push_back(entry.marker);
        } else if (need(host.has_controller, "has_controller")(actor)) {
            if (!hud_target_live(host, actor)) {
                erase_entry(targets, k, host);
                continue;
            }
            if (need(host.player_controlled, "player_controlled")(actor)) {
                update(host, entry, kHudPlayer, 0.0f);
            } else {
                const auto& enemy = need(host.enemy, "enemy");
                // Hostility in either direction counts here, while add asks only whether the actor
                // is the player's enemy, so a marker may change colour on its first update.
                const std::uint8_t hostile =
                    enemy(host.player, actor) || enemy(actor, host.player) ? 1 : 0;
                if (hostile != entry.hostile) {
                    // The marker reappears in its new colour.
                    send(host, remove_event(entry));
                    entry.hostile = hostile;
                    send(host, add_event(entry));
                }
                if (hostile == 0) {
                    update(host, entry, kHudNotHostile, 0.0f);
                } else {
                    // A blocked hostile shows no progress and leaves the returned maximum alone,
                    // but still joins the hostile list below.
                    if (need(host.blocker, "blocker")(actor) != 0) {
                        update(host, entry, kHudHiddenHostile, 0.0f);
                    } else {
                        float progress = 0.0f;
                        if (hud_target_live(host, actor) &&
                            need(host.kind_c4, "kind_c4")(actor) == 2) {
                            // An empty answer leaves the progress at 0.
                            if (const std::optional<float> threat =
                                    need(host.threat_progress, "threat_progress")(actor))
                                progress = *threat;
                        }
                        best = std::max(best, progress);
                        update(host, entry, kHudSeenHostile, progress);
                    }
                    targets.hostile.push_back({actor, entry.id});
                }
            }
        }
        ++k;
    }
    return best;
}

}  // namespace tovik
