/*
 * Handles the messages of an NPC that hides (mode 2) or shoots from a firing position (mode 3),
 * and runs the searches that feed both modes. A search notes its kind in c.search_kind, and
 * on_node_search_found and on_cover_los_answer read that kind later to tell what an answer is for.
 * The pair of nodes found stays in c.cover_node and c.firing_node and is used again while its
 * region is allowed. A search meant to end in a mode change also fills c.requesting_mode and
 * c.follow_up_mode, which the category 1 branches turn into a mode request. c.notice_countdown and
 * c.mode_stage pace the steps in between.
 */
#include "npc_cover.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_attack_stages.h"
#include "npc_los_service.h"
#include "npc_mode_support.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "npc_search.h"
#include "npc_sub_hosts.h"

namespace tovik {
namespace {

// Nine words of 32 bits; 288 itself is the first region without a bit.
constexpr std::int32_t kRegionBits = 288;
constexpr std::uint32_t kCrouchNode = 0x04;

void check_region(std::int32_t region) {
    // The lower limit is -31 because -31 / 32 is still 0, while -32 / 32 is -1 and would become a
    // huge index after the cast to size_t. Callers must run this check before they index the
    // words.
    if (region >= kRegionBits || region < -31) {
        throw std::runtime_error("NPC AI: the allowed-region bit of region " +
                                 std::to_string(region) + " lies outside +bc..+dc");
    }
}

// Word r / 32 (toward zero) and bit r & 31, as the console indexes them.
std::uint32_t& region_word(NpcAiComponent& c, std::int32_t region) {
    // Region 70 lies in word 2, since 70 / 32 is 2.
    return c.allowed_regions[static_cast<std::size_t>(region / 32)];
}

std::uint32_t region_bit(std::int32_t region) {
    // The cast to unsigned comes first, so a negative region has a defined low part: -1 gives bit
    // 31 and shares it with region 31, while region 70 gives bit 6.
    return 1u << (static_cast<std::uint32_t>(region) & 31u);
}

NpcRouteManager& routes_of(const NpcAiHost& host) {
    if (host.routes == nullptr) {
        throw std::runtime_error(
            "NPC AI: the node searches need the route manager 004ed9b0 (NpcAiHost::routes)");
    }
    // The handle is checked here too, because callers go on to use host.route_client without
    // testing it.
    if (!host.route_client) {
        throw std::runtime_error(
            "NPC AI: the node searches need the actor's request handle (NpcAiHost::route_client)");
    }
    return *host.routes;
}

std::int32_t node_region(const NpcAiHost& host, std::int32_t node) {
    return host_node_graph(host).node(node).region;
}

bool line_of_fire(const NpcAiComponent& c) {
    return (c.ai_flags & kNpcLineOfFire) != 0;
}

void set_line_of_fire(NpcAiComponent& c, bool clear) {
    if (clear) {
        c.ai_flags |= kNpcLineOfFire;
    } else {
        c.ai_flags &= static_cast<std::uint8_t>(~kNpcLineOfFire);
    }
}

NpcAttackHost& cover_attack_of(NpcAiHost& host) {
    // attack_from_cover_mode calls this before it looks at the message, so mode 3 needs the attack
    // host for every message, even one it ignores.
    if (host.attack == nullptr) {
        throw std::runtime_error(
            "NPC AI: AttackFromCover needs the attack stages' host (NpcAiHost::attack)");
    }
    return *host.attack;
}

// Crouch at a crouch node while the line of fire is not clear.
void crouch_behind(NpcAiComponent& c, std::int32_t node, NpcAiHost& host) {
    if ((host_node_graph(host).node(node).flags & kCrouchNode) != 0 && !line_of_fire(c))
        npc_posture_request(c, 1, 0, 0.0f, host);
}

void send_reload(NpcAiHost& host) {
    send_record(host, action_record(60, 0));
}

}  // namespace

bool region_allowed(const NpcAiComponent& c, std::int32_t region) {
    check_region(region);
    // Indexes the array directly because region_word takes a component it may change, and this one
    // is const.
    return (c.allowed_regions[static_cast<std::size_t>(region / 32)] & region_bit(region)) != 0;
}

bool attack_region_allowed(const NpcAiComponent& c, std::int32_t region) {
    // Must come before region_allowed, which would read a bit of word 0 for -31..-1 and throw
    // below that.
    if (region < 0) return true;
    if (region >= kRegionBits) {
        throw std::runtime_error("NPC AI: a region index beyond the allowed-region bits +bc..+dc");
    }
    return region_allowed(c, region);
}

void allow_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node) {
    const std::int32_t region = graph.node(node).region;
    check_region(region);
    region_word(c, region) |= region_bit(region);
}

void disallow_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node) {
    const std::int32_t region = graph.node(node).region;
    check_region(region);
    region_word(c, region) &= ~region_bit(region);
}

void restrict_to_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node) {
    // A negative node leaves all regions closed, so neither stored node can be used again and
    // found nodes are not walked to.
    c.allowed_regions.fill(0u);
    if (node >= 0) allow_node_region(c, graph, node);
}

bool head_request_waiting(const NpcAiHost& host) {
    return routes_of(host).head_request_waiting(host.route_client->id);
}

void route_to_node(NpcAiComponent& c, NpcAiHost& host, std::int32_t node) {
    request_route_to_node(routes_of(host), c.path, host.route_client, node);
}

bool node_search(NpcAiComponent& c, NpcAiHost& host, std::uint8_t flag, std::uint32_t kind,
                 std::uint8_t mode) {
    NpcRouteManager& routes = routes_of(host);
    const NpcVec4f own = own_position(host);
    // Both pointers are required although only the perception is read below.
    if (host.perception == nullptr || host.sense == nullptr) {
        throw std::runtime_error(
            "NPC AI: the cover and firing-position searches read the perception (+1ac), which "
            "is not hosted");
    }
    const NpcNodeGraph& graph = host_node_graph(host);
    const NpcVec4f centre = host.perception->last_known_position;
    // The radius reaches 15 beyond the larger of the far range and the distance to the target's
    // last known position: with range_high 40 and a distance of 60 it is 75.
    const float radius = std::max(c.range_high, distance3(own, centre)) + 15.0f;
    const NpcScoreParameters score{c.range_low, c.range_high, flag};
    return routes.request_node_search(host.route_client, radius, score, own, centre,
                                      c.path.patrol_region(graph), kind, mode, -1);
}

bool cover_search(NpcAiComponent& c, NpcAiHost& host) {
    // A remembered cover node is not walked to at once, because the target may have moved since.
    // The line-of-sight check goes out first, and kind 10 makes on_cover_los_answer decide between
    // walking there and searching anew.
    if (c.cover_node >= 0 && region_allowed(c, node_region(host, c.cover_node))) {
        npc_los_check_request(c, host);
        c.search_kind = 10;
        return true;
    }
    // While an earlier request is unanswered, the search kind stays as it is, so that the coming
    // answer is still read as the kind it was asked for.
    if (head_request_waiting(host)) return false;
    const bool accepted = node_search(c, host, 1, 6, 2);
    // Kind 2 makes on_node_search_found store the first node as cover. It is written even when the
    // request was refused; only the return value tells the two apart.
    c.search_kind = 2;
    return accepted;
}

bool firing_position_search(NpcAiComponent& c, NpcAiHost& host) {
    // Unlike a cover node, a remembered firing node needs no sight check first. The line of fire
    // is taken as clear at once, and a later check that finds it blocked reports the change.
    if (c.firing_node >= 0 && region_allowed(c, node_region(host, c.firing_node))) {
        if (!head_request_waiting(host)) route_to_node(c, host, c.firing_node);
        set_line_of_fire(c, true);
        c.search_kind = 3;
        return true;
    }
    if (head_request_waiting(host)) return false;
    const bool accepted = node_search(c, host, 1, 64, 1);
    c.search_kind = 3;
    return accepted;
}

void cover_search_from(NpcAiComponent& c, NpcAiHost& host, std::int16_t requesting) {
    // The result is dropped and the two modes are written either way. When the route is ready, the
    // category 1, type 2 branch of the running mode requests mode 2.
    cover_search(c, host);
    c.requesting_mode = requesting;
    c.follow_up_mode = 2;
}

void firing_position_search_from(NpcAiComponent& c, NpcAiHost& host, std::int16_t requesting) {
    firing_position_search(c, host);
    c.requesting_mode = requesting;
    c.follow_up_mode = 3;
}

bool fallback_search(NpcAiComponent& c, NpcAiHost& host) {
    if (head_request_waiting(host)) return false;
    // Differs from the other two searches in its score flag of 0. Kind 4 is not 2, so the answer
    // is stored like that of a firing search.
    const bool accepted = node_search(c, host, 0, 128, 1);
    c.search_kind = 4;
    return accepted;
}

void on_node_search_found(NpcAiComponent& c, std::int32_t a, std::int32_t b, NpcAiHost& host) {
    // A failed search leaves the earlier pair of nodes and the line-of-fire flag untouched.
    if (a < 0) return;
    // The first node is the one searched for, the second its partner. Nodes 12 and 30 give cover
    // 12 and firing 30 for kind 2, but firing 12 and cover 30 for other kinds.
    if (c.search_kind == 2) {
        c.cover_node = a;
        c.firing_node = b;
    } else {
        c.firing_node = a;
        c.cover_node = b;
    }
    // Both nodes are already stored at this point, so one in a closed region can still be used
    // once its region is allowed.
    if (!head_request_waiting(host) && region_allowed(c, node_region(host, a)))
        route_to_node(c, host, a);
    set_line_of_fire(c, false);
}

std::uint8_t npc_los_check_request(NpcAiComponent& c, NpcAiHost& host) {
    if (host.perception == nullptr || host.sense == nullptr) {
        throw std::runtime_error(
            "NPC AI: the cover and firing-position searches read the perception (+1ac), which "
            "is not hosted");
    }
    const NpcVec4f t = host.perception->last_known_position;
    // The point to check comes from the route buffer, not from c.cover_node, so a buffer must
    // exist even if no route has filled it yet.
    if (!c.path.route) {
        throw std::runtime_error(
            "NPC AI: 00151790 without a route buffer (the original reads the point at address 0)");
    }
    NpcVec4f p{};
    // Without a valid point p stays at the origin and the check still goes out. The counters
    // record how often that happens, separately for actors loaded with the level and for others.
    if (c.path.route->point_valid != 0) {
        p = c.path.route->point;
    } else if (host.loaded_with_level != 0) {
        if (host.route_point_counters[0] != nullptr) *host.route_point_counters[0] += 1;
    } else {
        if (host.route_point_counters[1] == nullptr) {
            throw std::runtime_error(
                "NPC AI: 00151790 reads the route buffer's point before any route of an actor "
                "not loaded with the level (heap content)");
        }
        *host.route_point_counters[1] += 1;
    }
    NpcVec4f delta{p[0] - t[0], p[1] - t[1], p[2] - t[2], 0.0f};
    // The ray starts 4.5 above the target's place and delta carries that offset to its end, so it
    // ends 4.5 above the point. At a crouch node it ends only 1.5 above, which tests whether a
    // crouching NPC is hidden.
    if (c.path.mode_node >= 0 &&
        (host_node_graph(host).node(c.path.mode_node).flags & kCrouchNode) != 0) {
        delta[2] -= 3.0f;
    }
    // No ray can be cast between equal points. At a crouch node the lowering has already made
    // delta (0, 0, -3), so the check is still sent there.
    if (delta[0] == 0.0f && delta[1] == 0.0f && delta[2] == 0.0f) return 0;
    if (host.routes == nullptr || host.routes->los == nullptr) {
        throw std::runtime_error(
            "NPC AI: 00151790 needs the LOS manager 004ea0b0 (NpcRouteManager::los)");
    }
    NpcLosRequest request;
    request.from = {t[0], t[1], t[2] + 4.5f, 1.0f};
    request.delta = delta;
    request.flags = 4;
    request.mode = 2;
    // The callback holds its own shared pointer, so the client lives until the answer comes, and
    // it captures neither the component nor the host.
    std::shared_ptr<NpcRouteClient> client = host.route_client;
    request.callback = [client](const NpcLosResult& result) {
        if (!client || !client->deliver_los_result) {
            throw std::runtime_error(
                "NPC AI: the LOS-check result to a component without its delivery "
                "(NpcRouteClient::deliver_los_result)");
        }
        client->deliver_los_result(result.hit);
    };
    const bool accepted = host.routes->los->submit(request);
    // Bit 0 marks a check under way. It is set only for an accepted request, since only an answer
    // clears it.
    if (accepted) c.los_pending |= 1u;
    return accepted ? 1 : 0;
}

bool on_cover_los_answer(NpcAiComponent& c, std::uint8_t hit, NpcAiHost& host) {
    if (c.search_kind == 10) {
        c.los_pending &= ~1u;
        // A hit means something blocks the ray, so the cover still hides the NPC. If another
        // request is waiting the result is true but no route is started; if the region has been
        // closed it is false.
        if (hit != 0 && c.cover_node >= 0) {
            bool result = head_request_waiting(host);
            if (!result) {
                result = region_allowed(c, node_region(host, c.cover_node));
                if (result) route_to_node(c, host, c.cover_node);
            }
            set_line_of_fire(c, false);
            c.search_kind = 2;
            return result;
        }
        // The target's last known place sees the point: drop it and search anew.
        c.cover_node = -1;
        // With cover_node at -1 this call cannot choose the sight check again, so it goes straight
        // to a node search and does not loop.
        return cover_search(c, host);
    }
    const bool clear = hit == 0;
    // Only a change is reported, so repeated checks with the same outcome send nothing.
    if (clear != line_of_fire(c)) {
        NpcAiSend s;
        s.kind = 0;
        s.message.category = 0;
        s.message.type = 6;
        s.message.value = clear ? 1 : 0;
        send_record(host, s);
        set_line_of_fire(c, clear);
    }
    c.los_pending &= ~1u;
    return false;
}

bool take_cover_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category == 1) {
        switch (m.type) {
            case 1:
                // Applies only while the search was meant to lead to cover; the NPC then turns to
                // attacking in the open.
                if (c.follow_up_mode == 2) request_mode(c, 4, 0);
                break;
            case 2:
                // The test on requesting_mode ignores a handover that another mode asked for.
                if (c.requesting_mode == 2) request_mode(c, c.follow_up_mode, 0);
                break;
            case 3:
                c.notice_countdown = 30;
                break;
            case 5:
                npc_los_check_request(c, host);
                break;
            case 6:
                // The value is a node here. A mode change already pending wins, so the NPC does
                // not crouch for a mode it is about to leave.
                if (m.value >= 0 && c.mode_change_pending == 0) {
                    crouch_behind(c, m.value, host);
                    set_fire_permission(c, 1, 0);
                    c.notice_countdown = 40;
                }
                break;
            default:
                break;
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            // Skipped when the present or the last search was already for cover, as when another
            // mode started it through cover_search_from; a second one would replace a good node.
            if (c.search_kind != 2 && c.last_search_kind != 2) cover_search(c, host);
            c.notice_countdown = moving(c) ? -1 : 40;
            c.mode_stage = 0;
            return true;
        case 1:
            set_fire_permission(c, 1, 0);
            return true;
        case 4:
            if (target_seen(c)) set_fire_permission(c, 1, 0);
            return true;
        case 2: {
            // Holds only on the last leg, when the next node is also the node the mode is heading
            // for.
            if (moving(c) && c.path.mode_node >= 0 && c.path.next_node == c.path.mode_node) {
                if (c.path.distance_to_route_point(own_position(host)) <= 3.0f) {
                    set_fire_permission(c, 0, 0);
                } else {
                    // Indexed by speed class, which must be 0..3. The window is one unit wide:
                    // class 3 acts with 18.5 to 19.5 left to go, class 1 with 13 to 14. The 20000
                    // of class 0 in effect switches it off.
                    static constexpr std::array<float, 4> kDiveAt{20000.0f, 13.0f, 13.0f, 18.5f};
                    const float at = kDiveAt[static_cast<std::size_t>(npc_speed_class(c))];
                    const float r = c.path.remaining;
                    if (at < r && r < at + 1.0f) {
                        if (!host.mode_320c) throw std::runtime_error("NPC AI host: mode_320c");
                        require_sense(host);
                        if (host.mode_320c() != 2 &&
                            host.perception->in_view_cone(*host.sense, c.path.target, false, 0)) {
                            crouch_behind(c, c.path.mode_node, host);
                            npc_posture_request(c, 2, 0, 0.0f, host);
                        }
                    }
                }
            }
            NpcAttackHost& attack = attack_of(host);
            // Weapon work starts only while the target is out of sight, and a switch goes before a
            // reload. The weapon asked for is the one of the pair not in hand now.
            if (!target_seen(c)) {
                if (weapon_switch_due(c, host)) {
                    attack_member(attack.select_item, "select_item", true)(
                        current_item(attack) == c.stored_weapon ? c.held_weapon : c.stored_weapon);
                } else if (c.mode_stage == 0) {
                    c.mode_stage = reload_needed(c, attack) ? 1 : 2;
                }
            }
            // Stage 1 waits over as many messages as it takes until a reload is allowed. Stage 2
            // then keeps it to one reload for each entry into the mode, as only type 0 sets the
            // stage back to 0.
            if (c.mode_stage == 1 &&
                attack_member(attack.reload_allowed, "reload_allowed", true)()) {
                send_reload(host);
                c.mode_stage = 2;
            }
            return true;
        }
        case 3: {
            c.notice_countdown = 30;
            if (moving(c)) return true;
            NpcAttackHost& attack = attack_of(host);
            if (attack_member(attack.inventory_84, "inventory_84", true)() != 6 &&
                attack_member(attack.ready, "ready", true)()) {
                firing_position_search_from(c, host, 2);
            }
            // Cover from which the target is seen is given up. This comes after the search above,
            // which may still use the stored firing node.
            if (target_seen(c)) {
                c.firing_node = -1;
                c.cover_node = -1;
            }
            return true;
        }
        case 5:
            c.notice_countdown = 40;
            return false;
        case 6:
            if (m.value == 1 && target_seen(c) && moving(c)) {
                npc_move_request(c, 0, 20, host);
                c.notice_countdown = 30;
            }
            return false;
        default:
            return false;
    }
}

bool attack_from_cover_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    NpcAttackHost& attack = cover_attack_of(host);
    if (m.category == 1) {
        switch (m.type) {
            case 1:
            case 3:
                if (reload_needed(c, attack) &&
                    attack_member(attack.reload_allowed, "reload_allowed", true)()) {
                    send_reload(host);
                }
                // Pointing both modes back at 3 cancels a planned move to cover, so a later route
                // does not leave this mode.
                c.requesting_mode = 3;
                c.follow_up_mode = 3;
                break;
            case 2:
                if (c.follow_up_mode != 3) request_mode(c, c.follow_up_mode, 0);
                break;
            case 6:
                c.notice_countdown = 30;
                break;
            default:
                break;
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            if (c.search_kind != 3 && c.last_search_kind != 3) firing_position_search(c, host);
            c.notice_countdown = moving(c) ? -1 : 30;
            c.mode_stage = 0;
            c.requesting_mode = 3;
            c.follow_up_mode = 3;
            break;
        case 3: {
            require_sense(host);
            std::int32_t rating = 0;
            const std::uint64_t target = resolved_target(host);
            bool target_is_actor = false;
            if (target != 0) {
                if (!host.sense->object || !host.sense->object(target)) {
                    throw std::runtime_error(
                        "NPC AI: AttackFromCover's target is not known to the host");
                }
                target_is_actor = host.sense->object(target)->is_actor != 0;
                // Rating stays 0 for no target or one that is not an actor, and this rules out
                // both retreats below.
                if (target_is_actor) {
                    rating =
                        attack_member(attack.weapon_rating_of, "weapon_rating_of", true)(target);
                }
            }
            // Retreat to reload or switch. A follow_up_mode of 2 means the cover search has
            // already been asked for, so it is not repeated.
            if ((reload_needed(c, attack) || weapon_switch_due(c, host)) && rating > 0) {
                if (c.follow_up_mode != 2) cover_search_from(c, host, 3);
                c.notice_countdown = 30;
                break;
            }
            if (!moving(c)) {
                if (c.burst_fired < c.burst_count && target != 0 && rating > 0) {
                    const float h = host.perception->threat_score(target);
                    const float k = static_cast<float>(rating) * c.aggressiveness;
                    const std::array<float, 2> f =
                        attack_member(attack.aim_block, "aim_block", true)();
                    // k is the NPC's own weight against the threat h. With rating 10 and
                    // aggressiveness 0.5, k is 5: a threat of 8 and an aim block of 1 and 0.9 give
                    // 4.5 - 8 = -3.5, so it retreats, while a threat of 5.5 with 1 and 1 gives
                    // -0.5 and it stays.
                    if (h > k && f[1] * f[0] * k - h < -1.0f) cover_search_from(c, host, 3);
                }
                if (!target_seen(c)) {
                    const bool may_search = c.grounded != 0 && (target == 0 || target_is_actor);
                    // mode_stage counts notices in a row without sight of the target. From 0, the
                    // third notice (stage 2) looks around and the sixth (stage 5) asks for mode 5.
                    // If searching is not possible then, later notices try mode 5 again, but not
                    // the look around.
                    if (c.mode_stage > 4 && may_search) request_mode(c, 5, 0);
                    if (c.mode_stage == 2 && may_search) look_around_begin(c, 0, host);
                    c.mode_stage += 1;
                    c.notice_countdown = 30;
                    break;
                }
            }
            // Reached when the NPC moves or sees the target, so the count of unseen notices starts
            // over.
            c.mode_stage = 0;
            c.notice_countdown = 30;
            break;
        }
        case 4:
            if (target_seen(c)) {
                if (!host.mode_320c) throw std::runtime_error("NPC AI host: mode_320c");
                // Marks the burst as complete, which also turns off the threat comparison of type
                // 3 until the counts differ again.
                if (host.mode_320c() != 26) c.burst_fired = c.burst_count;
            }
            break;
        case 5:
            c.notice_countdown = 30;
            break;
        case 7: {
            if (moving(c) || target_seen(c) || m.value2 == 6 || m.value2 == 9) break;
            require_sense(host);
            if (resolved_target(host) == 0) break;
            if (m.value == host.perception->target_id) {
                // Dropping the node forces a fresh search; otherwise firing_position_search would
                // go back to the same place.
                c.firing_node = -1;
                firing_position_search(c, host);
                c.mode_stage = 0;
                c.notice_countdown = -1;
            }
            break;
        }
        case 8:
            // Only an NPC of aggressiveness 0.5 or less falls back to cover; a bolder one stays
            // where it is.
            if (c.aggressiveness <= 0.5f) cover_search_from(c, host, 3);
            break;
        default:
            break;
    }
    return false;
}

}  // namespace tovik
