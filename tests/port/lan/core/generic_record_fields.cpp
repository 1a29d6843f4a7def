/*
 * Flattens the records a LAN core has received into plain integer lists, so that one comparison
 * can serve many record types. decoders() builds a map from a kind's name to a function, which
 * finds the newest record of that kind in the core's generic queues and returns its body fields
 * and head. Nothing is removed from a queue, so a decoder can be called again and gives the same
 * answer until another record of its kind arrives. The message has to be delivered to the core
 * before its decoder is called; otherwise the decoder throws.
 */
#include "generic_record_fields.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace lan_generic_record_fields {

using tovik::lan::LanNetCore;

namespace {

// A kind with no record yet is the test's failure, not an empty read.
template <class Queue>
const typename Queue::value_type& newest(const Queue& queue) {
    // The check must come first, because back() on an empty container is undefined. The returned
    // reference points into the queue, so it is used up before the core receives anything else.
    if (queue.empty()) throw std::runtime_error("no record of this kind has arrived");
    return queue.back();
}

// The newest record that `is_kind` picks out of a queue two kinds share.
template <class Queue, class Pick>
const typename Queue::value_type& newest_of(const Queue& queue, Pick is_kind) {
    // Walking from the back makes the newest match win: in a queue of play, stop, play, a search
    // for stop gives the second entry, although a newer record of the other kind follows it.
    for (auto r = queue.rbegin(); r != queue.rend(); ++r)
        if (is_kind(*r)) return *r;
    // This is also reached when the queue has records but all are of the other kind.
    throw std::runtime_error("no record of this kind has arrived");
}

}  // namespace

// The functions hold no core; they take it at each call, so one map can serve several cores.
std::map<std::string, std::function<Decoded(LanNetCore&)>> decoders() {
    using C = LanNetCore;
    // Works for any record with a `head` member. The decoders outlive this function, so they
    // capture this helper and the loop variables by value; a reference would dangle once the map
    // is returned.
    auto head_of = [](const auto& r) { return r.head; };
    std::map<std::string, std::function<Decoded(C&)>> d;
    d["agent_update"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_agent_updates);
        // The body is taken whole, one list entry per element, so a difference in length shows up
        // in the comparison too.
        Fields f(r.body.begin(), r.body.end());
        return Decoded{f, {r.client, r.stamp, r.target_key}};
    };
    d["goggles"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_goggles);
        return Decoded{{r.on}, head_of(r)};
    };
    d["set_flag"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_human_flags);
        // The target key is the one part of this head that comes from the record. The final false
        // tells the caller that the client 1 was filled in and proves nothing about the sender.
        return Decoded{{r.flag, r.value}, {1, 0x1234, r.target_key}, false};
    };
    d["star_throw"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_star_throws);
        return Decoded{{r.star_key, r.words[0], r.words[1], r.words[2]}, head_of(r)};
    };
    d["melee_attack"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_melee_attacks);
        return Decoded{{r.victim_key, r.flag}, head_of(r)};
    };
    d["force_holster"] = [=](C& c) {
        // There are no body fields to compare, so the empty list leaves the head as the whole
        // content.
        return Decoded{{}, head_of(newest(c.generic_messages().generic_queues().received_force_holsters))};
    };
    d["shock"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_shocks);
        return Decoded{{r.flag, r.first, r.second}, head_of(r)};
    };
    // Both names read the same queue. Each pass stores its own copy of `stop`, so the two decoders
    // keep different filters after the loop has ended.
    for (const bool stop : {true, false})
        d[stop ? "stop_quips" : "play_quip"] = [=](C& c) {
            const auto& r = newest_of(c.generic_messages().generic_queues().received_quips, [&](const auto& q) { return q.stop == stop; });
            return Decoded{{r.quip, r.value}, head_of(r)};
        };
    d["human_seen"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_human_seen);
        return Decoded{{r.seen_key}, head_of(r)};
    };
    d["beam"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_beams);
        return Decoded{{r.beam_key}, head_of(r)};
    };
    d["kill_statistics"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_kill_statistics);
        return Decoded{{r.killer_key, r.first, r.second}, head_of(r)};
    };
    d["timer_expired"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_timer_expirations);
        return Decoded{{r.value}, head_of(r)};
    };
    for (const bool light : {false, true})
        d[light ? "spec_fx_light" : "spec_fx_particle"] = [=](C& c) {
            const auto& r =
                newest_of(c.generic_messages().generic_queues().received_spec_fx, [&](const auto& f) { return f.long_form == light; });
            // The filter has already ensured that the record's form matches `light`, so the choice
            // of fields can rest on it: two values for the long form, one for the short.
            if (light) return Decoded{{r.inner_key, r.first, r.second}, head_of(r)};
            return Decoded{{r.inner_key, r.value}, head_of(r)};
        };
    for (const std::uint32_t id : {17u, 18u})
        d["backpack_notice_" + std::to_string(id)] = [=](C& c) {
            // The queue also holds events that are not script notices, so the kind is tested
            // before the notice inside is looked at.
            const auto& e = newest_of(c.generic_messages().generic_queues().backpack_events, [&](const auto& b) {
                return b.kind == tovik::lan::BackpackEvent::Kind::script_notice && b.notice.inner_id == id;
            });
            const auto& r = e.notice;
            // The id goes into the list as its last field, although the filter fixed it, because
            // the list follows the record's own fields.
            return Decoded{{r.actor_key, r.first, r.second, r.inner_id}, head_of(r)};
        };
    for (const std::uint8_t id : {24, 25})
        d[id == 24 ? "tank_create" : "tank_update"] = [=](C& c) {
            // The id alone decides between the names: 24 is read as "tank_create" and 25 as
            // "tank_update", both with their whole body.
            const auto& r = newest_of(c.generic_messages().generic_queues().received_tanks, [&](const auto& t) { return t.inner_id == id; });
            Fields f(r.body.begin(), r.body.end());
            return Decoded{f, head_of(r)};
        };
    d["max_active"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_max_active_npc_counts);
        return Decoded{{r.count}, head_of(r)};
    };
    d["atmosphere"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_atmospheric_effects);
        return Decoded{{r.effect}, head_of(r)};
    };
    d["global_timer"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_global_timers);
        // The bits of `end` are compared, not its numeric value, so no rounding can hide a
        // difference; a float 1.0 would enter as 0x3F800000, or 1065353216. Of the key just the
        // length is listed. The cast is needed because a size_t in braces would be a narrowing
        // conversion.
        return Decoded{
            {std::bit_cast<std::uint32_t>(r.end), static_cast<std::int64_t>(r.key.size())},
            {r.client, 0x1234, 0}};
    };
    d["personal_timer"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_personal_timers);
        // The duration enters by its bits too, but this head takes its target key from the record,
        // where the global timer has a constant 0.
        return Decoded{{std::bit_cast<std::uint32_t>(r.duration), r.text_id},
                       {r.client, 0x1234, r.target_key}};
    };
    d["taser"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_tasers);
        return Decoded{{r.mode, r.victim_key, r.words[0], r.words[1], r.words[2], r.byte17,
                        r.flag18, r.byte19},
                       head_of(r)};
    };
    d["grenade"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_grenades);
        return Decoded{{r.grenade_key, r.words[0], r.words[1], r.words[2], r.last}, head_of(r)};
    };
    d["backpack"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_backpacks);
        // Three fixed fields come first and the contents follow, so the list's length varies: two
        // entries of contents make five fields.
        Fields f{r.type, r.second, r.word};
        f.insert(f.end(), r.contents.begin(), r.contents.end());
        return Decoded{f, {r.client, 0x1234, r.target_key}};
    };
    d["kick"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_kicks);
        // The victim is a client and stays among the fields; the head's target is a constant 0.
        // Client and stamp are the record's own.
        return Decoded{{r.kicker, r.victim_client}, {r.client, r.stamp, 0}};
    };
    d["quick_chat"] = [](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_quick_chats);
        return Decoded{{r.first, r.second}, {r.client, 0x1234, r.target_key}};
    };
    d["super_jump"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_super_jumps);
        return Decoded{{r.on}, head_of(r)};
    };
    d["add_objective"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_add_objectives);
        return Decoded{{r.value}, head_of(r)};
    };
    for (const bool clear : {false, true})
        d[clear ? "clear_interact" : "display_interact"] = [=](C& c) {
            // As with the quips, one queue serves both names and the `clear` flag separates them;
            // both forms list the same two fields.
            const auto& r =
                newest_of(c.generic_messages().generic_queues().received_client_interacts, [&](const auto& i) { return i.clear == clear; });
            return Decoded{{r.first, r.second}, {r.client, r.stamp, 0}};
        };
    d["inventory"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_inventories);
        return Decoded{{r.first, r.second, r.flag}, head_of(r)};
    };
    d["body_toss"] = [=](C& c) {
        const auto& r = newest(c.generic_messages().generic_queues().received_body_tosses);
        return Decoded{{r.on}, head_of(r)};
    };
    return d;
}

}  // namespace lan_generic_record_fields
