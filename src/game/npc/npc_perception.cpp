/*
 * Keeps one NPC's list of objects it is aware of, chooses its target from that list and tracks
 * whether the target is seen. Reports enter through add_awareness; update then ages and scores the
 * entries, picks the best enemy and tests sight to one object, the target or a watched one. The
 * result of that test goes back into the entry and is scored on the next update. Objects are
 * remembered as a handle with an ID and go through resolve before use, as the object may have gone
 * meanwhile. News for the rest of the AI is appended to the caller's notices.
 */
#include "npc_perception.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "npc_ai_component.h"
#include "zh_math.h"

namespace tovik {

namespace {

constexpr std::uint8_t kControllerPlayer = 1;
constexpr std::uint8_t kControllerAi = 2;

bool npc_perception_ignored(const NpcPerceptionHost& h, std::uint64_t object) {
    // Without the callback nothing is ignored.
    return h.ignores && h.ignores(object);
}

float npc_perception_length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

bool npc_perception_dying_or_dead(const NpcSenseObject& v) {
    return v.life_state == 2 || v.life_state == 3;
}

}  // namespace

// Throws instead of returning an empty view, so callers read the result unchecked. A remembered
// handle belongs in resolve first, which answers 0 for an object that has gone.
NpcSenseObject perception_view(const NpcPerceptionHost& h, std::uint64_t object) {
    if (!h.object)
        throw std::runtime_error("NPC perception: no object views (NpcPerceptionHost::object)");
    const std::optional<NpcSenseObject> view = h.object(object);
    if (!view) {
        throw std::runtime_error(
            "NPC perception: an object the perception reads is not known to the host");
    }
    return *view;
}

float fov_to_half_angle(float degrees) {
    // Halves the full angle and converts it to radians: 90 degrees become 45, about 0.785, the
    // value reset uses.
    return degrees * 0.5f * 0.017453292f;
}

// Gives a node the shape of a sensed object. Team -1 means is_enemy is false for it, and life
// state 3 with present 0 keeps it from passing as a living actor.
NpcSenseObject node_sense_object(std::int32_t id, const NpcPoint& position) {
    NpcSenseObject v;
    v.id = id;
    v.life_state = 3;
    v.enabled = 1;
    v.present = 0;
    v.retired = 0;
    v.is_actor = 0;
    v.is_node = 1;
    v.controlled = 1;
    v.position = {position[0], position[1], position[2], 1.0f};
    v.armed = 1;
    v.team = -1;
    v.ai_grounded = 0;
    v.ai_region = -1;
    return v;
}

std::uint64_t NpcPerception::resolve(const NpcPerceptionHost& h, std::uint64_t object,
                                     std::int32_t id) const {
    if (object == 0) return 0;
    if (!h.object)
        throw std::runtime_error("NPC perception: no object views (NpcPerceptionHost::object)");
    const std::optional<NpcSenseObject> view = h.object(object);
    // The ID catches a handle that now leads to another object: remembered with ID 12 and found
    // with ID 15, it resolves to 0.
    return view && view->id == id ? object : 0;
}

std::size_t NpcPerception::find_entry(std::uint64_t object) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].object == object) return i;
    }
    // The list's size means "not found"; callers compare with it before indexing.
    return entries.size();
}

const NpcAwarenessEntry* NpcPerception::live_entry(std::uint64_t object) const {
    const std::size_t i = find_entry(object);
    // A negative age is a delay still running: the NPC has been told of the object but does not
    // react yet, so the entry counts as absent.
    if (i == entries.size() || entries[i].age < 0.0f) return nullptr;
    return &entries[i];
}

float NpcPerception::threat_score(std::uint64_t object) const {
    const NpcAwarenessEntry* e = live_entry(object);
    return e ? e->threat_score : 0.0f;
}

bool NpcPerception::is_enemy(const NpcAiComponent& c, const NpcPerceptionHost& h,
                             std::uint64_t object) const {
    const std::int32_t own = tovik::team(c);
    if (own < 0 || object == 0) return false;
    const NpcSenseObject v = perception_view(h, object);
    // A side without a team is nobody's enemy. This is settled before the matrix is demanded, so a
    // host without teams needs none.
    if (v.team < 0) return false;
    if (h.team_matrix == nullptr) {
        throw std::runtime_error("NPC perception: IsEnemy needs the team matrix *004ee620");
    }
    if (own > 15 || v.team > 15) return false;
    // Row is the own team, column the other: teams 2 and 5 read element 37, bit 0. Just this one
    // direction is read, so hostility need not be mutual. Teams above 15 lie outside the 16 by 16
    // table.
    return ((*h.team_matrix)[static_cast<std::size_t>(own * 16 + v.team)] & 1u) != 0;
}

bool NpcPerception::in_view_cone(const NpcPerceptionHost& h, const NpcPoint& position,
                                 bool use_head, std::int32_t stealth) const {
    // While blinded the NPC sees nothing, at whatever distance.
    if (h.flash_blind_time > 0.0f) return false;
    NpcPoint eye = h.self_position;
    NpcPoint forward = h.body_forward;
    // The head's matrix gives the eye (elements 12 to 15) and the forward direction (4 to 7). If
    // the NPC is not enabled and present, the body's position and direction are used.
    if (use_head && h.enabled && h.present && !h.retired) {
        eye = {h.head_matrix[12], h.head_matrix[13], h.head_matrix[14], h.head_matrix[15]};
        forward = {h.head_matrix[4], h.head_matrix[5], h.head_matrix[6], h.head_matrix[7]};
    }
    const float dx = position[0] - eye[0], dy = position[1] - eye[1], dz = position[2] - eye[2];
    const float e = npc_perception_length3(dx, dy, dz);
    float r = sight_range;
    // Stealth shortens the range in percent: 40 turns a range of 1000 into 600, and 100 leaves
    // none.
    if (stealth > 0) r = r * (static_cast<float>(100 - stealth) / 100.0f);
    // The zero test also protects the division by e below.
    if (!(e < r) || e == 0.0f) return false;
    // Within one unit the direction does not matter, so an object right behind the NPC is noticed.
    if (e <= 1.0f) return true;
    const float dot = (dx / e) * forward[0] + (dy / e) * forward[1] + (dz / e) * forward[2];
    // The same as dot > cos(half angle). At 45 degrees the cosine is about 0.707: a dot of 0.8
    // gives 1.093 and is inside, 0.6 gives 0.893 and is outside.
    return (1.0f - zh_math::cosf(view_half_angle)) + dot > 1.0f;
}

bool NpcPerception::can_see(const NpcPerceptionHost& h, std::uint64_t object) const {
    if (object == 0) {
        throw std::runtime_error(
            "NPC perception: 0016c1e0 with a null object (the original calls through a null "
            "vtable)");
    }
    if (npc_perception_ignored(h, object)) return false;
    const NpcSenseObject v = perception_view(h, object);
    // Tests range and cone alone; walls are not considered here, check_visibility asks about
    // those. In vision mode 1 stealth does not help the object.
    return in_view_cone(h, v.world_position, true, h.vision_mode == 1 ? 0 : v.stealth);
}

void NpcPerception::record_awareness(const NpcAwarenessRecord& r, std::uint8_t reason,
                                     float distance, std::vector<std::uint64_t>& bodies) {
    const bool body = r.life_state == 3;
    // A dead object is of interest only as a body that can be picked up; other dead objects make
    // no entry.
    if (body && !(r.is_actor && r.enabled && r.present && !r.retired && r.pickupable)) return;
    // A report without an object is kept under ID -1, so repeated ones share a single entry.
    const std::int32_t id = r.object != 0 ? r.id : -1;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const NpcAwarenessEntry& e) {
        return e.object == r.object && e.id == id;
    });
    if (it != entries.end()) {
        if (it->visible) it->seen = 1;
        // A delay already running is left alone. Otherwise a series of reports would keep
        // restarting it and the NPC would never react.
        if (it->age < 0.0f) return;
    } else {
        NpcAwarenessEntry fresh;
        fresh.id = -2;
        fresh.id_copy = 0;
        // New entries go to the front, which moves the index of all the others by one; update
        // corrects its own index for this.
        entries.insert(entries.begin(), fresh);
        it = entries.begin();
    }
    NpcAwarenessEntry& e = *it;
    e.age = 0.0f;
    if (reason == 4) {
        e.interest = 0.2f;
        // Something more than 25 away and not in plain sight is noticed late: a distance of 250
        // gives an age of -0.5, which update has to count up past 0 first.
        if (!(e.visible && e.in_view) && distance > 25.0f) e.age = -distance / 500.0f;
    } else if (reason == 6) {
        e.in_view = e.visible = e.seen = 1;
    } else if (reason == 7) {
        e.interest = 5.0f;
        // This reason has a fixed delay of 1, whatever the distance.
        e.age = -1.0f;
    } else if (reason == 8) {
        e.interest = 1.0f;
    }
    e.object = r.object;
    e.id = id;
    e.id_copy = id;
    e.reason = reason;
    e.position = r.position;
    // Each entry reports its body once; next_watch_candidate reads the same mark and stops
    // offering the body.
    if (body && !e.body_reported) {
        bodies.push_back(r.object);
        e.body_reported = 1;
    }
}

void NpcPerception::add_awareness(const NpcPerceptionHost& h, std::uint64_t object,
                                  std::uint8_t reason, float distance,
                                  std::vector<NpcPerceptionNotice>& notices) {
    if (npc_perception_ignored(h, object)) return;
    NpcAwarenessRecord r;
    r.object = object;
    // Without an object there is no view to read, and the record keeps its defaults.
    if (object != 0) {
        const NpcSenseObject v = perception_view(h, object);
        r.id = v.id;
        r.life_state = v.life_state;
        r.enabled = v.enabled;
        r.present = v.present;
        r.retired = v.retired;
        r.is_actor = v.is_actor;
        r.pickupable = v.pickupable;
        r.position = v.position;
    }
    std::vector<std::uint64_t> bodies;
    record_awareness(r, reason, distance, bodies);
    // Bodies become kind 2 notices that carry the object's handle.
    for (std::uint64_t b : bodies) notices.push_back({2, 0, 0, 0, b});
}

void NpcPerception::forget(std::uint64_t object) {
    const std::size_t i = find_entry(object);
    if (i < entries.size()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
}

// Makes update announce an object as new again. With object 0 this covers all entries that still
// resolve; stale ones are passed over.
void NpcPerception::clear_reported(const NpcPerceptionHost& h, std::uint64_t object) {
    for (NpcAwarenessEntry& e : entries) {
        if (resolve(h, e.object, e.id) == 0) continue;
        if (object == 0 || e.object == object) e.reported = 0;
    }
}

// Restores range and cone only. The entries, the target and its priority stay, so this does not
// make the NPC forget anything.
void NpcPerception::reset(float default_sight_range, std::int32_t frame_count) {
    sight_range = default_sight_range;
    reset_frame = frame_count + 20;
    view_half_angle = 0.7853982f;
}

void NpcPerception::update_last_known(NpcAiComponent& c, const NpcPerceptionHost& h,
                                      std::uint64_t object, const NpcPoint& position,
                                      bool refresh_seen, std::optional<float> hint) {
    std::int32_t region = -1;
    if (object != 0) {
        const NpcSenseObject v = perception_view(h, object);
        if (v.controller_kind == kControllerPlayer) {
            // A player with this bit set cannot be placed: the last known position and region stay
            // as they were.
            if ((v.stealth_word & 0x80) != 0) return;
            if (!h.player_region) {
                throw std::runtime_error(
                    "NPC perception: 0016c030 needs the per-player region table 004ed9c0");
            }
            region = h.player_region(v.team);
        } else if (v.controller_kind == kControllerAi) {
            region = v.ai_region;
        }
    }
    // Still negative if the object is null, has no controller, or belongs to a controller without
    // a valid region. The host then has to supply one.
    if (region < 0) {
        if (!h.region_at) {
            throw std::runtime_error(
                "NPC perception: 0016c030 needs the region at the last known position (0015d790)");
        }
        region = h.region_at(last_known_position, last_known_region, hint,
                             "0016c15c: 0016c030's caller's f20");
    }
    last_known_region = region;
    last_known_position = position;
    c.perception_flags |= 0x10;
    // Bit 0x08 is set on request and never cleared here, so refreshing the position alone does not
    // lose it.
    if (refresh_seen) c.perception_flags |= 0x08;
}

void NpcPerception::set_target(NpcAiComponent& c, const NpcPerceptionHost& h, std::uint64_t object,
                               std::int32_t priority, std::optional<float> hint) {
    // An equal priority may replace the target, a lower one may not: a target set at 50 survives a
    // call at 20, including a call that wants to clear it.
    if (object == target || (object != 0 && npc_perception_ignored(h, object)) ||
        priority < target_priority) {
        return;
    }
    target = object;
    target_id = object != 0 ? perception_view(h, object).id : -1;
    target_priority = priority;
    // Keeps just 0x80 and 0x20. The sight bits and the last known mark belonged to the old target,
    // and with 0x40 gone the first sight of the new one raises a notice again.
    c.perception_flags &= 0xA0;
    if (object == 0) return;
    const std::size_t i = find_entry(object);
    if (i < entries.size()) {
        if (entries[i].seen) c.perception_flags |= 0x08;
        const NpcPoint at = entries[i].position;
        // Starts from where the NPC remembers the object, not from where it is now. The seen bit
        // comes from the entry above, hence the false.
        update_last_known(c, h, object, at, false, hint);
    }
    // Targets without a controller have to be registered with the visibility cache; players and AI
    // actors are not passed to it here.
    if (perception_view(h, object).controller_kind == 0) {
        if (h.visibility == nullptr || !h.visibility->track_object) {
            throw std::runtime_error(
                "NPC perception: the target manager's visibility cache 0022cb10 is not hosted "
                "(NpcVisibilityQuery)");
        }
        h.visibility->track_object(object);
    }
}

void NpcPerception::note_visibility(const NpcPerceptionHost& h, std::uint64_t object, bool visible,
                                    bool in_view, std::vector<NpcPerceptionNotice>& notices) {
    const std::size_t i = find_entry(object);
    const bool has = i < entries.size();
    // Full sight of something not yet announced goes in as a report with reason 6, and update
    // raises the notice for it later.
    if (visible && in_view && (!has || !entries[i].reported)) {
        add_awareness(h, object, 6, 0.0f, notices);
        return;
    }
    if (!has) return;
    NpcAwarenessEntry& e = entries[i];
    e.visible = visible ? 1 : 0;
    e.in_view = in_view ? 1 : 0;
    if (visible && in_view) {
        e.seen = 1;
        e.reason = 6;
        // An age of 0 makes the entry cross zero again in the next update, which is what refreshes
        // the last known position.
        e.age = 0.0f;
    } else if (visible && e.age < 10.0f) {
        // With a free line but outside the cone, a recent entry is kept fresh and an old one is
        // not revived: an age of 4 returns to 0, one of 12 stays.
        e.age = 0.0f;
    }
}

void NpcPerception::check_visibility(NpcAiComponent& c, const NpcPerceptionHost& h,
                                     std::uint64_t object,
                                     std::vector<NpcPerceptionNotice>& notices) {
    if (npc_perception_ignored(h, object)) return;
    const NpcSenseObject v = perception_view(h, object);
    bool clear = false;
    // The line is queried only if the object is live, the NPC stands on the ground, an AI object
    // does too, and the object is not an uncontrolled player with bit 0 of held_item_word set. In
    // the other cases the line counts as blocked.
    if (v.live() && c.grounded && !(v.controller_kind == kControllerAi && v.ai_grounded == 0) &&
        !(v.controller_kind == kControllerPlayer && !v.controlled && (v.held_item_word & 1) != 0)) {
        if (h.visibility == nullptr || !h.visibility->blocking_object) {
            throw std::runtime_error(
                "NPC perception: the target manager's visibility cache 0022cb10 is not hosted "
                "(NpcVisibilityQuery)");
        }
        // The cache answers with the object in the way, so 0 means a free line.
        clear = h.visibility->blocking_object(h.self, object) == 0;
    }
    const std::int32_t stealth = h.vision_mode == 1 ? 0 : v.stealth;
    const bool in_cone = in_view_cone(h, v.world_position, true, stealth);
    // The component's flags describe the target alone; a watched object changes only its entry.
    // Bits 0x04 and 0x01 together mean seen, 0x02 is the cone of the body instead of the head.
    if (object == target) {
        auto set = [&](std::uint8_t bit, bool on) {
            c.perception_flags = static_cast<std::uint8_t>(on ? (c.perception_flags | bit)
                                                              : (c.perception_flags & ~bit));
        };
        set(0x04, clear);
        set(0x01, in_cone);
        set(0x02, in_view_cone(h, v.world_position, false, stealth));
        const bool seen_now = (c.perception_flags & 0x05) == 0x05;
        // Bit 0x40 holds the last state announced, so a notice goes out on a change and not on
        // each check. Flags 0x05 without 0x40 send a 1; losing either bit later sends a 0.
        if (seen_now != ((c.perception_flags & 0x40) != 0)) {
            notices.push_back({0, 4, seen_now ? 1 : 0, 0, 0});
            set(0x40, seen_now);
        }
    }
    note_visibility(h, object, clear, in_cone, notices);
    // An actor that is not itself seen can be given away by its flashlight: a visible light spot
    // counts as sight of its owner. The owner's stealth does not shorten the range here.
    if (!(clear && in_cone) && v.is_actor && v.flashlight_spot != 0) {
        if (h.visibility == nullptr || !h.visibility->blocking_object) {
            throw std::runtime_error(
                "NPC perception: the target manager's visibility cache 0022cb10 is not hosted "
                "(NpcVisibilityQuery)");
        }
        if (h.visibility->blocking_object(h.self, v.flashlight_spot) == 0 &&
            in_view_cone(h, v.flashlight_spot_position, true, 0)) {
            const std::size_t i = find_entry(object);
            if (i < entries.size() && entries[i].reported) {
                NpcAwarenessEntry& e = entries[i];
                e.in_view = e.visible = 1;
                e.age = 0.0f;
                e.seen = 1;
                e.reason = 6;
            } else {
                add_awareness(h, object, 6, 0.0f, notices);
            }
        }
    }
}

std::uint64_t NpcPerception::next_watch_candidate(const NpcAiComponent& c,
                                                  const NpcPerceptionHost& h,
                                                  std::uint64_t prev) const {
    auto enemy_player = [&](std::uint64_t p) {
        // Bit 0 of flags makes the NPC watch players who are not its enemies too.
        return p != 0 && !npc_perception_ignored(h, p) && (is_enemy(c, h, p) || (flags & 1) != 0);
    };
    auto think_pick = [&](const NpcThinkObject& t) {
        const std::uint64_t o = resolve(h, t.object, t.id);
        if (o == 0 || o == h.self) return false;
        if (is_enemy(c, h, o)) return true;
        const NpcSenseObject v = perception_view(h, o);
        if (v.life_state == 3 && v.live() && v.is_actor && v.pickupable) {
            const NpcAwarenessEntry* e = live_entry(o);
            // A body is worth watching until it has been reported, or while its entry is still
            // delayed.
            return e == nullptr || !e->body_reported;
        }
        return false;
    };
    // Takes turns by continuing after the previous object: the rest of the think list, then the
    // players, then the list from its start. With A, B and C all enemies, B is followed by C, and
    // C by an enemy player or, without one, by A.
    std::size_t start = 0;
    if (prev != 0) {
        const NpcSenseObject pv = perception_view(h, prev);
        if (pv.controller_kind == kControllerAi) {
            for (std::size_t i = 0; i < h.think_list.size(); ++i) {
                if (h.think_list[i].object == prev) start = i + 1;
            }
        } else if (pv.controller_kind == kControllerPlayer && h.multiplayer) {
            const auto at = std::find(h.players.begin(), h.players.end(), prev);
            // Does not step past the end when the previous player is no longer in the list.
            for (auto it = at == h.players.end() ? at : at + 1; it != h.players.end(); ++it) {
                if (*it != 0 && !npc_perception_ignored(h, *it) && is_enemy(c, h, *it)) return *it;
            }
        }
    }
    for (std::size_t i = start; i < h.think_list.size(); ++i) {
        if (think_pick(h.think_list[i])) return h.think_list[i].object;
    }
    if (h.multiplayer) {
        for (std::uint64_t p : h.players) {
            if (enemy_player(p)) return p;
        }
    } else if (enemy_player(h.player)) {
        return h.player;
    }
    for (const NpcThinkObject& t : h.think_list) {
        if (think_pick(t)) return t.object;
    }
    // Nobody else qualifies, so the previous object is kept; this is 0 if there was none.
    return prev;
}

// The order matters: a lost target is dropped before ageing, ageing computes the scores the choice
// reads, and the sight test comes last, for the target just chosen.
void NpcPerception::update(NpcAiComponent& c, const NpcPerceptionHost& h, float frame_time,
                           std::vector<NpcPerceptionNotice>& notices) {
    // 1. The target must still be there, not ignored, alive and an enemy.
    if (const std::uint64_t t = resolve(h, target, target_id); t != 0) {
        if (npc_perception_ignored(h, t)) {
            // Clears an ignored target whatever its priority, since the larger value always passes
            // set_target's test. The priority is then put back to 20, so that the next choice can
            // take effect.
            set_target(c, h, 0, std::max(target_priority, 20), std::nullopt);
            target_priority = 20;
        } else {
            const NpcSenseObject v = perception_view(h, t);
            if (!v.live() || v.life_state == 3 || !is_enemy(c, h, t)) {
                // At priority 20 this leaves alone a target that was set with a higher one.
                set_target(c, h, 0, 20, std::nullopt);
            }
        }
    }

    // 2. Ageing.
    std::size_t a = 0;
    while (a < entries.size()) {
        const std::uint64_t obj = resolve(h, entries[a].object, entries[a].id);
        std::optional<NpcSenseObject> view;
        if (obj != 0) view = perception_view(h, obj);
        // Entries go when their object has vanished or is ignored. The dead stay only as live
        // actors that can be picked up.
        const bool keep =
            obj != 0 && !npc_perception_ignored(h, obj) &&
            (view->life_state != 3 || (view->live() && view->is_actor && view->pickupable));
        if (!keep) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(a));
            a = a < entries.size() ? a + 1 : 0;
            continue;
        }
        const NpcSenseObject& v = *view;
        {
            NpcAwarenessEntry& e = entries[a];
            if (v.live()) {
                // The decay is per call and does not depend on frame_time: an interest of 1.0 is
                // 0.9 after one update and 0.81 after two.
                e.threat_score *= 0.8f;
                e.interest *= 0.9f;
            } else {
                e.in_view = e.visible = 0;
                e.threat_score = e.interest = 0.0f;
            }
        }
        const float old_age = entries[a].age;
        // A delay counts up to zero, and so does the age of what is out of sight. A visible entry
        // past zero stops ageing.
        if (old_age <= 0.0f || !entries[a].visible) entries[a].age += frame_time;
        const bool enemy = is_enemy(c, h, obj);
        // True in the update where the age passes zero: at the end of a delay, or after a fresh
        // sighting put it back to 0. The NPC reacts at this moment, not when the report came in.
        if (old_age <= 0.0f && entries[a].age > 0.0f && !npc_perception_dying_or_dead(v)) {
            const std::uint64_t t = resolve(h, target, target_id);
            // Without a target any enemy sets the last known position. With one, only the target
            // itself may move it.
            if (t == 0 && enemy) {
                update_last_known(c, h, obj, v.position, false, frame_time);
            } else if (t != 0 && perception_view(h, t).id == v.id) {
                update_last_known(c, h, t, v.position, entries[a].visible && entries[a].in_view,
                                  frame_time);
            }
            const bool player = v.controller_kind == kControllerPlayer;
            // An object already reported is announced again after more than 1 of accumulated frame
            // time, so constant sight does not flood the AI.
            if (!(entries[a].reported && entries[a].since_notice <= 1.0f)) {
                notices.push_back({0, 7, v.id, entries[a].reason, 0});
                entries[a].since_notice = 0.0f;
                // Noticing a player who is not exposed for the first time makes the NPC aware of
                // the exposed players as well, under reason 9.
                if (!entries[a].reported && player && !v.exposed) {
                    for (std::uint64_t p : h.players) {
                        if (p == 0 || p == obj || !perception_view(h, p).exposed) continue;
                        const std::size_t before = entries.size();
                        add_awareness(h, p, 9, 0.0f, notices);
                        // The new entries went in at the front, so the current one has moved: with
                        // a at 2 and one insertion it is now at 3. For the same reason no
                        // reference to an entry is held across this loop.
                        a += entries.size() - before;
                    }
                }
            }
            // Sent once per entry, until clear_reported lifts the mark.
            if (!entries[a].reported && (enemy || (player && (flags & 1) != 0))) {
                notices.push_back({1, 0, 0, entries[a].reason, obj});
                entries[a].reported = 1;
            }
        }
        NpcAwarenessEntry& e = entries[a];
        if (e.visible) {
            // The remembered position follows the object only in full sight; otherwise it stays
            // where the object was last noticed.
            if (e.in_view) e.position = v.position;
            if (enemy) {
                const float x = v.world_position[0] - h.self_position[0];
                const float y = v.world_position[1] - h.self_position[1];
                const float z = v.world_position[2] - h.self_position[2];
                const float u =
                    (x == 0.0f && y == 0.0f && z == 0.0f) ? 0.1f : npc_perception_length3(x, y, z);
                // A range below 1 counts as 1, which keeps the division valid.
                const float r = std::max(1.0f, sight_range);
                // Nearness from 1 down to 0: at 250 of a range of 1000 it is 0.75, and beyond the
                // range 0.
                const float w = 1.0f - std::min(u / r, 1.0f);
                const std::int32_t stealth = h.vision_mode == 1 ? 0 : v.stealth;
                e.visibility_score = w;
                if (stealth > 0) {
                    // Stealth counts half here: 40 takes off 20 percent, so 0.75 becomes 0.6.
                    e.visibility_score = w * (static_cast<float>(100 - stealth / 2) / 100.0f);
                }
                e.threat_score = w;
                if (v.controller_kind != 0) {
                    // Being aimed at and being armed multiply: 0.75 becomes 0.9 and then 1.26, so
                    // a nearer but harmless enemy can lose to this one.
                    if (v.targeting == h.self) e.threat_score *= 1.2f;
                    if (v.armed) e.threat_score *= 1.4f;
                }
            } else {
                e.visibility_score = 0.0f;
            }
        } else {
            e.visibility_score = 0.0f;
        }
        e.since_notice += frame_time;
        ++a;
    }

    // 3. The best entry.
    std::uint64_t best = 0;
    float best_score = 0.0f;
    bool any = false;
    float last_score = 0.0f;
    const std::uint64_t current = resolve(h, target, target_id);
    for (const NpcAwarenessEntry& e : entries) {
        const std::uint64_t obj = resolve(h, e.object, e.id);
        if (obj == 0) continue;
        const NpcSenseObject v = perception_view(h, obj);
        if (!v.live() || npc_perception_dying_or_dead(v) || !is_enemy(c, h, obj)) continue;
        // A player who is not exposed may be known to the NPC but is not chosen as a target.
        if (v.controller_kind == kControllerPlayer && !v.exposed) continue;
        // After an age of 10 the entry is worth nothing, though it stays in the list.
        float score = e.age < 10.0f ? e.threat_score + e.visibility_score + e.interest : 0.0f;
        // The current target gets a tenth extra, so near-equal enemies do not make the NPC switch
        // back and forth: 1.0 counts as 1.1 and holds against 1.05.
        if (obj == current) score *= 1.1f;
        last_score = score;
        if (!any || score > best_score) {
            best = obj;
            best_score = score;
            any = true;
        }
    }
    // 4.
    if (any && best_score > 0.0f) {
        set_target(c, h, best, 20, last_score);
    } else if (current != 0 && find_entry(current) == entries.size()) {
        // Reached when nothing scored above 0 and the target's own entry is gone. A target that
        // merely scores 0 is kept.
        set_target(c, h, 0, 20, std::nullopt);
    }

    // 5. The target and the watch object take turns.
    const std::uint64_t now = resolve(h, target, target_id);
    // Bit 0x80 says the target had the last turn. Without a target the watched object gets all the
    // turns.
    if (now == 0 || (c.perception_flags & 0x80) != 0) {
        const std::uint64_t candidate = next_watch_candidate(c, h, resolve(h, watch, watch_id));
        if (candidate != 0) {
            watch = candidate;
            watch_id = perception_view(h, candidate).id;
            check_visibility(c, h, candidate, notices);
            c.perception_flags &= static_cast<std::uint8_t>(~0x80);
            // One sight test per update. If there is no candidate, the target below is tested
            // instead of wasting the turn.
            return;
        }
    }
    if (now != 0) {
        check_visibility(c, h, now, notices);
        c.perception_flags |= 0x80;
    }
}

}  // namespace tovik
