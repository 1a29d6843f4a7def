/*
 * Saves an NPC's AI state to a byte record with fixed offsets and restores it. The writer and the
 * reader are functors passed through the same field lists, so each offset in those lists is stated
 * once for both directions. Objects travel as IDs, which the reader turns back into objects
 * through the link's callbacks, dropping those it cannot find. A route travels as its two end
 * nodes, its point and its capacity, and the route manager rebuilds the nodes between them on
 * arrival.
 */
#include "npc_transfer_record.h"

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "binary_reader.h"
#include "binary_writer.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_perception.h"
#include "npc_route_manager.h"

namespace tovik {
namespace {

// One pass over the fields the record carries, for the writer and the
// reader alike, so both copy exactly the same bytes.
template <class Copy>
void ai_fields(NpcAiComponent& c, Copy&& copy) {
    // The member's type decides how many bytes are copied at an offset, so a type change alters
    // the layout. For instance, requesting_mode at 176 must fit in two bytes, or it would overlap
    // follow_up_mode at 178.
    copy(0, c.travel_speed);
    copy(4, c.travel_speed_priority);
    copy(8, c.los_pending);
    copy(12, c.aggressiveness);
    copy(16, c.range_low);
    copy(20, c.range_high);
    copy(24, c.firing_threshold);
    copy(28, c.pause_timer);
    copy(32, c.look_clock);
    copy(36, c.burst_pause);
    copy(40, c.shot_cooldown);
    copy(44, c.reaction_delay);
    copy(48, c.throw_spread);
    copy(52, c.throw_pitch);
    copy(56, c.activation_radius_sq);
    copy(60, c.crouch_priority);
    copy(64, c.move_priority);
    copy(68, c.burst_count);
    copy(72, c.burst_fired);
    copy(76, c.range_priority);
    copy(80, c.stored_weapon);
    copy(84, c.held_weapon);
    copy(88, c.close_weapon_range);
    // The nine words fill 92 to 127, right up to firing_node at 128.
    for (std::size_t i = 0; i < 9; ++i) copy(92 + 4 * i, c.allowed_regions[i]);
    copy(128, c.firing_node);
    copy(132, c.cover_node);
    copy(136, c.notice_countdown);
    copy(140, c.mode_stage);
    copy(144, c.mode_place);
    copy(148, c.mode_object);
    copy(152, c.words_a[0]);
    copy(156, c.words_a[1]);
    for (std::size_t i = 0; i < 4; ++i) copy(160 + 4 * i, c.follow_offset[i]);
    copy(176, c.requesting_mode);
    copy(178, c.follow_up_mode);
    copy(180, c.link_action);
    copy(184, c.fire_permission_priority);
    copy(188, c.request_value);
    copy(192, c.weapon_ready_priority);
    copy(196, c.posture_bits);
    copy(200, c.posture_timer);
    copy(204, c.saved_weapon);
    copy(208, c.forced_fire_pending);
    copy(212, c.forced_fire_interval);
    copy(216, c.pending_node);
    copy(220, c.move_state);
    copy(221, c.weapon_ready);
    copy(222, c.fire_permission);
    copy(223, c.search_kind);
    copy(224, c.last_search_kind);
    copy(225, c.ai_flags);
    copy(226, c.transfer_bytes[0]);
    copy(227, c.transfer_bytes[1]);
    copy(228, c.transfer_float);
    copy(232, c.transfer_word);
    copy(240, c.mode);
    copy(244, c.pending_mode);
    copy(248, c.pending_mode_priority);
    copy(252, c.mode_change_pending);
    copy(253, c.quiet_activation);
    copy(254, c.quiet_deactivation);
    copy(255, c.cleared);
    copy(256, c.team);
    // This component byte lies inside the perception block, between target_priority at 300 and the
    // perception's own flags at 305.
    copy(304, c.perception_flags);
}

// The target and the awareness entries are left out because they refer to objects and need a
// lookup; write_transfer and read_transfer handle them.
template <class Copy>
void perception_fields(NpcPerception& p, Copy&& copy) {
    for (std::size_t i = 0; i < 4; ++i) copy(272 + 4 * i, p.last_known_position[i]);
    copy(288, p.sight_range);
    copy(292, p.view_half_angle);
    copy(296, p.last_known_region);
    copy(300, p.target_priority);
    copy(305, p.flags);
    copy(306, p.watch_id);
    copy(310, p.reset_frame);
}

// The route buffer is not covered here, since it is shared, may be absent and is written in a
// reduced form.
template <class Copy>
void follower_fields(NpcPathFollower& f, Copy&& copy) {
    for (std::size_t i = 0; i < 4; ++i) copy(320 + 4 * i, f.target[i]);
    for (std::size_t i = 0; i < 4; ++i) copy(336 + 4 * i, f.direction[i]);
    for (std::size_t i = 0; i < 4; ++i) copy(352 + 4 * i, f.node_point[i]);
    for (std::size_t i = 0; i < 4; ++i) copy(368 + 4 * i, f.carried[i]);
    copy(384, f.remaining);
    copy(388, f.segment_length);
    copy(392, f.route_index);
    copy(396, f.current_node);
    copy(400, f.next_node);
    copy(404, f.previous_node);
    copy(408, f.mode_node);
    copy(412, f.region);
    copy(416, f.flags);
}

// An entry's fields after its identity, at their offsets inside the entry.
template <class Copy>
void entry_fields(NpcAwarenessEntry& e, Copy&& copy) {
    for (std::size_t i = 0; i < 4; ++i) copy(16 + 4 * i, e.position[i]);
    copy(32, e.reason);
    copy(36, e.age);
    copy(40, e.since_notice);
    copy(44, e.visibility_score);
    copy(48, e.threat_score);
    copy(52, e.interest);
    copy(56, e.in_view);
    copy(57, e.visible);
    copy(58, e.seen);
    copy(59, e.body_reported);
    copy(60, e.reported);
}

// It keeps a reference to the record, so it must not outlive it. The base shifts a whole field
// list, which lets one list serve all four entry slots.
struct Writer {
    NpcTransferRecord& out;
    std::size_t base = 0;
    template <class T>
    void operator()(std::size_t offset, const T& value) const {
        const MutableByteSpan bytes{out.data(), out.size()};
        const std::size_t at = base + offset;
        // Floats must be tested before sizes: a float is four bytes too, and the integer branch
        // would convert 1.5 to 1 instead of keeping its bits.
        if constexpr (std::is_same_v<T, float>) {
            put_f32_at(bytes, at, value);
        } else if constexpr (sizeof(T) == 1) {
            put_u8_at(bytes, at, static_cast<std::uint8_t>(value));
        } else if constexpr (sizeof(T) == 2) {
            put_u16_at(bytes, at, static_cast<std::uint16_t>(value));
        } else if constexpr (sizeof(T) == 4) {
            put_u32_at(bytes, at, static_cast<std::uint32_t>(value));
        } else {
            put_u64_at(bytes, at, static_cast<std::uint64_t>(value));
        }
    }
};

// The mirror of Writer: the same type tests in the same order, so a field is read with the width
// it was written with.
struct Reader {
    const NpcTransferRecord& in;
    std::size_t base = 0;
    template <class T>
    void operator()(std::size_t offset, T& value) const {
        const ByteSpan bytes{in.data(), in.size()};
        const std::size_t at = base + offset;
        if constexpr (std::is_same_v<T, float>) {
            value = read_f32_at(bytes, at);
        } else if constexpr (sizeof(T) == 1) {
            value = static_cast<T>(read_u8_at(bytes, at));
        } else if constexpr (sizeof(T) == 2) {
            value = static_cast<T>(read_u16_at(bytes, at));
        } else if constexpr (sizeof(T) == 4) {
            // The cast restores the signed or enumerated type, so a word of 0xFFFFFFFF comes back
            // as -1 in a signed field. The markers for no target and no entry depend on this.
            value = static_cast<T>(read_u32_at(bytes, at));
        } else {
            value = static_cast<T>(read_u64_at(bytes, at));
        }
    }
};

constexpr std::size_t kTargetIdentity = 464;
// Slot i starts at 480 + 64 * i, so the age of slot 2 is at 480 + 128 + 36 = 644. The four slots
// end at 736, which the record must be large enough to hold.
constexpr std::size_t kEntries = 480;
constexpr std::size_t kEntrySize = 64;

}  // namespace

// Bytes that belong to no field are not touched, so a reused record keeps its old contents there.
// The component is not const because the field lists take mutable references and a missing route
// buffer is created below.
void write_transfer(NpcAiComponent& c, const NpcPerception& perception, const NpcTransferLink& link,
                    NpcTransferRecord& out) {
    const Writer w{out};
    ai_fields(c, w);
    // The cast only satisfies the shared field list; Writer takes each value by const reference
    // and changes nothing.
    perception_fields(const_cast<NpcPerception&>(perception), w);
    // A target whose handle is no longer live is also sent as -1, so the reader does not look for
    // it.
    std::int32_t target = -1;
    if (perception.target != 0) {
        if (!link.handle_live) {
            throw std::runtime_error(
                "NPC transfer: 0016ecc0 reads the target handle +40 "
                "(NpcTransferLink::handle_live)");
        }
        if (link.handle_live(perception.target, perception.target_id))
            target = perception.target_id;
    }
    w(kTargetIdentity, target);
    // Four slots are always marked, and entries past the fourth are not sent. An unused slot gets
    // only -1 at offset 8, the word the reader tests first; the rest of it is left as it was.
    for (std::size_t i = 0; i < 4; ++i) {
        const Writer entry{out, kEntries + kEntrySize * i};
        if (i >= perception.entries.size()) {
            entry(8, std::int32_t{-1});
            continue;
        }
        // A copy is needed because the perception is const and entry_fields takes a mutable
        // reference.
        NpcAwarenessEntry e = perception.entries[i];
        // Only the low 32 bits of the object key fit. The reader uses neither this word nor the
        // one at 4 and finds the object by the ID at 8.
        entry(0, static_cast<std::uint32_t>(e.object));
        entry(4, e.id);
        entry(8, e.id_copy);
        entry_fields(e, entry);
    }
    NpcPathFollower& f = c.path;
    follower_fields(f, w);
    // The route words below need a buffer, so a follower without one gets an empty one with its
    // own capacity.
    if (!f.route) {
        f.route = std::make_shared<NpcRouteBuffer>();
        f.route->capacity = f.route_capacity;
    }
    const NpcRouteBuffer& r = *f.route;
    if (r.point_valid != 0) {
        for (std::size_t i = 0; i < 4; ++i) w(432 + 4 * i, r.point[i]);
    } else {
        // Four zero words have the same bits as four floats of 0.0, which is how the reader takes
        // them.
        for (std::size_t i = 0; i < 4; ++i) w(432 + 4 * i, std::uint32_t{0});
    }
    w(448, r.end_node);
    // An active list runs from goal to start: nodes 9, 4, 2 send start 2 and goal 9. An empty list
    // sends start -1, which tells the reader not to rebuild. An inactive route passes on the ends
    // it has stored.
    if (r.active != 0) {
        w(452, r.nodes.empty() ? -1 : r.nodes.back());
        if (!r.nodes.empty()) w(456, r.nodes.front());
    } else {
        w(452, r.rebuild_start);
        w(456, r.rebuild_goal);
    }
    // The capacity goes along so that a reader restores a route it can hold.
    w(460, r.capacity);
}

void write_transfer(NpcAiController& controller, NpcTransferRecord& out) {
    write_transfer(controller.component, controller.perception, controller.transfer_link, out);
}

// Fields are copied before the callbacks are checked, so an exception can leave the NPC partly
// restored. The record's entries are added to those the perception already holds; a caller that
// wants only the record's must pass an empty list.
void read_transfer(const NpcTransferRecord& record, NpcAiComponent& c, NpcPerception& perception,
                   const NpcTransferLink& link, NpcRouteManager* routes) {
    const Reader r{record};
    ai_fields(c, r);
    perception_fields(perception, r);
    static constexpr const char* kLookup =
        "NPC transfer: 0016e890 looks objects up by ID (0040c540; NpcTransferLink::lookup)";
    std::int32_t target = 0;
    r(kTargetIdentity, target);
    if (target == -1) {
        perception.target = 0;
        perception.target_id = -1;
    } else {
        if (!link.lookup) throw std::runtime_error(kLookup);
        const std::uint64_t object = link.lookup(target);
        perception.target = object;
        // The ID is dropped along with a target that was not found, so the pair stays consistent.
        perception.target_id = object != 0 ? target : -1;
        if (object != 0) {
            if (!link.target_known || !link.target_add) {
                throw std::runtime_error(
                    "NPC transfer: 0016e890 reads the target's controller +58 and "
                    "cTargetManager_AddGobj (NpcTransferLink)");
            }
            // A restored target has to be known to the target manager; the check first avoids
            // adding it twice.
            if (!link.target_known(object)) link.target_add(object);
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const Reader entry{record, kEntries + kEntrySize * i};
        std::int32_t identity = -1;
        entry(8, identity);
        // An empty slot or an unknown object skips only that slot, and later slots are still read.
        if (identity == -1) continue;
        if (!link.lookup) throw std::runtime_error(kLookup);
        const std::uint64_t object = link.lookup(identity);
        if (object == 0) continue;
        NpcAwarenessEntry e;
        e.object = object;
        e.id = identity;
        e.id_copy = identity;
        entry_fields(e, entry);
        // Inserting at the front reverses the order: slots A, B, C end up as C, B, A, ahead of any
        // older entries.
        perception.entries.insert(perception.entries.begin(), e);
    }
    NpcPathFollower& f = c.path;
    follower_fields(f, r);
    if (!f.route) {
        f.route = std::make_shared<NpcRouteBuffer>();
        f.route->capacity = f.route_capacity;
    }
    NpcRouteBuffer& b = *f.route;
    for (std::size_t i = 0; i < 4; ++i) r(432 + 4 * i, b.point[i]);
    b.point_valid = 1;
    r(448, b.end_node);
    r(452, b.rebuild_start);
    r(456, b.rebuild_goal);
    std::int32_t capacity = 0;
    r(460, capacity);
    // A writer that leaves the word out sends 0; the buffer then keeps its
    // own room instead of one that can hold no node.
    if (capacity > 0) b.capacity = capacity;
    // An idle buffer is made active with no nodes, so stale ones cannot be followed before the
    // rebuild. A buffer that was already active keeps its nodes at this step.
    if (b.active == 0) {
        b.active = 1;
        b.nodes.clear();
    }
    // Node 0 is a valid start, and only a negative one means there is no route to restore. For
    // start 2 and goal 9 the nodes come from the route manager, not from the record, and are
    // requested for the follower's own buffer.
    if (b.rebuild_start >= 0) {
        if (routes == nullptr) {
            throw std::runtime_error(
                "NPC transfer: 001614c0 restores the route (0015f3d0) without the route manager");
        }
        routes->rebuild_route(b.rebuild_start, b.rebuild_goal, f.route);
    }
}

}  // namespace tovik
