// aim, hunt and clear with tolerance 0: the pilot picks the nearest
// qualifying actor it can see, turns toward it, locks on through the HUD (R1)
// and fires from the lock until the command's end rule holds.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "actor_world.h"
#include "combat_play.h"
#include "level_frame_loop.h"
#include "pilot_step.h"
#include "player_camera.h"
#include "solo_actor_simulation.h"
#include "world_los.h"

namespace tovik::play {
namespace {

constexpr float kDegrees = 57.29578f;
constexpr std::int32_t kHeadNode = 14;

// The slot indexes both the actor world and the object ID list, and is used only within the call
// that found it.
struct AimCandidate {
    std::size_t slot = 0;
    std::uint32_t id = 0;
    float distance = 0.0f;
};

struct AimCommand {
    bool clear = false;
    bool hunt = false;
    bool lock_mode = false;
    std::uint32_t limit = 0;
    float reach = 0.0f;  // hunt: the walk distance; clear: the radius
    std::vector<std::uint32_t> listed;
    std::vector<std::uint32_t> protected_ids;
    std::uint32_t cover_presses = 0;
};

// Missing numbers read as 0, so an omitted second number selects lock mode. A negative limit
// becomes 0, which ends the command on its first call.
AimCommand read_aim_command(const PilotCommand& command) {
    AimCommand a;
    a.clear = command.name == "clear";
    a.hunt = command.name == "hunt";
    const auto number = [&](std::size_t i) { return i < command.numbers.size() ? command.numbers[i] : 0.0f; };
    a.limit = static_cast<std::uint32_t>(std::max(0.0f, number(0)));
    a.lock_mode = number(1) == 0.0f;
    a.reach = a.clear || a.hunt ? number(3) : 0.0f;
    // The IDs start at index 3 for aim and 4 for hunt and clear. The sign sorts them: -12 protects
    // actor 12, while 12 lists it as a target.
    for (std::size_t i = command.name == "aim" ? 3 : 4; i < command.ids.size(); ++i) {
        const double id = command.ids[i];
        if (id < 0.0) {
            a.protected_ids.push_back(static_cast<std::uint32_t>(-id));
        } else {
            a.listed.push_back(static_cast<std::uint32_t>(id));
        }
    }
    // Zero presses, possible only for aim and hunt, turns the cover probe off.
    a.cover_presses = a.clear ? 20u : command.c;
    return a;
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

float flat_distance(const Float4& a, const Float4& b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// The head-to-head sight line through the level's collision: hidden when
// the segment stops more than 1.0 short of the target's head.
bool hidden_from(const NpcLosWorld* los, const Float4& from, const Float4& to) {
    // Without collision data nothing counts as hidden.
    if (los == nullptr) return false;
    WorldLosQuery query;
    query.from = {from[0], from[1], from[2], 1.0f};
    query.delta = {to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0f};
    query.required_material = 0;
    query.excluded_material = 144;
    const WorldLosHit hit = world_los_query(*los, query);
    if (hit.hit == 0) return false;
    // The tolerance lets a hit right at the head count as seen: a ray stopping 0.5 short leaves
    // the target visible, one stopping 3 short hides it.
    return std::hypot(to[0] - hit.point[0], to[1] - hit.point[1], to[2] - hit.point[2]) > 1.0f;
}

// The errors (degrees) from the camera's view direction to `point`: yaw
// within -180 .. 180 and the difference of elevations.
std::array<float, 2> camera_errors(const PlayerCamera* camera, const Float4& point) {
    if (camera == nullptr) return {0.0f, 0.0f};
    const Float4& forward = camera->camera_matrix[1];
    const Float4& eye = camera->camera_matrix[3];
    const float dx = point[0] - eye[0];
    const float dy = point[1] - eye[1];
    const float dz = point[2] - eye[2];
    // Yaw is 0 along +y and grows toward -x. The remainder takes the short way round: a target at
    // 170 degrees seen from a view at -170 gives -20, not 340.
    const float yaw = std::remainder(std::atan2(-dx, dy) - std::atan2(-forward[0], forward[1]), 2.0f * 3.14159265f);
    const float pitch = std::atan2(dz, std::hypot(dx, dy)) - std::atan2(forward[2], std::hypot(forward[0], forward[1]));
    return {yaw * kDegrees, pitch * kDegrees};
}

// The press counts against the target's health plus armour: the same value
// after the cover-press count of presses puts it behind cover.
void probe_cover(PilotState::Aim& s, const AimCommand& a, std::uint32_t id, SoloActorSimulation& target,
                 const Float4& player, std::uint32_t frame, std::ostream& out) {
    if (a.cover_presses == 0) return;
    const ActorHealth& health = target.health();
    const float value = health.hit_points + static_cast<float>(health.armour);
    // A new target or any change in the value, up or down, restarts the count, and the current
    // press is then counted as the first. With a count of 3, presses finding 100, 90, 90, 90 reach
    // the verdict on the fourth.
    if (s.probed != static_cast<std::int64_t>(id) || s.probed_value != value) {
        s.probed = id;
        s.probed_value = value;
        s.probe_presses = 0;
    }
    if (++s.probe_presses < a.cover_presses) return;
    const Float4 where = target.root_matrix().position;
    s.cover[id] = PilotState::Aim::Cover{{player[0], player[1]}, {where[0], where[1]}};
    out << "Pilot: " << id << " took no damage from " << a.cover_presses << " presses at frame " << frame
        << (a.clear ? " (behind cover): passed over\n" : " (behind cover): the nearest other listed target first\n");
    s.probed = -1;
    s.probe_presses = 0;
}

// Whether a remembered target still stays skipped: the player within 15 and
// the target within 4 of their places when it was judged; else forgotten.
bool still_behind_cover(PilotState::Aim& s, std::uint32_t id, const Float4& player, const Float4& target) {
    // Calling this can change state: an entry that fails the distance test is erased, so the
    // target may be tried again at once.
    const auto found = s.cover.find(id);
    if (found == s.cover.end()) return false;
    const PilotState::Aim::Cover& c = found->second;
    if (std::hypot(player[0] - c.player[0], player[1] - c.player[1]) <= 15.0f &&
        std::hypot(target[0] - c.target[0], target[1] - c.target[1]) <= 4.0f)
        return true;
    s.cover.erase(found);
    return false;
}

bool all_listed_down(const PilotCommand& command, std::size_t first, const std::set<std::uint32_t>& dead) {
    const std::vector<std::int32_t> downed(dead.begin(), dead.end());
    return step_targets_all_down(command, first, downed);
}

}  // namespace

// Runs one frame of the command and returns true when it is over. What must last between frames
// lives in pilot.aim and pilot.elapsed, and each path that returns false advances elapsed by one,
// so holding still or waiting also counts toward the limit. The end rules come before anything
// writes to the controls, so a finished command leaves them as they were.
bool run_pilot_aim(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                   FrameControls& controls, PilotStepContext& context) {
    // Stands in when the context has no view: its world is then null unless set by default, so the
    // pointers below are tested before use.
    static const PilotWorldView kEmpty;
    const PilotWorldView& view = context.view ? *context.view : kEmpty;
    const AimCommand a = read_aim_command(command);
    PilotState::Aim& s = pilot.aim;
    std::ostream& out = context.out;
    SoloActorSimulation& player = context.player;
    const Float4 at = player.root_matrix().position;
    const Float4 eye = player.node_position(kHeadNode);
    const std::size_t first = command.name == "aim" ? 3 : 4;

    if (pilot.elapsed >= a.limit) return true;

    // The generators' NPCs by their object IDs, for the spawn groups.
    std::map<std::int32_t, std::int32_t> generator_of_npc;
    if (view.spawned != nullptr) {
        for (const auto& [actor, record] : *view.spawned) {
            // Records with a removal mark or a handed-on ID are left out, so they do not make
            // their IDs members of a generator's group.
            if (record.removal_mark == 0 && record.id_handed_on == 0)
                generator_of_npc[static_cast<std::int32_t>(record.object_id)] = static_cast<std::int32_t>(record.generator);
        }
    }

    // 1 to 4: the candidates, the dead among them, and the choice.
    std::optional<AimCandidate> plain, hidden, covered;
    // Keeps the living candidates of all three buckets by ID, so that the HUD's focus can be
    // matched to one that is not the nearest.
    std::map<std::uint32_t, AimCandidate> live;
    bool stop_seen = false;
    // Object IDs and world slots run in parallel; the loop stops at the shorter of the two.
    for (std::size_t i = 0; view.world != nullptr && i < view.object_ids.size() && i < view.world->size(); ++i) {
        if (view.world->deleted(i)) continue;
        SoloActorSimulation& actor = view.world->actor(i);
        if (&actor == &player) continue;
        const std::uint32_t id = view.object_ids[i];
        // Only noted here, so the rest of the actors are still examined and their deaths recorded
        // before the command ends.
        if (command.t != 0.0 && actor.enabled() && static_cast<double>(id) == command.t) stop_seen = true;
        const Float4 where = actor.root_matrix().position;
        const float distance = flat_distance(at, where);
        bool qualifies = false;
        const bool in_group = npc_from_step_generators(command, static_cast<std::int32_t>(id), generator_of_npc);
        if (a.clear) {
            // The cover test stands last because it may erase its entry; actors that fail an
            // earlier test keep theirs.
            qualifies = actor.enabled() && !contains(a.protected_ids, id) && distance <= a.reach &&
                        std::fabs(where[2] - at[2]) <= 30.0f && !still_behind_cover(s, id, at, where);
        } else {
            qualifies = contains(a.listed, id) || (in_group && npc_within_step_radius(command, where, at));
        }
        if (!qualifies) continue;
        // Set before the death check, so a group member first met dead still counts as seen.
        if (in_group) s.group_seen = true;
        if (pilot_actor_down(actor.life_state())) {
            // The insert succeeds once per ID, so a body starts the hold and prints its line only
            // on the first frame it is found. With h = 10 the pilot holds for this frame and the
            // next nine, unless another listed death sets the count again.
            const bool first_death = s.seen_dead.insert(id).second;
            if (first_death && a.lock_mode && !a.clear && contains(a.listed, id)) {
                s.dead_hold = command.h;
                out << "Pilot: " << id << " dead at frame " << context.frame << ": holding still " << command.h
                    << " frames\n";
            }
            continue;
        }
        const AimCandidate candidate{i, id, distance};
        live[id] = candidate;
        // Aim and hunt only ask whether a cover entry exists, without the distance test clear
        // applies. Such a target goes to the last bucket even when its head is in sight.
        const bool behind = !a.clear && s.cover.contains(id);
        const bool unseen = (a.clear || a.lock_mode) && hidden_from(view.los, eye, actor.node_position(kHeadNode));
        std::optional<AimCandidate>& bucket = behind ? covered : unseen ? hidden : plain;
        // The strict comparison keeps the lower slot when two candidates are equally far away.
        if (!bucket || distance < bucket->distance) bucket = candidate;
    }
    std::optional<AimCandidate> target = plain;
    // Aim and hunt fall back to a hidden target, then to one behind cover. Clear does not, so it
    // ends once no qualifying actor is in sight.
    if (!target && !a.clear) target = hidden ? hidden : covered;
    const bool near_enough = command.p > 0.0 && plain && plain->distance <= command.p;
    const TargetingState* focus = view.session != nullptr ? &view.session->target_focus() : nullptr;
    const std::int32_t focus_id = focus != nullptr ? focus->target.id : -1;
    // In lock mode the living candidate the HUD holds wins over the nearest one, which keeps the
    // pilot from turning away from its own lock. A plain target within command.p overrides this.
    if (a.lock_mode && target && !near_enough && focus_id >= 0) {
        if (const auto named = live.find(static_cast<std::uint32_t>(focus_id)); named != live.end())
            target = named->second;
    }

    // 5: the end rules, in the order they are listed.
    if (stop_seen) return true;
    if (a.clear && !target) return true;
    if (!target && pilot.elapsed > 0 && !command.g.empty() && a.listed.size() == 1) return true;
    if (command.g.empty() && a.listed.size() >= 2 && all_listed_down(command, first, s.seen_dead)) return true;
    if (command.d && !a.listed.empty() && all_listed_down(command, first, s.seen_dead)) return true;
    // For commands with groups and no listed IDs. Having seen a member first is what keeps the
    // command from ending before the generator has spawned anyone.
    if (!target && s.group_seen && a.listed.empty() && (command.g.size() == 1 || command.d)) return true;
    // Placed after the end rules, so a death that completes the command ends it without the hold.
    if (s.dead_hold > 0) {
        --s.dead_hold;
        ++pilot.elapsed;
        return false;
    }
    if (!target) {
        controls.l1 = 1.0f;
        ++pilot.elapsed;
        return false;
    }

    // 6: the aim point and the errors measured from the camera.
    SoloActorSimulation& victim = view.world->actor(target->slot);
    const Float4 where = victim.root_matrix().position;
    Float4 point = victim.node_position(kHeadNode);
    // The raised point feeds only the errors in the report; the steering below works from the root
    // positions.
    point[2] += command.u;
    const std::array<float, 2> errors = camera_errors(view.camera, point);
    bool pressed = false;

    // Clearing the counters means that a target coming back into reach must pass the narrower
    // entry angle again.
    if (a.hunt && target->distance > a.reach) {
        // 7: a hunt walks to a target beyond its reach, the aim started over.
        steer_pilot_heading(pilot_heading_toward(at, where), true, 5.0f, measure, controls);
        s.aim_frames = 0;
        s.locked_frames = 0;
        s.aiming = false;
    } else {
        // 8: the lock-on.
        bool handled = false;
        if (command.a && target->distance >= 30.0f) {
            // The anchor is the pilot's place when this branch first ran. The two thresholds
            // prevent dithering: at 0.5 away a pilot already walking back goes on, while one
            // standing still stays put. An aim under way is not broken off to walk.
            if (!s.anchor) s.anchor = std::array<float, 3>{at[0], at[1], at[2]};
            const float away = std::hypot((*s.anchor)[0] - at[0], (*s.anchor)[1] - at[1]);
            if (!s.aiming && away > (s.walking_back ? 0.3f : 0.8f)) {
                s.walking_back = true;
                const Float4 anchor{(*s.anchor)[0], (*s.anchor)[1], (*s.anchor)[2], 1.0f};
                steer_pilot_heading(pilot_heading_toward(at, anchor), true, 5.0f, measure, controls);
                handled = true;
            } else {
                s.walking_back = false;
            }
        }
        if (!handled) {
            const float angle = steer_pilot_heading(pilot_heading_toward(at, where), false, 5.0f, measure, controls);
            const bool focus_on_target = focus_id >= 0 && static_cast<std::uint32_t>(focus_id) == target->id;
            // Starting a lock needs an angle under 25 but keeping it only one under 60, so a
            // target moving to 40 does not drop it. Clear locks at any angle, as does an aim under
            // way with the focus on the target.
            bool lock = (focus_on_target && s.aiming) || a.clear || angle < (s.locked_frames > 0 ? 60.0f : 25.0f);
            // A lock that has stayed on someone else for more than 20 frames, or on nobody for
            // more than 30, is let go. That zeroes the counters, so the next frame can start a
            // fresh lock.
            if (s.locked_frames > 20 && focus_id >= 0 && !focus_on_target) lock = false;
            if (s.locked_frames > 30 && focus_id < 0) lock = false;
            if (lock) {
                controls.r1 = 1.0f;
                controls.move_x = 0.0f;
                s.aiming = true;
                ++s.aim_frames;
                ++s.locked_frames;
                bool fire = false;
                float ready = 0.0f;
                if (view.session != nullptr) {
                    const std::uint64_t index = view.session->actor_index(player.handle());
                    ready = view.session->combat_world().actor_combat_state(index).aim;
                }
                // With the focus on the target, fire waits for a readiness of 0.9 or a distance
                // within l_value. Otherwise only close, well-aligned shots pass; with command.v
                // the target must also stand between 0.2 and 6.2 above the player.
                if (focus_on_target && (ready >= 0.9f || (command.l_value > 0.0f && target->distance <= command.l_value))) {
                    fire = true;
                } else {
                    fire = angle < 25.0f && target->distance < 30.0f &&
                           (!command.l || target->distance <= command.l_value) &&
                           (!command.v || std::fabs(where[2] - at[2] - 3.2f) < 3.0f);
                }
                // Square is held for two frames in eight, as at 16 and 17, then again at 24 and
                // 25. Only the first of the pair sets `pressed`, so the cover probe does not count
                // one press twice.
                if (fire && pilot.elapsed % 8 <= 1) {
                    controls.square = 1.0f;
                    pressed = pilot.elapsed % 8 == 0;
                }
            } else {
                s.locked_frames = 0;
                s.aiming = false;
            }
        }
    }

    // 9: the cover probe, once per press.
    if (pressed) probe_cover(s, a, target->id, victim, at, context.frame, out);

    // 10: the report.
    if (pilot.elapsed % 30 == 0) {
        out << "Pilot aim at frame " << context.frame << ": " << target->id << " yaw error " << errors[0]
            << " pitch error " << errors[1] << " distance " << target->distance << " from (" << at[0] << ", "
            << at[1] << ", " << at[2] << ") target head (" << point[0] << ", " << point[1] << ", " << point[2]
            << ")\n";
    }
    ++pilot.elapsed;
    return false;
}

}  // namespace tovik::play
