#include "generic_record_fields.h"

#include <bit>
#include <stdexcept>

namespace lan_generic_record_fields {

using tovik::lan::LanNetCore;

namespace {

// A kind with no record yet is the test's failure, not an empty read.
template <class Queue>
const typename Queue::value_type& newest(const Queue& queue) {
    if (queue.empty()) throw std::runtime_error("no record of this kind has arrived");
    return queue.back();
}

}  // namespace

std::map<std::string, std::function<Decoded(LanNetCore&)>> decoders() {
    using C = LanNetCore;
    auto head_of = [](const auto& r) { return r.head; };
    std::map<std::string, std::function<Decoded(C&)>> d;
    d["agent_update"] = [](C& c) {
        const auto& r = newest(c.received_agent_updates);
        Fields f(r.body.begin(), r.body.end());
        return Decoded{f, {r.client, r.stamp, r.target_key}};
    };
    d["goggles"] = [=](C& c) {
        const auto& r = newest(c.received_goggles);
        return Decoded{{r.on}, head_of(r)};
    };
    d["set_flag"] = [](C& c) {
        const auto& r = newest(c.received_human_flags);
        return Decoded{{r.flag, r.value}, {1, 0x1234, r.target_key}, false};
    };
    d["star_throw"] = [=](C& c) {
        const auto& r = newest(c.received_star_throws);
        return Decoded{{r.star_key, r.words[0], r.words[1], r.words[2]}, head_of(r)};
    };
    d["melee_attack"] = [=](C& c) {
        const auto& r = newest(c.received_melee_attacks);
        return Decoded{{r.victim_key, r.flag}, head_of(r)};
    };
    d["force_holster"] = [=](C& c) {
        return Decoded{{}, head_of(newest(c.received_force_holsters))};
    };
    d["shock"] = [=](C& c) {
        const auto& r = newest(c.received_shocks);
        return Decoded{{r.flag, r.first, r.second}, head_of(r)};
    };
    const auto quip = [=](C& c) {
        const auto& r = newest(c.received_quips);
        return Decoded{{r.quip, r.value}, head_of(r)};
    };
    d["stop_quips"] = quip;
    d["play_quip"] = quip;
    d["max_active"] = [=](C& c) {
        const auto& r = newest(c.received_max_active_npc_counts);
        return Decoded{{r.count}, head_of(r)};
    };
    d["atmosphere"] = [=](C& c) {
        const auto& r = newest(c.received_atmospheric_effects);
        return Decoded{{r.effect}, head_of(r)};
    };
    d["global_timer"] = [](C& c) {
        const auto& r = newest(c.received_global_timers);
        return Decoded{
            {std::bit_cast<std::uint32_t>(r.end), static_cast<std::int64_t>(r.key.size())},
            {r.client, 0x1234, 0}};
    };
    d["personal_timer"] = [](C& c) {
        const auto& r = newest(c.received_personal_timers);
        return Decoded{{std::bit_cast<std::uint32_t>(r.duration), r.text_id},
                       {r.client, 0x1234, r.target_key}};
    };
    d["taser"] = [=](C& c) {
        const auto& r = newest(c.received_tasers);
        return Decoded{{r.mode, r.victim_key, r.words[0], r.words[1], r.words[2], r.byte17,
                        r.flag18, r.byte19},
                       head_of(r)};
    };
    d["grenade"] = [=](C& c) {
        const auto& r = newest(c.received_grenades);
        return Decoded{{r.grenade_key, r.words[0], r.words[1], r.words[2], r.last}, head_of(r)};
    };
    d["backpack"] = [](C& c) {
        const auto& r = newest(c.received_backpacks);
        Fields f{r.type, r.second, r.word};
        f.insert(f.end(), r.contents.begin(), r.contents.end());
        return Decoded{f, {r.client, 0x1234, r.target_key}};
    };
    d["kick"] = [](C& c) {
        const auto& r = newest(c.received_kicks);
        return Decoded{{r.kicker, r.victim_client}, {r.client, r.stamp, 0}};
    };
    d["quick_chat"] = [](C& c) {
        const auto& r = newest(c.received_quick_chats);
        return Decoded{{r.first, r.second}, {r.client, 0x1234, r.target_key}};
    };
    d["super_jump"] = [=](C& c) {
        const auto& r = newest(c.received_super_jumps);
        return Decoded{{r.on}, head_of(r)};
    };
    d["add_objective"] = [=](C& c) {
        const auto& r = newest(c.received_add_objectives);
        return Decoded{{r.value}, head_of(r)};
    };
    const auto interact = [](C& c) {
        const auto& r = newest(c.received_client_interacts);
        return Decoded{{r.first, r.second}, {r.client, r.stamp, 0}};
    };
    d["display_interact"] = interact;
    d["clear_interact"] = interact;
    d["inventory"] = [=](C& c) {
        const auto& r = newest(c.received_inventories);
        return Decoded{{r.first, r.second, r.flag}, head_of(r)};
    };
    d["body_toss"] = [=](C& c) {
        const auto& r = newest(c.received_body_tosses);
        return Decoded{{r.on}, head_of(r)};
    };
    return d;
}

}  // namespace lan_generic_record_fields
